// BlockWriter: header layout, checksums, optional parts and the packed wide-name encoder.
// Headers are built field by field into a byte vector, summed, then appended with their data.
#include "pack/block_writer.h"

#include "crypt/crc32.h"

namespace {

void Put8(Bytes& b, uint8_t v) { b.push_back(v); }
// Multi-byte fields go out low byte first: 0x1234 becomes 34 12.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutBytes(Bytes& b, const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); }

// Prefix with a zero checksum and size; FinishHeader fills both.
Bytes StartHeader(uint8_t type, uint16_t flags) {
  Bytes h;
  Put16(h, 0);
  Put8(h, type);
  Put16(h, flags);
  Put16(h, 0);
  return h;
}

// Stores headerSize and the checksum over `covered` bytes from offset 2 (0: all).
bool FinishHeader(Bytes& h, size_t covered = 0) {
  // The size field holds 16 bits, so a longer header is refused before anything in it is changed.
  if (h.size() > 0xFFFF) return false;
  h[5] = uint8_t(h.size());
  h[6] = uint8_t(h.size() >> 8);
  // The size bytes must be in place by now, because the sum starts at offset 2 and so covers them.
  uint16_t sum = HeaderChecksum(h.data(), covered ? covered + 2 : h.size());
  h[0] = uint8_t(sum);
  h[1] = uint8_t(sum >> 8);
  return true;
}

Bytes NameField(const EntrySpec& desc) {
  // A raw field wins over `name` and `nameForm`, and WriteEntry then derives no UnicodeName flag
  // from them.
  if (desc.rawNameField) return *desc.rawNameField;
  Bytes field(desc.name.begin(), desc.name.end());
  if (desc.nameForm == NameForm::PackedWide) {
    field.push_back(0);
    PutBytes(field, EncodePackedName(desc.name, desc.wideName));
  }
  return field;
}

// The flag word precedes all slot data, hence two passes. Slot 0 takes the top four bits: if it
// alone is present, with addSecond and 3 fraction bytes, its group is 8|4|3 = 0xF and the word is
// 0xF000.
void PutExtendedTimes(Bytes& h, const ExtendedTimes& t) {
  uint16_t word = 0;
  for (int i = 0; i < 4; ++i) {
    const ExtTimeSlot& s = t.slot[i];
    if (!s.present) continue;
    unsigned group = 8 | (s.addSecond ? 4 : 0) | (unsigned(s.fractionBytes) & 3);
    word |= uint16_t(group << ((3 - i) * 4));
  }
  Put16(h, word);
  for (int i = 0; i < 4; ++i) {
    const ExtTimeSlot& s = t.slot[i];
    if (!s.present) continue;
    // Slot 0's own `dosTime` is not used; its time is the one in the header's fixed fields.
    if (i > 0) Put32(h, s.dosTime);
    // With count 2 and fraction 0x123456 the loop writes 34 then 12, and the lowest byte is
    // dropped.
    int count = s.fractionBytes & 3;
    // The reader puts the j-th byte at bit 8 * (j + 3 - count): the stored bytes are the top
    // `count` bytes of the 24-bit value, least significant first.
    for (int j = 0; j < count; ++j) Put8(h, uint8_t(s.fraction >> (8 * (j + 3 - count))));
  }
}

}  // namespace

// `size` counts from the start of the header, including the two checksum bytes that are skipped.
// Below 2 the subtraction would wrap around.
uint16_t HeaderChecksum(const uint8_t* header, size_t size) {
  if (size < 2) return 0;
  return uint16_t(~Crc32(0xFFFFFFFFu, header + 2, size - 2));
}

void BlockWriter::AppendRaw(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

void BlockWriter::WriteMarker() {
  // Emit measures from here which headers stay plain, so bytes put before the marker don't shift
  // that limit.
  archiveStart = out.size();
  AppendRaw(kArchiveMarker, kMarkerSize);
}

WrittenBlock BlockWriter::WriteMainHeader(const MainSpec& desc) {
  Bytes h = StartHeader(BlockType::Main, desc.flags);
  Put16(h, desc.reservedWord);
  Put32(h, desc.reservedLong);
  if ((desc.flags & MainFlag::HasCryptVersion) && !(desc.flags & MainFlag::OldStyleComment))
    Put8(h, desc.cryptVersion);
  FinishHeader(h);
  return Emit(std::move(h), {});
}

// Sizes and CRC can be given in `desc`, so a header can be made with empty `data` when the packed
// bytes are written elsewhere.
WrittenBlock BlockWriter::WriteEntry(const EntrySpec& desc, const Bytes& data) {
  uint64_t packed = desc.packedSize.value_or(data.size());
  uint64_t unpacked = desc.unpackedSize.value_or(data.size());
  bool large = desc.largeSizes || (packed >> 32) != 0 || (unpacked >> 32) != 0;
  Bytes name = NameField(desc);
  uint16_t flags = desc.flags;
  if (large) flags |= EntryFlag::LargeSizes;
  if (!desc.rawNameField && desc.nameForm != NameForm::Oem) flags |= EntryFlag::UnicodeName;
  if (desc.salt) flags |= EntryFlag::HasSalt;
  if (desc.times) flags |= EntryFlag::ExtendedTime;
  if (!desc.inlineComment.empty()) flags |= EntryFlag::InlineComment;

  Bytes h = StartHeader(desc.type, flags);
  Put32(h, uint32_t(packed));
  Put32(h, uint32_t(unpacked));
  Put8(h, desc.hostSystem);
  // The default CRC is taken over the bytes passed in, so when these are packed or left out, the
  // caller has to supply the CRC of the unpacked data.
  Put32(h, desc.dataCrc.value_or(~Crc32(0xFFFFFFFFu, data.data(), data.size())));
  Put32(h, desc.dosTime);
  Put8(h, desc.unpackVersion);
  Put8(h, desc.method);
  Put16(h, uint16_t(name.size()));
  Put32(h, desc.attributes);
  // The high halves follow the fixed fields: a size of 0x100000005 is stored as 5 above and 1
  // here.
  if (large) {
    Put32(h, uint32_t(packed >> 32));
    Put32(h, uint32_t(unpacked >> 32));
  }
  PutBytes(h, name);
  PutBytes(h, desc.extraData);
  if (desc.salt) h.insert(h.end(), desc.salt->begin(), desc.salt->end());
  if (desc.times) PutExtendedTimes(h, *desc.times);
  // Taken before the inline comment is appended, so the comment counts in the header size but not
  // in the checksum. The 2 is taken off because FinishHeader adds it back.
  size_t covered = h.size() - 2;
  PutBytes(h, desc.inlineComment);
  WrittenBlock failed;
  failed.header = npos;
  // Failure returns before Emit, so the output is unchanged and no header salt index is used up.
  if (name.size() > 0xFFFF || !FinishHeader(h, desc.inlineComment.empty() ? 0 : covered)) return failed;
  return Emit(std::move(h), data);
}

WrittenBlock BlockWriter::WriteSubheader(const std::string& name, const Bytes& data,
                                         const Bytes& extraData, uint32_t attributes) {
  EntrySpec desc;
  desc.type = BlockType::Subheader;
  desc.name = name;
  desc.extraData = extraData;
  desc.attributes = attributes;
  desc.hostSystem = 2;
  return WriteEntry(desc, data);
}

WrittenBlock BlockWriter::WriteComment(const Bytes& text, bool unicode) {
  return WriteSubheader(kSubComment, text, {}, unicode ? kUnicodeComment : 0);
}

WrittenBlock BlockWriter::WriteGeneric(uint8_t type, uint16_t flags, const Bytes& payload,
                                       const Bytes& headerExtra,
                                       std::optional<uint32_t> payloadSize) {
  Bytes h = StartHeader(type, flags);
  // Without HasData neither the size field nor the payload is written, even if a payload was
  // passed.
  if (flags & BlockFlag::HasData) Put32(h, payloadSize.value_or(uint32_t(payload.size())));
  PutBytes(h, headerExtra);
  FinishHeader(h);
  return Emit(std::move(h), (flags & BlockFlag::HasData) ? payload : Bytes{});
}

WrittenBlock BlockWriter::WriteOldComment(const Bytes& comment) {
  Bytes h = StartHeader(BlockType::OldComment, 0);
  // Zero-fills the fields between the common 7-byte prefix and the comment, which is part of the
  // header and thus covered by its size and checksum.
  h.resize(kOldCommentHeaderSize, 0);
  PutBytes(h, comment);
  FinishHeader(h);
  return Emit(std::move(h), {});
}

WrittenBlock BlockWriter::WriteEnd(const EndSpec& desc) {
  Bytes h = StartHeader(BlockType::EndOfArchive, desc.flags);
  if (desc.flags & EndFlag::HasDataCrc) Put32(h, desc.dataCrc);
  if (desc.flags & EndFlag::HasVolumeNumber) Put16(h, desc.volumeNumber);
  PutBytes(h, desc.tail);
  FinishHeader(h);
  return Emit(std::move(h), {});
}

// Affects only blocks emitted after this call. The cipher is kept as a plain pointer, so it must
// outlive those writes.
void BlockWriter::EncryptHeaders(HeaderCipher* cipher, const std::array<uint8_t, 8>& salt, bool varySalt) {
  this->cipher = cipher;
  this->salt = salt;
  this->varySalt = varySalt;
}

WrittenBlock BlockWriter::Emit(Bytes header, const Bytes& data) {
  WrittenBlock b;
  b.start = out.size();
  // The size before padding, matching the one stored in the header.
  b.headerSize = header.size();
  // The main header begins right after the marker, under the limit, and so stays readable. With
  // `continues` set the position in this buffer says nothing about the position in the archive, so
  // it is not checked.
  bool encrypt = cipher && (continues || out.size() >= archiveStart + kEncryptedHeadersStart);
  if (encrypt) {
    std::array<uint8_t, 8> blockSalt = salt;
    // The last byte wraps: from 0xFE, successive headers get FE, FF, 00, and values repeat after
    // 256 headers.
    if (varySalt) blockSalt[7] = uint8_t(blockSalt[7] + blockIndex++);
    out.insert(out.end(), blockSalt.begin(), blockSalt.end());
    // Rounds up to whole cipher blocks: 50 bytes become 64, while 64 stay 64. The checksum was
    // computed earlier and doesn't cover this padding.
    header.resize((header.size() + kHeaderCryptBlock - 1) / kHeaderCryptBlock * kHeaderCryptBlock, 0);
    cipher->EncryptHeader(blockSalt.data(), header.data(), header.size());
  }
  // Past the salt, if one was written, whereas `start` points at the salt.
  b.header = out.size();
  PutBytes(out, header);
  b.dataStart = out.size();
  PutBytes(out, data);
  b.end = out.size();
  return b;
}

// XOR with a nonzero value always changes the stored byte; a second call on the same block
// restores it.
void BlockWriter::DamageChecksum(const WrittenBlock& block) { out[block.header] ^= 0x5A; }
// An offset past the end throws std::out_of_range instead of growing the output.
void BlockWriter::Patch8(size_t at, uint8_t value) { out.at(at) = value; }
void BlockWriter::Patch16(size_t at, uint16_t value) {
  Patch8(at, uint8_t(value));
  Patch8(at + 1, uint8_t(value >> 8));
}
void BlockWriter::Patch32(size_t at, uint32_t value) {
  Patch16(at, uint16_t(value));
  Patch16(at + 2, uint16_t(value >> 16));
}
// Only ever shortens; WrittenBlock offsets handed out earlier are not adjusted and may then lie
// past the end.
void BlockWriter::Truncate(size_t size) {
  if (size < out.size()) out.resize(size);
}

// For use after patching header fields, whose stored checksum would otherwise no longer match.
// `covered` leaves out the two checksum bytes, so 30 sums offsets 2 to 31.
void BlockWriter::RefreshChecksum(const WrittenBlock& block, size_t covered) {
  size_t size = covered ? covered + 2 : block.headerSize;
  Patch16(block.header, HeaderChecksum(out.data() + block.header, size));
}

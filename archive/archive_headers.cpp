// Archive::ReadBlockHeader and the field parsers of each header kind: the prefix, the rest of
// the header, checksums, encrypted-header layout and the position of the next block.
#include <cstring>

#include "archive/archive.h"
#include "archive/raw_reader.h"
#include "crypt/key_derivation.h"
#include "crypt/wipe.h"
#include "platform/charset.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "texts/message_ids.h"

namespace {

// An entry without LargeSizes whose 32-bit size is all ones has an unknown size; ReadEntryFields
// turns it into 0x7FFFFFFF00000000, which stays positive when cast to int64_t.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr uint32_t kUnknownSizeHigh = 0x7FFFFFFFu;
constexpr uint8_t kFirstVersionWithWindowBits = 20;
constexpr uint8_t kFirstHostWithoutAttributes = 6;

// Rounds up, leaving exact multiples alone: with 16-byte blocks, 45 gives 60 / 16 = 3 blocks, so
// 48, and 48 stays 48.
int64_t RoundToCryptBlock(int64_t size) {
  return (size + kHeaderCryptBlock - 1) / kHeaderCryptBlock * kHeaderCryptBlock;
}

// Reads the extended time record into the four times (null: consumed, not kept).
void ReadExtendedTimes(RawReader& raw, FileTime* times) {
  // One 4-bit group per time, the modification time in the top one: bit 8 means present, bit 4
  // adds the odd second that two-second DOS times lose, and the low two bits count the fraction
  // bytes.
  uint16_t word = raw.Get16();
  for (int i = 0; i < 4; ++i) {
    unsigned group = (word >> ((3 - i) * 4)) & 0xF;
    if (!(group & 8)) continue;
    FileTime t = times ? times[i] : FileTime();
    // The first group has no DOS time of its own, since the caller has already set it from
    // dosTime.
    if (i > 0) t.SetFromDos(raw.Get32());
    if (group & 4) ++t.Second;
    unsigned count = group & 3;
    uint32_t fraction = 0;
    // Missing fraction bytes are the low ones of a 24-bit value: with count 2 the bytes land at
    // shifts 8 and 16, with count 1 at shift 16.
    for (unsigned j = 0; j < count; ++j) fraction |= uint32_t(raw.Get8()) << (8 * (j + 3 - count));
    t.Remainder = int32_t(fraction);
    if (times) times[i] = t;
  }
}

// `/` and `\` become `\`, `:` becomes `_`, stepping by character in double-byte code pages.
void NormalizeSeparators(char* name, wchar_t* wideName) {
  for (char* p = name; *p; p = IsMultiByte() ? NextChar(p) : p + 1) {
    if (*p == '/') *p = '\\';
    else if (*p == ':') *p = '_';
  }
  for (wchar_t* p = wideName; *p; ++p) {
    if (*p == L'/') *p = L'\\';
    else if (*p == L':') *p = L'_';
  }
}

// fileHeader and subHeader are reused for each header, so what is filled only under a flag must be
// cleared, or the previous entry's salt, times or wide name would show through.
void ResetEntry(EntryHeader& h) {
  h.name[0] = 0;
  h.wideName[0] = 0;
  std::memset(h.salt, 0, sizeof h.salt);
  h.modified = FileTime();
  h.created = FileTime();
  h.accessed = FileTime();
  h.archived = FileTime();
  h.extraData.Clear();
}

}  // namespace

// The 0 it returns reads as "no header" to callers, which ends their block loops.
size_t Archive::FailHeader(int code) {
  ErrorState::Report(kMsgFileHeaderBroken, "???");
  damagedHeader = true;
  ErrorState::SetCode(code);
  return 0;
}

// The header key for the block at blockStart: asks for the archive password first when none
// is known (cancel ends the program with 255), then derives the key and vector of this salt
// (free after the first header: every header of an archive usually has the same salt).
bool Archive::StartHeaderDecryption() {
  if (password[0] == 0) {
    if (askNoPassword) return false;
    char shownName[kUtf8NameSize];
    NameToUtf8(Name, WideName, shownName, sizeof shownName);
    if (!CurrentFrontEnd().AskPassword(2, shownName, password, kPasswordSize)) {
      Close();
      ErrorState::Abort(kExitUserBreak);
    }
    // The first prompt counts as try 1, so AskHeaderPasswordAgain can ask twice more.
    headerPasswordTyped = true;
    headerPasswordConfirmed = false;
    headerPasswordTries = 1;
  }
  DeriveKey(blockDecryptor, password, blockSalt, false, mainHeader.cryptVersion >= 36);
  return true;
}

// The answer goes into a local buffer first, so `password` keeps its old value when the prompt is
// cancelled or left empty.
int AskPasswordOnceMore(int kind, const char* name, const wchar_t* wideName, char* password) {
  char typed[kPasswordSize] = {};
  char shownName[kUtf8NameSize];
  NameToUtf8(name, wideName, shownName, sizeof shownName);
  int answer = CurrentFrontEnd().AskPasswordAgain(kind, shownName, typed, kPasswordSize);
  int result = answer == 0 ? 0 : -1;
  if (answer == 1 && typed[0] != 0) {
    std::memcpy(password, typed, kPasswordSize);
    result = 1;
  }
  WipeMemory(typed, sizeof typed);
  return result;
}

// Only a password typed here and not yet confirmed is asked for again. One supplied by the caller,
// or one that has already opened a header, is kept, and the failure then counts as damage.
bool Archive::AskHeaderPasswordAgain() {
  if (!headerPasswordTyped || headerPasswordConfirmed || headerPasswordTries >= kHeaderPasswordTries)
    return false;
  int answer = AskPasswordOnceMore(2, Name, WideName, password);
  if (answer == 1) {
    ++headerPasswordTries;
    return true;
  }
  if (answer == 0) return false;
  // Cancelled: as a cancelled first prompt.
  Close();
  ErrorState::Abort(kExitUserBreak);
}

// The loop ends because each retry uses up one of the limited password tries. The retry value
// cannot be mistaken for a length, as header sizes are 16-bit.
size_t Archive::ReadBlockHeader() {
  if (!IsOpen()) return 0;
  for (;;) {
    size_t size = ReadOneBlockHeader();
    if (size != kHeaderPasswordRetry) return size;
  }
}

size_t Archive::ReadOneBlockHeader() {
  blockStart = Tell();
  // Headers before this offset are read as plain bytes even when the flag is set.
  bool decrypt = headersEncrypted && blockStart >= archiveOffset + kEncryptedHeadersStart;
  if (decrypt) {
    if (Read(blockSalt, kBlockSaltSize) < kBlockSaltSize) return 0;
    if (!StartHeaderDecryption()) return 0;
  }
  RawReader raw(this, decrypt ? &blockDecryptor : nullptr);
  raw.Read(kBlockPrefixSize);
  if (raw.Filled() == 0) {
    // nextBlockStart still belongs to the previous header here. In a file of 1000 bytes, a next
    // block due at 1000 is a quiet end, while one due at 1200 means the data was cut off.
    int64_t length = Length();
    if (blockStart > length || nextBlockStart > length) {
      ErrorState::Report(kMsgUnexpectedEnd, nullptr);
      ErrorState::SetCode(kExitWarning);
    }
    return 0;
  }
  prefix.crc16 = raw.Get16();
  prefix.type = raw.Get8();
  prefix.flags = raw.Get16();
  prefix.headerSize = raw.Get16();
  // A smaller size would make the count of remaining bytes below negative.
  if (prefix.headerSize < kBlockPrefixSize) return FailHeader(kExitCrc);

  uint8_t type = prefix.type;
  bool shortMain = type == BlockType::Main && (prefix.flags & MainFlag::OldStyleComment);
  // These two kinds get only their 6 bytes of fixed fields read, but nextBlockStart still uses the
  // full headerSize, so whatever follows inside the header is skipped.
  raw.Read(type == BlockType::OldComment || shortMain ? 6 : prefix.headerSize - kBlockPrefixSize);
  nextBlockStart = blockStart + prefix.headerSize;
  switch (type) {
    case BlockType::Main:
      ReadMainFields(raw);
      break;
    case BlockType::EndOfArchive:
      ReadEndFields(raw);
      break;
    case BlockType::FileEntry:
    case BlockType::Subheader:
      ReadEntryFields(raw, type == BlockType::FileEntry ? fileHeader : subHeader, type == BlockType::FileEntry);
      break;
    default:
      // Blocks of other types can still be stepped over, because their data size comes first after
      // the prefix.
      if (prefix.flags & BlockFlag::HasData) nextBlockStart += raw.Get32();
      break;
  }
  // A mismatch in a plain header does not stop the read: Identify and UnpackSubheaderData compare
  // this value themselves.
  computedCrc = uint16_t(~raw.Checksum(false));
  currentType = type;

  if (decrypt) {
    // Adds only what encryption costs beyond headerSize: with an 8-byte salt and 16-byte blocks, a
    // 45-byte header adds 8 + 48 - 45 = 11.
    nextBlockStart += kBlockSaltSize + RoundToCryptBlock(prefix.headerSize) - prefix.headerSize;
    bool zeroTail = type == BlockType::EndOfArchive && (prefix.flags & EndFlag::ZeroTail) && AcceptZeroTail();
    if (prefix.crc16 != computedCrc && !zeroTail) {
      if (AskHeaderPasswordAgain()) {
        // The next reading takes its start from the current position, so it must be back at the
        // salt.
        Seek(blockStart, kSeekBegin);
        return kHeaderPasswordRetry;
      }
      ErrorState::Report(kMsgEncryptedCrcFailed, Name, WideName);
      // With a failed decryption the parsed sizes mean nothing, so no next block can be located.
      // Closing makes later ReadBlockHeader calls return 0 and Identify fail.
      Close();
      damagedHeader = true;
      ErrorState::SetCode(kExitCrc);
      return 0;
    }
    // A block accepted only for its zero tail proves nothing about the password.
    if (prefix.crc16 == computedCrc) headerPasswordConfirmed = true;
  }
  // A next block that is not ahead would make loops such as FindBlockOfType read the same header
  // forever.
  if (nextBlockStart <= blockStart) return FailHeader(kExitCrc);
  return raw.Filled();
}

// An encrypted end block with ZeroTail passes a failed checksum when the last 7 bytes of the
// block as stored are all zero.
bool Archive::AcceptZeroTail() {
  SavedPosition saved(*this);
  // The block has just been read, so the current position is its stored end.
  int64_t end = Tell();
  if (end < kBlockPrefixSize) return false;
  Seek(end - kBlockPrefixSize, kSeekBegin);
  for (int i = 0; i < kBlockPrefixSize; ++i)
    if (ReadByte() != 0) return false;
  return true;
}

void Archive::ReadMainFields(RawReader& raw) {
  static_cast<BlockPrefix&>(mainHeader) = prefix;
  mainHeader.reservedWord = raw.Get16();
  mainHeader.reservedLong = raw.Get32();
  // With OldStyleComment only 6 bytes were read, and the two reserved fields use them up, leaving
  // no version byte.
  bool hasVersion = (prefix.flags & MainFlag::HasCryptVersion) && !(prefix.flags & MainFlag::OldStyleComment);
  mainHeader.cryptVersion = hasVersion ? raw.Get8() : 0;
}

void Archive::ReadEndFields(RawReader& raw) {
  static_cast<BlockPrefix&>(endHeader) = prefix;
  endHeader.dataCrc = (prefix.flags & EndFlag::HasDataCrc) ? raw.Get32() : 0;
  endHeader.volumeNumber = (prefix.flags & EndFlag::HasVolumeNumber) ? raw.Get16() : 0;
}

void Archive::ReadEntryFields(RawReader& raw, EntryHeader& h, bool isFile) {
  ResetEntry(h);
  static_cast<BlockPrefix&>(h) = prefix;
  h.packedSize = raw.Get32();
  h.unpackedSize = raw.Get32();
  h.hostSystem = raw.Get8();
  h.dataCrc = raw.Get32();
  h.dosTime = raw.Get32();
  h.unpackVersion = raw.Get8();
  h.method = raw.Get8();
  h.nameLength = raw.Get16();
  h.attributes = raw.Get32();
  if (h.Has(EntryFlag::LargeSizes)) {
    h.packedSizeHigh = raw.Get32();
    h.unpackedSizeHigh = raw.Get32();
  } else {
    h.packedSizeHigh = 0;
    h.unpackedSizeHigh = 0;
    // Tested only without LargeSizes, because with a high half present all ones is an ordinary low
    // half.
    if (h.unpackedSize == kUnknownSize) {
      h.unpackedSize = 0;
      h.unpackedSizeHigh = kUnknownSizeHigh;
    }
  }
  h.packedSize64 = uint64_t(h.packedSizeHigh) << 32 | h.packedSize;
  h.unpackedSize64 = uint64_t(h.unpackedSizeHigh) << 32 | h.unpackedSize;

  ReadEntryName(raw, h, isFile);
  if (!isFile) {
    // The length of the extra bytes is not stored, so it is what the name, fixed part and salt
    // leave over: 60 - 3 - 32 - 8 = 17 for a fixed part of 32. They lie before the salt and must
    // be read first.
    int64_t extra = int64_t(h.headerSize) - h.nameLength - kEntryFixedSize - (h.Has(EntryFlag::HasSalt) ? kBlockSaltSize : 0);
    if (extra > 0) {
      h.extraData.Resize(size_t(extra));
      raw.GetBytes(h.extraData.Data(), size_t(extra));
    }
  }
  if (h.Has(EntryFlag::HasSalt)) raw.GetBytes(h.salt, kBlockSaltSize);
  h.modified.SetFromDos(h.dosTime);
  if (h.Has(EntryFlag::ExtendedTime)) {
    FileTime* times[4] = {&h.modified, &h.created, &h.accessed, &h.archived};
    // The copy carries the DOS time in, so the record refines the modification time instead of
    // replacing it.
    FileTime kept[4] = {*times[0], *times[1], *times[2], *times[3]};
    ReadExtendedTimes(raw, isFile ? kept : nullptr);
    if (isFile)
      for (int i = 0; i < 4; ++i) *times[i] = kept[i];
  }
  // Unsigned sum: a damaged size that wraps is caught as a next block that is not ahead.
  nextBlockStart = int64_t(uint64_t(nextBlockStart) + h.packedSize64);
  CheckEntryChecksum(raw, h, isFile);
}

// The name field: at most 4095 bytes are looked at (the cursor still passes the whole field),
// in one of the three forms: OEM, UTF-8, or OEM + zero byte + packed UTF-16.
void Archive::ReadEntryName(RawReader& raw, EntryHeader& h, bool isFile) {
  // This buffer is shared by all Archive objects, so two threads must not parse names at once.
  static char field[kMaxNameFieldRead + 1];
  size_t length = h.nameLength < kMaxNameFieldRead ? h.nameLength : kMaxNameFieldRead;
  raw.GetBytes(field, length);
  raw.Skip(h.nameLength - length);
  field[length] = 0;
  CopyBounded(h.name, field, kNameSize);
  if (!isFile) return;

  if (h.Has(EntryFlag::UnicodeName)) {
    // The search stops at `length`, so the terminator added above is not taken for the separator
    // of the packed form.
    const char* zero = static_cast<const char*>(std::memchr(field, 0, length));
    if (!zero) {
      Utf8ToWide(field, h.wideName, kUtf8NameCapacity);
      static char ansi[kNameSize];
      if (h.wideName[0] != 0 && WideToAnsi(h.wideName, ansi, kNameSize)) AnsiToOem(ansi, h.name, kNameSize);
    } else {
      size_t oemLength = size_t(zero - field);
      PackedNameDecoder decoder;
      // A 20-byte field with its zero at index 8 has 8 OEM bytes and 20 - 8 - 1 = 11 packed bytes.
      decoder.Decode(reinterpret_cast<const uint8_t*>(field), oemLength,
                     reinterpret_cast<const uint8_t*>(zero + 1), length - oemLength - 1, h.wideName, kNameSize);
    }
    // Without a usable wide name the flag is dropped, so code that tests it falls back to `name`.
    if (h.wideName[0] == 0) h.flags &= uint16_t(~EntryFlag::UnicodeName);
  }
  NormalizeSeparators(h.name, h.wideName);
  // Must come before the attribute step below, since IsFolder looks at the flag bits and not at
  // the attributes.
  if (h.unpackVersion < kFirstVersionWithWindowBits && (h.attributes & kEntryAttrDirectory))
    h.flags |= EntryFlag::Directory;
  if (h.hostSystem >= kFirstHostWithoutAttributes) h.attributes = h.IsFolder() ? kEntryAttrDirectory : kEntryAttrFile;
}

// A failed check marks damage and warns, but the header is still handed out.
void Archive::CheckEntryChecksum(RawReader& raw, EntryHeader& h, bool isFile) {
  uint16_t sum = uint16_t(~raw.Checksum(h.Has(EntryFlag::InlineComment)));
  if (sum == h.crc16) return;
  // The changed name no longer equals the one FindSubheader compares with, so a damaged subheader
  // is passed over.
  if (!isFile) AppendBounded(h.name, kDamagedSuffix, kNameSize);
  damagedHeader = true;
  ErrorState::SetCode(kExitWarning);
  ErrorState::Report(kMsgFileHeaderBroken, OemToAnsiStatic(h.name),
                     isFile && h.Has(EntryFlag::UnicodeName) ? h.wideName : nullptr);
}

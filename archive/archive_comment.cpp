// The archive comment and subheader data: LoadComment finds the "CMT" subheader (or the old
// comment block) and converts a UTF-16 comment to ANSI; UnpackSubheaderData copies or decodes
// the current subheader's data into memory or a file and checks its CRC.
#include <cstring>

#include "archive/archive.h"
#include "archive/raw_reader.h"
#include "platform/charset.h"
#include "platform/heap.h"
#include "run/error_state.h"
#include "texts/message_ids.h"
#include "unpack/unpacker.h"

namespace {

// Packed subheader data: an Unpacker of its own (with its own window) on `io`, never solid.
void DecodeSubheaderData(PackedDataIO& io, const EntryHeader& header) {
  Unpacker unpacker(io);
  if (!unpacker.Init()) ErrorState::OutOfMemory();
  unpacker.SetExpectedSize(static_cast<int64_t>(header.unpackedSize64));
  unpacker.Run(header.unpackVersion, false);
}

// Converts `text` (OEM bytes, no terminator) to ANSI in place.
void OemTextToAnsi(ByteArray& text) {
  if (text.Empty()) return;
  size_t size = text.Size();
  // Natively OEM to UTF-8 grows up to 3 bytes per byte.
  size_t room = size * 3 + 1;
  char* source = static_cast<char*>(HeapAllocate(size + 1));
  char* converted = static_cast<char*>(HeapAllocate(room));
  if (!source || !converted) ErrorState::OutOfMemory();
  std::memcpy(source, text.Data(), size);
  source[size] = 0;
  OemToAnsi(source, converted, room);
  text.Clear();
  text.Append(reinterpret_cast<const uint8_t*>(converted), std::strlen(converted));
  HeapRelease(source);
  HeapRelease(converted);
}

// UTF-16 LE bytes to ANSI (or UTF-8) text, kept up to the first zero byte.
void UnicodeTextToAnsi(ByteArray& text, bool utf8 = false) {
  size_t chars = text.Size() / 2;
  wchar_t* wide = static_cast<wchar_t*>(HeapAllocate((chars + 1) * sizeof(wchar_t)));
  size_t room = chars * 4 + 1;
  char* ansi = static_cast<char*>(HeapAllocate(room));
  if (!wide || !ansi) ErrorState::OutOfMemory();
  LeBytesToWide(text.Data(), wide, chars);
  wide[chars] = 0;
  if (!(utf8 ? WideToUtf8(wide, ansi, room) : WideToAnsi(wide, ansi, room))) ansi[0] = 0;
  text.Clear();
  text.Append(reinterpret_cast<const uint8_t*>(ansi), std::strlen(ansi));
  HeapRelease(wide);
  HeapRelease(ansi);
}

}  // namespace

bool Archive::LoadComment(ByteArray& text) {
  if (!hasComment) return false;
  SavedPosition saved(*this);
  if (mainHeader.flags & MainFlag::OldStyleComment) {
    // The old comment block is read but its text is not decoded: `text` keeps what it held.
    Seek(archiveOffset + kMarkerSize + kMainHeaderSize, kSeekBegin);
    ReadBlockHeader();
    OemTextToAnsi(text);
    return !text.Empty();
  }
  Seek(archiveOffset + kMarkerSize + mainHeader.headerSize, kSeekBegin);
  if (FindSubheader(kSubComment) == 0 || !UnpackSubheaderData(&text, nullptr)) return false;
  if (subHeader.attributes & kUnicodeComment) UnicodeTextToAnsi(text);
  return !text.Empty();
}

bool Archive::LoadCommentUtf8(ByteArray& text) {
  if (!hasComment) return false;
  if (mainHeader.flags & MainFlag::OldStyleComment) {
    if (!LoadComment(text)) return false;
  } else {
    SavedPosition saved(*this);
    Seek(archiveOffset + kMarkerSize + mainHeader.headerSize, kSeekBegin);
    if (FindSubheader(kSubComment) == 0 || !UnpackSubheaderData(&text, nullptr)) return false;
    if (subHeader.attributes & kUnicodeComment) {
      UnicodeTextToAnsi(text, true);
      return !text.Empty();
    }
  }
  // ANSI text: through UTF-16 (an ANSI character takes at most 2 bytes, 3 in UTF-8).
  size_t size = text.Size();
  char* ansi = static_cast<char*>(HeapAllocate(size + 1));
  wchar_t* wide = static_cast<wchar_t*>(HeapAllocate((size + 1) * sizeof(wchar_t)));
  char* utf8 = static_cast<char*>(HeapAllocate(size * 3 + 1));
  if (!ansi || !wide || !utf8) ErrorState::OutOfMemory();
  std::memcpy(ansi, text.Data(), size);
  ansi[size] = 0;
  if (!AnsiToWide(ansi, wide, size + 1) || !WideToUtf8(wide, utf8, size * 3 + 1)) utf8[0] = 0;
  text.Clear();
  text.Append(reinterpret_cast<const uint8_t*>(utf8), std::strlen(utf8));
  HeapRelease(ansi);
  HeapRelease(wide);
  HeapRelease(utf8);
  return !text.Empty();
}

bool Archive::UnpackSubheaderData(ByteArray* out, File* dest) {
  EntryHeader& h = subHeader;
  if (computedCrc != h.crc16) {
    ErrorState::Report(kMsgCommentHeader, nullptr);
    ErrorState::SetCode(kExitCrc);
    return false;
  }
  bool known = h.method >= kMethodStore && h.method <= kMethodBest && h.unpackVersion <= kHighestUnpackVersion;
  bool fits = dest || h.unpackedSize <= kMaxSubheaderMemory;
  if (!known || !fits) {
    ErrorState::Report(kMsgCommentMethod, nullptr);
    return false;
  }
  if (h.packedSize == 0 && !h.Has(EntryFlag::ContinuesInNext)) return true;

  commentIo.Reset();
  if (!dest) {
    out->Resize(h.unpackedSize);
    commentIo.SetMemoryOutput(out->Data(), h.unpackedSize);
  }
  if (h.Has(EntryFlag::EncryptedEntry)) {
    if (password[0] == 0) return false;
    commentIo.SetDecryption(h.unpackVersion, password, h.Has(EntryFlag::HasSalt) ? h.salt : nullptr,
                            h.unpackVersion >= 36);
  }
  commentIo.packedLeft = h.packedSize;
  commentIo.showProgress = false;
  commentIo.AttachFiles(this, dest);
  commentIo.continuesInNextVolume = h.Has(EntryFlag::ContinuesInNext);
  commentIo.flagsHeader = &h;
  if (h.method == kMethodStore) {
    CopyStoredData(commentIo, h.unpackedSize);
  } else {
    DecodeSubheaderData(commentIo, h);
  }
  if (~commentIo.outputCrc != h.dataCrc) {
    ErrorState::Report(kMsgCommentCrc, h.name);
    ErrorState::SetCode(kExitCrc);
    if (out) out->Clear();
    return false;
  }
  return true;
}

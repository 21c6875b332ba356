// Archive: opening and identification, the marker search and the block header loop. The field
// parsers of the header kinds are in archive_headers.cpp, comments and subheader data in
// archive_comment.cpp.
#include "archive/archive.h"

#include <cstring>

#include "archive/raw_reader.h"
#include "crypt/wipe.h"
#include "platform/heap.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "texts/message_ids.h"

Archive::Archive(char* givenPassword, bool openShared)
    : blockSalt(),
      password(givenPassword ? givenPassword : ownPassword),
      ownPassword(),
      marker(),
      currentType(0),
      blockStart(0),
      nextBlockStart(0),
      isVolume(false),
      isSolid(false),
      hasComment(false),
      headersEncrypted(false),
      archiveOffset(0),
      damagedHeader(false),
      computedCrc(0) {
  OpenShared = openShared;
}

Archive::~Archive() { WipeMemory(ownPassword, sizeof(ownPassword)); }

bool Archive::OpenArchive(const char* name, const wchar_t* wideName) {
  if (!OpenOrReport(name, wideName)) return false;
  if (!Identify(false)) {
    ErrorState::Report(kMsgUnknownFormat, nullptr);
    Close();
    return false;
  }
  return true;
}

bool Archive::IdentifyOrExit(bool continueOnDamage) {
  if (Identify(continueOnDamage)) return true;
  ErrorState::Report(kMsgUnknownFormat, nullptr);
  ErrorState::Abort(kExitFatal);
}

// Searches one block after the first 7 bytes. The 6 bytes after the first are searched too
// (they were already read), so an archive behind 1 to 6 bytes of leading data is found; the
// upper limit stays: a marker must end within the 524,272 bytes read from position 7.
namespace {

// The marker is compared as two bytes by value and a stored tail, so that no image holding this
// reader (the module) contains the marker complete and is found in place of its archive.
const uint8_t kMarkerTail[kMarkerSize - 2] = {0x78, 0x21, 0x1A, 0x07, 0x00};

static_assert(kArchiveMarker[0] == 0x4B && kArchiveMarker[1] == 0x80 && kArchiveMarker[2] == 0x78 &&
                  kArchiveMarker[3] == 0x21 && kArchiveMarker[4] == 0x1A && kArchiveMarker[5] == 0x07 &&
                  kArchiveMarker[6] == 0x00,
              "the marker test below spells the marker out");

bool IsMarkerAt(const uint8_t* p) {
  return p[0] == 0x4B && p[1] == 0x80 && std::memcmp(p + 2, kMarkerTail, kMarkerSize - 2) == 0;
}

}  // namespace

bool Archive::FindMarker() {
  constexpr int kCarry = kMarkerSize - 1;
  int64_t start = Tell();
  uint8_t* buffer = static_cast<uint8_t*>(HeapAllocate(kMarkerSearchBuffer));
  if (!buffer) ErrorState::OutOfMemory();
  std::memcpy(buffer, marker + 1, kCarry);
  int total = 0;
  while (total < kMarkerSearchRead) {
    int32_t got = Read(buffer + kCarry + total, kMarkerSearchRead - total);
    if (got <= 0) break;
    total += got;
  }
  int end = kCarry + total - kMarkerSize;  // last index at which a whole marker lies
  int found = -1;
  for (int i = 0; i <= end; ++i) {
    const void* hit = std::memchr(buffer + i, 0x4B, size_t(end - i + 1));
    if (!hit) break;
    i = int(static_cast<const uint8_t*>(hit) - buffer);
    if (IsMarkerAt(buffer + i)) {
      found = i;
      break;
    }
  }
  HeapRelease(buffer);
  if (found < 0) return false;
  archiveOffset = start - kCarry + found;
  Seek(archiveOffset, kSeekBegin);
  return Read(marker, kMarkerSize) == kMarkerSize;
}

bool Archive::Identify(bool continueOnDamage) {
  headersEncrypted = false;
  hasComment = false;
  mainHeader = MainHeader();
  int64_t start = Tell();
  if (Read(marker, kMarkerSize) < kMarkerSize) return false;
  archiveOffset = start;
  if (!IsMarkerAt(marker) && !FindMarker()) return false;

  size_t size = ReadBlockHeader();
  bool mainRead = size != 0 && currentType == BlockType::Main;
  if (IsOpen()) SkipToNextBlock();
  if (!mainRead || computedCrc != mainHeader.crc16) {
    ErrorState::Report(kMsgMainHeaderBroken, nullptr);
    if (!continueOnDamage || !IsOpen()) return false;
  }
  isVolume = (mainHeader.flags & MainFlag::MultiVolume) != 0;
  isSolid = (mainHeader.flags & MainFlag::SolidArchive) != 0;
  hasComment = (mainHeader.flags & MainFlag::OldStyleComment) != 0;
  headersEncrypted = (mainHeader.flags & MainFlag::EncryptedHeaders) != 0;
  if (mainHeader.cryptVersion > kHighestCryptVersion) {
    ErrorState::SetCode(kExitWarning);
    return false;
  }

  // Comment scan: only subheaders directly after the main header count.
  int64_t keepStart = blockStart;
  int64_t keepNext = nextBlockStart;
  {
    SavedPosition saved(*this);
    while (ReadBlockHeader() != 0 && currentType == BlockType::Subheader) {
      if (std::strcmp(subHeader.name, kSubComment) == 0) hasComment = true;
      SkipToNextBlock();
    }
  }
  blockStart = keepStart;
  nextBlockStart = keepNext;
  // A header that failed decryption closes the archive; nothing more can be read from it.
  return IsOpen();
}

// A damaged size can put the next block beyond what the file system lets a position reach;
// the position then goes to the end, where the next read reports the unexpected end.
void Archive::SkipToNextBlock() {
  if (!SeekRaw(nextBlockStart, kSeekBegin)) Seek(0, kSeekEnd);
}

size_t Archive::FindBlockOfType(uint8_t type) {
  for (unsigned count = 1;; ++count) {
    size_t size = ReadBlockHeader();
    if (count % 128 == 0) UserBreakCheck();
    if (size == 0) return 0;
    if (currentType == BlockType::EndOfArchive && type != BlockType::EndOfArchive) return 0;
    if (currentType == type) return size;
    SkipToNextBlock();
  }
}

size_t Archive::FindSubheader(const char* name) {
  for (;;) {
    size_t size = ReadBlockHeader();
    if (size == 0 || currentType == BlockType::EndOfArchive) return 0;
    if (currentType == BlockType::Subheader && std::strcmp(subHeader.name, name) == 0) return size;
    SkipToNextBlock();
  }
}

bool Archive::EntryIsFolder() const { return fileHeader.IsFolder(); }

bool Archive::EntryIsLabel() const {
  return fileHeader.hostSystem <= kHighestWindowsHost && (fileHeader.attributes & kEntryAttrLabel) != 0;
}

void Archive::NormalizeAttributes() {
  if (fileHeader.hostSystem > kHighestWindowsHost)
    fileHeader.attributes = EntryIsFolder() ? kEntryAttrDirectory : kEntryAttrFile;
}

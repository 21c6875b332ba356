// The extraction driver: one loop over the headers of each archive, one decision per entry.
#include "extract/extractor.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "extract/ntfs_extras.h"
#include "extract/output_file.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "texts/load_message.h"
#include "unpack/unpacker.h"

namespace {

constexpr uint8_t kVersionLz29 = 29;
constexpr uint8_t kVersionLz36 = 36;
// Passwords typed for one run before a failed check ends it as a CRC error.
constexpr int kPasswordTries = 3;
// Output files from this size on get their whole size reserved before the first write; for
// smaller ones the reservation is one more system call per file and keeps nothing together
// that the file system would not.
constexpr uint64_t kPreallocateFrom = 1 << 20;

void Report(int id, const char* name, const wchar_t* wideName) {
  ErrorState::Report(id, name, wideName);
}

void ShowErrorLine(int id, const char* name, const wchar_t* wideName) {
  char text[kNameSize];
  ErrorState::FormatNamed(id, name, wideName, text, sizeof text);
  CurrentFrontEnd().ShowErrorLine(text);
}

// The "%s" format keeps a percent sign inside a name from being read as a format directive.
void CopyName(char* dst, const char* src) { FormatText(dst, kNameSize, "%s", src); }

// A null source gives an empty string, and a long one is cut to kNameSize - 1 characters plus the
// terminator.
void CopyName(wchar_t* dst, const wchar_t* src) {
  size_t i = 0;
  if (src)
    for (; i + 1 < kNameSize && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
}

void Wipe(char* p, size_t size) {
  volatile char* v = p;
  for (size_t i = 0; i < size; ++i) v[i] = 0;
}

}  // namespace

bool SelectEntry(ExtractOptions& options, const char* name, const wchar_t* wideName, bool* exact) {
  *exact = false;
  bool selected = false;
  const char* mask;
  const wchar_t* wideMask;
  wchar_t wide[kNameSize];
  GetWideName(name, wideName, wide, kNameSize);
  options.fileMasks.Restart();
  while (options.fileMasks.Next(&mask, &wideMask)) {
    if (wideMask ? MatchPath(wideMask, wide) : MatchPath(mask, name)) {
      selected = true;
      if (wideMask ? CompareNoCase(wideMask, wide) == 0 : CompareNoCase(mask, name) == 0) {
        *exact = true;
        break;
      }
    }
  }
  return selected;
}

Extractor::Extractor() {
  archiveName[0] = 0;
  archiveWideName[0] = 0;
  password[0] = 0;
  destName[0] = 0;
  destWideName[0] = 0;
  entryName[0] = 0;
  entryWideName[0] = 0;
  redoDestName[0] = 0;
  redoDestWideName[0] = 0;
  unpacker = new Unpacker(io);
  if (unpacker == nullptr || !unpacker->Init()) ErrorState::OutOfMemory();
}

Extractor::~Extractor() {
  // The unpacker was constructed on `io`, so it is deleted here in the body, while that member
  // still exists.
  delete unpacker;
  Wipe(password, sizeof password);
}

void Extractor::Run(ExtractOptions& options) {
  promptCancelled = false;
  io.commandLetter = options.command;
  FindData found;
  const char* name;
  const wchar_t* wideName;
  options.archiveNames.Restart();
  while (options.archiveNames.Next(&name, &wideName))
    if (DirScanner::FastFind(name, wideName, &found)) io.allVolumesSize += found.Size;

  options.archiveNames.Restart();
  while (options.archiveNames.Next(&name, &wideName)) {
    char savedPassword[kPasswordSize];
    std::memcpy(savedPassword, options.password, kPasswordSize);
    ExtractOneArchive(options, name, wideName);
    std::memcpy(options.password, savedPassword, kPasswordSize);
    Wipe(savedPassword, sizeof savedPassword);
    if (DirScanner::FastFind(name, wideName, &found)) io.doneVolumesSize += found.Size;
  }
  FinishFolders();
  if (outputCount == 0) {
    if (!promptCancelled) Report(kMsgNothingExtracted, archiveName, archiveWideName);
    ErrorState::SetCode(kExitWarning);
  }
}

// Adds the sizes of the volumes that follow `archive` and exist to the size of the run.
void Extractor::AddVolumeSetSize(Archive& archive) {
  char volume[kNameSize];
  wchar_t wideVolume[kNameSize];
  CopyName(volume, archive.Name);
  CopyName(wideVolume, archive.WideName);
  bool oldNaming = (archive.mainHeader.flags & MainFlag::NewVolumeNaming) == 0;
  FindData found;
  // A name that stops changing (no room left to grow) ends the walk like a missing volume.
  for (;;) {
    char previous[kNameSize];
    CopyName(previous, volume);
    MakeNextVolumeName(volume, wideVolume, kNameSize, oldNaming);
    if (std::strcmp(previous, volume) == 0) break;
    if (!DirScanner::FastFind(volume, wideVolume, &found)) break;
    io.allVolumesSize += found.Size;
  }
}

void Extractor::ExtractOneArchive(ExtractOptions& options, const char* name,
                                  const wchar_t* wideName) {
  CopyName(archiveName, name);
  CopyName(archiveWideName, wideName);
  const uint64_t doneBefore = io.doneVolumesSize;
  redoOrdinal = 0;
  io.progressReached = 0;
  do {
    restartArchive = false;
    retryCancelled = false;
    Archive archive(options.password, options.shareArchive);
    if (!archive.OpenOrReport(name, wideName)) {
      ErrorState::SetCode(kExitOpen);
      return;
    }
    if (!archive.Identify(true)) {
      if (HasExtension(name, "kex")) ErrorState::SetCode(kExitWarning);
      return;
    }
    // A reading again after a new password counts the volumes from this archive's start; the
    // progress shown stays where it was (PackedDataIO::progressReached) until it gets further.
    io.doneVolumesSize = doneBefore;
    if (archive.isVolume && redoOrdinal == 0) AddVolumeSetSize(archive);

    io.volumeSize = static_cast<uint64_t>(archive.Length());
    if (options.password[0] != 0) std::memcpy(password, options.password, kPasswordSize);
    lastFileDone = false;
    signatureSeen = false;
    io.continuesInNextVolume = false;
    entryOrdinal = 0;
    if (redoOrdinal == 0) runStarted.SetNow();
    for (;;) {
      size_t readSize = archive.ReadBlockHeader();
      if (!ExtractEntry(options, archive, readSize)) break;
    }
  } while (restartArchive);
  redoOrdinal = 0;
}

// Blocks other than file headers. True: go on with the next header.
bool Extractor::HandleNonFileBlock(ExtractOptions& options, Archive& archive) {
  switch (archive.currentType) {
    case BlockType::SignatureA:
    case BlockType::SignatureB:
      signatureSeen = true;
      break;
    case BlockType::Subheader:
      if (std::strcmp(archive.subHeader.name, kSubAuthenticity) == 0) signatureSeen = true;
      // Extra information belongs to the entry before it, so it is applied only if that output was
      // completed. In test mode lastFileDone stays false and nothing is applied.
      if (lastFileDone)
        ApplyExtraInfo(archive, options, destName, destWideName[0] ? destWideName : nullptr);
      break;
    case BlockType::EndOfArchive:
      if ((archive.endHeader.flags & EndFlag::MoreVolumes) == 0) return false;
      if (!SwitchVolume(archive, &io, options.command)) {
        ErrorState::SetCode(kExitWarning);
        return false;
      }
      signatureSeen = false;
      // Returning from here bypasses the SkipToNextBlock below; the next header read starts at
      // `blockStart`.
      archive.Seek(archive.blockStart, kSeekBegin);
      return true;
    default:
      break;
  }
  archive.SkipToNextBlock();
  return true;
}

bool Extractor::ExtractEntry(ExtractOptions& options, Archive& archive, size_t readSize) {
  if (readSize == 0) {
    if (!io.continuesInNextVolume) return false;
    if (!SwitchVolume(archive, &io, options.command)) {
      ErrorState::SetCode(kExitWarning);
      return false;
    }
    signatureSeen = false;
  }
  if (archive.currentType != BlockType::FileEntry) return HandleNonFileBlock(options, archive);

  lastFileDone = false;
  if (signatureSeen) return false;
  EntryHeader& header = archive.fileHeader;
  // Continued parts are not counted: an entry decoded across volumes never shows them here,
  // one passed over does.
  if (!header.Has(EntryFlag::ContinuedFromPrevious)) ++entryOrdinal;
  // Reading the archive again after a new password: what came before the entry to redo was
  // handled in the first reading.
  const bool passedOver = entryOrdinal < redoOrdinal;
  const bool redo = entryOrdinal == redoOrdinal && !header.Has(EntryFlag::ContinuedFromPrevious);
  OemToAnsi(header.name, header.name, sizeof header.name);
  bool exact;
  const bool unicode = header.Has(EntryFlag::UnicodeName);
  bool selected = SelectEntry(options, header.name, unicode ? header.wideName : nullptr, &exact);

  CopyName(entryName, header.name);
  entryWideName[0] = 0;
  if (unicode) {
    char converted[kNameSize];
    // The masks match the wide name too: a name that exists only in UTF-16 has no OEM form a
    // mask could name.
    if (!selected && WideToAnsi(header.wideName, converted, sizeof converted))
      selected = SelectEntry(options, converted, header.wideName, &exact);
    StripUnsafePrefix(header.wideName, entryWideName);
    if (WideToAnsi(entryWideName, converted, sizeof converted) && IsValidName(converted))
      CopyName(entryName, converted);
  }
  StripUnsafePrefix(entryName, entryName);

  if (archive.EntryIsLabel()) return true;
  if (header.Has(EntryFlag::Versioned) && !exact) selected = false;
  if (passedOver) selected = false;
  archive.NormalizeAttributes();
  io.continuesInNextVolume = header.Has(EntryFlag::ContinuesInNext);
  io.nextVolumeMissing = false;
  archive.Seek(archive.nextBlockStart - static_cast<int64_t>(header.packedSize64), kSeekBegin);

  bool testMode = options.command == 'T';
  bool extract = false;
  bool decodeOnly = false;
  if (!selected) decodeOnly = archive.isSolid;
  if (selected || decodeOnly) {
    char shownName[kUtf8NameSize];
    NameToUtf8(entryName, entryWideName, shownName, sizeof shownName);
    if (!passedOver && !CurrentFrontEnd().AnnounceFile(shownName, decodeOnly)) return false;
    if (header.Has(EntryFlag::EncryptedEntry) && password[0] == 0) {
      if (!CurrentFrontEnd().AskPassword(1, shownName, password, kPasswordSize)) {
        password[0] = 0;
        CurrentFrontEnd().ShowErrorLine(nullptr);
        ShowErrorLine(kMsgBadPassword, entryName, entryWideName);
        // No password, cancelled or with no way to ask: the run ends as a user break.
        ErrorState::SetCode(kExitUserBreak);
        promptCancelled = true;
        return false;
      }
      passwordTyped = true;
      passwordConfirmed = false;
      passwordTries = 1;
    }
    const bool named = SetDestNames(options);
    extract = !decodeOnly && !header.Has(EntryFlag::ContinuedFromPrevious);
    if (extract && !named && !testMode) {
      ErrorState::CannotCreate(archiveName, entryName);
      extract = false;
    }
    if (redo) {
      // The first try's output was removed; its name stands, and so does the update decision.
      CopyName(destName, redoDestName);
      CopyName(destWideName, redoDestWideName);
    } else if (extract && (options.freshenOnly || options.updateOnly)) {
      extract = UpdateAllows(options, header);
    }
    if (header.Has(EntryFlag::EncryptedEntry) && password[0] == 0) {
      ErrorState::SetCode(kExitWarning);
      extract = false;
    }
    if (header.unpackVersion != kVersionLz29 && header.unpackVersion != kVersionLz36 &&
        header.method != kMethodStore) {
      if (!passedOver) Report(kMsgUnknownMethod, entryName, entryWideName);
      extract = false;
      ErrorState::SetCode(kExitWarning);
    }
    if (archive.EntryIsFolder()) {
      MakeFolder(archive, extract, testMode);
      // A folder has no data; a damaged one that claims some is passed over, not read as headers.
      archive.SkipToNextBlock();
      return true;
    }
    extract = ExtractFile(options, archive, extract, testMode, decodeOnly);
  }
  if (io.nextVolumeMissing || !archive.IsOpen() || restartArchive || retryCancelled) return false;
  if (!extract && !archive.isSolid) archive.SkipToNextBlock();
  return true;
}

// With freshenOnly or updateOnly: whether the entry may replace what is on disk.
bool Extractor::UpdateAllows(const ExtractOptions& options, const EntryHeader& header) {
  FindData found;
  if (!DirScanner::FastFind(destName, destWideName, &found)) return !options.freshenOnly;
  if (!IsNewerOrSame(found.ModificationTime, header.modified)) return true;
  // A folder made earlier in this run still takes the archived times.
  return found.IsDirectory && IsOlderThan(found.ModificationTime, runStarted);
}

void Extractor::MakeFolder(Archive& archive, bool extract, bool testMode) {
  if (!extract) return;
  ++outputCount;
  ++totals.folders;
  if (testMode) return;
  const EntryHeader& header = archive.fileHeader;
  const wchar_t* wide = destWideName[0] ? destWideName : nullptr;
  bool exists = false;
  // Made writable; the archived attributes follow with the times in FinishFolders.
  const uint32_t whileFilling = header.attributes & ~kAttrReadOnly;
  int made = MakeDir(destName, wide, whileFilling);
  if (made != 0) {
    exists = FileExists(destName, wide);
    if (exists && !IsDirAttr(GetFileAttr(destName, wide))) {
      bool declined;
      CreateOutputFile(nullptr, destName, destWideName, header.unpackedSize64, header.dosTime,
                       &declined);
      exists = false;
    }
    wide = destWideName[0] ? destWideName : nullptr;
    CreatePath(destName, wide, false);
    made = MakeDir(destName, wide, whileFilling);
  }
  if (made == 0) {
    lastFileDone = true;
  } else if (exists || IsDirAttr(GetFileAttr(destName, wide))) {
    SetFileAttr(destName, wide, whileFilling);
    lastFileDone = true;
  } else {
    Report(kMsgCannotCreateFolder, destName, destWideName);
    ErrorState::SetCode(kExitCreate);
  }
  if (!lastFileDone) return;
  madeFolders.Append(destName, wide);
  folderStamps.Push({header.modified, header.created, header.accessed, header.attributes});
}

void Extractor::FinishFolders() {
  char name[kNameSize];
  wchar_t wide[kNameSize];
  madeFolders.Restart();
  for (size_t i = 0; madeFolders.Next(name, wide); ++i) {
    const FolderStamp& stamp = folderStamps[i];
    const wchar_t* wideName = wide[0] ? wide : nullptr;
    SetFileAttr(name, wideName, stamp.attributes);
    SetDirTime(name, wideName, &stamp.modified, &stamp.created, &stamp.accessed);
  }
  madeFolders.Clear();
  folderStamps.Clear();
}

// Creates the output file; when Windows cannot create the name, repairs it once.
bool Extractor::CreateOutput(File& output, const EntryHeader& header) {
  bool declined;
  if (CreateOutputFile(&output, destName, destWideName, header.unpackedSize64, header.dosTime,
                       &declined))
    return true;
  if (declined) return false;
  ErrorState::CannotCreate(archiveName, destName, destWideName);
  ErrorState::SetCode(kExitCreate);
  if (IsValidName(destName)) return false;
  Report(kMsgNameRepaired, destName, destWideName);
  MakeValidName(destName);
  destWideName[0] = 0;
  CreatePath(destName, nullptr, true);
  if (CreateOutputFile(&output, destName, nullptr, header.unpackedSize64, header.dosTime,
                       &declined))
    return true;
  if (!declined) ErrorState::CannotCreate(archiveName, destName);  // the repaired name is ANSI
  return false;
}

// A file entry. Returns whether its data was consumed (written, tested or decoded).
bool Extractor::SetDestNames(const ExtractOptions& options) {
  if (options.wideDestination[0] == 0 && options.destination[0] == 0) {
    CopyName(destName, entryName);
    CopyName(destWideName, entryWideName);
    return true;
  }
  wchar_t wideDestination[kNameSize], wideEntry[kNameSize];
  GetWideName(options.destination, options.wideDestination, wideDestination, kNameSize);
  GetWideName(entryName, entryWideName, wideEntry, kNameSize);
  if (std::strlen(options.destination) + 1 + std::strlen(entryName) >= kNameSize ||
      WideLength(wideDestination) + 1 + WideLength(wideEntry) >= kNameSize || wideDestination[0] == 0 ||
      options.destination[0] == 0) {
    CopyName(destName, entryName);
    destWideName[0] = 0;
    return false;
  }
  FormatText(destName, kNameSize, "%s\\%s", options.destination, entryName);
  // The wide names are used for every call, so the folder's own characters always reach the system.
  CopyBounded(destWideName, wideDestination, kNameSize);
  AppendBounded(destWideName, L"\\", kNameSize);
  AppendBounded(destWideName, wideEntry, kNameSize);
  return true;
}

bool Extractor::ExtractFile(ExtractOptions& options, Archive& archive, bool extract,
                            bool testMode, bool decodeOnly) {
  const EntryHeader& header = archive.fileHeader;
  File output;
  if (extract && !testMode) extract = CreateOutput(output, header);
  if (!extract && archive.isSolid) decodeOnly = testMode = extract = true;
  if (!extract) return false;

  if (!decodeOnly) {
    if (!testMode && output.IsDevice()) {
      Report(kMsgDeviceName, destName, destWideName);
      ErrorState::WriteFailed(archiveName, destName, destWideName);
    }
    ++outputCount;
  }
  io.packedReadCount = 0;
  io.unpackedWriteCount = 0;
  io.outputCrc = 0xFFFFFFFF;
  io.packedCrc = 0xFFFFFFFF;
  bool encrypted = header.Has(EntryFlag::EncryptedEntry);
  io.SetDecryption(encrypted ? header.unpackVersion : 0, password,
                   header.Has(EntryFlag::HasSalt) ? header.salt : nullptr,
                   header.unpackVersion >= 36);
  io.packedLeft = static_cast<int64_t>(header.packedSize64);
  io.AttachFiles(&archive, testMode ? nullptr : &output);
  io.testMode = testMode;
  io.skipChecksum = decodeOnly;
  if (!testMode && !archive.damagedHeader && header.unpackedSize64 >= kPreallocateFrom &&
      header.packedSize64 * 2048 > header.unpackedSize64 &&
      (header.unpackedSize64 < 100000000 ||
       static_cast<uint64_t>(archive.Length()) > header.packedSize64))
    output.Preallocate(static_cast<int64_t>(header.unpackedSize64));

  if (!header.Has(EntryFlag::ContinuedFromPrevious)) {
    if (header.method == kMethodStore) {
      CopyStoredData(io, static_cast<int64_t>(header.unpackedSize64));
    } else {
      unpacker->SetExpectedSize(static_cast<int64_t>(header.unpackedSize64));
      unpacker->Run(header.unpackVersion, header.Has(EntryFlag::SolidEntry));
    }
  }
  if (archive.IsOpen()) archive.SkipToNextBlock();

  bool broken = false;
  if (io.nextVolumeMissing) {
    // The data stops at the missing volume: the volume switch reported it and set the code, so
    // it is not also a CRC error.
    broken = true;
  } else if (!decodeOnly && ~io.outputCrc != archive.fileHeader.dataCrc) {
    broken = true;
    Retry retry = encrypted ? AskPasswordAgain() : Retry::kNone;
    if (retry == Retry::kRetry) {
      --outputCount;  // counted again when the entry is redone
      return true;    // `output` is deleted by its destructor
    }
    if (retry == Retry::kNone) {
      Report(encrypted ? kMsgEncryptedCrcFailed : kMsgCrcFailed, entryName, entryWideName);
      ErrorState::SetCode(kExitCrc);
    }
  }
  if (encrypted && !decodeOnly && !broken) passwordConfirmed = true;
  if (!decodeOnly && !broken) {
    ++totals.files;
    totals.bytes += header.unpackedSize64;
  }
  if (!testMode && !broken) {
    output.SetTimes(&header.modified, &header.created, &header.accessed);
    output.Close();
    output.SetAttributes(header.attributes);
    lastFileDone = true;
  }
  return true;  // `output`, if still open (broken), is deleted by its destructor
}

Extractor::Retry Extractor::AskPasswordAgain() {
  if (!passwordTyped || passwordConfirmed || passwordTries >= kPasswordTries) return Retry::kNone;
  int answer = AskPasswordOnceMore(1, entryName, entryWideName, password);
  if (answer == 1) {
    ++passwordTries;
    redoOrdinal = entryOrdinal;
    CopyName(redoDestName, destName);
    CopyName(redoDestWideName, destWideName);
    restartArchive = true;
    return Retry::kRetry;
  }
  if (answer == 0) return Retry::kNone;
  // Cancelled: as a cancelled first prompt, the run ends as a user break.
  CurrentFrontEnd().ShowErrorLine(nullptr);
  ShowErrorLine(kMsgBadPassword, entryName, entryWideName);
  ErrorState::SetCode(kExitUserBreak);
  promptCancelled = true;
  retryCancelled = true;
  return Retry::kCancelled;
}

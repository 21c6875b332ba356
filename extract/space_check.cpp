// The header walk behind the free-space check. It runs with the silent front end: problems it
// meets are reported by the extraction that follows, and the exit code it may raise is reset by
// that extraction too.
#include "extract/space_check.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/volume.h"
#include "run/front_end.h"
#include "platform/file_system.h"

namespace {

// Adds the file entries of one volume; false when its headers cannot be read. `more` tells
// whether the volume's end header says that another one follows.
bool SumOneVolume(const char* name, const wchar_t* wideName, uint64_t* total, bool* more, bool* oldNaming) {
  *more = false;
  Archive archive;
  archive.askNoPassword = true;  // encrypted headers are not summed: nobody is asked here
  if (!archive.Open(name, wideName) || !archive.Identify(true) || archive.headersEncrypted) return false;
  *oldNaming = (archive.mainHeader.flags & MainFlag::NewVolumeNaming) == 0;
  while (archive.ReadBlockHeader() != 0) {
    if (archive.currentType == BlockType::FileEntry) {
      const EntryHeader& header = archive.fileHeader;
      if (!archive.EntryIsFolder() && !archive.EntryIsLabel() && !header.Has(EntryFlag::ContinuedFromPrevious))
        *total += header.unpackedSize64;
    } else if (archive.currentType == BlockType::EndOfArchive) {
      *more = (archive.endHeader.flags & EndFlag::MoreVolumes) != 0;
      break;
    }
    archive.SkipToNextBlock();
  }
  return true;
}

}  // namespace

bool SumUnpackedSizes(const char* name, const wchar_t* wideName, uint64_t* total) {
  FrontEnd silent;
  FrontEnd* previous = SetFrontEnd(&silent);
  *total = 0;
  char volume[kNameSize];
  wchar_t wideVolume[kNameSize];
  std::strncpy(volume, name, kNameSize - 1);
  volume[kNameSize - 1] = 0;
  size_t i = 0;
  for (; wideName && wideName[i] && i + 1 < kNameSize; ++i) wideVolume[i] = wideName[i];
  wideVolume[i] = 0;
  bool more = false, oldNaming = false;
  bool known = SumOneVolume(volume, wideVolume[0] ? wideVolume : nullptr, total, &more, &oldNaming);
  // The next volumes, while they exist; a name that stops changing ends the walk.
  while (known && more) {
    char previousName[kNameSize];
    std::memcpy(previousName, volume, kNameSize);
    MakeNextVolumeName(volume, wideVolume, kNameSize, oldNaming);
    FindData found;
    if (std::strcmp(previousName, volume) == 0 ||
        !DirScanner::FastFind(volume, wideVolume[0] ? wideVolume : nullptr, &found))
      break;
    known = SumOneVolume(volume, wideVolume[0] ? wideVolume : nullptr, total, &more, &oldNaming);
  }
  SetFrontEnd(previous);
  return known;
}

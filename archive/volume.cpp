// SwitchVolume: from one volume of a set to the next, with the packed CRC check of a split
// part, the old-scheme name tried once, and the next-volume prompt.
#include "archive/volume.h"

#include <cstring>

#include "archive/archive.h"
#include "archive/packed_data_io.h"
#include "platform/charset.h"
#include "platform/strings.h"
#include "run/error_state.h"
#include "run/front_end.h"
#include "texts/load_message.h"

namespace {

// Opens the next volume under `name`/`wideName`, trying the old-scheme name once and then
// asking. 1: opened; 0: the user cancelled the prompt; -1: nobody could be asked.
int OpenNextVolume(Archive& archive, PackedDataIO* io, char* name, wchar_t* wideName,
                   const char* previousName, const wchar_t* previousWide) {
  bool oldSchemeTried = false;
  // A name that does not change cannot lead anywhere but back to the same volume.
  bool sameName = std::strcmp(name, previousName) == 0;
  while (sameName || !archive.Open(name, wideName[0] ? wideName : nullptr, false, false)) {
    sameName = false;
    if (io) io->allVolumesSize = 0;
    if (!oldSchemeTried) {
      oldSchemeTried = true;
      char oldName[kNameSize];
      wchar_t oldWide[kNameSize];
      CopyBounded(oldName, previousName, kNameSize);
      CopyBounded(oldWide, previousWide, kNameSize);
      MakeNextVolumeName(oldName, oldWide, kNameSize, true);
      if (archive.Open(oldName, oldWide[0] ? oldWide : nullptr, false, false)) return 1;
    }
    char asked[kUtf8NameSize];
    NameToUtf8(name, wideName, asked, sizeof asked);
    int answer = CurrentFrontEnd().AskNextVolume(asked);
    if (answer != 1) return answer == 0 ? 0 : -1;
    Utf8ToNames(asked, name, wideName);
  }
  return 1;
}

}  // namespace

bool SwitchVolume(Archive& archive, PackedDataIO* io, char commandLetter) {
  int type = archive.currentType;
  EntryHeader& header = type == BlockType::Subheader ? archive.subHeader : archive.fileHeader;
  bool split = (type == BlockType::FileEntry || type == BlockType::Subheader) &&
               header.Has(EntryFlag::ContinuesInNext);
  if (io && split && header.unpackVersion >= 20 && header.dataCrc != 0xFFFFFFFF &&
      ~header.dataCrc != io->packedCrc) {
    ErrorState::Report(kMsgPackedCrcFailed, OemToAnsiStatic(header.name),
                       header.Has(EntryFlag::UnicodeName) ? header.wideName : nullptr);
  }

  int64_t position = archive.Tell();
  if (io) io->doneVolumesSize += static_cast<uint64_t>(archive.Length());
  char previousName[kNameSize];
  wchar_t previousWide[kNameSize];
  CopyBounded(previousName, archive.Name, kNameSize);
  CopyBounded(previousWide, archive.WideName, kNameSize);
  archive.Close();

  char name[kNameSize];
  wchar_t wideName[kNameSize];
  CopyBounded(name, previousName, kNameSize);
  CopyBounded(wideName, previousWide, kNameSize);
  bool oldNaming = (archive.mainHeader.flags & MainFlag::NewVolumeNaming) == 0;
  MakeNextVolumeName(name, wideName, kNameSize, oldNaming);
  int opened = OpenNextVolume(archive, io, name, wideName, previousName, previousWide);
  if (opened != 1) {
    // A volume that is not there is an archive that could not be opened; a prompt the user
    // cancelled is a user break.
    ErrorState::Report(kMsgVolumeNamedMissing, name, wideName[0] ? wideName : nullptr);
    ErrorState::SetCode(opened == 0 ? kExitUserBreak : kExitOpen);
    if (archive.Open(previousName, previousWide[0] ? previousWide : nullptr, false, false))
      archive.Seek(position, kSeekBegin);
    return false;
  }

  archive.IdentifyOrExit(true);
  char shownName[kUtf8NameSize];
  NameToUtf8(archive.Name, archive.WideName, shownName, sizeof shownName);
  CurrentFrontEnd().AnnounceVolume(commandLetter, shownName);
  if (split)
    archive.FindBlockOfType(static_cast<uint8_t>(type));
  else
    archive.ReadBlockHeader();
  if (archive.currentType == BlockType::FileEntry) {
    archive.NormalizeAttributes();
    archive.Seek(archive.nextBlockStart - static_cast<int64_t>(archive.fileHeader.packedSize64),
                 kSeekBegin);
  }
  if (io) {
    if (type == BlockType::EndOfArchive) {
      io->continuesInNextVolume = false;
    } else {
      const EntryHeader& next = type == BlockType::Subheader ? archive.subHeader : archive.fileHeader;
      io->continuesInNextVolume = next.Has(EntryFlag::ContinuesInNext);
      io->packedLeft = static_cast<int64_t>(next.packedSize64);
    }
    io->volumeSize = static_cast<uint64_t>(archive.Length());
    io->packedReadCount = 0;
    io->packedCrc = 0xFFFFFFFF;
  }
  return true;
}

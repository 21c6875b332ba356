// Splitting an archive into a multi-volume set: each volume gets the marker, the main header
// (marked as a volume), the blocks that fit, and an end block that announces the next volume;
// an entry whose data does not fit continues in the next volume under a copy of its header.
#ifndef KEX_PACK_VOLUME_SPLITTER_H
#define KEX_PACK_VOLUME_SPLITTER_H

#include <cstdint>
#include <string>
#include <vector>

// The name of the first volume of a set made from `archiveName` (UTF-8): with the new naming
// setup.kex gives setup.part1.kex; with the old naming the name stays (setup.kex, then
// setup.k00, ...).
std::string FirstVolumeName(const std::string& archiveName, bool oldNaming);

// Writes the archive `source` (`wideSource`, when given, is the name it is opened by) as volumes
// of at most `volumeSize` bytes (the first of at most `firstVolumeSize` when that is not 0: room
// for a module in front of it), the first named `firstName`, the next ones named by the reader's
// rule. Each volume is made by its wide name when `firstWide` is given (the next wide names
// follow the first as the reader's do), so a name outside the ANSI code page is kept whole. The
// volumes' names go to `names` in UTF-8 (from the wide names where given). False (with a message
// on stderr) when the source cannot be read, holds encrypted headers, or a header does not fit
// an empty volume.
bool SplitIntoVolumes(const char* source, const wchar_t* wideSource, const char* firstName,
                      const wchar_t* firstWide, uint64_t volumeSize, bool oldNaming,
                      std::vector<std::string>* names, uint64_t firstVolumeSize = 0);

#endif

// Multi-volume sets: the name of the next volume, and moving an open archive to it, both while
// an entry's data is read and between entries.
#ifndef KEX_ARCHIVE_VOLUME_H
#define KEX_ARCHIVE_VOLUME_H

#include <cstddef>

class Archive;
class PackedDataIO;

// Changes `name` (narrow, `capacity` characters) and `wideName` (when not null and not empty,
// same capacity) in place to the next volume's name. `oldNaming`: setup.kex, setup.k00, ...;
// else setup.part1.kex, setup.part2.kex, ...
void MakeNextVolumeName(char* name, wchar_t* wideName, size_t capacity, bool oldNaming);

// Closes the current volume and opens, identifies and positions the next one, asking for it
// through the front end when it is missing; `io` (may be null) is the stream whose entry
// continues. False when the next volume is not available: message 2119 names it, the code is 6
// (nobody could be asked) or 255 (the prompt was cancelled), and the previous volume is open
// again at its old position.
bool SwitchVolume(Archive& archive, PackedDataIO* io, char commandLetter);

#endif

// Moving an open archive to the next volume of a set. The volume naming and the switch itself
// arrive with multi-volume support; until then a switch always fails cleanly: the archive stays
// on its volume, at its position, and the caller treats the next volume as missing.
#ifndef KEX_ARCHIVE_VOLUME_H
#define KEX_ARCHIVE_VOLUME_H

class Archive;
class PackedDataIO;

// Closes the current volume and opens, identifies and positions the next one; `io` (may be
// null) is the stream whose entry continues. False when the next volume is not available
// (message 119).
bool SwitchVolume(Archive& archive, PackedDataIO* io, char commandLetter);

#endif

// SwitchVolume without multi-volume support: reports the required volume as missing and
// leaves the archive untouched.
#include "archive/volume.h"

#include "extract/error_state.h"
#include "texts/message_ids.h"

bool SwitchVolume(Archive& archive, PackedDataIO* io, char commandLetter) {
  ErrorState::Report(kMsgVolumeMissing, nullptr);
  return false;
}

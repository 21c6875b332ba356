// The free-space check before extraction: the unpacked size of the archive's files against the
// space the current folder's volume (the destination, or TempMode's folder) has for this user.
#include <windows.h>

#include "platform/charset.h"
#include "platform/long_path_win32.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/sfx_win32.h"
#include "sfx/wide_text_win32.h"
#include "texts/message_ids.h"

bool CheckFreeSpace(const char* destination, bool outside) {
  uint64_t needed = 0;
  if (!CoreSumUnpackedSizes(sfxState.moduleName, sfxState.moduleWideName, &needed)) return true;
  ULARGE_INTEGER available;
  // Unknown free space (the call fails on some network file systems) lets the run go on.
  // The current folder is the destination unless it was too long to enter.
  WideText wideDestination(outside ? destination : ".");
  if (!GetDiskFreeSpaceExW(SystemPath(wideDestination), &available, nullptr, nullptr) || needed <= available.QuadPart)
    return true;
  char neededText[32], availableText[32], line[kSfxNameSize + 200];
  FormatNumber(needed, neededText, sizeof neededText);
  FormatNumber(available.QuadPart, availableText, sizeof availableText);
  FormatText(line, sizeof line, CoreMessage(kMsgNoFreeSpace), neededText, destination, availableText);
  ShowErrorLine("%s", line);
  CoreSetCode(5);
  return false;
}

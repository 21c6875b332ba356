// The elevated relaunch on its own, for the end-to-end tests. Wine has no elevation ("runas"
// starts the program as it is) and no destination there denies access, so this program stands
// in for the first process that met one: it runs the module's real relaunch, hand-over pipe and
// wait. Its own switches (-p, -q, -log=) are read as the module reads them.
//   elevation_harness [switches] relaunch PROGRAM DESTINATION
//       starts PROGRAM as the elevated copy for DESTINATION; prints "started 1" (or 0), then
//       "code N" with the copy's exit code, and ends with that code
//   elevation_harness connect PIPE
//       opens the hand-over pipe PIPE as an elevated copy does; prints "got [PASSWORD]"
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/sfx_win32.h"
#include "sfx/switches.h"
#include "platform/system_libs_win32.h"

int main(int argc, char** argv) {
  RestrictDllSearch();
  LoadSystemLibs();
  int i = 1;
  while (i < argc && (argv[i][0] == '-' || argv[i][0] == '/')) ++i;
  if (i + 1 >= argc) return 2;
  const char* what = argv[i];
  if (std::strcmp(what, "connect") == 0) {
    sfxState.elevatedRun = true;
    CopyBounded(sfxState.handOverPipe, argv[i + 1], kSfxPipeNameSize);
    ReceiveHandedOverPassword();
    std::printf("got [%s]\n", sfxState.switchPassword);
    return 0;
  }
  if (std::strcmp(what, "relaunch") != 0 || i + 2 >= argc) return 2;
  ParseSwitches(GetCommandLineA(), sfxState);
  GetModuleFileNameW(nullptr, sfxState.moduleWideName, kSfxNameSize);
  StartInstallLog(GetCommandLineA());
  wchar_t program[kSfxNameSize];
  if (!AnsiToWide(argv[i + 1], program, kSfxNameSize)) return 2;
  bool started = RelaunchElevated(nullptr, program, argv[i + 2]);
  std::printf("started %d\n", started ? 1 : 0);
  std::fflush(stdout);
  if (!started) return 2;
  int code = WaitForElevatedCopy(static_cast<HANDLE>(sfxState.elevatedProcess));
  std::printf("code %d\n", code);
  return code;
}

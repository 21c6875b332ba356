// The process entry of kexsfx.exe. Before anything else the DLL search is restricted to the
// system folder, so no library is ever loaded from the installer's own folder.
#include <windows.h>

#include "sfx/sfx_win32.h"
#include "sfx/system_libs_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  LoadSystemLibs();
  SfxMain();
  return 0;
}

/* A DLL to plant next to an installer under a system library's name: when loaded it writes the
   file named by the variable KEX_PLANTED_MARK, so a test can tell that it was loaded. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    char mark[MAX_PATH];
    if (GetEnvironmentVariableA("KEX_PLANTED_MARK", mark, sizeof mark)) {
      HANDLE f = CreateFileA(mark, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
      if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
  }
  return TRUE;
}

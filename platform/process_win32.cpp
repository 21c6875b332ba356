// Win32 process services: GetTickCount and ExitProcess.
#include <windows.h>

#include <cstdio>

#include "platform/process.h"

// Forwards tick, exit and error code to Win32, flushing the C streams before the process ends.
uint32_t SystemTickCount() { return GetTickCount(); }

void EndProcess(int code) {
  std::fflush(nullptr);
  ExitProcess(UINT(code));
}

uint32_t LastErrorCode() { return GetLastError(); }
void SetLastErrorCode(uint32_t code) { SetLastError(code); }

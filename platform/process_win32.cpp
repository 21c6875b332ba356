// Win32 process services: GetTickCount, ending the process, thread ids.
#include <windows.h>

#include <cstdio>

#include "platform/process.h"

// Forwards tick, exit and error code to Win32, flushing the C streams before the process ends.
uint32_t SystemTickCount() { return GetTickCount(); }

void EndProcess(int code) {
  std::fflush(nullptr);
  // Not ExitProcess: it stops the other threads wherever they are and then runs every library's
  // detach, which can wait for a lock such a thread held (the heap's, the runtime's).
  TerminateProcess(GetCurrentProcess(), UINT(code));
  ExitProcess(UINT(code));  // not reached: TerminateProcess ends this thread too
}

uintptr_t CurrentThreadKey() { return uintptr_t(GetCurrentThreadId()); }

void WaitForProcessEnd() {
  for (;;) Sleep(INFINITE);
}

uint32_t LastErrorCode() { return GetLastError(); }
void SetLastErrorCode(uint32_t code) { SetLastError(code); }

// Interrupts on Windows: the console's Ctrl-C, Ctrl-Break and close events set the flag (the
// handler runs on a thread of its own); SIGTERM as the C runtime raises it does the same.
#include "cli/interrupts.h"

#include <windows.h>

#include <csignal>

namespace {

constexpr DWORD kCloseGraceMs = 4000;  // the system ends the process when a close handler returns

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  NoteInterrupt();
  // The main thread's next UserBreakCheck cleans up and ends the process, this thread with it.
  if (event == CTRL_CLOSE_EVENT) Sleep(kCloseGraceMs);
  return TRUE;
}

void OnTerminate(int) {
  NoteInterrupt();
  std::signal(SIGTERM, OnTerminate);
}

}  // namespace

void InstallInterruptHandlers() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);  // fails only without a console: nothing to handle then
  std::signal(SIGTERM, OnTerminate);
}

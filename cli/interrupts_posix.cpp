// Interrupts on POSIX: SIGINT and SIGTERM set the flag. SA_RESTART is left out, so that a
// prompt waiting for the terminal returns at once and the run can end.
#include "cli/interrupts.h"

#include <signal.h>

namespace {

void OnInterrupt(int) { NoteInterrupt(); }

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

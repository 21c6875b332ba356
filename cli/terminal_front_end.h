// The terminal front end of `kex`: report lines and error lines on stderr. Installed by each
// command for its run; prompts are not answered (a cancelled prompt), so nothing waits for input.
#ifndef KEX_CLI_TERMINAL_FRONT_END_H
#define KEX_CLI_TERMINAL_FRONT_END_H

#include "extract/front_end.h"

class TerminalFrontEnd : public FrontEnd {
 public:
  void ReportMessage(const char* text) override;
  void ShowErrorLine(const char* text) override;
  void FinishOnFatalError() override;

  bool quiet = false;   // no per-entry notices
  int errorCount = 0;   // error lines shown or counted
};

#endif

// TerminalFrontEnd: every non-empty report becomes one line on stderr.
#include "cli/terminal_front_end.h"

#include <cstdio>

void TerminalFrontEnd::ReportMessage(const char* text) {
  if (text == nullptr || text[0] == 0) return;
  std::fprintf(stderr, "%s\n", text);
}

void TerminalFrontEnd::ShowErrorLine(const char* text) {
  ++errorCount;
  ReportMessage(text);
}

void TerminalFrontEnd::FinishOnFatalError() {
  std::fflush(stdout);
  std::fflush(stderr);
}

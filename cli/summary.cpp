// The summary line: see summary.h.
#include "cli/kex_text.h"
#include "cli/summary.h"

#include <cstdio>

#include "cli/terminal_front_end.h"

void Summary::Print(const char* name, unsigned files, unsigned folders, uint64_t bytes, const char* verb) const {
  if (!StreamIsTerminal(stdout)) return;
  // The steady clock ignores changes to the system time, so the difference is never negative.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char shown[kUtf8NameSize];
  // The format comes from the text table, so its placeholders must fit these arguments. A count of
  // 0 takes the plural.
  std::printf(KexText(kTxSummaryLine), ConsoleText(name, shown), files, KexText(files == 1 ? kTxOneFile : kTxFiles), folders,
              KexText(folders == 1 ? kTxOneFolder : kTxFolders), static_cast<unsigned long long>(bytes), verb, seconds);
  std::fflush(stdout);
}

// The summary line: see summary.h.
#include "cli/summary.h"

#include <cstdio>

#include "cli/terminal_front_end.h"

void Summary::Print(const char* name, unsigned files, unsigned folders, uint64_t bytes, const char* verb) const {
  if (!StreamIsTerminal(stdout)) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %u file%s, %u folder%s, %llu bytes %s in %.1f s\n", name, files, files == 1 ? "" : "s", folders,
              folders == 1 ? "" : "s", static_cast<unsigned long long>(bytes), verb, seconds);
  std::fflush(stdout);
}

// Native process services: the monotonic clock and exit.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

// Serves tick, exit and error code from POSIX and the C library.
uint32_t SystemTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
}

void EndProcess(int code) {
  // _Exit flushes no streams and runs no exit handlers, so buffered output must go out first.
  std::fflush(nullptr);
  std::_Exit(code);
}

uint32_t LastErrorCode() { return uint32_t(errno); }
void SetLastErrorCode(uint32_t code) { errno = int(code); }

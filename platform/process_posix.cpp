// Native process services: the monotonic clock and exit.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

// The coarse clock where there is one: its few milliseconds of resolution are plenty for the
// 100 ms rules that read it, and it costs a fraction of the exact one, which a run of small
// files calls on every read and write.
uint32_t SystemTickCount() {
  timespec now;
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
}

void EndProcess(int code) {
  // _Exit flushes no streams and runs no exit handlers, so buffered output must go out first.
  std::fflush(nullptr);
  std::_Exit(code);
}

uintptr_t CurrentThreadKey() { return uintptr_t(pthread_self()); }

void WaitForProcessEnd() {
  for (;;) pause();
}

uint32_t LastErrorCode() { return uint32_t(errno); }
void SetLastErrorCode(uint32_t code) { errno = int(code); }

// Process services the core needs from the platform: a monotonic millisecond tick (replaceable
// so that time-based rules can be tested) and ending the process.
#ifndef KEX_PLATFORM_PROCESS_H
#define KEX_PLATFORM_PROCESS_H

#include <cstdint>

// Milliseconds from an arbitrary start, wrapping at 2^32 (GetTickCount).
uint32_t TickCount();
using TickSource = uint32_t (*)();
// Replaces the tick source (null restores the system one); returns the previous one.
TickSource SetTickSource(TickSource source);

// Paces repeated work to a rate a person can follow: Due is true on the first call and then
// when at least `intervalMs` have passed since it was last true. Tick differences are taken
// modulo 2^32, so the wrap of the tick after 49.7 days is no jump.
class Pacer {
 public:
  explicit Pacer(uint32_t intervalMs) : interval(intervalMs) {}
  bool Due(uint32_t now) {
    if (started && now - last < interval) return false;
    started = true;
    last = now;
    return true;
  }
  // The next Due is true whatever the time.
  void Restart() { started = false; }

 private:
  uint32_t interval;     // least milliseconds between two true answers
  uint32_t last = 0;     // tick of the last true answer
  bool started = false;  // Due has answered true since construction or Restart
};

// The thread's last system error (GetLastError / errno) and setting it back.
uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);

// Ends the process with `code` at once, after flushing the C streams: no destructor, exit
// handler or library detach runs (TerminateProcess / _Exit), so nothing of the process is torn
// down under threads that still run.
[[noreturn]] void EndProcess(int code);

// A number for the calling thread, never 0 and different for each live thread.
uintptr_t CurrentThreadKey();
// Keeps the calling thread waiting until the process ends (another thread is ending it).
[[noreturn]] void WaitForProcessEnd();

#endif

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

// The thread's last system error (GetLastError / errno) and setting it back.
uint32_t LastErrorCode();
void SetLastErrorCode(uint32_t code);

// Ends the process with `code` (ExitProcess / exit).
[[noreturn]] void EndProcess(int code);

#endif

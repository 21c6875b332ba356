// The replaceable tick source.
#include "platform/process.h"

uint32_t SystemTickCount();  // the backend's clock

namespace {
TickSource tickSource = nullptr;  // null: the system clock
}  // namespace

uint32_t TickCount() { return tickSource != nullptr ? tickSource() : SystemTickCount(); }

TickSource SetTickSource(TickSource source) {
  TickSource previous = tickSource;
  tickSource = source;
  return previous;
}

// The process-wide front end: a silent default until a front end installs itself.
#include "run/front_end.h"

namespace {
FrontEnd silentFrontEnd;
FrontEnd* current = &silentFrontEnd;
}  // namespace

FrontEnd& CurrentFrontEnd() { return *current; }

FrontEnd* SetFrontEnd(FrontEnd* frontEnd) {
  FrontEnd* previous = current;
  current = frontEnd ? frontEnd : &silentFrontEnd;
  return previous;
}

// See dpi_scale.h.
#include "sfx/dpi_scale.h"

int DpiOfChange(uintptr_t wParam) {
  const int dpi = int((wParam >> 16) & 0xFFFF);
  if (dpi == 0) return kBaseDpi;
  return dpi < kMinDpi ? kMinDpi : dpi > kMaxDpi ? kMaxDpi : dpi;
}

int ScaleForDpi(int size, int dpi) {
  if (dpi < 1 || dpi == kBaseDpi) return size;
  const int64_t scaled = (int64_t(size) * dpi + (size >= 0 ? kBaseDpi / 2 : -kBaseDpi / 2)) / kBaseDpi;
  return size > 0 && scaled < 1 ? 1 : int(scaled);
}

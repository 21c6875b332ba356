// Sizes at a display DPI, for the dialogs' picture and the WM_DPICHANGED handling: the
// arithmetic the Win32 front end uses, kept portable so that it is tested natively.
#ifndef KEX_SFX_DPI_SCALE_H
#define KEX_SFX_DPI_SCALE_H

#include <cstdint>

constexpr int kBaseDpi = 96;  // the DPI the picture and the dialog templates are drawn for
constexpr int kMinDpi = 48;   // the range a WM_DPICHANGED value is held to (50 % to 1000 %)
constexpr int kMaxDpi = 960;

// The DPI a WM_DPICHANGED message carries: the Y value (wParam's high word), the one font sizes
// follow; held to kMinDpi..kMaxDpi, kBaseDpi for zero.
int DpiOfChange(uintptr_t wParam);
// `size` pixels at kBaseDpi at `dpi`, rounded to the nearest pixel; a positive size stays at
// least 1. At kBaseDpi or below 1 DPI the size is returned as it is.
int ScaleForDpi(int size, int dpi);

#endif

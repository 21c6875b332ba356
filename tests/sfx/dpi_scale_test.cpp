// Sizes at a DPI as tables: the picture's pixels at the common scales (rounded to nearest, back
// to the original at 96 DPI after a change), and the DPI read from a WM_DPICHANGED wParam.
#include "sfx/dpi_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(DpiScale, PictureSizeAtEachScale) {
  struct Case {
    int size;
    int dpi;
    int scaled;
  } cases[] = {
      {93, 96, 93},   {93, 120, 116},  // 116.25
      {93, 144, 140},                  // 139.5 rounds up
      {93, 192, 186}, {93, 288, 279},  {314, 144, 471},
      {93, 72, 70},                    // below 96 (a change to a smaller scale) shrinks
      {1, 48, 1},                      // a positive size never vanishes
      {0, 192, 0},    {93, 0, 93},     // nothing to scale, no DPI known
      {-10, 144, -15},                 // rounded away from zero like a positive size
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleForDpi(c.size, c.dpi), c.scaled) << c.size << " at " << c.dpi;
}

TEST(DpiScale, DpiOfChangeTakesTheHighWordWithinItsRange) {
  struct Case {
    uintptr_t wParam;
    int dpi;
  } cases[] = {
      {(144u << 16) | 144u, 144}, {(192u << 16) | 120u, 192},  // Y decides
      {0, kBaseDpi},              {(8u << 16), kMinDpi},
      {(5000u << 16), kMaxDpi},   {0xFFFFFFFFu, kMaxDpi},
  };
  for (const Case& c : cases) EXPECT_EQ(DpiOfChange(c.wParam), c.dpi) << c.wParam;
}

}  // namespace

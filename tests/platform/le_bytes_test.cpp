// Little-endian loads and stores: byte order and the high bits of each width.
#include "platform/le_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LeBytes, LoadsAndStores) {
  const uint8_t bytes[8] = {0x01, 0x82, 0x03, 0xF4, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(LoadLe16(bytes), 0x8201);
  EXPECT_EQ(LoadLe32(bytes), 0xF4038201u);
  EXPECT_EQ(LoadLe64(bytes), 0x88070605F4038201ULL);
  uint8_t out[8] = {};
  StoreLe64(out, 0x88070605F4038201ULL);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  StoreLe32(out, 0xA1B2C3D4u);
  EXPECT_EQ(LoadLe32(out), 0xA1B2C3D4u);
  EXPECT_EQ(out[0], 0xD4);
  StoreLe16(out + 6, 0xBEEF);
  EXPECT_EQ(out[6], 0xEF);
  EXPECT_EQ(out[7], 0xBE);
}

}  // namespace

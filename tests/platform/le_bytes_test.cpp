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

// Every width at every misalignment within a buffer: the value is read from its own bytes only,
// and a store writes exactly its bytes (the guards on both sides keep their pattern).
TEST(LeBytes, UnalignedAccessTouchesOnlyItsBytes) {
  for (int offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE(offset);
    uint8_t buffer[24];
    for (int i = 0; i < 24; ++i) buffer[i] = uint8_t(0xA0 + i);
    uint8_t* p = buffer + 4 + offset;
    uint64_t expected = 0;  // the bytes p[7] .. p[0], most significant first
    for (int i = 7; i >= 0; --i) expected = expected << 8 | p[i];
    EXPECT_EQ(LoadLe64(p), expected);
    EXPECT_EQ(LoadLe32(p), uint32_t(expected));
    EXPECT_EQ(LoadLe16(p), uint16_t(expected));
    StoreLe64(p, 0x1122334455667788ULL);
    StoreLe16(p + 8, 0x99AA);
    EXPECT_EQ(p[0], 0x88);
    EXPECT_EQ(p[7], 0x11);
    EXPECT_EQ(p[8], 0xAA);
    EXPECT_EQ(p[9], 0x99);
    for (int i = 0; i < 24; ++i) {
      if (buffer + i < p || buffer + i >= p + 10) {
        EXPECT_EQ(buffer[i], uint8_t(0xA0 + i)) << "byte " << i;
      }
    }
  }
}

}  // namespace

// Crc32: the published check value, the running-value convention and the sliced loop against
// the byte-by-byte rule at every alignment and tail length.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "archive/crc32.h"

namespace {

uint32_t ReferenceCrc(uint32_t c, const uint8_t* p, size_t n) {
  while (n--) {
    c ^= *p++;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c;
}

TEST(Crc32, CheckValueOfDigits) {
  const char* digits = "123456789";
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, digits, 9), 0xCBF43926u);
  // Running value, not complemented: the start value passes through an empty buffer.
  EXPECT_EQ(Crc32(0xFFFFFFFFu, digits, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(Crc32, SplitComputationEqualsWhole) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  size_t n = std::strlen(text);
  uint32_t whole = Crc32(0xFFFFFFFFu, text, n);
  EXPECT_EQ(~whole, 0x414FA339u);
  for (size_t cut = 0; cut <= n; ++cut)
    EXPECT_EQ(Crc32(Crc32(0xFFFFFFFFu, text, cut), text + cut, n - cut), whole) << cut;
}

TEST(Crc32, SlicedLoopMatchesBytewiseRuleAtEveryAlignment) {
  unsigned seed = 20240517;
  std::mt19937 rng(seed);
  std::vector<uint8_t> data(4096 + 16);
  for (auto& b : data) b = uint8_t(rng());
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 4096u}) {
      uint32_t start = rng();
      EXPECT_EQ(Crc32(start, data.data() + offset, len), ReferenceCrc(start, data.data() + offset, len))
          << "seed " << seed << " offset " << offset << " length " << len;
    }
  }
}

}  // namespace

// Crc32: the published check value, the running-value convention, the sliced loop against the
// byte-by-byte rule at every alignment and tail length, and the folding path against the table
// code on every length up to a few folds and on long runs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "crypt/crc32_x86.h"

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

TEST(Crc32, PowersOfXAreTheFoldMultipliers) {
  // Reflected order: x^0 is bit 31; x^32 mod P is P without its top term.
  const struct { unsigned n; uint32_t want; } cases[] = {
      {0, 0x80000000u}, {1, 0x40000000u}, {31, 0x00000001u}, {32, 0xEDB88320u}, {33, 0x76DC4190u}};
  for (const auto& c : cases) EXPECT_EQ(Crc32PowerOfX(c.n), c.want) << "x^" << c.n;
  // The stream's first bit set and the rest zero is x^(bits - 1); its CRC from 0 is that times x^32.
  for (unsigned bytes : {4u, 12u, 60u, 68u}) {
    std::vector<uint8_t> message(bytes, 0);
    message[0] = 1;  // the first bit of the stream, the highest power
    EXPECT_EQ(Crc32Table(0, message.data(), bytes), Crc32PowerOfX(8 * bytes - 1 + 32))
        << bytes << " bytes";
  }
}

// Each folding path (16-byte lanes, and 64-byte registers where the processor has them) on every
// length around its thresholds and loop steps, at every alignment.
TEST(Crc32, FoldMatchesTableOnEveryLengthAndAlignment) {
  struct Path {
    const char* name;
    bool available;
    uint32_t (*crc)(uint32_t, const void*, size_t);
    size_t denseFrom, denseTo;  // every length in this range, beside the common ones
  } paths[] = {{"fold", Crc32ClmulAvailable(), Crc32Clmul, 0, 600},
               {"fold4", Crc32VpclmulAvailable(), Crc32Vpclmul, 1000, 1600}};
  bool ran = false;
  for (const Path& path : paths) {
    if (!path.available) continue;
    ran = true;
    SCOPED_TRACE(path.name);
    unsigned seed = 20261218;
    std::mt19937 rng(seed);
    std::vector<uint8_t> data((1u << 20) + 64);
    for (auto& b : data) b = uint8_t(rng());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (size_t n = path.denseFrom; n <= path.denseTo; ++n) lengths.push_back(n);
    for (size_t n : {1023u, 1024u, 4095u, 4096u, 4097u, 65536u + 48u, (1u << 20) + 15u}) lengths.push_back(n);
    for (size_t offset = 0; offset < 16; ++offset) {
      for (size_t len : lengths) {
        if (offset + len > data.size()) continue;
        const uint32_t start = rng();
        ASSERT_EQ(path.crc(start, data.data() + offset, len), Crc32Table(start, data.data() + offset, len))
            << "seed " << seed << " offset " << offset << " length " << len;
      }
    }
    // Bytes of all ones and all zeros keep every product's top bits in play or out of it.
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
      std::vector<uint8_t> same(5000, fill);
      for (size_t len : {128u, 129u, 191u, 1024u, 1279u, 4999u})
        EXPECT_EQ(path.crc(0xFFFFFFFFu, same.data(), len), Crc32Table(0xFFFFFFFFu, same.data(), len))
            << "fill " << int(fill) << " length " << len;
    }
    // The choice made by Crc32 gives the same values.
    EXPECT_EQ(Crc32(0x1234u, data.data() + 3, 100000), Crc32Table(0x1234u, data.data() + 3, 100000));
  }
  if (!ran) GTEST_SKIP() << "no carry-less multiply in this build or processor";
}

}  // namespace

// Sha1: the FIPS 180-1 vectors in both Update modes and on both transforms (portable and SHA
// instructions where the processor has them), and what the in-place mode does to the caller's
// data: exactly the whole blocks hashed where they lie become their W64..W79.
#include "crypt/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string DigestHex(const uint32_t d[5]) {
  char text[41];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", d[0], d[1], d[2], d[3], d[4]);
  return text;
}

// W64..W79 of one block as the in-place mode leaves them, computed on a full 80-word schedule.
std::vector<uint8_t> ExpandedTail(const uint8_t* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t)
    w[t] = uint32_t(block[4 * t]) << 24 | block[4 * t + 1] << 16 | block[4 * t + 2] << 8 | block[4 * t + 3];
  for (int t = 16; t < 80; ++t) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (x << 1) | (x >> 31);
  }
  std::vector<uint8_t> out;
  for (int t = 64; t < 80; ++t)
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(w[t] >> (8 * b)));
  return out;
}

struct Vector {
  std::string message;
  size_t repeat;
  const char* digest;
};

const Vector kVectors[] = {
    {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
};

class Sha1Modes : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Sha1UsePortable(GetParam()); }
  void TearDown() override { Sha1UsePortable(false); }
};

std::vector<uint8_t> Message(const Vector& v) {
  std::vector<uint8_t> m;
  for (size_t i = 0; i < v.repeat; ++i) m.insert(m.end(), v.message.begin(), v.message.end());
  return m;
}

// Pieces of these sizes, cycled: odd sizes cross block boundaries at every offset.
const size_t kPieces[] = {1, 63, 64, 65, 127, 3, 200, 7};

TEST_P(Sha1Modes, FipsVectorsInOneCallAndInPieces) {
  for (const Vector& v : kVectors) {
    for (bool preserve : {true, false}) {
      std::vector<uint8_t> m = Message(v);
      Sha1 one;
      one.Update(m.data(), m.size(), preserve);
      uint32_t d[5];
      one.Final(d, preserve);
      EXPECT_EQ(DigestHex(d), v.digest) << "one call, preserve " << preserve;

      m = Message(v);
      Sha1 pieces;
      size_t at = 0;
      for (size_t k = 0; at < m.size(); ++k) {
        size_t n = std::min(kPieces[k % 8], m.size() - at);
        pieces.Update(m.data() + at, n, preserve);
        at += n;
      }
      pieces.Final(d, preserve);
      EXPECT_EQ(DigestHex(d), v.digest) << "pieces, preserve " << preserve;
    }
  }
}

TEST_P(Sha1Modes, PreserveModeLeavesDataAlone) {
  std::vector<uint8_t> m = Message(kVectors[2]);
  const std::vector<uint8_t> before = m;
  Sha1 sha;
  sha.Update(m.data(), m.size(), true);
  EXPECT_EQ(m, before);
}

// 10 bytes already buffered, then 150 bytes: 54 complete the buffer, the block at 54..117 is
// hashed where it lies and rewritten, the last 32 are buffered.
TEST_P(Sha1Modes, InPlaceModeRewritesOnlyWholeBlocksHashedWhereTheyLie) {
  std::vector<uint8_t> head(10, 'h'), data(150);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
  const std::vector<uint8_t> original = data;
  Sha1 sha;
  sha.Update(head.data(), head.size(), false);
  sha.Update(data.data(), data.size(), false);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 54, original.begin()));
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 54, data.begin() + 118), ExpandedTail(original.data() + 54));
  EXPECT_TRUE(std::equal(data.begin() + 118, data.end(), original.begin() + 118));

  // The digest is still the standard one of the original bytes.
  uint32_t inPlace[5], standard[5];
  sha.Final(inPlace, false);
  Sha1 ref;
  ref.Update(head.data(), head.size());
  ref.Update(original.data(), original.size());
  ref.Final(standard, true);
  EXPECT_EQ(DigestHex(inPlace), DigestHex(standard));
}

// Hashing the same memory twice in the in-place mode hashes the rewritten bytes the second
// time, so the digest differs from hashing the original bytes twice.
TEST_P(Sha1Modes, InPlaceModeFeedsRewrittenBytesToTheNextUpdate) {
  std::vector<uint8_t> data(128, 'x');
  const std::vector<uint8_t> original = data;
  Sha1 inPlace, standard;
  for (int i = 0; i < 2; ++i) {
    inPlace.Update(data.data(), data.size(), false);
    standard.Update(original.data(), original.size());
  }
  uint32_t a[5], b[5];
  inPlace.Final(a, false);
  standard.Final(b, true);
  EXPECT_NE(DigestHex(a), DigestHex(b));

  // Recompute what the in-place mode hashed: the original, then block 0 as it was (it only
  // completed the buffer) and block 1 rewritten.
  std::vector<uint8_t> second = original;
  const std::vector<uint8_t> tail = ExpandedTail(original.data() + 64);
  std::copy(tail.begin(), tail.end(), second.begin() + 64);
  Sha1 replay;
  replay.Update(original.data(), original.size());
  replay.Update(second.data(), second.size());
  replay.Final(b, true);
  EXPECT_EQ(DigestHex(a), DigestHex(b));
}

INSTANTIATE_TEST_SUITE_P(Transform, Sha1Modes, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Portable" : "Accelerated";
                         });

}  // namespace

// Decode tables: the fast lookup must decode every 16-bit input exactly as the plain limit
// search does, for complete, incomplete and over-subscribed length sets; canonical codes made
// from the lengths decode to their symbols.
#include <gtest/gtest.h>

#include <random>

#include "lz_test_stream.h"
#include "unpack/lz_decode_table.h"

namespace lztest {
namespace {

// The limit search on its own, without the fast table.
uint32_t PlainDecode(const DecodeTable& t, uint32_t peek16, uint32_t* length) {
  uint32_t v = peek16 & 0xFFFE;
  uint32_t len = 1;
  while (len < 15 && v >= t.limits[len]) ++len;
  *length = len;
  uint32_t n = t.firstIndex[len] + ((v - t.limits[len - 1]) >> (16 - len));
  if (n >= t.symbolCount) n = 0;
  return t.symbols[n];
}

void ExpectSameAsPlain(const DecodeTable& t, const std::string& what) {
  for (uint32_t v = 0; v < 0x10000; ++v) {
    uint32_t fastLen = 0, plainLen = 0;
    uint32_t fast = DecodeFromPeek(t, v, &fastLen);
    uint32_t plain = PlainDecode(t, v, &plainLen);
    if (fast != plain || fastLen != plainLen) {
      FAIL() << what << ": input " << v << " gives " << fast << "/" << fastLen << ", plain "
             << plain << "/" << plainLen;
    }
  }
}

TEST(LzDecodeTable, FastLookupMatchesLimitSearch) {
  const uint32_t seed = 20240601;
  std::mt19937 rng(seed);
  const int counts[] = {kMainSymbols, kDistSymbols, kLowDistSymbols, kRepLenSymbols, kLengthsSymbols};
  for (int round = 0; round < 80; ++round) {
    int count = counts[round % 5];
    std::vector<uint8_t> lengths(count);
    // 0: anything (mostly over-subscribed), 1: mostly long codes, 2: few short codes,
    // 3: prefix codes (lengthened until the Kraft sum is at most 1), complete or not.
    int kind = round % 4;
    for (auto& l : lengths) {
      if (kind == 0 || kind == 3) l = static_cast<uint8_t>(rng() % 16);
      if (kind == 1) l = static_cast<uint8_t>(rng() % 3 ? 9 + rng() % 7 : 0);
      if (kind == 2) l = static_cast<uint8_t>(rng() % 4 ? 0 : 1 + rng() % 4);
    }
    if (kind == 3) {
      auto kraft = [&] {
        uint32_t sum = 0;
        for (uint8_t l : lengths) sum += l ? 1u << (15 - l) : 0;
        return sum;
      };
      for (size_t i = 0; kraft() > (1u << 15); i = (i + 1) % lengths.size()) {
        if (lengths[i] != 0 && lengths[i] < 15) ++lengths[i];
      }
    }
    DecodeTable t;
    BuildDecodeTable(lengths.data(), count, t);
    ExpectSameAsPlain(t, "seed " + std::to_string(seed) + " round " + std::to_string(round));
  }
  DecodeTable cleared;
  ClearDecodeTable(cleared);
  ExpectSameAsPlain(cleared, "cleared");
  uint32_t len;
  EXPECT_EQ(DecodeFromPeek(cleared, 0x1234, &len), 0u);
  EXPECT_EQ(len, 15u);
}

// Length sets that satisfy the prefix condition, decoded from their canonical codes, including
// codes of every length from 1 to 15.
TEST(LzDecodeTable, CanonicalCodesDecodeToTheirSymbols) {
  std::vector<std::vector<uint8_t>> sets;
  std::vector<uint8_t> staircase(kMainSymbols, 0);  // lengths 1..14 once, then 15 twice
  for (int i = 0; i < 14; ++i) staircase[i * 20] = static_cast<uint8_t>(i + 1);
  staircase[290] = 15;
  staircase[298] = 15;
  sets.push_back(staircase);
  sets.push_back(std::vector<uint8_t>(kDistSymbols, 6));
  std::vector<uint8_t> single(kLowDistSymbols, 0);
  single[16] = 1;  // one symbol of length 1 (half the code space unused)
  sets.push_back(single);
  for (const auto& lengths : sets) {
    DecodeTable t;
    BuildDecodeTable(lengths.data(), static_cast<int>(lengths.size()), t);
    CanonicalCode code(lengths);
    for (uint32_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == 0) continue;
      BitWriter w;
      code.Put(w, s);
      w.Put(0x5A5A, 16);  // whatever follows
      std::vector<uint8_t> b = w.Bytes();
      uint32_t peek = (b[0] << 8 | b[1]);
      uint32_t len;
      EXPECT_EQ(DecodeFromPeek(t, peek, &len), s);
      EXPECT_EQ(len, lengths[s]);
    }
  }
}

}  // namespace
}  // namespace lztest

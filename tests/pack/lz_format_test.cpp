// The encoder's slot helpers against the tables they stand for (every value of every range),
// the bit writer's order, and the match finders against a brute-force search.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pack/bit_writer.h"
#include "pack/lz_encoder_format.h"
#include "pack/match_finder.h"

namespace {

using namespace lzenc;

TEST(LzFormat, DistanceSlotsCoverEveryDistance) {
  for (uint32_t d1 = 0; d1 < kWindowSize; ++d1) {
    // The slot's own range is asserted first because it indexes both tables below.
    int slot = DistSlot(d1);
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, kDistSymbols);
    ASSERT_GE(d1, kDistSlots.base[slot]) << d1;
    // The assertion before this one rules out an unsigned wrap in the subtraction. Together they
    // say that the base plus the extra bits can express d1.
    ASSERT_LT(d1 - kDistSlots.base[slot], 1u << kDistSlots.bits[slot]) << d1;
  }
  // Fixed values at the places where the slot width changes. Slots 32 and 33 span 32768 each,
  // 65536 + 2 * 32768 = 131072; slots 34 to 47 span 65536 each, which gives 983040 for slot 47 and
  // 1048576 for slot 48.
  EXPECT_EQ(kDistSlots.base[32], 65536u);
  EXPECT_EQ(kDistSlots.base[34], 131072u);
  EXPECT_EQ(kDistSlots.base[47], 983040u);
  EXPECT_EQ(kDistSlots.base[48], 1048576u);
  EXPECT_EQ(kDistSlots.bits[47], 16);
  EXPECT_EQ(kDistSlots.bits[48], 18);
}

TEST(LzFormat, LengthAndShortSlotsCoverTheirRanges) {
  // Both helpers take values 0 to 255, so one loop covers them.
  for (uint32_t v = 0; v < 256; ++v) {
    int k = LengthSlot(v);
    ASSERT_GE(v, kLengthBase[k]) << v;
    ASSERT_LT(v - kLengthBase[k], 1u << kLengthBits[k]) << v;
    int s = ShortSlot(v);
    ASSERT_GE(v, kShortBase[s]) << v;
    ASSERT_LT(v - kShortBase[s], 1u << kShortBits[s]) << v;
  }
}

TEST(LzFormat, LongMatchBonusAtItsDistances) {
  // The result steps up at 0x2000 and at 0x40000; each step is tested on its last value before and
  // its first value after.
  EXPECT_EQ(MinLongLength(0x1FFF), 3);
  EXPECT_EQ(MinLongLength(0x2000), 4);
  EXPECT_EQ(MinLongLength(0x3FFFF), 4);
  EXPECT_EQ(MinLongLength(0x40000), 5);
  EXPECT_EQ(MaxLongLength(kMaxDistance), kMaxMatch);
}

TEST(LzFormat, RecentStateFollowsTheDecoder) {
  RecentState s;
  s.Apply(LzToken{10, 3, TokenKind::kMatch, 0});
  s.Apply(LzToken{20, 2, TokenKind::kMatch, 0});
  s.Apply(LzToken{30, 5, TokenKind::kMatch, 0});
  // The three matches leave the distances newest first as 30, 20, 10, so index 2 names 10. Moving
  // it to the front gives 10, 30, 20 with no entry lost or doubled.
  s.Apply(LzToken{10, 7, TokenKind::kRecent, 2});  // moves 10 to the front
  EXPECT_EQ(s.dists[0], 10u);
  EXPECT_EQ(s.dists[1], 30u);
  EXPECT_EQ(s.dists[2], 20u);
  EXPECT_EQ(s.lastDist, 10u);
  EXPECT_EQ(s.lastLen, 7u);
  s.Apply(LzToken{10, 7, TokenKind::kRepeatLast, 0});  // changes nothing
  s.Apply(LzToken{0, 0, TokenKind::kLiteral, 'x'});
  EXPECT_EQ(s.dists[0], 10u);
  EXPECT_EQ(s.lastLen, 7u);
}

TEST(BitWriter, MostSignificantBitFirst) {
  BitWriter w;
  w.Write(1, 1);
  w.Write(0, 2);
  w.Write(0x1F, 5);        // first byte 1 00 11111
  w.Write(0xABCD, 16);     // two bytes as they are
  w.Write(0x3, 2);         // 11, then padded with zeros
  // 1 + 2 + 5 + 16 + 2 = 26 bits. The count leaves out the padding, which Finish adds to fill the
  // fourth byte: 11 and six zeros are 0xC0.
  EXPECT_EQ(w.BitCount(), 26u);
  std::vector<uint8_t> out = w.Finish();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 0x9F);
  EXPECT_EQ(out[1], 0xAB);
  EXPECT_EQ(out[2], 0xCD);
  EXPECT_EQ(out[3], 0xC0);
  BitWriter w32;
  // A full 32-bit write is an edge case of its own, since shifting a 32-bit value by 32 is
  // undefined in C++.
  w32.Write(0x89ABCDEFu, 32);
  EXPECT_EQ(w32.Finish(), (std::vector<uint8_t>{0x89, 0xAB, 0xCD, 0xEF}));
}

// Brute force: the longest match at `p` among the previous `maxDist` positions, nearest first.
LzMatch LongestMatch(const std::vector<uint8_t>& d, size_t p, uint32_t limit, uint32_t maxDist) {
  LzMatch best{0, 0};
  for (uint32_t dist = 1; dist <= maxDist && dist <= p; ++dist) {
    uint32_t len = 0;
    while (len < limit && d[p + len] == d[p - dist + len]) ++len;
    // Strictly longer, so of equal lengths the nearest distance stays. A length may exceed its
    // distance, as in a run of one byte, because the comparison reads on into the data at p
    // itself. With no match the result is {0, 0}.
    if (len > best.len) best = LzMatch{len, dist};
  }
  return best;
}

struct FinderCase {
  const char* name;
  FinderKind kind;
};

class MatchFinders : public ::testing::TestWithParam<FinderCase> {};

// Both finders report real matches, each longer and farther than the one before; the tree with
// an unbounded depth ends with the longest match at its nearest distance, the buckets with the
// longest among the positions they keep.
TEST_P(MatchFinders, ReportRealMatchesEndingWithTheLongest) {
  const uint32_t seed = 99;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<uint8_t> data;
  while (data.size() < 6000) {
    if (data.size() > 64 && rng() % 3 == 0) {  // copy an earlier piece, sometimes altered
      size_t from = rng() % (data.size() - 32), len = 3 + rng() % 40;
      // The source may run into bytes this loop has just appended, which gives overlapping
      // matches. The altered last byte below makes some copies end one byte early.
      for (size_t i = 0; i < len; ++i) data.push_back(data[from + i]);
      if (rng() % 2) data.back() ^= 1;
    } else {
      data.push_back(static_cast<uint8_t>("abcd"[rng() % 4]));
    }
  }
  data.resize(data.size() + 16, 0);  // readable padding past the end
  const size_t end = data.size() - 16;
  MatchFinderConfig cfg;
  cfg.kind = GetParam().kind;
  cfg.hashBits = 12;
  // Far more than the roughly 6000 positions, so the depth never cuts a tree search short and the
  // brute-force result is a fair demand.
  cfg.depth = 1 << 20;
  // The same 64 as in the bucket model below; the two must change together.
  cfg.ways = 64;
  cfg.niceLength = kMaxMatch;
  const bool tree = cfg.kind == FinderKind::kTree;
  // One list per 12-bit hash, so its size follows hashBits.
  std::vector<std::vector<size_t>> seen(1 << 12);  // buckets: positions per hash, newest last
  MatchFinder finder;
  ASSERT_TRUE(finder.Init(cfg));
  finder.Reset(1);
  LzMatch out[kMaxMatchesPerPosition];
  for (size_t p = 0; p + 4 <= end; ++p) {
    // Capped at the real data, so that no match is counted into the zero padding.
    uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxMatch, end - p));
    // Finder positions are the index plus one, in step with Reset(1); distances are differences
    // and stay the same.
    int n = finder.GetMatches(&data[p], static_cast<uint32_t>(p + 1), limit, out);
    for (int i = 0; i < n; ++i) {
      // Checked before the memcmp, which would otherwise read ahead of the start of the data.
      ASSERT_LE(out[i].dist, p);
      ASSERT_EQ(0, memcmp(&data[p], &data[p - out[i].dist], out[i].len)) << "p " << p;
      if (i > 0) {
        ASSERT_GT(out[i].len, out[i - 1].len);
        ASSERT_GT(out[i].dist, out[i - 1].dist);
      }
    }
    LzMatch best = LongestMatch(data, p, limit, kMaxDistance);
    if (!tree && limit >= 8) {
      // The buckets see the last 64 positions with the same hash of 4 bytes.
      uint32_t h = 0;
      std::memcpy(&h, &data[p], 4);
      // The shift by 20 leaves the top 12 of 32 bits, an index from 0 to 4095. The model holds
      // only if it groups positions as the finder does.
      std::vector<size_t>& kept = seen[(h * 2654435761u) >> 20];
      best = LzMatch{0, 0};
      // Newest first, at most 64 entries: with 100 kept, k runs from 99 down to 36. Together with
      // the strict comparison this prefers the nearest of equally long matches.
      for (size_t k = kept.size(); k-- > 0 && kept.size() - k <= 64;) {
        uint32_t len = 0;
        while (len < limit && data[p + len] == data[kept[k] + len]) ++len;
        if (len > best.len) best = LzMatch{len, static_cast<uint32_t>(p - kept[k])};
      }
      // Added after the search, or the position would match itself at distance 0.
      kept.push_back(p);
    }
    // Shorter best matches are not demanded, though any the finder reports were still verified
    // above. Near the end of the data, with a limit below 8, the buckets are not held to the
    // model.
    if (best.len >= 4 && (tree || limit >= 8)) {
      ASSERT_GT(n, 0) << "p " << p;
      ASSERT_EQ(out[n - 1].len, best.len) << "p " << p;
      ASSERT_EQ(out[n - 1].dist, best.dist) << "p " << p;
    }
  }
}

TEST_P(MatchFinders, NothingBeforeTheResetPosition) {
  // All bytes are equal, so any position surviving the reset would match at once and make the
  // count below nonzero.
  std::vector<uint8_t> data(4096 + 16, 'z');
  MatchFinderConfig cfg;
  cfg.kind = GetParam().kind;
  cfg.hashBits = 12;
  MatchFinder finder;
  ASSERT_TRUE(finder.Init(cfg));
  finder.Reset(1);
  LzMatch out[kMaxMatchesPerPosition];
  for (uint32_t p = 0; p < 2048; ++p) finder.Skip(&data[p], p + 1, 64);
  finder.Reset(2049);  // a new stream starts at position 2048
  EXPECT_EQ(finder.GetMatches(&data[2048], 2049, 64, out), 0);
  // The call before this one also inserted index 2048, which is now the only position allowed to
  // match, at distance 1.
  int n = finder.GetMatches(&data[2049], 2050, 64, out);
  ASSERT_GT(n, 0);
  EXPECT_EQ(out[0].dist, 1u);
}

// Searching a position without inserting it reports what inserting it would.
TEST_P(MatchFinders, SearchReportsWhatInsertionWould) {
  const uint32_t seed = 4711;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<uint8_t> data;
  while (data.size() < 20000) {
    if (data.size() > 300 && rng() % 2) {
      // Distances of 1 to 299 with lengths of 4 to 303 make many overlapping repeats, often longer
      // than the nice length of 64 set below, so stopping early is compared too.
      size_t from = data.size() - 1 - rng() % 299, len = 4 + rng() % 300;
      for (size_t i = 0; i < len; ++i) data.push_back(data[from + i]);
    } else {
      data.push_back(static_cast<uint8_t>("xyz"[rng() % 3]));
    }
  }
  data.resize(data.size() + 16, 0);
  MatchFinderConfig cfg;
  cfg.kind = GetParam().kind;
  cfg.hashBits = 12;
  cfg.niceLength = 64;
  MatchFinder finder;
  ASSERT_TRUE(finder.Init(cfg));
  finder.Reset(1);
  LzMatch searched[kMaxMatchesPerPosition], inserted[kMaxMatchesPerPosition];
  // The bound leaves kMaxMatch bytes of real data at each position, so the limit can stay
  // constant.
  for (size_t p = 0; p + kMaxMatch + 16 <= data.size(); ++p) {
    uint32_t pos = static_cast<uint32_t>(p + 1);
    // Search must come first: both calls then see the same earlier positions, and the insertion
    // follows for the next round.
    int a = finder.Search(&data[p], pos, kMaxMatch, 1, searched);
    int b = finder.GetMatches(&data[p], pos, kMaxMatch, inserted);
    ASSERT_EQ(a, b) << "p " << p;
    for (int i = 0; i < a; ++i) {
      ASSERT_EQ(searched[i].len, inserted[i].len) << "p " << p;
      ASSERT_EQ(searched[i].dist, inserted[i].dist) << "p " << p;
    }
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(LzFormat, MatchFinders,
                         ::testing::Values(FinderCase{"buckets", FinderKind::kBuckets},
                                           FinderCase{"trees", FinderKind::kTree}),
                         [](const ::testing::TestParamInfo<FinderCase>& i) { return std::string(i.param.name); });

}  // namespace

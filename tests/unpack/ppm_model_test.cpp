// PpmAllocator layout and bookkeeping, the PPM block header, rescaling, and the model after a
// failure. The model's exactness as a whole is pinned by ppm_fixture_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "unpack/ppm_allocator.h"
#include "unpack/ppm_model.h"
#include "unpack/ppm_range_decoder.h"

namespace {

struct MemorySource {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  uint8_t NextInputByte() { return pos < bytes.size() ? bytes[pos++] : 0; }
};

TEST(PpmAllocator, OneMegabyteLayout) {
  PpmAllocator a;
  ASSERT_TRUE(a.Open(1));
  a.ResetArea();
  EXPECT_EQ(a.areaBytes, 1u << 20);
  EXPECT_EQ(a.textTop, 0u);
  EXPECT_EQ(a.unitsStart, 131128u);                       // text region
  EXPECT_EQ((a.highUnit - a.lowUnit) / 12, 76454u);       // units region
  EXPECT_EQ(a.highUnit, a.areaBytes);
  EXPECT_EQ(a.areaEnd, (1u << 20) / 12 * 12);
}

TEST(PpmAllocator, ReopenSameSizeKeepsContents) {
  PpmAllocator a;
  ASSERT_TRUE(a.Open(2));
  a.ResetArea();
  a.Base()[100] = 0x5A;
  uint8_t* before = a.Base();
  ASSERT_TRUE(a.Open(2));
  EXPECT_EQ(a.Base(), before);
  EXPECT_EQ(a.Base()[100], 0x5A);
  ASSERT_TRUE(a.Open(3));
  EXPECT_EQ(a.areaBytes, 3u << 20);
  a.Close();
  EXPECT_FALSE(a.IsOpen());
}

TEST(PpmAllocator, SizeClasses) {
  PpmAllocator a;
  const struct { uint32_t units; uint32_t cls; uint32_t classUnits; } cases[] = {
      {1, 0, 1}, {4, 3, 4}, {5, 4, 6}, {13, 8, 15}, {25, 12, 28}, {29, 13, 32}, {128, 37, 128},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.UnitsClass(c.units), c.cls) << c.units;
    EXPECT_EQ(a.ClassUnits(static_cast<int>(c.cls)), c.classUnits) << c.units;
  }
}

TEST(PpmAllocator, ShrinkSplitsTheSurplus) {
  PpmAllocator a;
  ASSERT_TRUE(a.Open(1));
  a.ResetArea();
  // 24 units down to 12: one 12-unit block back to class 7.
  uint32_t b24 = a.TakeUnits(24);
  EXPECT_EQ(a.ShrinkBlock(b24, 24, 12), b24);
  EXPECT_EQ(a.FreeCount(7), 1u);
  EXPECT_EQ(a.TakeFree(7), b24 + 12 * 12);
  // 28 units down to 6: 22 units come back as 21 (class 10) and 1 (class 0).
  uint32_t b28 = a.TakeUnits(28);
  EXPECT_EQ(a.ShrinkBlock(b28, 28, 6), b28);
  EXPECT_EQ(a.FreeCount(10), 1u);
  EXPECT_EQ(a.FreeCount(0), 1u);
  EXPECT_EQ(a.TakeFree(10), b28 + 6 * 12);
  EXPECT_EQ(a.TakeFree(0), b28 + 27 * 12);
  // With a block of the smaller class on its list, the states move there instead.
  uint32_t spare = a.TakeUnits(2);
  a.PutFree(spare, 1);
  uint32_t b4 = a.TakeUnits(4);
  std::memset(a.Base() + b4, 0x77, 48);
  EXPECT_EQ(a.ShrinkBlock(b4, 4, 2), spare);
  EXPECT_EQ(a.Base()[spare + 23], 0x77);
  EXPECT_EQ(a.FreeCount(3), 1u);
}

TEST(PpmAllocator, GrowBlockMovesOnlyAcrossClasses) {
  PpmAllocator a;
  ASSERT_TRUE(a.Open(1));
  a.ResetArea();
  uint32_t b = a.TakeUnits(5);  // class 4: 6 units
  EXPECT_EQ(a.GrowBlock(b, 5), b);
  std::memset(a.Base() + b, 0x33, 72);
  uint32_t grown = a.GrowBlock(b, 6);
  EXPECT_NE(grown, b);
  EXPECT_EQ(a.Base()[grown + 71], 0x33);
  EXPECT_EQ(a.FreeCount(4), 1u);
}

// With the untouched part and every free list used up, the units region takes room from the
// top of the text region while more than the request is left there.
TEST(PpmAllocator, UnitsRegionGrowsIntoText) {
  PpmAllocator a;
  ASSERT_TRUE(a.Open(1));
  a.ResetArea();
  while (a.highUnit != a.lowUnit) a.TakeContextUnit();
  const uint32_t start = a.unitsStart;
  a.textTop = start - 40;
  uint32_t b = a.TakeUnits(3);  // 36 bytes: 40 are left
  EXPECT_EQ(b, start - 36);
  EXPECT_EQ(a.unitsStart, start - 36);
  EXPECT_EQ(a.TakeUnits(1), 0u);  // 4 bytes left, 12 needed
}

// With the untouched part used up and no block of the class asked for, a request takes the
// smallest larger class that has a free block and returns the rest to the lists; a class whose
// list ran empty is passed over, and with no larger block left the text region gives the room.
TEST(PpmAllocator, FullAreaTakesTheSmallestLargerFreeBlock) {
  PpmAllocator a;
  ASSERT_TRUE(a.Open(1));
  a.ResetArea();
  std::vector<uint32_t> blocks;
  while (a.highUnit != a.lowUnit) blocks.push_back(a.TakeContextUnit());
  // The first failed request merges (nothing to merge) and sets the countdown: no merging below.
  const uint32_t start = a.unitsStart;
  EXPECT_EQ(a.TakeContextUnit(), start - 12);
  const uint32_t b8 = blocks[107], b18 = blocks[217];  // 8 and 18 units above them are unused
  a.PutFree(b18, 9);
  a.PutFree(b8, 5);
  const struct { uint32_t units, block; int restClass; uint32_t rest; } steps[] = {
      {2, b8, 4, b8 + 2 * 12},            // 8 units: 2 taken, 6 back (class 4)
      {8, b18, 6, b18 + 8 * 12},          // class 5 is empty again: 18 units, 10 back (class 6)
      {12, start - 12 - 144, -1, 0},      // nothing larger than 10 units is free: the text region
      {3, b8 + 2 * 12, 2, b8 + 5 * 12},   // the 6 units left from the first: 3 taken, 3 back
  };
  for (const auto& s : steps) {
    EXPECT_EQ(a.TakeUnits(s.units), s.block) << s.units;
    if (s.restClass >= 0) {
      ASSERT_EQ(a.FreeCount(s.restClass), 1u) << s.units;
      EXPECT_EQ(a.TakeFree(s.restClass), s.rest) << s.units;
      a.PutFree(s.rest, s.restClass);
    }
  }
  EXPECT_EQ(a.FreeCount(5), 0u);
  EXPECT_EQ(a.FreeCount(9), 0u);
  EXPECT_EQ(a.FreeCount(4), 0u);
  EXPECT_EQ(a.FreeCount(6), 1u);
  EXPECT_EQ(a.FreeCount(2), 1u);
}

// Merging joins neighbouring free blocks; a run of them comes back in 128-unit blocks and the
// remainder in its exact class.
TEST(PpmAllocator, MergeJoinsNeighbours) {
  PpmAllocator a;
  ASSERT_TRUE(a.Open(1));
  a.ResetArea();
  std::vector<uint32_t> blocks;
  while (a.highUnit != a.lowUnit) blocks.push_back(a.TakeContextUnit());
  // Free 300 neighbouring units one by one (descending addresses: blocks[0] is the highest).
  for (size_t i = 1000; i < 1300; ++i) a.PutFree(blocks[i], 0);
  EXPECT_EQ(a.FreeCount(0), 300u);
  // No free block of 8 units: the request merges first (countdown 0 after a reset).
  uint32_t b = a.TakeUnits(8);
  EXPECT_NE(b, 0u);
  // 300 = 128 + 128 + 44 (class 16); the request took 8 units of the 44 and left 36 (class 14).
  EXPECT_EQ(a.FreeCount(0), 0u);
  EXPECT_EQ(a.FreeCount(37), 2u);
  EXPECT_EQ(a.FreeCount(16), 0u);
  EXPECT_EQ(a.FreeCount(14), 1u);
  EXPECT_EQ(b, blocks[1299] + 256 * 12);
}

// A crafted root context: freqs 120 for symbol 0, 1 for the rest.
class RescaleProbe : public PpmModel<RangeDecoder<MemorySource>> {
 public:
  void Start() {
    ASSERT_TRUE(Open(1));
    StartModel(6);
  }
  uint32_t Root() const { return minContext; }
  uint8_t* Mem() { return mem; }
  void SetFreq(uint32_t sym, uint32_t freq) { mem[Stats(minContext) + 6 * sym + 1] = static_cast<uint8_t>(freq); }
  void SetTotal(uint32_t total) { Put16(minContext + 2, total); }
  void Rescale(int fall, uint32_t foundSymbol) {
    orderFall = fall;
    foundState = Stats(minContext) + 6 * foundSymbol;
    PpmModelCore::Rescale(minContext);
  }
  uint32_t Count() const { return NumStats(minContext); }
  uint32_t Total() const { return TotalFreq(minContext); }
  uint32_t Found() const { return foundState; }
  uint32_t StatsRef() const { return Stats(minContext); }
  const PpmAllocator& Alloc() const { return allocator; }
};

TEST(PpmRescale, RoundsUpBelowMaxOrderAndKeepsAllStates) {
  RescaleProbe m;
  m.Start();
  m.SetFreq(0, 100);
  m.SetFreq(1, 50);
  m.SetTotal(100 + 50 + 254 + 10);
  m.Rescale(1, 1);
  // Symbol 1 moves to the front and gets +4 (54 -> 27); 100 -> 50 moves ahead of it.
  uint8_t* s = m.Mem() + m.StatsRef();
  EXPECT_EQ(m.Count(), 256u);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 50);
  EXPECT_EQ(s[6], 1);
  EXPECT_EQ(s[7], 27);
  EXPECT_EQ(s[13], 1);  // (1 + 1) >> 1
  // Sum of freqs 50 + 27 + 254; the escape share 10 becomes 10 - 10 / 2.
  EXPECT_EQ(m.Total(), 50u + 27u + 254u + 5u);
  EXPECT_EQ(m.Found(), m.StatsRef());
}

TEST(PpmRescale, AtMaxOrderRoundsDownAndDropsZeros) {
  RescaleProbe m;
  m.Start();
  m.SetFreq(0, 100);
  m.SetFreq(1, 50);
  m.SetTotal(100 + 50 + 254);
  m.Rescale(0, 1);
  EXPECT_EQ(m.Count(), 2u);  // every freq of 1 became 0
  uint8_t* s = m.Mem() + m.StatsRef();
  EXPECT_EQ(s[1], 50);
  EXPECT_EQ(s[7], 27);
  // Escape: 408 - 54 - 100 - 254 ones = 0, plus the 254 dropped states, halved up: 127.
  EXPECT_EQ(m.Total(), 50u + 27u + 127u);
  // 128 units shrank to 1: the 127 left over went back as 124 (class 36) and 3 (class 2).
  EXPECT_EQ(m.Alloc().FreeCount(36), 1u);
  EXPECT_EQ(m.Alloc().FreeCount(2), 1u);
}

TEST(PpmRescale, LeftWithOneStateKeepsItAsOnly) {
  RescaleProbe m;
  m.Start();
  m.SetFreq(0, 120);
  m.SetTotal(120 + 255);
  m.Rescale(0, 0);
  EXPECT_EQ(m.Count(), 1u);
  // 124 -> 62, then halved (rounding up) while the escape estimate 255 falls to 1:
  // 31, 16, 8, 4, 2, 1, 1.
  uint8_t* only = m.Mem() + m.Root() + 2;
  EXPECT_EQ(only[0], 0);
  EXPECT_EQ(only[1], 1);
  EXPECT_EQ(m.Found(), m.Root() + 2);
  EXPECT_EQ(m.Alloc().FreeCount(37), 1u);  // the 128-unit state block
}

// Header bytes, then the range decoder's four bytes.
bool Start(PpmModel<RangeDecoder<MemorySource>>& m, MemorySource& src, std::vector<uint8_t> header, int* esc) {
  src.bytes = header;
  src.bytes.insert(src.bytes.end(), {0, 0, 0, 0});
  src.pos = 0;
  m.coder.Attach(&src);
  return m.StartBlock(*esc);
}

TEST(PpmBlockHeader, OrderAndMemory) {
  const struct { uint8_t flags; uint8_t maxMB; bool ok; int order; uint32_t mb; } cases[] = {
      {0xA0 | 0, 0, false, 0, 0},     // order 1 fails the block and closes the area
      {0xA0 | 1, 0, true, 2, 1},      // smallest order, 1 MB
      {0xA0 | 15, 3, true, 16, 4},    // the last order taken as it is
      {0xA0 | 16, 0, true, 19, 1},    // the first widened order
      {0xA0 | 17, 0, true, 22, 1},
      {0xA0 | 31, 255, true, 64, 256},  // the largest order and area
  };
  for (const auto& c : cases) {
    auto m = std::make_unique<PpmModel<RangeDecoder<MemorySource>>>();
    MemorySource src;
    int esc = 2;
    EXPECT_EQ(Start(*m, src, {c.flags, c.maxMB}, &esc), c.ok) << int(c.flags);
    EXPECT_EQ(src.pos, 6u) << "header and four coder bytes";
    EXPECT_EQ(m->Allocator().areaBytes, c.mb << 20);
    if (c.ok) {
      EXPECT_EQ(m->MaxOrder(), c.order);
    }
    EXPECT_EQ(esc, 2);
  }
}

TEST(PpmBlockHeader, WithoutNewParameters) {
  auto m = std::make_unique<PpmModel<RangeDecoder<MemorySource>>>();
  MemorySource src;
  int esc = 2;
  EXPECT_FALSE(Start(*m, src, {0x80}, &esc)) << "no area open yet";
  EXPECT_EQ(src.pos, 1u);
  ASSERT_TRUE(Start(*m, src, {0xA5, 0}, &esc));
  EXPECT_TRUE(Start(*m, src, {0xC0, 0x7E}, &esc)) << "keeps the model, takes a new escape symbol";
  EXPECT_EQ(esc, 0x7E);
  EXPECT_EQ(m->MaxOrder(), 6);
  EXPECT_FALSE(Start(*m, src, {0xA0, 0}, &esc));
  EXPECT_FALSE(Start(*m, src, {0x80}, &esc)) << "order 1 closed the area";
}

TEST(PpmModel, ResetAfterFailureLeavesOrderTwoAtOneMegabyte) {
  auto m = std::make_unique<PpmModel<RangeDecoder<MemorySource>>>();
  ASSERT_TRUE(m->Open(8));
  m->StartModel(12);
  m->ResetAfterFailure();
  EXPECT_EQ(m->MaxOrder(), 2);
  EXPECT_EQ(m->Allocator().areaBytes, 1u << 20);
  EXPECT_TRUE(m->HasContext());
  MemorySource src;
  int esc = 2;
  EXPECT_TRUE(Start(*m, src, {0x80}, &esc)) << "a block without new parameters is accepted";
}

// Corrupt input ends in -1 rather than running on forever: with an all-0xFF stream the count
// lands past every frequency, the escapes reach the root and then its missing suffix.
TEST(PpmModel, CorruptInputFails) {
  auto m = std::make_unique<PpmModel<RangeDecoder<MemorySource>>>();
  MemorySource src;
  src.bytes.assign(64, 0xFF);
  src.bytes[0] = 0xA5;
  src.bytes[1] = 0;
  m->coder.Attach(&src);
  int esc = 2;
  ASSERT_TRUE(m->StartBlock(esc));
  int sym = 0;
  for (int i = 0; i < 1000 && sym >= 0; ++i) sym = m->NextSymbol();
  EXPECT_EQ(sym, -1);
}

}  // namespace

// The native filters on hand-made blocks with hand-computed results: x86 operands at every
// rule and at the block end, IA-64 bundles, delta channels, the RGB predictor's three choices,
// the audio predictor's first adaptation, the capital escape, and the block size limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/unpack/vm_test_support.h"
#include "unpack/filter_vm.h"
#include "unpack/std_filters.h"

using namespace vmtest;

namespace {

struct Memory {
  Memory() : bytes(kVmMemSize + kVmMemSlack, 0) {}
  uint8_t* data() { return bytes.data(); }
  uint32_t OutputStart() const { return Get32(bytes.data() + kVmGlobalAddr + kVmGlobalBlockStart); }
  uint32_t OutputLength() const {
    return Get32(bytes.data() + kVmGlobalAddr + kVmGlobalBlockLength);
  }
  std::vector<uint8_t> bytes;
};

void PutOp(uint8_t* m, uint32_t p, uint8_t opcode, uint32_t operand) {
  m[p] = opcode;
  Put32(m + p + 1, operand);
}

TEST(StdFilterE8, OperandRules) {
  for (bool e9 : {false, true}) {
    SCOPED_TRACE(e9 ? "E8E9" : "E8");
    Memory mem;
    uint8_t* m = mem.data();
    PutOp(m, 0, 0xE8, 0x00002000u);   // positive below 16 MB: minus position 0x1001
    PutOp(m, 5, 0xE8, 0xFFFFF000u);   // negative, sum with 0x1006 not negative: plus 16 MB
    PutOp(m, 10, 0xE8, 0xFFFF0000u);  // negative, sum negative: kept
    PutOp(m, 15, 0xE8, 0x01000000u);  // 16 MB or more: kept
    PutOp(m, 20, 0xE9, 0x00000100u);  // jump: only for E8E9
    PutOp(m, 27, 0xE8, 0x00000050u);  // just before the last four bytes: converted
    FilterE8(m, 32, 0x1000, e9);
    EXPECT_EQ(Get32(m + 1), 0x00000FFFu);
    EXPECT_EQ(Get32(m + 6), 0x00FFF000u);
    EXPECT_EQ(Get32(m + 11), 0xFFFF0000u);
    EXPECT_EQ(Get32(m + 16), 0x01000000u);
    EXPECT_EQ(Get32(m + 21), e9 ? 0x100u - 0x1015u : 0x100u);
    EXPECT_EQ(Get32(m + 28), 0x50u - 0x101Cu);
    EXPECT_EQ(m[27], 0xE8);
  }
}

TEST(StdFilterE8, LastFourBytesAreNeverAnOpcode) {
  Memory mem;
  uint8_t* m = mem.data();
  m[28] = 0xE8;
  Put32(m + 29, 0x00000010u);  // reaches past the block: must stay
  FilterE8(m, 32, 0, false);
  EXPECT_EQ(m[28], 0xE8);
  EXPECT_EQ(Get32(m + 29), 0x10u);
}

TEST(StdFilterE8, OperandBytesAreSkipped) {
  Memory mem;
  uint8_t* m = mem.data();
  PutOp(m, 0, 0xE8, 0x00E8E8E8u);  // an operand full of 0xE8 bytes is not scanned
  PutOp(m, 5, 0xE8, 0x00000006u);
  FilterE8(m, 16, 0, false);
  EXPECT_EQ(Get32(m + 1), 0x00E8E8E8u - 1);
  EXPECT_EQ(Get32(m + 6), 0u);
}

TEST(StdFilterE8, BlockSizeLimits) {
  struct {
    uint32_t n;
    bool converts;
  } cases[] = {{3, false}, {4, false}, {5, true}, {0x3BFFF, true}, {0x3C000, false},
               {0xFFFFFFFFu, false}};
  for (auto t : cases) {
    SCOPED_TRACE(t.n);
    Memory mem;
    uint8_t* m = mem.data();
    PutOp(m, 0, 0xE8, 0x100);
    if (t.n == 0x3BFFF) PutOp(m, 0x3BFF0, 0xE8, 0x100);
    FilterE8(m, t.n, 0, true);
    EXPECT_EQ(Get32(m + 1), t.converts ? 0xFFu : 0x100u);
    if (t.n == 0x3BFFF) {
      EXPECT_EQ(Get32(m + 0x3BFF1), 0x100u - 0x3BFF1u);
    }
  }
}

// The plain reading of the x86 rules, one byte after another: the reference for blocks where
// opcodes are dense, come in runs, straddle 32-byte steps and sit near the block end.
void ReferenceX86(uint8_t* m, uint32_t n, uint32_t filePos, bool e9) {
  if (n < 4) return;
  for (uint32_t p = 0; p < n - 4; ++p) {
    if (m[p] != 0xE8 && !(e9 && m[p] == 0xE9)) continue;
    const uint32_t at = p + 1, pos = at + filePos, a = Get32(m + at);
    if (a & 0x80000000u) {
      if (((a + pos) & 0x80000000u) == 0) Put32(m + at, a + 0x1000000u);
    } else if (a < 0x1000000u) {
      Put32(m + at, a - pos);
    }
    p += 4;
  }
}

TEST(StdFilterE8, DenseBlocksMatchTheByteWiseRules) {
  struct {
    uint32_t n;
    uint32_t opcodeEvery;  // on average one opcode byte in this many
  } cases[] = {{31, 2}, {36, 1}, {64, 3}, {100, 2}, {4099, 5}, {4096 + 37, 1}, {70001, 40}};
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (auto t : cases) {
    for (bool e9 : {false, true}) {
      SCOPED_TRACE(testing::Message() << t.n << (e9 ? " E8E9" : " E8"));
      std::vector<uint8_t> block(t.n + 64);
      for (uint8_t& b : block) {
        uint32_t r = next();
        b = r % t.opcodeEvery == 0 ? static_cast<uint8_t>(0xE8 + (r >> 12) % 2) : static_cast<uint8_t>(r >> 4);
        if (r % 7 == 0) b = 0xFF;  // negative operands
        if (r % 11 == 0) b = 0x00;  // small positive operands
      }
      Memory mem;
      std::copy(block.begin(), block.end(), mem.data());
      ReferenceX86(block.data(), t.n, 0x12345, e9);
      FilterE8(mem.data(), t.n, 0x12345, e9);
      EXPECT_TRUE(std::equal(block.begin(), block.end(), mem.data()));
    }
  }
}

// Bit helpers for bundles, LSB first within little-endian bytes.
void SetBundleBits(uint8_t* b, uint32_t pos, uint32_t count, uint32_t value) {
  for (uint32_t i = 0; i < count; i++) {
    uint32_t bit = pos + i;
    if ((value >> i) & 1) {
      b[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    } else {
      b[bit / 8] &= static_cast<uint8_t>(~(1 << (bit % 8)));
    }
  }
}

TEST(StdFilterItanium, PatchesBranchSlotsAndCountsEveryBundle) {
  Memory mem;
  uint8_t* m = mem.data();
  for (uint32_t i = 0; i < 48; i++) m[i] = static_cast<uint8_t>(0x5A ^ (i * 7));
  // Bundle 0: template 0x16 (slots 0, 1, 2 patchable); slots 0 and 2 hold opcode 5.
  SetBundleBits(m, 0, 5, 0x16);
  SetBundleBits(m, 5 + 37, 4, 5);
  SetBundleBits(m, 5 + 13, 20, 0x12345);
  SetBundleBits(m, 46 + 37, 4, 4);  // slot 1: another opcode, left alone
  SetBundleBits(m, 46 + 13, 20, 0x11111);
  SetBundleBits(m, 87 + 37, 4, 5);
  SetBundleBits(m, 87 + 13, 20, 0x00010);
  // Bundle 1 (offset 16): template 0x05, nothing patchable. Bundle 2 (offset 32): template
  // 0x10 (slot 2), opcode 5. Bundle 3 would start at 48, past n - 21 for n = 69.
  SetBundleBits(m + 16, 0, 5, 0x05);
  SetBundleBits(m + 16, 87 + 37, 4, 5);
  SetBundleBits(m + 16, 87 + 13, 20, 0x777);
  SetBundleBits(m + 32, 0, 5, 0x10);
  SetBundleBits(m + 32, 87 + 37, 4, 5);
  SetBundleBits(m + 32, 87 + 13, 20, 0xABCDE);
  SetBundleBits(m + 48, 0, 5, 0x10);
  SetBundleBits(m + 48, 87 + 37, 4, 5);
  SetBundleBits(m + 48, 87 + 13, 20, 0x55555);

  std::vector<uint8_t> expect(m, m + 96);
  SetBundleBits(expect.data(), 5 + 13, 20, 0x12345 - 0x20);               // fileOffset 0x20
  SetBundleBits(expect.data(), 87 + 13, 20, (0x00010 - 0x20) & 0xFFFFF);  // wraps in 20 bits
  SetBundleBits(expect.data() + 32, 87 + 13, 20, 0xABCDE - 0x22);         // third bundle
  FilterItanium(m, 69, 0x200);
  EXPECT_EQ(std::vector<uint8_t>(m, m + 96), expect);
}

TEST(StdFilterItanium, BlockSizeLimits) {
  for (uint32_t n : {20u, 21u, 0x3C000u}) {
    Memory mem;
    uint8_t* m = mem.data();
    SetBundleBits(m, 0, 5, 0x10);
    SetBundleBits(m, 87 + 37, 4, 5);
    SetBundleBits(m, 87 + 13, 20, 0x100);
    std::vector<uint8_t> before(m, m + 32);
    FilterItanium(m, n, 0x100);
    EXPECT_EQ(std::vector<uint8_t>(m, m + 32), before) << n;
  }
  Memory mem;  // 22 bytes: bundle 0 is processed (0 < 22 - 21)
  SetBundleBits(mem.data(), 0, 5, 0x10);
  SetBundleBits(mem.data(), 87 + 37, 4, 5);
  SetBundleBits(mem.data(), 87 + 13, 20, 0x100);
  FilterItanium(mem.data(), 22, 0x100);
  EXPECT_EQ(Get32(mem.data() + 12) >> 4 & 0xFFFFF, 0xF0u);  // bits 100..119, minus 0x10
}

TEST(StdFilterDelta, TwoChannels) {
  Memory mem;
  // Samples 10,200 / 12,190 / 15,185 coded as channel 0 then channel 1, each byte the
  // previous byte minus this one.
  const uint8_t src[6] = {246, 254, 253, 56, 10, 5};
  memcpy(mem.data(), src, 6);
  FilterDelta(mem.data(), 6, 2);
  EXPECT_EQ(std::vector<uint8_t>(mem.data() + 6, mem.data() + 12),
            (std::vector<uint8_t>{10, 200, 12, 190, 15, 185}));
  EXPECT_EQ(mem.OutputStart(), 6u);
}

TEST(StdFilterDelta, ChannelCounts) {
  // More channels than bytes: one sample each; zero channels: nothing written.
  Memory mem;
  const uint8_t src[3] = {0xFF, 0xFE, 0x01};
  memcpy(mem.data(), src, 3);
  FilterDelta(mem.data(), 3, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<uint8_t>(mem.data() + 3, mem.data() + 6),
            (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
  Memory untouched;
  memset(untouched.data() + 3, 0x77, 3);
  FilterDelta(untouched.data(), 3, 0);
  EXPECT_EQ(untouched.data()[3], 0x77);
  EXPECT_EQ(untouched.OutputStart(), 3u);
}

TEST(StdFilterDelta, AtTheLimitOnlyMovesTheOutputStart) {
  Memory mem;
  mem.data()[0x1E000] = 0x33;
  FilterDelta(mem.data(), 0x1E000, 1);
  EXPECT_EQ(mem.OutputStart(), 0x1E000u);
  EXPECT_EQ(mem.data()[0x1E000], 0x33);
  Memory last;
  last.data()[0x1DFFE] = 1;  // the last byte of the block decodes into 0x3BFFE
  FilterDelta(last.data(), 0x1DFFF, 1);
  EXPECT_EQ(last.data()[0x1DFFF + 0x1DFFE], 0xFF);
}

TEST(StdFilterRgb, PredictorChoices) {
  // 15 bytes, lines of 9 bytes (R0 = 9, so width = 6), red first. Channel 0 decodes to
  // 150, 120, 140, 100, 125: i = 0..6 from the previous byte; i = 9 from "up" (D3 = 120:
  // pa 30 > pb 10, pb <= pc 40); i = 12 from "up-left" (D3 = 120: pa 20, pb 20, pc 0).
  // Channel 1 is 5 throughout, channel 2 is 0; then green is added to red and blue.
  Memory mem;
  const uint8_t src[15] = {106, 30, 236, 20, 251, 251, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(mem.data(), src, 15);
  FilterRgb(mem.data(), 15, 9, 0);
  EXPECT_EQ(std::vector<uint8_t>(mem.data() + 15, mem.data() + 30),
            (std::vector<uint8_t>{155, 5, 5, 125, 5, 5, 145, 5, 5, 105, 5, 5, 130, 5, 5}));
  EXPECT_EQ(mem.OutputStart(), 15u);
}

TEST(StdFilterRgb, FirstRedAndLimits) {
  Memory mem;
  const uint8_t src[6] = {0, 0, 0, 0, 0xFB, 0};  // channel 2 decodes to 5, 5
  memcpy(mem.data(), src, 6);
  FilterRgb(mem.data(), 6, 6, 1);  // red at 1: green (at 2) added to bytes 1 and 3 only
  EXPECT_EQ(std::vector<uint8_t>(mem.data() + 6, mem.data() + 12),
            (std::vector<uint8_t>{0, 5, 5, 5, 0, 5}));

  Memory negative;
  memset(negative.data() + 6, 0x44, 6);
  FilterRgb(negative.data(), 6, 6, 0xFFFFFFFFu);  // negative first red: only the start moves
  EXPECT_EQ(negative.OutputStart(), 6u);
  EXPECT_EQ(negative.data()[6], 0x44);
  Memory big;
  FilterRgb(big.data(), 0x1E000, 30, 0);
  EXPECT_EQ(big.OutputStart(), 0x1E000u);
}

TEST(StdFilterAudio, FirstAdaptationAfter32Samples) {
  // One channel of 35 source bytes 1. With all coefficients 0 each byte is the previous one
  // minus 1 (255, 254, ...). At sample 32 the sums are 256, 288, 224, 257, 255, 257, 255:
  // index 2 wins and k1 becomes 1, so sample 33 is predicted as (8 * 223 - 1) >> 3 = 222
  // and sample 34 as (8 * 221 - 2) >> 3 = 220.
  Memory mem;
  memset(mem.data(), 1, 35);
  FilterAudio(mem.data(), 35, 1);
  const uint8_t* out = mem.data() + 35;
  for (int i = 0; i <= 32; i++) ASSERT_EQ(out[i], 255 - i) << i;
  EXPECT_EQ(out[33], 221);
  EXPECT_EQ(out[34], 219);
  EXPECT_EQ(mem.OutputStart(), 35u);
}

TEST(StdFilterAudio, ChannelsReadTheSourceInTurn) {
  Memory mem;
  const uint8_t src[4] = {1, 1, 2, 2};
  memcpy(mem.data(), src, 4);
  FilterAudio(mem.data(), 4, 2);
  EXPECT_EQ(std::vector<uint8_t>(mem.data() + 4, mem.data() + 8),
            (std::vector<uint8_t>{255, 254, 254, 252}));
  Memory big;
  big.data()[0x1E000] = 9;
  FilterAudio(big.data(), 0x1E000, 1);
  EXPECT_EQ(big.OutputStart(), 0x1E000u);
  EXPECT_EQ(big.data()[0x1E000], 9);
}

TEST(StdFilterUpcase, Escapes) {
  Memory mem;
  const char src[] = "ab\x02" "c\x02\x02" "d";
  memcpy(mem.data(), src, 7);
  FilterUpcase(mem.data(), 7);
  EXPECT_EQ(mem.OutputStart(), 7u);
  EXPECT_EQ(mem.OutputLength(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem.data() + 7), 5), "abC\x02" "d");
}

TEST(StdFilterUpcase, PlainTextAndLimit) {
  Memory mem;
  memcpy(mem.data(), "hello", 5);
  FilterUpcase(mem.data(), 5);
  EXPECT_EQ(mem.OutputLength(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem.data() + 5), 5), "hello");
  Memory big;
  Put32(big.data() + kVmGlobalAddr + kVmGlobalBlockLength, 0x1E000);
  FilterUpcase(big.data(), 0x1E000);
  EXPECT_EQ(big.OutputStart(), 0u);
  EXPECT_EQ(big.OutputLength(), 0x1E000u);
}

// Through a recognised program and RunProgram: where the output block ends up.
class StdFilterRun : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vm.Init()); }
  FilterProgram Prepare(uint32_t length, uint32_t crc) {
    std::vector<uint8_t> code = ForgeCode(length, crc, crc);
    FilterProgram p;
    vm.PrepareProgram(code.data(), code.size(), p);
    return p;
  }
  void SetBlock(FilterProgram& p, uint32_t n) {
    p.initRegs[4] = n;
    p.globalData.assign(kVmFixedGlobalSize, 0);
    Put32(p.globalData.data() + kVmGlobalBlockLength, n);
  }
  FilterVM vm;
};

TEST_F(StdFilterRun, OutputBlocks) {
  struct {
    const char* name;
    uint32_t length, crc, n;
    uint32_t start, size;
  } cases[] = {
      {"E8 in place", 53, 0xAD576887u, 0x1000, 0, 0x1000},
      {"DELTA behind", 29, 0x0E06077Du, 0x1000, 0x1000, 0x1000},
      {"DELTA at 0x1E000: start moves, block is what memory holds", 29, 0x0E06077Du, 0x1E000,
       0x1E000, 0x1E000},
      {"DELTA reaching 0x40000: empty", 29, 0x0E06077Du, 0x20000, 0, 0},
      {"RGB reaching 0x40000: empty", 149, 0x1C2C5DC8u, 0x20000, 0, 0},
      {"AUDIO at 0x1E000", 216, 0xBC85E701u, 0x1E000, 0x1E000, 0x1E000},
      {"UPCASE at 0x1E000: unchanged block", 40, 0x46B9C560u, 0x1E000, 0, 0x1E000},
  };
  for (auto t : cases) {
    SCOPED_TRACE(t.name);
    FilterProgram p = Prepare(t.length, t.crc);
    SetBlock(p, t.n);
    p.initRegs[0] = 1;
    ASSERT_TRUE(vm.RunProgram(p));
    EXPECT_EQ(p.filteredData, vm.Memory() + t.start);
    EXPECT_EQ(p.filteredSize, t.size);
  }
}

TEST_F(StdFilterRun, NativeRunMatchesTheRoutine) {
  FilterProgram p = Prepare(57, 0x3CD7E57Eu);  // E8E9
  SetBlock(p, 64);
  p.initRegs[6] = 0x4000;
  PutOp(vm.Memory(), 3, 0xE9, 0x20);
  PutOp(vm.Memory(), 30, 0xE8, 0x10);
  Memory copy;
  memcpy(copy.data(), vm.Memory(), 64);
  FilterE8(copy.data(), 64, 0x4000, true);
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(std::vector<uint8_t>(vm.Memory(), vm.Memory() + 64),
            std::vector<uint8_t>(copy.data(), copy.data() + 64));
  EXPECT_EQ(Get32(vm.Memory() + 4), 0x20u - 0x4004u);
}

}  // namespace

// Our filter programs: recognised by the decoder, interpreted output equal to the native
// routine's in the whole machine memory (block, output, global area) on varied data and at
// every length near the limits, forward transforms that the decoder undoes, filter records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "pack/filter_programs.h"
#include "tests/unpack/vm_test_support.h"
#include "unpack/filter_vm.h"

using namespace vmtest;

namespace {

// Three properties make a packed filter usable, and they are tested in turn: the decoder
// recognises the program, its native routine and the interpreted code leave identical machines,
// and the forward transform is undone by that routine. In PackFilterEquivalence, Fill writes only
// the native machine's memory, and Check prepares both programs, copies that memory to the
// interpreter and runs both, so Fill comes before Check. Filter records are built by
// BuildFilterRecord and taken apart by ParseRecord. All random data comes from fixed seeds, so a
// failure repeats.
const PackFilter kAll[] = {PackFilter::kX86Call, PackFilter::kX86CallJump, PackFilter::kDelta};

TEST(PackFilterPrograms, RecognisedByLengthAndCrc) {
  size_t count = 0;
  const KnownFilterProgram* known = KnownFilterPrograms(&count);
  for (PackFilter f : kAll) {
    SCOPED_TRACE(static_cast<int>(f));
    const std::vector<uint8_t>& code = PackFilterCode(f);
    std::vector<uint8_t> again;
    ASSERT_TRUE(AssemblePackFilter(f, &again));
    EXPECT_EQ(code, again);
    const uint32_t crc = CodeCrc(code);
    bool listed = false;
    for (size_t i = 0; i < count; i++) {
      // Length and CRC have to match together. Any change to a program's bytes needs a new pair in
      // the known list, which the failure message below prints.
      if (known[i].length == code.size() && known[i].crc == crc) {
        listed = true;
        EXPECT_EQ(known[i].filter, PackFilterRoutine(f));
      }
    }
    EXPECT_TRUE(listed) << "add {" << code.size() << ", 0x" << std::hex << crc
                        << "} to the known programs";
    EXPECT_EQ(RecognizeStandard(code.data(), code.size()), PackFilterRoutine(f));

    FilterVM vm;
    FilterProgram p;
    vm.PrepareProgram(code.data(), code.size(), p);
    // A recognised program shrinks to two commands, the first standing for the whole native
    // routine. With recognition switched off, the same bytes decode to the full command list.
    ASSERT_EQ(p.commandCount, 2);
    EXPECT_EQ(p.commands[0].opcode, kOpStandard);
    vm.PrepareProgram(code.data(), code.size(), p, false);
    EXPECT_GT(p.commandCount, 10);
  }
}

// Two machines with identical memory: one runs the recognised program natively, the other
// interprets the same bytes. Parameters are set as the filter scheduling sets them.
class PackFilterEquivalence : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(native.Init());
    ASSERT_TRUE(interp.Init());
    std::mt19937 rng(12345);
    uint8_t* m = native.Memory();
    // Only the native machine is filled, since Check copies it to the other. The slack behind the
    // memory is filled too, so that writes past the end are compared as well.
    for (uint32_t i = 0; i < kVmMemSize + kVmMemSlack; i++) m[i] = static_cast<uint8_t>(rng());
  }

  struct Params {
    uint32_t n;             // R4
    // Kept apart from n so that a test can make the register and the global field disagree and
    // show that both machines take each value from the same place.
    uint32_t blockLength;   // global 0x1C (normally n)
    uint32_t channels;      // R0
    uint32_t filePos;       // R6 and global 0x24
  };

  void Check(PackFilter f, const Params& t) {
    const std::vector<uint8_t>& code = PackFilterCode(f);
    FilterProgram pn, pi;
    native.PrepareProgram(code.data(), code.size(), pn, true);
    interp.PrepareProgram(code.data(), code.size(), pi, false);
    ASSERT_EQ(pn.commands[0].opcode, kOpStandard);
    for (FilterProgram* p : {&pn, &pi}) {
      p->initRegs[0] = t.channels;
      p->initRegs[3] = kVmGlobalAddr;
      p->initRegs[4] = t.n;
      p->initRegs[5] = 3;
      p->initRegs[6] = t.filePos;
      p->globalData.assign(kVmFixedGlobalSize, 0);
      // R0 to R6 are mirrored in the first 28 bytes of the global area, which ends right where the
      // block length at 0x1C begins.
      for (int r = 0; r < 7; r++) Put32(p->globalData.data() + 4 * r, p->initRegs[r]);
      Put32(p->globalData.data() + kVmGlobalBlockLength, t.blockLength);
      Put32(p->globalData.data() + kVmGlobalWrittenLow, t.filePos);
      Put32(p->globalData.data() + kVmGlobalExecCount, 3);
    }
    // Has to come after Fill and before either run; from here on any difference is the work of the
    // programs.
    memcpy(interp.Memory(), native.Memory(), kVmMemSize + kVmMemSlack);
    ASSERT_TRUE(native.RunProgram(pn));
    ASSERT_TRUE(interp.RunProgram(pi));
    // A program that reached the step limit would be stopped early, so even the longest blocks
    // must stay below a quarter of it.
    EXPECT_LT(interp.LastRunSteps(), static_cast<uint32_t>(kVmStepLimit / 4));
    // Each machine has its own memory, so the outputs are compared as offsets.
    EXPECT_EQ(pn.filteredData - native.Memory(), pi.filteredData - interp.Memory());
    EXPECT_EQ(pn.filteredSize, pi.filteredSize);
    EXPECT_EQ(pn.globalData, pi.globalData);
    ASSERT_EQ(memcmp(native.Memory(), interp.Memory(), kVmMemSize + kVmMemSlack), 0)
        << "first difference at " << FirstDifference();
  }

  size_t FirstDifference() {
    for (size_t i = 0; i < kVmMemSize + kVmMemSlack; i++) {
      if (native.Memory()[i] != interp.Memory()[i]) return i;
    }
    // Evaluated only when the comparison has failed, so a result of 0 then means that the very
    // first byte differs.
    return 0;
  }

  // Random bytes over the first `span` bytes of memory (the rest keeps what earlier runs
  // left); with `dense` about a third are 0xE8 or 0xE9 whose operands hit each of the
  // decoder's rules for the given file position.
  void Fill(uint32_t seed, bool dense, uint32_t filePos, uint32_t span) {
    std::mt19937 rng(seed);
    uint8_t* m = native.Memory();
    if (span > kVmMemSize) span = kVmMemSize;
    for (uint32_t i = 0; i < span; i++) m[i] = static_cast<uint8_t>(rng());
    if (!dense) return;
    // Opcodes are planted only where they and their four operand bytes stay inside the span and
    // below the global area.
    for (uint32_t i = 0; i + 5 <= span && i + 5 <= kVmGlobalAddr; i++) {
      uint32_t r = rng();
      if (r % 3 != 0) continue;
      m[i] = (r & 8) ? 0xE8 : 0xE9;
      // The decoder's sum is operand plus this position, the one just after the opcode. With pos =
      // 101, case 1 gives operands from 0 down to -101 and sums from 101 to 0, while case 2 starts
      // at -102 with sum -1. The 1ull keeps the divisor from wrapping to 0 when pos is 0xFFFFFFFF.
      uint32_t pos = i + 1 + filePos, a;
      switch ((r >> 4) % 5) {
        case 0: a = rng() % 0x1000000; break;                       // positive, converted
        case 1: a = 0u - static_cast<uint32_t>(rng() % (pos + 1ull)); break;  // sum >= 0
        case 2: a = 0u - pos - 1 - (rng() % 0x1000); break;         // negative, sum < 0
        case 3: a = 0x1000000u + rng() % 0x1000; break;             // 16 MB and more
        default: a = (r & 16) ? 0u : 0xFFFFFFFFu; break;
      }
      Put32(m + i + 1, a);
      // The loop adds one more, so a skip of 0 to 3 lets the next opcode land inside the operand
      // just written, 4 puts it directly behind, and 5 leaves one byte between. Overlapping
      // opcodes show whether both versions skip the same bytes after a conversion.
      i += (r >> 8) % 6;
    }
  }

  FilterVM native, interp;
};

TEST_F(PackFilterEquivalence, X86ShortBlocksAndPositions) {
  // The values surround the 16 MB boundary and run up to the end of 32 bits, where 0xFFFFFFF0 plus
  // an offset of 16 wraps to 0 within the longer blocks.
  const uint32_t positions[] = {0, 1, 0x1000, 0xFFFFFF, 0x1000000, 0x7FFFFFF0u, 0xFFFFFFF0u};
  uint32_t seed = 1;
  for (PackFilter f : {PackFilter::kX86Call, PackFilter::kX86CallJump}) {
    for (uint32_t n = 0; n <= 40; n++) {
      for (uint32_t pos : positions) {
        for (bool dense : {false, true}) {
          SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(f) << " n " << n
                                          << " pos " << pos << " seed " << seed);
          Fill(seed++, dense, pos, n + 64);
          Check(f, {n, n, 0, pos});
        }
      }
    }
  }
}

TEST_F(PackFilterEquivalence, X86LengthsNearTheLimit) {
  uint32_t seed = 1000;
  for (PackFilter f : {PackFilter::kX86Call, PackFilter::kX86CallJump}) {
    for (uint32_t n = kX86FilterLimit - 6; n <= kX86FilterLimit + 2; n++) {
      for (uint32_t pos : {0u, 0x3F000000u}) {
        SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(f) << " n " << n
                                        << " pos " << pos << " seed " << seed);
        Fill(seed++, true, pos, n + 64);
        Check(f, {n, n, 0, pos});
      }
    }
    // Lengths no routine accepts, and a register that differs from the block length.
    for (uint32_t n : {0x40000u, 0x80000000u, 0xFFFFFFFFu}) {
      // The block length stays at 0x100 while R4 is out of range, so both machines must react to
      // the register in the same way.
      Fill(seed++, true, 0, 0x1000);
      Check(f, {n, 0x100, 0, 0});
    }
    Fill(seed++, true, 77, 0x3000);
    Check(f, {0x2000, 0x1000, 0, 77});
  }
}

TEST_F(PackFilterEquivalence, DeltaChannelsAndLengths) {
  uint32_t seed = 5000;
  for (uint32_t n = 0; n <= 24; n++) {
    // At n = 0, n - 1 wraps to 0xFFFFFFFF. The list also covers no channels at all and more
    // channels than bytes, where some channels stay empty.
    for (uint32_t ch : {0u, 1u, 2u, 3u, 4u, 7u, n - 1, n, n + 1, 0x80000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " channels " << ch << " seed " << seed);
      // Delta writes its output directly behind the input, so twice the length gets fresh bytes.
      Fill(seed++, false, 0, 2 * n + 64);
      Check(PackFilter::kDelta, {n, n, ch, 0});
    }
  }
  for (uint32_t n = kOutputFilterLimit - 4; n <= kOutputFilterLimit + 2; n++) {
    for (uint32_t ch : {1u, 2u, 4u, n - 1, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " channels " << ch << " seed " << seed);
      Fill(seed++, false, 0, n);
      Check(PackFilter::kDelta, {n, n, ch, 0});
    }
  }
  for (uint32_t n : {0x20000u, 0x3FFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    Fill(seed++, false, 0, 0x1000);
    Check(PackFilter::kDelta, {n, n, 2, 0});
  }
  Fill(seed++, false, 0, 0x2000);
  Check(PackFilter::kDelta, {0x1000, 0x800, 2, 0});  // R4 and the block length differ
}

// x86-like data: opcodes, call and jump operands mostly small relative distances.
std::vector<uint8_t> X86Like(uint32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t r = rng();
    if (r % 7 == 0 && i + 5 <= n) {
      v[i] = (r & 8) ? 0xE8 : 0xE9;
      // Distances run from -65536 to 65535; roughly one in eleven is replaced by an arbitrary
      // 32-bit value, so that operands outside the usual range are met too.
      int32_t rel = static_cast<int32_t>(rng() % 0x20000) - 0x10000;
      if (r % 11 == 0) rel = static_cast<int32_t>(rng());
      Put32(v.data() + i + 1, static_cast<uint32_t>(rel));
      // With the loop's own step this moves past the operand, so planted opcodes do not overlap
      // here, unlike in Fill.
      i += 4;
    } else {
      v[i] = static_cast<uint8_t>(r >> 8);
    }
  }
  return v;
}

TEST(PackFilterTransforms, X86RoundTrip) {
  std::vector<uint8_t> mem(kVmMemSize + kVmMemSlack);
  uint32_t seed = 1;
  for (bool e9 : {false, true}) {
    for (uint32_t n : {0u, 3u, 4u, 5u, 6u, 9u, 100u, 4096u, 0x3BFFFu, 0x3C000u}) {
      // Even the highest position plus the longest block, 0x7FF00000 + 0x3C000, stays below 2^31,
      // and in this range encoding has to succeed for every operand.
      for (uint32_t pos : {0u, 12345u, 0xFFFFFFu, 0x10000000u, 0x7FF00000u}) {
        SCOPED_TRACE(testing::Message() << "e9 " << e9 << " n " << n << " pos " << pos
                                        << " seed " << seed);
        std::vector<uint8_t> original = X86Like(n, seed++);
        std::vector<uint8_t> coded = original;
        ASSERT_TRUE(EncodeX86Block(coded.data(), n, pos, e9));
        // A very short block may hold no operand to convert and so stay equal; from 4096 bytes up
        // to the limit, an unchanged block would mean that nothing was encoded.
        if (n >= 4096 && n < kX86FilterLimit) {
          EXPECT_NE(coded, original);
        }
        // An empty vector may have a null data pointer, which memcpy does not accept even for zero
        // bytes.
        if (n > 0) memcpy(mem.data(), coded.data(), n);
        FilterE8(mem.data(), n, pos, e9);
        ASSERT_TRUE(std::equal(original.begin(), original.end(), mem.begin()));
      }
    }
  }
}

// Positions at 2^31 and beyond: where an operand has no preimage the encoder says so, and
// otherwise the decoder still restores the block.
TEST(PackFilterTransforms, X86HighPositions) {
  std::vector<uint8_t> mem(kVmMemSize + kVmMemSlack);
  uint32_t seed = 99;
  for (uint32_t pos : {0x80000000u, 0xFF000000u, 0xFFFFF000u}) {
    for (int round = 0; round < 4; round++) {
      std::vector<uint8_t> original = X86Like(0x8000, seed++);
      std::vector<uint8_t> coded = original;
      // A refusal is a valid result here, so the round is skipped; the four rounds per position
      // try different data.
      if (!EncodeX86Block(coded.data(), 0x8000, pos, true)) continue;
      memcpy(mem.data(), coded.data(), coded.size());
      FilterE8(mem.data(), 0x8000, pos, true);
      ASSERT_EQ(memcmp(mem.data(), original.data(), original.size()), 0) << pos;
    }
  }
}

TEST(PackFilterTransforms, DeltaRoundTrip) {
  std::vector<uint8_t> mem(kVmMemSize + kVmMemSlack);
  std::mt19937 rng(7);
  for (uint32_t n : {1u, 2u, 5u, 1000u, kDeltaMaxBlock}) {
    // With n or more channels each byte has a channel to itself and no neighbour to be predicted
    // from.
    for (uint32_t ch : {1u, 2u, 3u, 4u, 16u, n, n + 5}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " channels " << ch);
      std::vector<uint8_t> original(n);
      for (uint32_t i = 0; i < n; i++) original[i] = static_cast<uint8_t>(i * 3 + rng() % 4);
      std::vector<uint8_t> coded(n);
      ASSERT_TRUE(EncodeDeltaBlock(original.data(), n, ch, coded.data()));
      memcpy(mem.data(), coded.data(), n);
      // The coded bytes stay at the start and the decoded block appears at offset n, so memory
      // must hold twice the block.
      FilterDelta(mem.data(), n, ch);
      ASSERT_EQ(memcmp(mem.data() + n, original.data(), n), 0);
    }
  }
  std::vector<uint8_t> in(16), out(16);
  EXPECT_FALSE(EncodeDeltaBlock(in.data(), 16, 0, out.data()));
  std::vector<uint8_t> big(kDeltaMaxBlock + 1);
  // One byte above the limit is refused even though the buffer itself is large enough.
  EXPECT_FALSE(EncodeDeltaBlock(big.data(), kDeltaMaxBlock + 1, 1, big.data()));
}

// A reader of the record layout, written from the format: first byte, size, fields.
struct ParsedRecord {
  uint32_t first = 0, size = 0;
  bool hasNumber = false;
  uint32_t number = 0, start = 0, length = 0, mask = 0, regs[7] = {};
  std::vector<uint8_t> code, data;
};

// Returns false when the framing does not add up. Fields absent from the record keep their old
// values, and code and data are appended, so a ParsedRecord used twice still carries what the
// first record left.
bool ParseRecord(const std::vector<uint8_t>& framed, bool isNew, ParsedRecord* out) {
  if (framed.empty()) return false;
  size_t pos = 0;
  out->first = framed[pos++];
  // The low three bits give the body size: 0 to 5 mean 1 to 6 bytes, 6 means one more byte plus 7
  // (7 to 262), and 7 means two more bytes, high byte first.
  out->size = (out->first & 7) + 1;
  if (out->size == 7) {
    out->size = framed.at(pos++) + 7;
  } else if (out->size == 8) {
    out->size = framed.at(pos) << 8 | framed.at(pos + 1);
    pos += 2;
  }
  if (framed.size() != pos + out->size) return false;
  VmBitReader r;
  r.Init(framed.data() + pos, out->size);
  out->hasNumber = out->first & 0x80;
  if (out->hasNumber) out->number = ReadVmNumber(r);
  out->start = ReadVmNumber(r) + ((out->first & 0x40) ? 258 : 0);
  if (out->first & 0x20) out->length = ReadVmNumber(r);
  if (out->first & 0x10) {
    // Values follow only for the set bits, lowest register first: mask 0x41 is followed by R0 and
    // then R6.
    out->mask = r.ReadBits(7);
    for (int i = 0; i < 7; i++) {
      if (out->mask & (1u << i)) out->regs[i] = ReadVmNumber(r);
    }
  }
  // No bit of the first byte announces program code, so the caller has to know whether the record
  // introduces a new filter.
  if (isNew) {
    uint32_t n = ReadVmNumber(r);
    for (uint32_t i = 0; i < n; i++) out->code.push_back(static_cast<uint8_t>(r.ReadBits(8)));
  }
  if (out->first & 0x08) {
    uint32_t n = ReadVmNumber(r);
    for (uint32_t i = 0; i < n; i++) out->data.push_back(static_cast<uint8_t>(r.ReadBits(8)));
  }
  return r.InPos() <= out->size;
}

TEST(PackFilterRecord, FieldsRoundTrip) {
  FilterRecordFields f;
  f.filterNumber = 2;
  f.blockStart = 300;  // 300 - 258 = 42 is shorter: bit 6
  f.blockLength = 0x8000;
  f.regMask = 0x41;
  f.regs[0] = 2;
  f.regs[6] = 0xDEADBEEFu;
  f.code = PackFilterCode(PackFilter::kDelta);
  f.data = {9, 8, 7};
  std::vector<uint8_t> framed;
  ASSERT_TRUE(BuildFilterRecord(f, &framed));
  ParsedRecord p;
  ASSERT_TRUE(ParseRecord(framed, true, &p));
  EXPECT_EQ(p.first & 0xF8, 0x80u | 0x40 | 0x20 | 0x10 | 0x08);
  // The number is stored one higher than filterNumber, because 0 is the value that resets the
  // filters.
  EXPECT_EQ(p.number, 3u);
  EXPECT_EQ(p.start, 300u);
  EXPECT_EQ(p.length, 0x8000u);
  EXPECT_EQ(p.mask, 0x41u);
  EXPECT_EQ(p.regs[0], 2u);
  EXPECT_EQ(p.regs[6], 0xDEADBEEFu);
  EXPECT_EQ(p.code, f.code);
  EXPECT_EQ(p.data, f.data);
}

TEST(PackFilterRecord, ReuseResetAndSizeFraming) {
  FilterRecordFields reuse;
  reuse.hasNumber = false;
  reuse.blockStart = 5;
  reuse.hasLength = false;
  std::vector<uint8_t> framed;
  ASSERT_TRUE(BuildFilterRecord(reuse, &framed));
  ASSERT_EQ(framed.size(), 2u);  // first byte, one body byte (6 bits of start)
  EXPECT_EQ(framed[0], 0x00);
  ParsedRecord p;
  ASSERT_TRUE(ParseRecord(framed, false, &p));
  EXPECT_FALSE(p.hasNumber);
  EXPECT_EQ(p.start, 5u);

  FilterRecordFields reset;
  reset.resetFilters = true;
  reset.blockLength = 100;
  reset.code = PackFilterCode(PackFilter::kX86Call);
  ASSERT_TRUE(BuildFilterRecord(reset, &framed));
  ASSERT_TRUE(ParseRecord(framed, true, &p));
  EXPECT_EQ(p.number, 0u);
  EXPECT_EQ(framed[0] & 7, 6);  // 7 to 262 body bytes: one size byte
  EXPECT_EQ(p.code, reset.code);

  FilterRecordFields big = reset;
  // This much data pushes the body beyond the 262 bytes that a single size byte can express.
  big.data.assign(kVmMaxKeptGlobal, 0x5A);
  ASSERT_TRUE(BuildFilterRecord(big, &framed));
  EXPECT_EQ(framed[0] & 7, 7);  // two size bytes
  ASSERT_TRUE(ParseRecord(framed, true, &p));
  EXPECT_EQ(p.data.size(), kVmMaxKeptGlobal);
}

TEST(PackFilterRecord, Refusals) {
  FilterRecordFields f;
  f.code = {1, 2, 3};
  std::vector<uint8_t> framed;
  FilterRecordFields tooMuchData = f;
  tooMuchData.data.assign(kVmMaxKeptGlobal + 1, 0);
  EXPECT_FALSE(BuildFilterRecord(tooMuchData, &framed));
  FilterRecordFields tooLong = f;
  tooLong.code.assign(kVmCodeBufferSize, 1);  // fits 16 bits but not the record reader
  EXPECT_FALSE(BuildFilterRecord(tooLong, &framed));
  FilterRecordFields resetWithoutCode;
  // A reset record has to bring its own program.
  resetWithoutCode.resetFilters = true;
  EXPECT_FALSE(BuildFilterRecord(resetWithoutCode, &framed));
  FilterRecordFields badMask = f;
  // Bit 7 would name an eighth register, while the mask field has room for R0 to R6 only.
  badMask.regMask = 0x80;
  EXPECT_FALSE(BuildFilterRecord(badMask, &framed));
}

}  // namespace

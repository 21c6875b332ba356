// Program preparation from hand-made bit streams: the number forms, opcode and operand
// encodings, jump target forms, static data, the checksum byte, and recognition of the
// standard programs by length and CRC-32.
#include <gtest/gtest.h>

#include "tests/unpack/vm_test_support.h"
#include "unpack/filter_vm.h"
#include "unpack/std_filters.h"

using namespace vmtest;

namespace {

struct NumberCase {
  const char* name;
  std::vector<std::pair<uint32_t, int>> fields;  // value, bit count
  uint32_t value;
  uint32_t bits;
};

const NumberCase kNumberCases[] = {
    {"4-bit form", {{0, 2}, {10, 4}}, 10, 6},
    {"8-bit form", {{1, 2}, {0x5A, 8}}, 0x5A, 10},
    {"negative form", {{1, 2}, {0, 4}, {0xFE, 8}}, 0xFFFFFFFEu, 14},
    {"negative -256", {{1, 2}, {0, 4}, {0x00, 8}}, 0xFFFFFF00u, 14},
    {"16-bit form", {{2, 2}, {0x1234, 16}}, 0x1234, 18},
    {"32-bit form, high half first", {{3, 2}, {0xDEAD, 16}, {0xBEEF, 16}}, 0xDEADBEEFu, 34},
};

TEST(FilterVmNumber, Forms) {
  for (const NumberCase& t : kNumberCases) {
    SCOPED_TRACE(t.name);
    for (uint32_t lead = 0; lead < 8; lead++) {  // also misaligned starts
      Bits b;
      b.Put(0x55, static_cast<int>(lead));
      for (auto f : t.fields) b.Put(f.first, f.second);
      VmBitReader r;
      r.Init(b.bytes.data(), b.bytes.size());
      r.SkipBits(lead);
      EXPECT_EQ(ReadVmNumber(r), t.value);
      EXPECT_EQ(r.InPos() * 8 + r.InBitPos(), lead + t.bits);
    }
  }
}

TEST(FilterVmNumber, ReadsPastTheBytesAsZero) {
  const uint8_t one = 0xFF;
  VmBitReader r;
  r.Init(&one, 1);
  EXPECT_EQ(ReadVmNumber(r), 0xFC000000u);  // 11, then 111111 and zeros
  for (int i = 0; i < 100000; i++) ReadVmNumber(r);
  EXPECT_EQ(r.PeekBits16(), 0u);
}

// A reader used again for a shorter copy: the bytes the longer one held past the new end read
// as zero, at every length and position.
TEST(FilterVmNumber, ReusedReaderReadsPastTheShorterCopyAsZero) {
  const uint8_t ab[] = {0xA5, 0x5A};
  struct Case { size_t first, second; };
  const Case cases[] = {{3000, 2}, {3000, 0}, {2, 1}, {1 << 16, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    std::vector<uint8_t> first(c.first, 0xFF);
    VmBitReader r;
    r.Init(first.data(), first.size());
    r.Init(ab, c.second);
    EXPECT_EQ(r.Size(), c.second);
    const uint32_t head = c.second == 2 ? 0xA55Au : c.second == 1 ? 0xA500u : 0u;
    EXPECT_EQ(r.PeekBits16(), head);
    r.SkipBits(static_cast<uint32_t>(8 * c.second));
    for (uint32_t at = 8 * static_cast<uint32_t>(c.second); at < 8 * 3000; at += 13) {
      ASSERT_EQ(r.PeekBits16(), 0u) << "bit " << at;
      r.SkipBits(13);
    }
  }
}

// Program bits: checksum placeholder, no static data, then commands.
Bits Start() {
  Bits b;
  b.Put(0, 8).Put(0, 1);
  return b;
}

TEST(FilterVmPrepare, OperandForms) {
  Bits b = Start();
  b.Put(0, 4).Put(0, 1);                         // MOV, word
  b.Put(1, 2).Put(1, 1).Put(0, 1).Put(2, 3);     //   [R2 + base]
  b.Put(1, 2).Put(0x10, 8);                      //   base = 0x10
  b.Put(1, 1).Put(3, 3);                         //   R3
  b.Put(2, 4).Put(1, 1);                         // ADD, byte
  b.Put(1, 2).Put(3, 2);                         //   [base]
  b.Put(2, 2).Put(0xC100, 16);                   //   base = 0xC100
  b.Put(0, 2).Put(0x7F, 8);                      //   immediate byte 0x7F
  b.Put(35 + 24, 6).Put(0, 1);                   // MUL, word
  b.Put(1, 2).Put(0, 1).Put(5, 3);               //   [R5]
  b.Put(0, 2).Put(1, 2).Put(0, 4).Put(0xF0, 8);  //   immediate -16
  b.Put(22 + 24, 6);                             // RET (no byte-mode bit)
  std::vector<uint8_t> code = b.Program();

  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p);
  ASSERT_GE(p.commandCount, 5);
  ASSERT_EQ(static_cast<size_t>(p.commandCount), p.commands.size());
  const FilterCommand& mov = p.commands[0];
  EXPECT_EQ(mov.opcode, kOpMov);
  EXPECT_FALSE(mov.byteMode);
  EXPECT_EQ(mov.op1.kind, FilterOperandKind::kMemory);
  EXPECT_EQ(mov.op1.reg, 2);
  EXPECT_EQ(mov.op1.base, 0x10u);
  EXPECT_EQ(mov.op2.kind, FilterOperandKind::kRegister);
  EXPECT_EQ(mov.op2.data, 3u);
  const FilterCommand& add = p.commands[1];
  EXPECT_EQ(add.opcode, kOpAdd);
  EXPECT_TRUE(add.byteMode);
  EXPECT_EQ(add.op1.kind, FilterOperandKind::kMemory);
  EXPECT_EQ(add.op1.reg, -1);
  EXPECT_EQ(add.op1.base, 0xC100u);
  EXPECT_EQ(add.op2.kind, FilterOperandKind::kImmediate);
  EXPECT_EQ(add.op2.data, 0x7Fu);
  const FilterCommand& mul = p.commands[2];
  EXPECT_EQ(mul.opcode, kOpMul);
  EXPECT_EQ(mul.op1.reg, 5);
  EXPECT_EQ(mul.op1.base, 0u);
  EXPECT_EQ(mul.op2.data, 0xFFFFFFF0u);
  EXPECT_EQ(p.commands[3].opcode, kOpRet);
  EXPECT_EQ(p.commands.back().opcode, kOpRet);
}

struct TargetCase {
  uint32_t raw;    // the immediate as coded
  uint32_t index;  // the jump's command index
  uint32_t target;
};

// 0..7 forward, 8..15 back 8..1, 16..135 forward 8..127, 136..255 back 128..9, 256 on
// absolute, negative numbers relative as they are.
const TargetCase kTargetCases[] = {
    {0, 200, 200},   {7, 200, 207},  {8, 200, 192},  {15, 200, 199},
    {16, 200, 208},  {135, 200, 327}, {136, 200, 72}, {255, 200, 191},
    {256, 200, 0},   {300, 200, 44},  {0xFFFFFFFFu, 200, 199}, {0xFFFFFF00u, 3, 0xFFFFFF03u},
};

TEST(FilterVmPrepare, JumpTargetForms) {
  for (const TargetCase& t : kTargetCases) {
    SCOPED_TRACE(t.raw);
    Bits b = Start();
    for (uint32_t i = 0; i < t.index; i++) b.Put(39 + 24, 6);  // PRINT fillers
    b.Put(8 + 24, 6);                                          // JMP
    b.Put(0, 2);                                               //   immediate
    if (t.raw < 16) {
      b.Put(0, 2).Put(t.raw, 4);
    } else if (t.raw < 256) {
      b.Put(1, 2).Put(t.raw, 8);
    } else if (t.raw >= 0xFFFFFF00u) {
      b.Put(1, 2).Put(0, 4).Put(t.raw & 0xFF, 8);
    } else {
      b.Put(2, 2).Put(t.raw, 16);
    }
    std::vector<uint8_t> code = b.Program();
    FilterVM vm;
    FilterProgram p;
    vm.PrepareProgram(code.data(), code.size(), p);
    ASSERT_GT(p.commands.size(), t.index);
    EXPECT_EQ(p.commands[t.index].opcode, kOpJmp);
    EXPECT_EQ(p.commands[t.index].op1.data, t.target);
  }
}

TEST(FilterVmPrepare, RegisterJumpOperandIsNotTranslated) {
  Bits b = Start();
  b.Put(4, 4).Put(1, 1).Put(6, 3);  // JZ R6: no byte-mode bit for jumps
  b.Put(22 + 24, 6);
  std::vector<uint8_t> code = b.Program();
  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p);
  ASSERT_GE(p.commands.size(), 2u);
  EXPECT_EQ(p.commands[0].opcode, kOpJz);
  EXPECT_FALSE(p.commands[0].byteMode);
  EXPECT_EQ(p.commands[0].op1.kind, FilterOperandKind::kRegister);
  EXPECT_EQ(p.commands[0].op1.data, 6u);
  EXPECT_EQ(p.commands[1].opcode, kOpRet);
}

TEST(FilterVmPrepare, StaticData) {
  Bits b;
  b.Put(0, 8).Put(1, 1);             // static data follows
  b.Put(0, 2).Put(2, 4);             // 2 + 1 bytes
  b.Put(0xAA, 8).Put(0xBB, 8).Put(0xCC, 8);
  b.Put(22 + 24, 6);                 // RET
  std::vector<uint8_t> code = b.Program();
  FilterVM vm;
  FilterProgram p;
  p.staticData = {1, 2, 3, 4, 5};  // replaced, not appended to
  vm.PrepareProgram(code.data(), code.size(), p);
  EXPECT_EQ(p.staticData, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(p.commands[0].opcode, kOpRet);
}

TEST(FilterVmPrepare, StaticDataStopsAtTheCodeEnd) {
  Bits b;
  b.Put(0, 8).Put(1, 1);
  b.Put(2, 2).Put(999, 16);  // announces 1,000 bytes
  b.Put(0x11, 8).Put(0x22, 8);
  std::vector<uint8_t> code = b.Program();
  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p);
  EXPECT_LE(p.staticData.size(), code.size());
  ASSERT_GE(p.staticData.size(), 2u);
  EXPECT_EQ(p.staticData[0], 0x11);
  EXPECT_EQ(p.commandCount, 1);  // just the RET
}

TEST(FilterVmPrepare, BadChecksumBecomesASingleRet) {
  Bits b = Start();
  b.Put(0, 4).Put(0, 1).Put(1, 2).Put(3, 2).Put(0, 2).Put(0, 4).Put(0, 2).Put(0, 2).Put(5, 4);
  std::vector<uint8_t> code = b.Program();  // MOV [0], 5
  code[0] ^= 1;
  FilterVM vm;
  ASSERT_TRUE(vm.Init());
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p);
  ASSERT_EQ(p.commandCount, 1);
  EXPECT_EQ(p.commands[0].opcode, kOpRet);

  // Running it leaves the global area alone: the output is the input block.
  p.globalData.assign(kVmFixedGlobalSize, 0);
  Put32(p.globalData.data() + kVmGlobalBlockLength, 1234);
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(p.filteredData, vm.Memory());
  EXPECT_EQ(p.filteredSize, 1234u);
  EXPECT_EQ(Get32(vm.Memory()), 0u);

  code[0] ^= 1;
  vm.PrepareProgram(code.data(), code.size(), p);
  EXPECT_GE(p.commandCount, 2);
  EXPECT_EQ(p.commands[0].opcode, kOpMov);
}

TEST(FilterVmPrepare, EmptyCodeIsASingleRet) {
  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(nullptr, 0, p);
  ASSERT_EQ(p.commandCount, 1);
  EXPECT_EQ(p.commands[0].opcode, kOpRet);
}

// Codes longer than the 32 KB reader: commands come only from the bytes it holds.
TEST(FilterVmPrepare, LongCodeIsReadFromTheFirst32K) {
  std::vector<uint8_t> code(65535, 0);
  for (size_t i = 1; i < code.size(); i += 2) code[i] = 0x9F;  // PRINT-ish bit soup
  uint8_t x = 0;
  for (size_t i = 1; i < code.size(); i++) x ^= code[i];
  code[0] = x;
  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p);
  EXPECT_GT(p.commandCount, 1000);
  EXPECT_LE(p.commandCount, static_cast<int32_t>(kVmCodeBufferSize * 8 / 4 + 2));
  EXPECT_EQ(p.commands.back().opcode, kOpRet);
}

struct StandardCase {
  StandardFilter filter;
  uint32_t length;
  uint32_t crc;
};

const StandardCase kStandard[] = {
    {StandardFilter::E8, 53, 0xAD576887u},     {StandardFilter::E8E9, 57, 0x3CD7E57Eu},
    {StandardFilter::ITANIUM, 120, 0x3769893Fu}, {StandardFilter::DELTA, 29, 0x0E06077Du},
    {StandardFilter::RGB, 149, 0x1C2C5DC8u},   {StandardFilter::AUDIO, 216, 0xBC85E701u},
    {StandardFilter::UPCASE, 40, 0x46B9C560u},
};

TEST(FilterVmPrepare, RecognisesTheStandardPrograms) {
  for (const StandardCase& t : kStandard) {
    SCOPED_TRACE(static_cast<int>(t.filter));
    std::vector<uint8_t> code = ForgeCode(t.length, t.crc, t.length);
    ASSERT_EQ(CodeCrc(code), t.crc);
    EXPECT_EQ(RecognizeStandard(code.data(), code.size()), t.filter);

    FilterVM vm;
    FilterProgram p;
    vm.PrepareProgram(code.data(), code.size(), p);
    ASSERT_EQ(p.commandCount, 2);
    EXPECT_EQ(p.commands[0].opcode, kOpStandard);
    EXPECT_EQ(p.commands[0].op1.data, static_cast<uint32_t>(t.filter));
    EXPECT_EQ(p.commands[1].opcode, kOpRet);
    EXPECT_TRUE(p.staticData.empty());

    // The same bytes are also an ordinary program when recognition is off.
    FilterProgram plain;
    vm.PrepareProgram(code.data(), code.size(), plain, false);
    ASSERT_GE(plain.commandCount, 1);
    EXPECT_NE(plain.commands[0].opcode, kOpStandard);

    // One byte more, or a changed byte (checksum kept), is not recognised.
    std::vector<uint8_t> longer = code;
    longer.push_back(0);
    EXPECT_EQ(RecognizeStandard(longer.data(), longer.size()), StandardFilter::NONE);
    std::vector<uint8_t> changed = code;
    changed[1] ^= 0x10;
    changed[2] ^= 0x10;
    EXPECT_EQ(RecognizeStandard(changed.data(), changed.size()), StandardFilter::NONE);
  }
}

TEST(FilterVmPrepare, RecognitionNeedsAValidChecksum) {
  // Length and CRC-32 of the E8 program, but byte 0 is not the XOR of the others: the code is
  // invalid before it is ever compared, and prepares to a single RET.
  std::vector<uint8_t> code = ForgeCode(53, 0xAD576887u, 11, false);
  ASSERT_EQ(CodeCrc(code), 0xAD576887u);
  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p);
  ASSERT_EQ(p.commandCount, 1);
  EXPECT_EQ(p.commands[0].opcode, kOpRet);
}

}  // namespace

// The filter assembler against the machine's own decoder: numbers in every form, jump targets
// in the fewest bits, every operand kind and byte mode, static data, and the programs the
// assembler refuses to build.
#include <gtest/gtest.h>

#include "pack/filter_asm.h"
#include "unpack/filter_vm.h"

namespace {

// Numbers and programs made by the assembler are handed to the virtual machine's own reader, so
// the encoding is judged by what the machine decodes. Numbers pass from FilterBitWriter to
// VmBitReader; programs pass from Assemble to PrepareProgram, whose last argument is false here so
// that the commands themselves are decoded. Labels may be used before they are bound, but each
// used one must stand on a command by the time Assemble runs; otherwise it returns false, as it
// does for the other malformed programs.
TEST(FilterAsmNumber, RoundTripThroughTheReader) {
  const uint32_t values[] = {0,     1,      15,      16,          255,         256,
                             1000,  0xFFFF, 0x10000, 0x3C000,     0x7FFFFFFFu, 0x80000000u,
                             0xFFFFFEFFu, 0xFFFFFF00u, 0xFFFFFF80u, 0xFFFFFFFFu};
  // The width steps up after 15, 255 and 0xFFFF. The exception is the top 256 values, which take
  // 14 bits instead of 34: 0xFFFFFF00 is the first of them, and 0xFFFFFEFF just below still needs
  // all 34.
  const uint32_t bits[] = {6, 6, 6, 10, 10, 18, 18, 18, 34, 34, 34, 34, 34, 14, 14, 14};
  FilterBitWriter w;
  w.WriteBits(5, 3);  // misaligned start
  for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); i++) {
    EXPECT_EQ(VmNumberBits(values[i]), bits[i]) << values[i];
    w.WriteVmNumber(values[i]);
  }
  VmBitReader r;
  r.Init(w.Bytes().data(), w.Bytes().size());
  EXPECT_EQ(r.ReadBits(3), 5u);
  uint64_t pos = 3;
  for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); i++) {
    EXPECT_EQ(ReadVmNumber(r), values[i]);
    pos += bits[i];
    // Checking the position after each number catches one that decodes correctly but consumes too
    // many or too few bits, which would shift all that follow.
    EXPECT_EQ(r.InPos() * 8ull + r.InBitPos(), pos);
  }
  EXPECT_EQ(w.BitCount(), pos);
}

TEST(FilterAsmJump, ShortestForm) {
  struct {
    // The pairs sit on the edges of each form. Distances from -8 to +7 take 6 bits (10 to 2, 10 to
    // 17), from -128 to +127 10 bits (200 to 72, 200 to 327), and back to -256 14 bits (300 to
    // 44). One step further forward, 200 to 328, costs 18. Only the width is checked here, not the
    // decoded target.
    uint32_t index, target, bits;
  } cases[] = {
      {10, 12, 6},     {10, 10, 6},     {10, 17, 6},  {10, 5, 6},    {10, 2, 6},
      {10, 18, 10},    {200, 327, 10},  {200, 72, 10}, {200, 328, 18}, {1000, 800, 14},
      {1000, 0, 18},   {0, 70000, 34},  {300, 44, 14},  {300, 200, 10},
  };
  for (auto t : cases) {
    uint32_t d = EncodeJumpTarget(t.index, t.target);
    EXPECT_EQ(VmNumberBits(d), t.bits) << t.index << " -> " << t.target;
  }
}

// Jumps from several places to every reachable label decode to the label's command index.
TEST(FilterAsmJump, TargetsDecodeToLabels) {
  constexpr int kCommands = 600;
  FilterAssembler a;
  std::vector<int> labels;
  for (int i = 0; i < kCommands; i++) labels.push_back(a.NewLabel());
  std::vector<std::pair<int, int>> jumps;  // command index, target index
  for (int i = 0; i < kCommands - 1; i++) {
    a.Bind(labels[i]);
    // The remainder keeps the sign of the dividend, so a negative result is lifted by kCommands:
    // for i = 1, 37 - 140 = -103 becomes 497.
    int target = (i * 37 + (i % 3 == 0 ? 5 : -140)) % kCommands;
    if (target < 0) target += kCommands;
    jumps.push_back({i, target});
    a.Jump(i % 2 ? kOpJnz : kOpCall, labels[target]);
  }
  // The last label needs a command of its own, and the program may not end on a command that can
  // fall through, so a return closes it.
  a.Bind(labels[kCommands - 1]);
  a.Emit(kOpRet);
  std::vector<uint8_t> code;
  ASSERT_TRUE(a.Assemble(&code));
  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p, false);
  ASSERT_GE(p.commands.size(), static_cast<size_t>(kCommands));
  for (auto j : jumps) {
    ASSERT_EQ(p.commands[j.first].op1.data, static_cast<uint32_t>(j.second)) << j.first;
  }
}

bool SameOperand(const FilterOperand& op, FilterOperandKind kind, int reg, uint32_t data,
                 uint32_t base) {
  // For a register operand data repeats the register number; for a memory operand base holds the
  // displacement and data is 0. A reg of -1 means that no register takes part.
  return op.kind == kind && op.reg == reg && op.data == data && op.base == base;
}

TEST(FilterAsmProgram, DecodesToTheSameCommands) {
  FilterAssembler a;
  a.SetStaticData({1, 2, 3});
  a.Emit(kOpMov, Reg(3), Imm(0x12345678u));
  a.EmitByte(kOpAdd, Mem(2), Imm(0xFF));
  a.Emit(kOpSub, Mem(7, 0x3C020), Reg(0));
  a.Emit(kOpXor, Abs(0x3C030), Imm(0xFFFFFFF0u));
  a.Emit(kOpMovsx, Reg(1), Mem(4, 3));
  a.Emit(kOpPusha);
  a.Emit(kOpPrint);
  a.EmitByte(kOpNeg, Reg(5));
  // A jump through a register never falls through, so it may end the program without a return. The
  // decoded list still ends in kOpRet, which is why its size is only checked from below.
  a.Emit(kOpJmp, Reg(6));
  std::vector<uint8_t> code;
  ASSERT_TRUE(a.Assemble(&code));

  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p, false);
  EXPECT_EQ(p.staticData, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_GE(p.commands.size(), 9u);
  using K = FilterOperandKind;
  const auto& c = p.commands;
  EXPECT_EQ(c[0].opcode, kOpMov);
  EXPECT_TRUE(SameOperand(c[0].op1, K::kRegister, 3, 3, 0));
  EXPECT_TRUE(SameOperand(c[0].op2, K::kImmediate, -1, 0x12345678u, 0));
  EXPECT_TRUE(c[1].byteMode);
  EXPECT_TRUE(SameOperand(c[1].op1, K::kMemory, 2, 0, 0));
  EXPECT_TRUE(SameOperand(c[1].op2, K::kImmediate, -1, 0xFF, 0));
  EXPECT_FALSE(c[2].byteMode);
  EXPECT_TRUE(SameOperand(c[2].op1, K::kMemory, 7, 0, 0x3C020));
  EXPECT_TRUE(SameOperand(c[3].op1, K::kMemory, -1, 0, 0x3C030));
  EXPECT_TRUE(SameOperand(c[3].op2, K::kImmediate, -1, 0xFFFFFFF0u, 0));
  EXPECT_EQ(c[4].opcode, kOpMovsx);
  EXPECT_TRUE(SameOperand(c[4].op2, K::kMemory, 4, 0, 3));
  EXPECT_EQ(c[5].opcode, kOpPusha);
  EXPECT_EQ(c[6].opcode, kOpPrint);
  EXPECT_EQ(c[7].opcode, kOpNeg);
  EXPECT_TRUE(c[7].byteMode);
  EXPECT_EQ(c[8].opcode, kOpJmp);
  EXPECT_TRUE(SameOperand(c[8].op1, K::kRegister, 6, 6, 0));
  EXPECT_EQ(p.commands.back().opcode, kOpRet);
}

TEST(FilterAsmProgram, RefusesMalformedPrograms) {
  struct Case {
    const char* name;
    void (*build)(FilterAssembler&);
  };
  const Case cases[] = {
      {"empty", [](FilterAssembler&) {}},
      {"last command falls through", [](FilterAssembler& a) { a.Emit(kOpInc, Reg(0)); }},
      {"byte mode on a jump",
       [](FilterAssembler& a) { a.Emit(kOpJmp, Reg(0), {}, true); a.Emit(kOpRet); }},
      {"missing operand", [](FilterAssembler& a) { a.Emit(kOpAdd, Reg(0)); a.Emit(kOpRet); }},
      {"extra operand", [](FilterAssembler& a) { a.Emit(kOpRet, Reg(0)); }},
      {"register 8", [](FilterAssembler& a) { a.Emit(kOpInc, Reg(8)); a.Emit(kOpRet); }},
      {"byte immediate too big",
       [](FilterAssembler& a) { a.EmitByte(kOpMov, Reg(0), Imm(0x100)); a.Emit(kOpRet); }},
      {"unbound label",
       [](FilterAssembler& a) { a.Jump(kOpJmp, a.NewLabel()); a.Emit(kOpRet); }},
      {"label at the end",
       [](FilterAssembler& a) {
         // Binding after the last command leaves the label without a command to point at.
         int l = a.NewLabel();
         a.Jump(kOpJz, l);
         a.Emit(kOpRet);
         a.Bind(l);
       }},
      {"label outside a jump",
       [](FilterAssembler& a) {
         // The label is properly bound, so the refusal comes only from its use in an operand of a
         // command that is not a jump.
         int l = a.NewLabel();
         a.Bind(l);
         AsmOperand op = Imm(0);
         op.label = l;
         a.Emit(kOpMov, Reg(0), op);
         a.Emit(kOpRet);
       }},
      {"internal opcode", [](FilterAssembler& a) { a.Emit(kOpStandard); a.Emit(kOpRet); }},
  };
  for (const Case& t : cases) {
    FilterAssembler a;
    t.build(a);
    std::vector<uint8_t> code;
    EXPECT_FALSE(a.Assemble(&code)) << t.name;
  }
}

TEST(FilterAsmProgram, ChecksumByteIsTheXorOfTheRest) {
  FilterAssembler a;
  a.Emit(kOpMov, Abs(0x3C020), Imm(0x1234));
  a.Emit(kOpRet);
  std::vector<uint8_t> code;
  ASSERT_TRUE(a.Assemble(&code));
  uint8_t x = 0;
  for (size_t i = 1; i < code.size(); i++) x ^= code[i];
  EXPECT_EQ(code[0], x);

  // And the program runs: it stores 0x1234 as the output start.
  FilterVM vm;
  FilterProgram p;
  vm.PrepareProgram(code.data(), code.size(), p, false);
  p.globalData.assign(kVmFixedGlobalSize, 0);
  // The low byte alone makes the block length 0x10. The program sets only the output start, so the
  // filtered size of 0x10 comes from this field.
  p.globalData[kVmGlobalBlockLength] = 0x10;
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(p.filteredData, vm.Memory() + 0x1234);
  EXPECT_EQ(p.filteredSize, 0x10u);
}

}  // namespace

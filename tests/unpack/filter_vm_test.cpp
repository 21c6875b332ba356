// The filter machine's interpreter on commands built directly: every instruction's result and
// flags in byte and word mode, control transfers against commandCount, the stack, the step
// limit, and how RunProgram lays out and reads back the global area.
#include <gtest/gtest.h>

#include "tests/unpack/vm_test_support.h"
#include "unpack/filter_vm.h"

using namespace vmtest;

namespace {

// Short names so that table rows can write a flag set as C | Z; the flag word is compared whole,
// so a row must list each flag expected to remain set.
constexpr uint32_t C = kVmFlagCarry, Z = kVmFlagZero, S = kVmFlagSign;

// Each test gets a new machine, but memory persists between runs inside one test. Tests therefore
// place data in memory before RunProgram and look at it afterwards. A failed Init in SetUp is
// fatal and keeps the test body from running.
class FilterVmRun : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vm.Init()); }
  uint8_t* mem() { return vm.Memory(); }
  FilterVM vm;
};

// One instruction on R0 (and an immediate second operand), with the flag word loaded before
// it through PUSH/POPF.
struct AluCase {
  const char* name;
  uint8_t opcode;
  bool byteMode;
  uint32_t r0;          // R0 before
  uint32_t imm;         // second operand (unused by one-operand instructions)
  // Whole flag word at the moment the instruction starts. Setting a flag that the instruction
  // should clear, or leaving one out that it should set, is what makes a row prove anything about
  // flags.
  uint32_t flagsBefore;
  uint32_t r0After;
  uint32_t flagsAfter;
};

// In byte mode R0 starts as 0x12345600 | byte: a store must change only the low byte.
const AluCase kAluCases[] = {
    {"MOV keeps flags", kOpMov, false, 7, 0x80000000u, C | Z, 0x80000000u, C | Z},
    {"MOV.b low byte only", kOpMov, true, 0x12345611u, 0xAB, 0, 0x123456ABu, 0},
    {"CMP equal", kOpCmp, false, 5, 5, C, 5, Z},
    {"CMP below", kOpCmp, false, 3, 5, 0, 3, C | S},
    {"CMP above", kOpCmp, false, 5, 3, C | Z, 5, 0},
    {"CMP sign only", kOpCmp, false, 0x80000000u, 0, 0, 0x80000000u, S},
    {"CMP.b unmasked difference", kOpCmp, true, 0x12345603u, 5, 0, 0x12345603u, C | S},
    {"ADD wraps to zero", kOpAdd, false, 0xFFFFFFFFu, 1, 0, 0, C | Z},
    {"ADD sign", kOpAdd, false, 0x7FFFFFFFu, 1, C, 0x80000000u, S},
    {"ADD.b wraps", kOpAdd, true, 0x123456FFu, 1, 0, 0x12345600u, C | Z},
    {"ADD.b sign from bit 7", kOpAdd, true, 0x1234567Fu, 1, 0, 0x12345680u, S},
    {"SUB borrow", kOpSub, false, 3, 5, 0, 0xFFFFFFFEu, C | S},
    {"SUB to zero", kOpSub, false, 9, 9, C, 0, Z},
    {"SUB.b borrow unmasked", kOpSub, true, 0x12345603u, 5, 0, 0x123456FEu, C | S},
    {"INC to zero clears carry", kOpInc, false, 0xFFFFFFFFu, 0, C, 0, Z},
    {"INC sign", kOpInc, false, 0x7FFFFFFFu, 0, 0, 0x80000000u, S},
    {"INC.b 0xFF to zero", kOpInc, true, 0x123456FFu, 0, 0, 0x12345600u, Z},
    {"INC.b 0x7F no sign", kOpInc, true, 0x1234567Fu, 0, S, 0x12345680u, 0},
    {"DEC to zero", kOpDec, false, 1, 0, C, 0, Z},
    {"DEC.b 0 to 0xFF with sign", kOpDec, true, 0x12345600u, 0, 0, 0x123456FFu, S},
    {"XOR to zero", kOpXor, false, 0xF0F0F0F0u, 0xF0F0F0F0u, C, 0, Z},
    {"XOR sign", kOpXor, false, 0x80000000u, 1, 0, 0x80000001u, S},
    {"AND.b to zero", kOpAnd, true, 0x123456F0u, 0x0F, 0, 0x12345600u, Z},
    {"AND.b bit 7 no sign", kOpAnd, true, 0x12345680u, 0xFF, C, 0x12345680u, 0},
    {"OR sign", kOpOr, false, 0x80000000u, 1, 0, 0x80000001u, S},
    {"OR.b bit 7 no sign", kOpOr, true, 0x12345601u, 0x80, Z, 0x12345681u, 0},
    {"XOR.b to zero", kOpXor, true, 0x123456AAu, 0xAA, 0, 0x12345600u, Z},
    {"TEST.b zero", kOpTest, true, 0x12345601u, 0x02, 0, 0x12345601u, Z},
    {"TEST not stored", kOpTest, false, 0x80000001u, 0x80000000u, C, 0x80000001u, S},
    {"TEST zero", kOpTest, false, 0xF0u, 0x0Fu, 0, 0xF0u, Z},
    {"NOT keeps flags", kOpNot, false, 0x0F0F0F0Fu, 0, C | S, 0xF0F0F0F0u, C | S},
    {"NOT.b low byte", kOpNot, true, 0x1234560Fu, 0, 0, 0x123456F0u, 0},
    {"SHL carry out", kOpShl, false, 0x80000001u, 1, 0, 2, C},
    {"SHL by 0 takes carry from a shift by 31", kOpShl, false, 1, 0, 0, 1, C},
    {"SHL by 33 is by 1", kOpShl, false, 0x40000000u, 33, 0, 0x80000000u, S},
    {"SHL to zero", kOpShl, false, 0x80000000u, 1, 0, 0, Z | C},
    {"SHL.b flags from the unmasked result", kOpShl, true, 0x12345680u, 1, Z, 0x12345600u, 0},
    {"SHR carry out", kOpShr, false, 3, 1, 0, 1, C},
    {"SHR.b carry out", kOpShr, true, 0x12345603u, 1, 0, 0x12345601u, C},
    {"SHR by 0", kOpShr, false, 0x80000000u, 0, 0, 0x80000000u, S | C},
    {"SAR keeps sign", kOpSar, false, 0x80000000u, 4, 0, 0xF8000000u, S},
    {"SAR carry is logical", kOpSar, false, 0x80000010u, 5, 0, 0xFC000000u, S | C},
    {"SAR.b works on the zero-extended byte", kOpSar, true, 0x12345680u, 1, 0, 0x12345640u, 0},
    {"NEG of zero", kOpNeg, false, 0, 0, C, 0, Z},
    {"NEG of one", kOpNeg, false, 1, 0, 0, 0xFFFFFFFFu, C | S},
    {"NEG.b sign from 32 bits", kOpNeg, true, 0x12345601u, 0, 0, 0x123456FFu, C | S},
    {"MUL low half, flags kept", kOpMul, false, 0x10000, 0x10003, Z, 0x30000, Z},
    {"MUL.b", kOpMul, true, 0x12345610u, 0x11, 0, 0x12345610u, 0},
    {"DIV unsigned", kOpDiv, false, 0xFFFFFFFFu, 2, C, 0x7FFFFFFFu, C},
    {"DIV by zero leaves destination", kOpDiv, false, 77, 0, 0, 77, 0},
    {"DIV.b", kOpDiv, true, 0x123456C8u, 10, 0, 0x12345614u, 0},
    {"ADC carry in, wraps", kOpAdc, false, 0xFFFFFFFFu, 0, C, 0, C | Z},
    {"ADC plain", kOpAdc, false, 5, 5, C, 11, 0},
    {"ADC equal result with carry", kOpAdc, false, 7, 0xFFFFFFFFu, C, 7, C},
    {"ADC sign", kOpAdc, false, 0x7FFFFFFFu, 0, C, 0x80000000u, S},
    {"ADC.b never sign", kOpAdc, true, 0x1234567Fu, 0, C, 0x12345680u, 0},
    {"ADC.b wraps", kOpAdc, true, 0x123456FFu, 0, C, 0x12345600u, C | Z},
    {"SBB borrow in", kOpSbb, false, 0, 0, C, 0xFFFFFFFFu, C | S},
    {"SBB plain", kOpSbb, false, 9, 4, 0, 5, 0},
    {"SBB equal result with carry", kOpSbb, false, 7, 0xFFFFFFFFu, C, 7, C},
    {"SBB.b never sign", kOpSbb, true, 0x12345600u, 0, C, 0x123456FFu, C},
    {"MOVZX", kOpMovzx, false, 0x12345678u, 0x1F0, 0, 0xF0, 0},
    {"MOVSX", kOpMovsx, false, 0x12345678u, 0x1F0, C, 0xFFFFFFF0u, C},
    {"PRINT does nothing", kOpPrint, false, 42, 0, S, 42, S},
};

// R0 comes from initRegs and the flags from the stack, so the case instruction runs as the third
// command. Example for SUB.b: 3 - 5 is 0xFFFFFFFE; the low byte 0xFE is stored under the untouched
// 0x123456, while carry and sign come from the full 32-bit difference. With a carry in, ADC of 7
// and 0xFFFFFFFF gives 7 again and must still report a carry.
TEST_F(FilterVmRun, InstructionResultsAndFlags) {
  for (const AluCase& t : kAluCases) {
    SCOPED_TRACE(t.name);
    const FilterOpcodeInfo& info = OpcodeInfo(t.opcode);
    FilterCommand c = Cmd(t.opcode);
    c.byteMode = t.byteMode;
    // The operand count from the opcode table decides which operands are filled in, so imm in a
    // row for NOT or INC never reaches the command.
    if (info.operands >= 1) c.op1 = R(0);
    if (info.operands == 2) c.op2 = I(t.imm);
    // POPF has to stand directly before the tested command, or another instruction could alter the
    // flags. It also empties the stack again, so that the RET ends the run instead of jumping to a
    // popped index.
    FilterProgram p = Program({Cmd(kOpPush, I(t.flagsBefore)), Cmd(kOpPopf), c, Cmd(kOpRet)});
    p.initRegs[0] = t.r0;
    // A failed run leaves the whole loop, because later rows would say little; wrong results are
    // reported and the loop goes on.
    ASSERT_TRUE(vm.RunProgram(p));
    EXPECT_EQ(vm.Registers()[0], t.r0After);
    EXPECT_EQ(vm.Flags(), t.flagsAfter);
  }
}

// Byte mode on memory: one byte read and written; word mode: four bytes little-endian.
TEST_F(FilterVmRun, MemoryOperandWidths) {
  Put32(mem() + 0x100, 0x11223344u);
  Put32(mem() + 0x200, 0x11223344u);
  FilterProgram p = Program({Cmd(kOpAdd, M(1, 0x100), I(0xCC), true),   // [R1+0x100].b
                             Cmd(kOpAdd, A(0x200), I(0x01000000u)),
                             Cmd(kOpMovzx, R(2), A(0x201)),
                             Cmd(kOpRet)});
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(Get32(mem() + 0x100), 0x11223310u);  // 0x44 + 0xCC = 0x110, low byte stored
  // 0x11223344 + 0x01000000 changes the top byte, which shows that all four bytes took part in the
  // addition.
  EXPECT_EQ(Get32(mem() + 0x200), 0x12223344u);
  // The word is stored as 44 33 22 11, so address 0x201 holds 0x33. MOVZX reads a single byte
  // although the command is not in byte mode.
  EXPECT_EQ(vm.Registers()[2], 0x33u);
}

// Addresses wrap at 18 bits; a 32-bit access at 0x3FFFF reaches into the 4 slack bytes.
TEST_F(FilterVmRun, AddressesAreMaskedTo18Bits) {
  // The first store has a register base and the second an absolute address, so both address forms
  // are checked for masking.
  FilterProgram p = Program({Cmd(kOpMov, M(0, 0x10), I(0xA1B2C3D4u)),
                             Cmd(kOpMov, A(0xFFFFFFFFu), I(0x55667788u)),
                             Cmd(kOpRet)});
  p.initRegs[0] = 0x7FFC0000u;  // + 0x10 masks to 0x10
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(Get32(mem() + 0x10), 0xA1B2C3D4u);
  // The value goes out as 88 77 66 55: the first byte lands on the last address of memory and the
  // other three at 0x40000 to 0x40002. The access does not wrap around to address 0.
  EXPECT_EQ(mem()[0x3FFFF], 0x88);
  // The fourth slack byte lies past the end of the store, so the mask drops it from the
  // comparison.
  EXPECT_EQ(Get32(mem() + 0x40000) & 0xFFFFFF, 0x556677u);
}

// In byte mode the upper 24 bits of both registers stay where they are: 0xAAAAAA01 and 0xBBBBBB02
// exchange just 01 and 02. In word mode the full values change places.
TEST_F(FilterVmRun, XchgSwapsInItsWidth) {
  FilterProgram p = Program({Cmd(kOpXchg, R(0), R(1), true), Cmd(kOpXchg, R(2), R(3)),
                             Cmd(kOpRet)});
  p.initRegs[0] = 0xAAAAAA01u;
  p.initRegs[1] = 0xBBBBBB02u;
  p.initRegs[2] = 5;
  p.initRegs[3] = 6;
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(vm.Registers()[0], 0xAAAAAA02u);
  EXPECT_EQ(vm.Registers()[1], 0xBBBBBB01u);
  EXPECT_EQ(vm.Registers()[2], 6u);
  EXPECT_EQ(vm.Registers()[3], 5u);
}

// An immediate used as a destination is the command's own field: the next run sees it.
TEST_F(FilterVmRun, ImmediateDestinationPersistsAcrossRuns) {
  // def owns the commands and use borrows them through a pointer, so def must outlive both runs
  // and shows any change made to them.
  FilterProgram def = Program({Cmd(kOpXchg, R(0), I(7)), Cmd(kOpRet)});
  FilterProgram use;
  use.sharedCommands = &def.commands;
  use.commandCount = def.commandCount;
  use.initRegs[0] = 1;
  ASSERT_TRUE(vm.RunProgram(use));
  EXPECT_EQ(vm.Registers()[0], 7u);
  // The first run left 1 in the immediate and 7 in R0. This run swaps the new 2 with that 1, so R0
  // ends as 1 and the command holds 2.
  use.initRegs[0] = 2;
  ASSERT_TRUE(vm.RunProgram(use));
  EXPECT_EQ(vm.Registers()[0], 1u);
  EXPECT_EQ(def.commands[0].op2.data, 2u);
}

// One jump with its flags and target; the value found in memory afterwards tells which path was
// taken.
struct JumpCase {
  const char* name;
  uint8_t opcode;
  uint32_t flagsBefore;
  uint32_t target;
  uint32_t expectMem;  // value left at address 0
};

// Program: flags loaded; MOV [0],1; Jcc target; MOV [0],2; RET; MOV [0],3; RET.
// commandCount is 8: targets 8 and beyond end the run at once.
const JumpCase kJumpCases[] = {
    {"JMP to the next command", kOpJmp, 0, 4, 2},
    {"JMP to the RET", kOpJmp, 0, 5, 1},
    {"JMP over it", kOpJmp, 0, 6, 3},
    {"JMP at commandCount ends", kOpJmp, 0, 8, 1},
    {"JMP past commandCount ends", kOpJmp, 0, 0xFFFFFFFFu, 1},
    {"JZ taken", kOpJz, Z, 6, 3},
    {"JZ not taken", kOpJz, 0, 6, 2},
    {"JNZ taken", kOpJnz, C, 6, 3},
    {"JNZ not taken", kOpJnz, Z, 6, 2},
    {"JS taken", kOpJs, S, 6, 3},
    {"JNS not taken", kOpJns, S, 6, 2},
    {"JB taken", kOpJb, C, 6, 3},
    {"JBE on zero", kOpJbe, Z, 6, 3},
    {"JBE on carry", kOpJbe, C, 6, 3},
    {"JBE not taken", kOpJbe, S, 6, 2},
    {"JA taken", kOpJa, S, 6, 3},
    {"JA not taken on zero", kOpJa, Z, 6, 2},
    {"JAE taken", kOpJae, Z, 6, 3},
    {"JAE not taken", kOpJae, C, 6, 2},
};

// Commands count from 0, so the jump is command 3. Falling through or jumping to 4 stores 2,
// jumping to 6 stores 3, and ending at once or at the RET in 5 leaves the 1. Command 2 writes that
// 1 before each jump, so memory needs no reset between cases.
TEST_F(FilterVmRun, ConditionalJumpsAndTargets) {
  for (const JumpCase& t : kJumpCases) {
    SCOPED_TRACE(t.name);
    FilterProgram p = Program({Cmd(kOpPush, I(t.flagsBefore)), Cmd(kOpPopf),
                               Cmd(kOpMov, A(0), I(1)), Cmd(t.opcode, I(t.target)),
                               Cmd(kOpMov, A(0), I(2)), Cmd(kOpRet), Cmd(kOpMov, A(0), I(3)),
                               Cmd(kOpRet)});
    ASSERT_TRUE(vm.RunProgram(p));
    EXPECT_EQ(Get32(mem()), t.expectMem);
    // Disabling would put a RET in the first command, as the step limit test shows.
    EXPECT_EQ(p.commands[0].opcode, kOpPush) << "a successful run must not disable";
  }
}

// The word at 0x500 sends control from command 0 to 4, past the store to address 0. Command 4
// stores 8, then the jump through R0 leaves the program at index 6 and ends it without a RET.
TEST_F(FilterVmRun, JumpThroughRegisterAndMemory) {
  Put32(mem() + 0x500, 4);
  FilterProgram p = Program({Cmd(kOpJmp, A(0x500)), Cmd(kOpMov, A(0), I(9)), Cmd(kOpRet),
                             Cmd(kOpRet), Cmd(kOpMov, A(4), I(8)), Cmd(kOpJmp, R(0))});
  p.initRegs[0] = 6;  // == commandCount
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(Get32(mem()), 0u);
  EXPECT_EQ(Get32(mem() + 4), 8u);
}

TEST_F(FilterVmRun, CallRetAndStack) {
  // CALL 3 pushes 1; the callee stores 7 and returns; then [0] = 9 and RET with an empty
  // stack ends the run.
  FilterProgram p = Program({Cmd(kOpCall, I(3)), Cmd(kOpMov, A(0), I(9)), Cmd(kOpRet),
                             Cmd(kOpMov, A(4), I(7)), Cmd(kOpRet)});
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(Get32(mem()), 9u);
  EXPECT_EQ(Get32(mem() + 4), 7u);
  // Popping moves R7 and does not erase the slot, so the return index can still be read after the
  // run.
  EXPECT_EQ(Get32(mem() + 0x3FFFC), 1u);  // the return index at 0x40000 - 4
  EXPECT_EQ(vm.Registers()[7], kVmStackTop);
}

// Masked to 18 bits, 0x50000 would be 0x10000, an ordinary memory address. The test for an empty
// stack therefore has to use the full register value.
TEST_F(FilterVmRun, RetWithRegisterStackOutsideEnds) {
  // R7 at or above 0x40000 means an empty stack, whatever is in memory.
  FilterProgram p = Program({Cmd(kOpMov, R(7), I(0x50000)), Cmd(kOpRet),
                             Cmd(kOpMov, A(0), I(1)), Cmd(kOpRet)});
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(Get32(mem()), 0u);
}

// R0 and R5 are cleared between PUSHA and POPA, so finding 10 and 15 again proves that they were
// reloaded. PUSHA saves R7 as it was before the pushes, which is why POPA brings it back to the
// stack top. The later flag pushes overwrite the slot at 0x3FFFC that held R0.
TEST_F(FilterVmRun, PushPopPushaPopaFlags) {
  FilterProgram p = Program({
      Cmd(kOpPush, I(0xDEADBEEFu)), Cmd(kOpPop, R(6)),
      Cmd(kOpPusha),                                 // R0..R7 at 0x3FFFC .. 0x3FFE0
      Cmd(kOpMov, R(0), I(0)), Cmd(kOpMov, R(5), I(0)),
      Cmd(kOpPopa),                                  // R7 reloaded from 0x3FFE0
      Cmd(kOpPush, I(C | S | 0x100)), Cmd(kOpPopf),  // POPF loads any bits
      Cmd(kOpPushf), Cmd(kOpPop, A(0x800)),
      Cmd(kOpRet)});
  p.initRegs[0] = 10;
  p.initRegs[1] = 11;
  p.initRegs[5] = 15;
  ASSERT_TRUE(vm.RunProgram(p));
  const uint32_t* r = vm.Registers();
  EXPECT_EQ(r[6], 0xDEADBEEFu);
  EXPECT_EQ(r[0], 10u);
  EXPECT_EQ(r[5], 15u);
  EXPECT_EQ(r[7], kVmStackTop);
  EXPECT_EQ(Get32(mem() + 0x3FFF8), 11u);          // R1 at R7 - 8 (R0's place is reused)
  EXPECT_EQ(Get32(mem() + 0x3FFE0), kVmStackTop);  // R7 last, at R7 - 32
  EXPECT_EQ(vm.Flags(), C | S | 0x100);
  EXPECT_EQ(Get32(mem() + 0x800), C | S | 0x100);
}

// The counter starts at 25,000,000 and is checked at transfers: INC then JMP 0 runs INC
// 12,500,000 times; the failed program is disabled and its output still read.
TEST_F(FilterVmRun, StepLimitStopsAndDisablesTheProgram) {
  // The counter is kept in memory and not in a register, so that it can also be compared after the
  // second run, which must not advance it.
  FilterProgram def = Program({Cmd(kOpInc, A(0x100)), Cmd(kOpJmp, I(0))});
  FilterProgram use;
  use.sharedCommands = &def.commands;
  use.commandCount = def.commandCount;
  use.globalData.assign(kVmFixedGlobalSize, 0);
  // Start and length are set before the run and the loop leaves them alone, so they can show that
  // a failed run still reports its output block.
  Put32(use.globalData.data() + kVmGlobalBlockLength, 0x10);
  Put32(use.globalData.data() + kVmGlobalBlockStart, 0x20);
  EXPECT_FALSE(vm.RunProgram(use));
  EXPECT_EQ(Get32(mem() + 0x100), 12500000u);
  EXPECT_EQ(vm.LastRunSteps(), static_cast<uint32_t>(kVmStepLimit));
  // The RET is written into the shared commands, so each program that borrows them is disabled as
  // well.
  EXPECT_EQ(def.commands[0].opcode, kOpRet);
  EXPECT_EQ(use.filteredData, mem() + 0x20);
  EXPECT_EQ(use.filteredSize, 0x10u);

  EXPECT_TRUE(vm.RunProgram(use));  // now a single RET
  // Neither the disabled loop nor a memory reset touched the count: memory contents outlast a run.
  EXPECT_EQ(Get32(mem() + 0x100), 12500000u);
  EXPECT_EQ(vm.LastRunSteps(), 0u);
}

TEST_F(FilterVmRun, LoopJustUnderTheLimitCompletes) {
  // R0 counts down from 12,499,999: DEC + JNZ = 2 steps per pass, the last JNZ falls through
  // at step 24,999,998 and the final RET ends the run before the counter reaches 0.
  FilterProgram p = Program({Cmd(kOpDec, R(0)), Cmd(kOpJnz, I(0)), Cmd(kOpMov, A(0), I(5)),
                             Cmd(kOpRet)});
  p.initRegs[0] = 12499999;
  EXPECT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(Get32(mem()), 5u);
  // The first run succeeded, so the commands are intact and can be used again. 12,500,001 passes
  // would need 25,000,002 steps, more than the limit allows.
  p.initRegs[0] = 12500001;
  EXPECT_FALSE(vm.RunProgram(p));
}

struct OutputCase {
  const char* name;
  // Raw values written to the global area, before masking.
  uint32_t start, length;
  uint32_t expectStart, expectSize;
};

// After masking, start + length must stay below 0x40000: 0x3FFF0 + 0xF is 0x3FFFF and passes, one
// byte more gives 0x40000 and yields start 0 with size 0. In the last row 0xFFFC0010 masks to 0x10
// and 0x40020 to 0x20.
const OutputCase kOutputCases[] = {
    {"in place", 0, 0x1000, 0, 0x1000},
    {"behind the input", 0x1E000, 0x1E000, 0x1E000, 0x1E000},
    {"ending at 0x3FFFF", 0x3FFF0, 0xF, 0x3FFF0, 0xF},
    {"reaching 0x40000 is empty", 0x3FFF0, 0x10, 0, 0},
    {"past 0x40000 is empty", 0x20000, 0x30000, 0, 0},
    {"values are masked to 18 bits", 0xFFFC0010u, 0x40020u, 0x10, 0x20},
};

TEST_F(FilterVmRun, OutputBlockFromTheGlobalArea) {
  for (const OutputCase& t : kOutputCases) {
    SCOPED_TRACE(t.name);
    FilterProgram p = Program({Cmd(kOpRet)});
    p.globalData.assign(kVmFixedGlobalSize, 0);
    Put32(p.globalData.data() + kVmGlobalBlockStart, t.start);
    Put32(p.globalData.data() + kVmGlobalBlockLength, t.length);
    ASSERT_TRUE(vm.RunProgram(p));
    // The result points into the machine's own memory, so a later run or LoadMemory can change the
    // bytes behind it.
    EXPECT_EQ(p.filteredData, mem() + t.expectStart);
    EXPECT_EQ(p.filteredSize, t.expectSize);
    EXPECT_TRUE(p.globalData.empty()) << "nothing kept when 0x30 is 0";
  }
}

// A nonzero request keeps that many bytes plus the 64 fixed ones: 100 gives 164. The request is
// limited to 8,128 before the 64 are added, so 0xFFFFFFFF gives 8,192 and does not wrap. Zero is a
// case of its own and keeps nothing, not even the fixed part.
TEST_F(FilterVmRun, KeptGlobalDataIsCappedAt8128) {
  struct {
    uint32_t keep;
    size_t expect;
  } cases[] = {{0, 0}, {1, 65}, {100, 164}, {8128, 8192}, {8129, 8192}, {0xFFFFFFFFu, 8192}};
  for (auto t : cases) {
    SCOPED_TRACE(t.keep);
    // The program itself writes the 0x77, so finding it in globalData shows that the area is read
    // back after the run, not merely resized.
    FilterProgram p = Program({Cmd(kOpMov, A(kVmGlobalAddr + 0x50), I(0x77)), Cmd(kOpRet)});
    p.globalData.assign(kVmFixedGlobalSize, 0);
    Put32(p.globalData.data() + kVmGlobalKeepSize, t.keep);
    ASSERT_TRUE(vm.RunProgram(p));
    ASSERT_EQ(p.globalData.size(), t.expect);
    // With a request of 1 the kept data is 65 bytes long and offset 0x50, or 80, would lie outside
    // it.
    if (t.expect > 0x50) {
      EXPECT_EQ(p.globalData[0x50], 0x77);
    }
  }
}

// Global data at 0x3C000, the static data right behind it, registers from initRegs.
TEST_F(FilterVmRun, RunLaysOutGlobalAndStaticData) {
  // Reading at offset 100, just past the global bytes, must hit the static data. Its four bytes 01
  // 02 03 04 load little-endian as 0x04030201.
  FilterProgram p = Program({Cmd(kOpMov, R(0), A(kVmGlobalAddr + 100)), Cmd(kOpRet)});
  p.globalData.assign(100, 0xAB);
  p.staticData = {0x01, 0x02, 0x03, 0x04};
  // R7 is left out because the run itself sets it to the stack top.
  for (int i = 1; i < 7; i++) p.initRegs[i] = 100 + i;
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(vm.Registers()[0], 0x04030201u);
  EXPECT_EQ(vm.Registers()[6], 106u);
  EXPECT_EQ(vm.Registers()[7], kVmStackTop);
  EXPECT_EQ(mem()[kVmGlobalAddr + 99], 0xAB);

  // A full 8,192-byte global area leaves no room for static data.
  p.globalData.assign(kVmGlobalSize, 0x11);
  // The marker sits where static data would begin after a full area. It must be placed after the
  // first run and before the second; if it survives, nothing was copied there.
  mem()[kVmGlobalAddr + kVmGlobalSize] = 0x5A;
  ASSERT_TRUE(vm.RunProgram(p));
  EXPECT_EQ(mem()[kVmGlobalAddr + kVmGlobalSize], 0x5A);
}

TEST_F(FilterVmRun, LoadMemory) {
  std::vector<uint8_t> bytes(16);
  for (int i = 0; i < 16; i++) bytes[i] = static_cast<uint8_t>(i + 1);
  vm.LoadMemory(0x3FFF8, bytes.data(), 16);  // only 8 fit
  EXPECT_EQ(mem()[0x3FFFF], 8);
  EXPECT_EQ(mem()[0x40000], 0) << "the slack is not written";
  vm.LoadMemory(0x40000, bytes.data(), 16);  // outside: nothing
  EXPECT_EQ(mem()[0x40000], 0);
  vm.LoadMemory(0x100, bytes.data(), 16);
  // Source 0x100 to 0x10B and destination 0x104 to 0x10F share eight bytes. A plain forward byte
  // copy would repeat the first four values and leave 4 at 0x10F, where a correct move leaves 12.
  vm.LoadMemory(0x104, mem() + 0x100, 12);  // overlapping move
  EXPECT_EQ(mem()[0x104], 1);
  EXPECT_EQ(mem()[0x10F], 12);
}

// This test avoids the fixture because its SetUp already calls Init; here RunProgram has to
// allocate the memory on its own.
TEST(FilterVmMemory, RunAllocatesZeroedMemory) {
  FilterVM vm;
  EXPECT_FALSE(vm.HasMemory());
  FilterProgram p = Program({Cmd(kOpRet)});
  EXPECT_TRUE(vm.RunProgram(p));
  ASSERT_TRUE(vm.HasMemory());
  // Checking one byte in 997 samples the range without a comparison for each address.
  for (uint32_t i = 0; i < kVmMemSize + kVmMemSlack; i += 997) ASSERT_EQ(vm.Memory()[i], 0);
  // The program has no global data, so no output block is described and the size is 0.
  EXPECT_EQ(p.filteredSize, 0u);
}

}  // namespace

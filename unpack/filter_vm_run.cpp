// FilterVM: running a prepared program. Every operand resolves to a byte place (a register,
// the command's own immediate, or memory masked to 18 bits); values are read from it in 8 or
// 32 bits. Control transfers count steps and end the run past commandCount or at the limit.
#include <cstring>

#include "platform/le_bytes.h"
#include "unpack/filter_vm.h"

namespace {

inline uint32_t Get(const uint8_t* p, bool byteMode) { return byteMode ? *p : LoadLe32(p); }
// A byte-mode write replaces only the first byte of the place, so the other 24 bits of a register
// survive: storing 0xFF over 0x11223344 gives 0x112233FF.
inline void Set(uint8_t* p, uint32_t v, bool byteMode) {
  if (byteMode) {
    *p = static_cast<uint8_t>(v);
  } else {
    StoreLe32(p, v);
  }
}
// Zero if R is 0, else the sign bit of R.
inline uint32_t ZeroSign(uint32_t r) { return r == 0 ? kVmFlagZero : (r & kVmFlagSign); }
// CMP, SUB: zero, else carry when the difference wrapped, OR its sign bit.
inline uint32_t SubFlags(uint32_t r, uint32_t v1) {
  // Operands arrive zero-extended and the difference is not masked, so a borrow shows as r > v1 in
  // both widths: 3 - 5 gives 0xFFFFFFFE, which sets carry and sign.
  return r == 0 ? kVmFlagZero : ((r > v1 ? kVmFlagCarry : 0) | (r & kVmFlagSign));
}

// Commands that neither transfer control nor touch the stack.
void ExecData(const FilterCommand& c, uint8_t* p1, uint8_t* p2, uint32_t& flags) {
  const bool bm = c.byteMode;
  const uint32_t mask = bm ? 0xFF : 0xFFFFFFFF;
  uint32_t v1 = Get(p1, bm);
  uint32_t r;
  switch (c.opcode) {
    case kOpMov: Set(p1, Get(p2, bm), bm); return;
    case kOpCmp: r = v1 - Get(p2, bm); flags = SubFlags(r, v1); return;
    case kOpAdd:
      r = (v1 + Get(p2, bm)) & mask;
      // A masked sum below v1 means it wrapped: in byte mode 0xF0 + 0x20 gives 0x10 with carry.
      // The sign comes from bit 7 there, so 0x70 + 0x20 = 0x90 sets it.
      flags = (r < v1 ? kVmFlagCarry : 0) |
              (r == 0 ? kVmFlagZero : (bm ? ((r & 0x80) ? kVmFlagSign : 0) : (r & kVmFlagSign)));
      break;
    case kOpSub: r = v1 - Get(p2, bm); flags = SubFlags(r, v1); break;
    case kOpInc: r = (v1 + 1) & mask; flags = ZeroSign(r); break;
    case kOpDec: r = v1 - 1; flags = ZeroSign(r); break;
    case kOpXor: r = v1 ^ Get(p2, bm); flags = ZeroSign(r); break;
    case kOpAnd: r = v1 & Get(p2, bm); flags = ZeroSign(r); break;
    case kOpOr: r = v1 | Get(p2, bm); flags = ZeroSign(r); break;
    case kOpTest: flags = ZeroSign(v1 & Get(p2, bm)); return;
    case kOpNot: r = ~v1; break;
    case kOpShl: {
      uint32_t n = Get(p2, bm);
      r = v1 << (n & 31);
      // Carry is the last bit shifted out, found by shifting one place less and looking at the top
      // bit. Counts are taken modulo 32.
      flags = ZeroSign(r) | (((v1 << ((n - 1) & 31)) & 0x80000000u) ? kVmFlagCarry : 0);
      break;
    }
    case kOpShr:
    case kOpSar: {
      uint32_t n = Get(p2, bm);
      r = c.opcode == kOpShr ? v1 >> (n & 31)
                             : static_cast<uint32_t>(static_cast<int32_t>(v1) >> (n & 31));
      flags = ZeroSign(r) | ((v1 >> ((n - 1) & 31)) & kVmFlagCarry);
      break;
    }
    case kOpNeg:
      r = 0 - v1;
      flags = r == 0 ? kVmFlagZero : (kVmFlagCarry | (r & kVmFlagSign));
      break;
    case kOpMovzx: StoreLe32(p1, *p2); return;
    case kOpMovsx: StoreLe32(p1, static_cast<uint32_t>(static_cast<int8_t>(*p2))); return;
    // v1 was read before the first write, so the old value is still there for the second place.
    case kOpXchg: Set(p1, Get(p2, bm), bm); Set(p2, v1, bm); return;
    case kOpMul: r = v1 * Get(p2, bm); break;
    case kOpDiv: {
      uint32_t v2 = Get(p2, bm);
      // Division by zero leaves both the destination and the flags unchanged, and the program goes
      // on.
      if (v2 == 0) return;
      r = v1 / v2;
      break;
    }
    case kOpAdc:
    case kOpSbb: {
      uint32_t carry = flags & kVmFlagCarry;
      r = (c.opcode == kOpAdc ? v1 + Get(p2, bm) + carry : v1 - Get(p2, bm) - carry) & mask;
      bool wrapped = c.opcode == kOpAdc ? r < v1 : r > v1;
      // With a carry coming in, r == v1 also means a wrap: in byte mode 5 + 0xFF + 1 is 5 again,
      // which r < v1 alone would miss.
      flags = ((wrapped || (r == v1 && carry)) ? kVmFlagCarry : 0) | ZeroSign(r);
      break;
    }
    default: return;  // PRINT and opcodes that cannot be decoded do nothing
  }
  Set(p1, r, bm);
}

// Whether the conditional (or unconditional) jump `opcode` is taken with `flags`.
bool JumpTaken(uint32_t opcode, uint32_t flags) {
  const bool carry = flags & kVmFlagCarry, zero = flags & kVmFlagZero, sign = flags & kVmFlagSign;
  switch (opcode) {
    case kOpJz: return zero;
    case kOpJnz: return !zero;
    case kOpJs: return sign;
    case kOpJns: return !sign;
    case kOpJb: return carry;
    case kOpJbe: return carry || zero;
    case kOpJa: return !carry && !zero;
    case kOpJae: return !carry;
    default: return true;  // JMP
  }
}

}  // namespace

// Masking keeps the first byte at or below 0x3FFFF, and the slack holds the rest of a 32-bit
// access. Immediates and absent operands both yield `op.data`, so callers get a usable place even
// for commands without operands; a store to an immediate stays in the command for later
// executions.
uint8_t* FilterVM::OperandPlace(FilterOperand& op) {
  switch (op.kind) {
    case FilterOperandKind::kRegister:
      return reinterpret_cast<uint8_t*>(&regs[op.data & 7]);
    case FilterOperandKind::kMemory: {
      uint32_t addr = op.base + (op.reg >= 0 ? regs[op.reg & 7] : 0);
      return mem.get() + (addr & kVmMemMask);
    }
    default:
      return reinterpret_cast<uint8_t*>(&op.data);
  }
}

// Runs from command 0 until a RET with an empty stack, a transfer to an index at or past the
// limit, or the end of the list, which all count as success. Needs allocated memory and a
// commandCount of at least 1, because the first command is fetched before any check.
bool FilterVM::ExecuteCommands(FilterCommand* cmds, int32_t commandCount) {
  const uint32_t limit = static_cast<uint32_t>(commandCount);
  int32_t steps = stepLimit;
  uint32_t pc = 0;
  uint8_t* m = mem.get();
  uint32_t& sp = regs[7];
  for (;;) {
    FilterCommand& c = cmds[pc];
    // Both places are resolved before the command changes anything, so an operand addressed
    // through R7 uses the stack pointer from before a push or pop.
    uint8_t* p1 = OperandPlace(c.op1);
    uint8_t* p2 = OperandPlace(c.op2);
    uint32_t target;
    switch (c.opcode) {
      case kOpJz: case kOpJnz: case kOpJmp: case kOpJs: case kOpJns:
      case kOpJb: case kOpJbe: case kOpJa: case kOpJae:
        // A jump not taken leaves the switch and is counted like an ordinary command.
        if (!JumpTaken(c.opcode, flags)) break;
        target = LoadLe32(p1);
        goto transfer;
      case kOpPush: {
        // The value is read before R7 moves, so PUSH R7 stores the old stack pointer.
        uint32_t v = LoadLe32(p1);
        sp -= 4;
        StoreLe32(m + (sp & kVmMemMask), v);
        break;
      }
      case kOpPop:
        StoreLe32(p1, LoadLe32(m + (sp & kVmMemMask)));
        sp += 4;
        break;
      case kOpCall:
        // The target is read first because the push may overwrite the memory it comes from.
        target = LoadLe32(p1);
        sp -= 4;
        StoreLe32(m + (sp & kVmMemMask), pc + 1);
        goto transfer;
      case kOpRet:
        // R7 starts at kVmStackTop, so a RET without a matching CALL or PUSH ends the run.
        if (sp >= kVmStackTop) goto finish;
        target = LoadLe32(m + (sp & kVmMemMask));
        sp += 4;
        goto transfer;
      case kOpPusha:
        // R7 is lowered only after the loop, so the saved copy holds its value from before the
        // command.
        for (uint32_t i = 0; i < 8; i++) StoreLe32(m + ((sp - 4 * (i + 1)) & kVmMemMask), regs[i]);
        sp -= 32;
        break;
      case kOpPopa: {
        // `sp` refers to regs[7], which the first pass overwrites, so the loop needs its own copy.
        // Loading R7 also restores the stack pointer, hence no addition afterwards.
        uint32_t s = sp;
        for (uint32_t i = 0; i < 8; i++) regs[7 - i] = LoadLe32(m + ((s + 4 * i) & kVmMemMask));
        break;
      }
      case kOpPushf:
        sp -= 4;
        StoreLe32(m + (sp & kVmMemMask), flags);
        break;
      case kOpPopf:
        flags = LoadLe32(m + (sp & kVmMemMask));
        sp += 4;
        break;
      case kOpStandard:
        RunStandard(c.op1.data);
        break;
      default:
        ExecData(c, p1, p2, flags);
        break;
    }
    --steps;
    // Only a command list shorter than its commandCount claims could run off its end.
    if (++pc >= limit) goto finish;
    continue;
  transfer:
    if (target >= limit) goto finish;
    // The limit is tested only here: without a transfer the run can only move forward and must
    // reach the end of the list.
    if (--steps <= 0) {
      lastRunSteps = static_cast<uint32_t>(stepLimit - steps);
      return false;
    }
    pc = target;
  }
finish:
  lastRunSteps = static_cast<uint32_t>(stepLimit - steps);
  return true;
}

void FilterVM::RunStandard(uint32_t filter) {
  if (!mem) return;
  RunStandardFilter(static_cast<StandardFilter>(filter), mem.get(), regs);
}

bool FilterVM::RunProgram(FilterProgram& program) {
  if (!Init()) {
    program.filteredData = nullptr;
    program.filteredSize = 0;
    return false;
  }
  uint8_t* global = mem.get() + kVmGlobalAddr;
  for (int i = 0; i < 7; i++) regs[i] = program.initRegs[i];
  size_t globalSize = program.globalData.size() < kVmGlobalSize ? program.globalData.size()
                                                                 : kVmGlobalSize;
  if (globalSize > 0) memcpy(global, program.globalData.data(), globalSize);
  size_t staticRoom = kVmGlobalSize - globalSize;
  // Static data follows directly after the global data and is cut to the space left in the
  // 8,192-byte area.
  size_t staticSize = program.staticData.size() < staticRoom ? program.staticData.size()
                                                             : staticRoom;
  if (staticSize > 0) memcpy(global + globalSize, program.staticData.data(), staticSize);
  regs[7] = kVmStackTop;
  flags = 0;
  lastRunSteps = 0;

  std::vector<FilterCommand>& list =
      program.sharedCommands != nullptr ? *program.sharedCommands : program.commands;
  int32_t count = program.commandCount;
  if (count > static_cast<int32_t>(list.size())) count = static_cast<int32_t>(list.size());
  bool ok = true;
  if (count > 0) {
    ok = ExecuteCommands(list.data(), count);
    if (!ok) {
      // The list may be shared, in which case other programs using it also end at once from now
      // on.
      list[0] = FilterCommand{};
      list[0].opcode = kOpRet;
    }
  }

  uint32_t start = LoadLe32(global + kVmGlobalBlockStart) & kVmMemMask;
  uint32_t size = LoadLe32(global + kVmGlobalBlockLength) & kVmMemMask;
  // Both values are below 0x40000, so the sum cannot overflow. A block that reaches the very end
  // of memory is dropped too: start 0x3F000 with size 0x1000 gives an empty result.
  if (start + size >= kVmMemSize) start = size = 0;
  program.filteredData = mem.get() + start;
  program.filteredSize = size;

  program.globalData.clear();
  uint32_t keep = LoadLe32(global + kVmGlobalKeepSize);
  if (keep > kVmMaxKeptGlobal) keep = kVmMaxKeptGlobal;
  // The fixed 64 bytes are kept along with the requested ones, so keep = 100 saves 164 bytes; keep
  // = 0 leaves globalData empty.
  if (keep != 0) program.globalData.assign(global, global + kVmFixedGlobalSize + keep);
  return ok;
}

// Filter machine assembler: commands are collected with labels and encoded in one pass at the
// end, when every label's command index is known (jump targets count commands, not bits).
#include "pack/filter_asm.h"

void FilterBitWriter::WriteBits(uint32_t value, uint32_t count) {
  for (uint32_t i = count; i-- > 0;) {
    // A new byte starts only when a bit needs it, so a count of 0 adds nothing. Writing 5 in 3
    // bits to an empty stream gives the single byte 0xA0.
    if (bitCount % 8 == 0) bytes.push_back(0);
    if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bitCount % 8));
    bitCount++;
  }
}

// The ranges must match the branches of WriteVmNumber, since EncodeJumpTarget picks its form by
// these costs: a 2-bit prefix plus 4, 8, 4 + 8, 16 or 32 bits.
uint32_t VmNumberBits(uint32_t value) {
  if (value < 16) return 6;
  if (value < 256) return 10;
  if (value >= 0xFFFFFF00u) return 14;
  if (value < 0x10000) return 18;
  return 34;
}

void FilterBitWriter::WriteVmNumber(uint32_t value) {
  if (value < 16) {
    WriteBits(0, 2);
    WriteBits(value, 4);
  } else if (value < 256) {
    WriteBits(1, 2);
    WriteBits(value, 8);  // bits 13..10 are not all zero since value >= 16
  } else if (value >= 0xFFFFFF00u) {
    // Shares its prefix with the 8-bit form; the four zero bits tell them apart. Only the low byte
    // is sent because the upper 24 bits are all ones: 0xFFFFFFFE goes out as 01 0000 11111110.
    WriteBits(1, 2);
    WriteBits(0, 4);
    WriteBits(value & 0xFF, 8);
  } else if (value < 0x10000) {
    WriteBits(2, 2);
    WriteBits(value, 16);
  } else {
    WriteBits(3, 2);
    WriteBits(value, 32);
  }
}

AsmOperand Reg(int r) {
  AsmOperand op;
  op.kind = FilterOperandKind::kRegister;
  op.value = static_cast<uint32_t>(r);
  op.reg = r;
  return op;
}

AsmOperand Imm(uint32_t v) {
  AsmOperand op;
  op.kind = FilterOperandKind::kImmediate;
  op.value = v;
  return op;
}

AsmOperand Mem(int r, uint32_t disp) {
  AsmOperand op;
  op.kind = FilterOperandKind::kMemory;
  op.value = disp;
  op.reg = r;
  return op;
}

// `reg` stays -1, which makes WriteOperand choose the form without a register.
AsmOperand Abs(uint32_t addr) {
  AsmOperand op;
  op.kind = FilterOperandKind::kMemory;
  op.value = addr;
  return op;
}

// Tries each form that can express the jump and keeps the cheapest, the earlier one on a tie. From
// command 10 to command 7 the offset is -3: the candidates are 13 (6 bits), 0xFFFFFFFD (14 bits)
// and the absolute 263 (18 bits), so 13 is returned.
uint32_t EncodeJumpTarget(uint32_t index, uint32_t target) {
  const int64_t offset = static_cast<int64_t>(target) - static_cast<int64_t>(index);
  uint32_t best = 0, bestBits = 0xFFFFFFFF;
  auto consider = [&](uint32_t d) {
    if (VmNumberBits(d) < bestBits) {
      best = d;
      bestBits = VmNumberBits(d);
    }
  };
  // The decoder maps 0..7 to themselves, 8..15 to -8..-1, 16..135 to 8..127, 136..255 to
  // -128..-9, other negative values to themselves and 256 on to absolute targets.
  if (offset >= 0 && offset <= 7) consider(static_cast<uint32_t>(offset));
  if (offset >= -8 && offset <= -1) consider(static_cast<uint32_t>(offset + 16));
  if (offset >= 8 && offset <= 127) consider(static_cast<uint32_t>(offset + 8));
  if (offset >= -128 && offset <= -9) consider(static_cast<uint32_t>(offset + 264));
  if (offset < 0 && offset >= INT32_MIN) consider(static_cast<uint32_t>(offset));
  // The bound keeps the sum positive as a signed 32-bit number; above it the decoder would see a
  // negative, relative value.
  if (static_cast<int64_t>(target) + 256 <= INT32_MAX) consider(target + 256);
  return best;
}

int FilterAssembler::NewLabel() {
  labelIndex.push_back(-1);
  return static_cast<int>(labelIndex.size()) - 1;
}

// The bound index is that of the command emitted next. Binding a label again moves it, and a
// number that NewLabel did not return is ignored.
void FilterAssembler::Bind(int label) {
  if (label >= 0 && static_cast<size_t>(label) < labelIndex.size()) {
    labelIndex[label] = static_cast<int>(commands.size());
  }
}

void FilterAssembler::Emit(FilterOpcode opcode, AsmOperand a, AsmOperand b, bool byteMode) {
  commands.push_back(AsmCommand{opcode, byteMode, a, b});
}

// The operand carries only the label, because a forward target has no index yet; WriteOperand
// resolves it during Assemble.
void FilterAssembler::Jump(FilterOpcode opcode, int label) {
  AsmOperand target;
  target.kind = FilterOperandKind::kImmediate;
  target.label = label;
  Emit(opcode, target);
}

// Operand prefixes are 1 for a register, 00 for an immediate and 01 for memory. A false return may
// leave part of the command in `w`, so the caller must give up the whole program.
bool FilterAssembler::WriteOperand(FilterBitWriter& w, const AsmOperand& op, bool byteMode,
                                   uint32_t index, bool jump) const {
  switch (op.kind) {
    case FilterOperandKind::kRegister:
      if (op.reg < 0 || op.reg > 7) return false;
      w.WriteBits(8 | static_cast<uint32_t>(op.reg), 4);
      return true;
    case FilterOperandKind::kImmediate: {
      uint32_t v = op.value;
      if (op.label >= 0) {
        // A label is valid only as the operand of a jump, since its encoding depends on the
        // command's own index.
        if (!jump || static_cast<size_t>(op.label) >= labelIndex.size()) return false;
        int target = labelIndex[op.label];
        // Rejects labels that are unbound (-1) or bound behind the last command.
        if (target < 0 || static_cast<size_t>(target) >= commands.size()) return false;
        v = EncodeJumpTarget(index, static_cast<uint32_t>(target));
      }
      w.WriteBits(0, 2);
      if (byteMode) {
        // Byte mode has exactly 8 bits for the value, so a larger one is refused rather than cut.
        if (v > 0xFF) return false;
        w.WriteBits(v, 8);
      } else {
        w.WriteVmNumber(v);
      }
      return true;
    }
    case FilterOperandKind::kMemory:
      if (op.reg > 7) return false;
      // A zero displacement has its own 6-bit form; the general form would take 7 bits plus 6 for
      // the number.
      if (op.reg >= 0 && op.value == 0) {
        w.WriteBits(0x10 | static_cast<uint32_t>(op.reg), 6);  // 01 0 rrr
      } else if (op.reg >= 0) {
        w.WriteBits(0x30 | static_cast<uint32_t>(op.reg), 7);  // 01 1 0 rrr
        w.WriteVmNumber(op.value);
      } else {
        w.WriteBits(0x7, 4);  // 01 1 1
        w.WriteVmNumber(op.value);
      }
      return true;
    default:
      return false;
  }
}

// `code` is assigned only after every command has been encoded, so a failure leaves it as it was.
bool FilterAssembler::Assemble(std::vector<uint8_t>* code) const {
  if (commands.empty()) return false;
  const FilterOpcode last = commands.back().opcode;
  if (last != kOpRet && last != kOpJmp) return false;

  FilterBitWriter w;
  w.WriteBits(0, 8);  // checksum byte, filled in below
  w.WriteBits(staticData.empty() ? 0 : 1, 1);
  if (!staticData.empty()) {
    // The flag bit already covers empty data, so the length is stored less one: a single byte is
    // sent as 0.
    w.WriteVmNumber(static_cast<uint32_t>(staticData.size() - 1));
    for (uint8_t b : staticData) w.WriteBits(b, 8);
  }
  for (size_t i = 0; i < commands.size(); i++) {
    const AsmCommand& c = commands[i];
    if (c.opcode >= kOpStandard) return false;
    const FilterOpcodeInfo& info = OpcodeInfo(c.opcode);
    if (c.byteMode && !info.byteModeAllowed) return false;
    const bool hasA = c.a.kind != FilterOperandKind::kNone;
    const bool hasB = c.b.kind != FilterOperandKind::kNone;
    if (hasA != (info.operands >= 1) || hasB != (info.operands == 2)) return false;
    // The first bit tells the two lengths apart: opcodes 0 to 7 start with 0 in 4 bits, while
    // adding 24 turns opcode 8 into 100000, so longer codes start with 1.
    if (c.opcode < 8) {
      w.WriteBits(c.opcode, 4);
    } else {
      w.WriteBits(static_cast<uint32_t>(c.opcode) + 24, 6);
    }
    if (info.byteModeAllowed) w.WriteBits(c.byteMode ? 1 : 0, 1);
    const uint32_t index = static_cast<uint32_t>(i);
    if (hasA && !WriteOperand(w, c.a, c.byteMode, index, info.isJump)) return false;
    if (hasB && !WriteOperand(w, c.b, c.byteMode, index, false)) return false;
  }
  *code = w.Bytes();
  // The first byte is the XOR of all the others, so the XOR over the finished code is 0.
  uint8_t sum = 0;
  for (size_t i = 1; i < code->size(); i++) sum ^= (*code)[i];
  (*code)[0] = sum;
  return true;
}

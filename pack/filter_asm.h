// Assembler for the filter machine: builds a program's code bytes (checksum byte, optional
// static data, commands in the machine's bit encoding) from commands with labels. Numbers take
// their shortest form and jumps the shortest of the relative and absolute target forms.
#ifndef KEX_PACK_FILTER_ASM_H
#define KEX_PACK_FILTER_ASM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/filter_vm.h"

// MSB-first bit writer for programs and filter records (the order VmBitReader reads).
class FilterBitWriter {
 public:
  // Appends the low `count` bits of `value` (0 to 32), most significant first.
  void WriteBits(uint32_t value, uint32_t count);
  // Appends `value` in the shortest of the machine's number forms.
  void WriteVmNumber(uint32_t value);
  uint64_t BitCount() const { return bitCount; }
  // All bytes written, the last one padded with zero bits.
  const std::vector<uint8_t>& Bytes() const { return bytes; }

 private:
  std::vector<uint8_t> bytes;  // stream bytes; the last is partial when bitCount % 8 != 0
  uint64_t bitCount = 0;       // bits written
};

// Bits that WriteVmNumber spends on `value`: 6, 10, 14, 18 or 34.
uint32_t VmNumberBits(uint32_t value);

// An operand as the assembler takes it.
struct AsmOperand {
  FilterOperandKind kind = FilterOperandKind::kNone;
  uint32_t value = 0;  // register number, immediate, or memory displacement
  int reg = -1;        // register of a register or register-based memory operand
  int label = -1;      // jump target label (kind kImmediate), or -1
};

AsmOperand Reg(int r);
AsmOperand Imm(uint32_t v);
AsmOperand Mem(int r, uint32_t disp = 0);  // [Rr + disp]
AsmOperand Abs(uint32_t addr);             // [addr]

class FilterAssembler {
 public:
  int NewLabel();
  // Binds `label` to the next command. A label may not stay at the end of the program.
  void Bind(int label);
  // Appends a command; `byteMode` only for the opcodes that have the mode.
  void Emit(FilterOpcode opcode, AsmOperand a = {}, AsmOperand b = {}, bool byteMode = false);
  void EmitByte(FilterOpcode opcode, AsmOperand a, AsmOperand b = {}) {
    Emit(opcode, a, b, true);
  }
  // A jump or CALL to `label`. (A jump given a plain Imm operand through Emit writes that
  // value as is: the raw form the decoder turns into a target.)
  void Jump(FilterOpcode opcode, int label);
  void SetStaticData(const std::vector<uint8_t>& data) { staticData = data; }

  // Encodes the program into `code`. False when a command is malformed, a label is unbound or
  // bound at the end, or the last command is not an unconditional RET or JMP (the bits that
  // pad the last byte decode as one more command, which must stay unreachable).
  bool Assemble(std::vector<uint8_t>* code) const;

 private:
  struct AsmCommand {
    FilterOpcode opcode;
    bool byteMode;
    AsmOperand a, b;
  };
  bool WriteOperand(FilterBitWriter& w, const AsmOperand& op, bool byteMode, uint32_t index,
                    bool jump) const;

  std::vector<AsmCommand> commands;  // in program order
  std::vector<int> labelIndex;       // command index per label, -1 while unbound
  std::vector<uint8_t> staticData;   // appended behind the global data at run time
};

// The immediate that makes a jump at command `index` reach `target` in the fewest bits.
uint32_t EncodeJumpTarget(uint32_t index, uint32_t target);

#endif

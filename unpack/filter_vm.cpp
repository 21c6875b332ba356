// FilterVM: the bit reader, program preparation (code bytes to commands) and the run of a
// prepared program. The interpreter resolves each operand to a byte place (a register, the
// command's own immediate, or memory masked to 18 bits) and reads 8 or 32 bits from it.
#include "unpack/filter_vm.h"

#include <cstring>
#include <new>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "registers and immediates are read as little-endian byte places");

// The bytes from `size` on are zero between two Inits, so only those the last copy held past
// the new one are cleared (a record is framed per filter record: clearing the whole 32 KB each
// time cost more than the rest of the record's reading).
void VmBitReader::Init(const uint8_t* bytes, size_t count) {
  const uint32_t n = count < kVmCodeBufferSize ? static_cast<uint32_t>(count) : kVmCodeBufferSize;
  if (n > 0) memcpy(buffer, bytes, n);
  if (size > n) memset(buffer + n, 0, size - n);
  size = n;
  inPos = 0;
  inBitPos = 0;
}

uint32_t VmBitReader::PeekBits16() const {
  uint32_t b0 = 0, b1 = 0, b2 = 0;
  if (inPos + 2 < sizeof(buffer)) {
    b0 = buffer[inPos];
    b1 = buffer[inPos + 1];
    b2 = buffer[inPos + 2];
  } else {
    // Past the slack: only reachable by a reader driven far beyond its bytes; they read as 0.
    if (inPos < sizeof(buffer)) b0 = buffer[inPos];
    if (inPos + 1 < sizeof(buffer)) b1 = buffer[inPos + 1];
  }
  uint32_t v = (b0 << 16) | (b1 << 8) | b2;
  return (v >> (8 - inBitPos)) & 0xFFFF;
}

void VmBitReader::SkipBits(uint32_t count) {
  uint32_t bits = inBitPos + count;
  // Saturate far past the buffer so that the position can never wrap around.
  uint32_t step = bits >> 3;
  inPos = inPos + step < inPos || inPos + step > 0x7FFFFFFF ? 0x7FFFFFFF : inPos + step;
  inBitPos = bits & 7;
}

uint32_t VmBitReader::ReadBits(uint32_t count) {
  uint32_t v = PeekBits16() >> (16 - count);
  SkipBits(count);
  return v;
}

uint32_t ReadVmNumber(VmBitReader& reader) {
  uint32_t b = reader.PeekBits16();
  switch (b & 0xC000) {
    case 0x0000:
      reader.SkipBits(6);
      return (b >> 10) & 0xF;
    case 0x4000:
      if ((b & 0x3C00) == 0) {
        reader.SkipBits(14);
        return 0xFFFFFF00u | ((b >> 2) & 0xFF);
      }
      reader.SkipBits(10);
      return (b >> 6) & 0xFF;
    case 0x8000:
      reader.SkipBits(2);
      return reader.ReadBits(16);
    default: {
      reader.SkipBits(2);
      uint32_t high = reader.ReadBits(16);
      return (high << 16) | reader.ReadBits(16);
    }
  }
}

namespace {

constexpr FilterOpcodeInfo kOpcodeInfo[kOpCount + 1] = {
    {2, true, false},  {2, true, false},  {2, true, false},  {2, true, false},   // MOV CMP ADD SUB
    {1, false, true},  {1, false, true},  {1, true, false},  {1, true, false},   // JZ JNZ INC DEC
    {1, false, true},  {2, true, false},  {2, true, false},  {2, true, false},   // JMP XOR AND OR
    {2, true, false},  {1, false, true},  {1, false, true},  {1, false, true},   // TEST JS JNS JB
    {1, false, true},  {1, false, true},  {1, false, true},  {1, false, false},  // JBE JA JAE PUSH
    {1, false, false}, {1, false, true},  {0, false, false}, {1, true, false},   // POP CALL RET NOT
    {2, true, false},  {2, true, false},  {2, true, false},  {1, true, false},   // SHL SHR SAR NEG
    {0, false, false}, {0, false, false}, {0, false, false}, {0, false, false},  // PUSHA..POPF
    {2, false, false}, {2, false, false}, {2, true, false},  {2, true, false},   // MOVZX MOVSX XCHG MUL
    {2, true, false},  {2, true, false},  {2, true, false},  {0, false, false},  // DIV ADC SBB PRINT
    {0, false, false},                                                           // standard
    {0, false, false},                                                           // not decodable
};
static_assert(sizeof(kOpcodeInfo) / sizeof(kOpcodeInfo[0]) == 42, "40 instructions + 2");

// Turns the immediate operand of a one-operand jump at command `index` into its target.
uint32_t JumpTarget(uint32_t raw, int32_t index) {
  int32_t d = static_cast<int32_t>(raw);
  if (d >= 256) return static_cast<uint32_t>(d - 256);
  int32_t offset = d;
  if (d >= 136) {
    offset = d - 264;
  } else if (d >= 16) {
    offset = d - 8;
  } else if (d >= 8) {
    offset = d - 16;
  }
  return static_cast<uint32_t>(index) + static_cast<uint32_t>(offset);
}

void MakeRet(FilterCommand& c) { c = FilterCommand{}; c.opcode = kOpRet; }

}  // namespace

const FilterOpcodeInfo& OpcodeInfo(uint32_t opcode) {
  return kOpcodeInfo[opcode < kOpCount ? opcode : static_cast<uint32_t>(kOpCount)];
}

bool FilterVM::Init() {
  if (mem) return true;
  mem.reset(new (std::nothrow) uint8_t[kVmMemSize + kVmMemSlack]);
  if (!mem) return false;
  memset(mem.get(), 0, kVmMemSize + kVmMemSlack);
  return true;
}

void FilterVM::LoadMemory(uint32_t pos, const uint8_t* bytes, uint32_t size) {
  if (!mem || pos >= kVmMemSize || bytes == mem.get() + pos) return;
  uint32_t count = size < kVmMemSize - pos ? size : kVmMemSize - pos;
  memmove(mem.get() + pos, bytes, count);
}

void FilterVM::DecodeOperand(FilterOperand& op, bool byteMode) {
  VmBitReader& r = codeReader;
  uint32_t b = r.PeekBits16();
  op = FilterOperand{};
  if (b & 0x8000) {
    op.kind = FilterOperandKind::kRegister;
    op.data = (b >> 12) & 7;
    op.reg = static_cast<int8_t>(op.data);
    r.SkipBits(4);
  } else if ((b & 0xC000) == 0) {
    op.kind = FilterOperandKind::kImmediate;
    if (byteMode) {
      op.data = (b >> 6) & 0xFF;
      r.SkipBits(10);
    } else {
      r.SkipBits(2);
      op.data = ReadVmNumber(r);
    }
  } else {
    op.kind = FilterOperandKind::kMemory;
    if ((b & 0x2000) == 0) {
      op.reg = static_cast<int8_t>((b >> 10) & 7);
      r.SkipBits(6);
    } else if ((b & 0x1000) == 0) {
      op.reg = static_cast<int8_t>((b >> 9) & 7);
      r.SkipBits(7);
      op.base = ReadVmNumber(r);
    } else {
      r.SkipBits(4);
      op.base = ReadVmNumber(r);
    }
  }
}

void FilterVM::PrepareProgram(const uint8_t* code, size_t size, FilterProgram& program,
                              bool recognize) {
  VmBitReader& r = codeReader;
  r.Init(code, size);
  r.SkipBits(8);
  program.commands.clear();
  program.staticData.clear();
  program.commandCount = 0;

  uint8_t xorSum = 0;
  for (size_t i = 1; i < size; i++) xorSum ^= code[i];
  // The bytes that commands are decoded from: those copied into the 32 KB reader.
  uint32_t end = r.Size();
  if (size == 0 || xorSum != code[0]) end = 0;

  if (end != 0 && recognize) {
    StandardFilter filter = RecognizeStandard(code, size);
    if (filter != StandardFilter::NONE) {
      FilterCommand c;
      c.opcode = kOpStandard;
      c.op1.data = static_cast<uint32_t>(filter);
      program.commands.push_back(c);
      program.commandCount++;
      end = 0;
    }
  }

  if (end != 0 && r.ReadBits(1)) {
    uint32_t n = ReadVmNumber(r) + 1;
    for (uint32_t i = 0; i < n && r.InPos() < end; i++) {
      program.staticData.push_back(static_cast<uint8_t>(r.ReadBits(8)));
    }
  }

  while (r.InPos() < end) {
    FilterCommand c;
    uint32_t b = r.PeekBits16();
    if ((b & 0x8000) == 0) {
      c.opcode = static_cast<uint8_t>(b >> 12);
      r.SkipBits(4);
    } else {
      c.opcode = static_cast<uint8_t>((b >> 10) - 24);
      r.SkipBits(6);
    }
    const FilterOpcodeInfo& info = OpcodeInfo(c.opcode);
    c.byteMode = info.byteModeAllowed ? r.ReadBits(1) != 0 : false;
    if (info.operands >= 1) DecodeOperand(c.op1, c.byteMode);
    if (info.operands == 2) DecodeOperand(c.op2, c.byteMode);
    if (info.isJump && c.op1.kind == FilterOperandKind::kImmediate) {
      c.op1.data = JumpTarget(c.op1.data, program.commandCount);
    }
    program.commands.push_back(c);
    program.commandCount++;
  }

  FilterCommand ret;
  MakeRet(ret);
  program.commands.push_back(ret);
  program.commandCount++;
}

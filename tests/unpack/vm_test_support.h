// Helpers for the filter machine tests: commands built directly (bypassing the decoder), a
// test-only MSB-first bit writer for hand-made program bytes, and a code forger that makes a
// byte string of a given length, CRC-32 and valid checksum byte.
#ifndef KEX_TESTS_UNPACK_VM_TEST_SUPPORT_H
#define KEX_TESTS_UNPACK_VM_TEST_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "unpack/filter_vm.h"

namespace vmtest {

inline FilterOperand R(int r) {
  FilterOperand op;
  op.kind = FilterOperandKind::kRegister;
  op.data = static_cast<uint32_t>(r);
  op.reg = static_cast<int8_t>(r);
  return op;
}
inline FilterOperand I(uint32_t v) {
  FilterOperand op;
  op.kind = FilterOperandKind::kImmediate;
  op.data = v;
  return op;
}
inline FilterOperand M(int r, uint32_t base = 0) {
  FilterOperand op;
  op.kind = FilterOperandKind::kMemory;
  op.reg = static_cast<int8_t>(r);
  op.base = base;
  return op;
}
inline FilterOperand A(uint32_t addr) {
  FilterOperand op;
  op.kind = FilterOperandKind::kMemory;
  op.base = addr;
  return op;
}
inline FilterCommand Cmd(uint8_t opcode, FilterOperand a = {}, FilterOperand b = {},
                         bool byteMode = false) {
  FilterCommand c;
  c.opcode = opcode;
  c.byteMode = byteMode;
  c.op1 = a;
  c.op2 = b;
  return c;
}

// A program made of `cmds` exactly (no RET appended).
inline FilterProgram Program(const std::vector<FilterCommand>& cmds) {
  FilterProgram p;
  p.commands = cmds;
  p.commandCount = static_cast<int32_t>(cmds.size());
  return p;
}

inline uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// MSB-first bit writer, one field per call.
class Bits {
 public:
  Bits& Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
      bits++;
    }
    return *this;
  }
  // Finishes a program: byte 0 becomes the XOR of the others (the first 8 bits must have
  // been written as the placeholder).
  std::vector<uint8_t> Program() const {
    std::vector<uint8_t> out = bytes;
    uint8_t x = 0;
    for (size_t i = 1; i < out.size(); i++) x ^= out[i];
    out[0] = x;
    return out;
  }
  std::vector<uint8_t> bytes;
  size_t bits = 0;
};

inline uint32_t CodeCrc(const std::vector<uint8_t>& code) {
  return Crc32(0xFFFFFFFFu, code.data(), code.size()) ^ 0xFFFFFFFFu;
}

// A code of `length` bytes (at least 6) whose CRC-32 is `crc` and whose checksum byte is
// valid (or, with `validChecksum` false, wrong), so that PrepareProgram recognises it. The last four bytes are solved from the CRC
// state; random fillers are retried until the XOR checksum also holds (about 1 in 256).
inline std::vector<uint8_t> ForgeCode(size_t length, uint32_t crc, uint32_t seed,
                                      bool validChecksum = true) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  uint8_t indexOfTop[256];
  for (uint32_t i = 0; i < 256; i++) indexOfTop[table[i] >> 24] = static_cast<uint8_t>(i);
  // Table indexes that lead from any state to the wanted final state in four steps.
  uint8_t idx[4];
  uint32_t t = crc ^ 0xFFFFFFFFu;
  for (int i = 3; i >= 0; i--) {
    idx[i] = indexOfTop[t >> 24];
    t = (t ^ table[idx[i]]) << 8;
  }
  std::mt19937 rng(seed);
  std::vector<uint8_t> code(length);
  for (;;) {
    for (size_t i = 0; i + 4 < length; i++) code[i] = static_cast<uint8_t>(rng());
    uint32_t s = Crc32(0xFFFFFFFFu, code.data(), length - 4);
    for (int i = 0; i < 4; i++) {
      code[length - 4 + i] = static_cast<uint8_t>((s ^ idx[i]) & 0xFF);
      s = (s >> 8) ^ table[idx[i]];
    }
    uint8_t x = 0;
    for (size_t i = 1; i < length; i++) x ^= code[i];
    if ((x == code[0]) == validChecksum) return code;
  }
}

}  // namespace vmtest

#endif

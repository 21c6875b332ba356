// The packer's filter programs in the machine's assembly, their forward transforms, and the
// filter record builder. Each program computes exactly its native routine (std_filters.cpp),
// edge cases included, touches no memory besides the block, its output and the global area,
// and uses no stack: the decoder may run either and get the same memory.
#include "pack/filter_programs.h"

#include <cstring>

#include "pack/filter_asm.h"
#include "platform/le_bytes.h"

namespace {

// x86 call (and jump) translation, the decoder's direction. R4 = n, R6 = file position;
// R0 = p, R1 = n - 4, R2 = opcode byte, R3 = operand, R5 = p + R6.
void BuildX86(FilterAssembler& a, bool withE9) {
  const int loop = a.NewLabel(), positive = a.NewLabel(), next = a.NewLabel(),
            done = a.NewLabel();
  a.Emit(kOpCmp, Reg(4), Imm(kX86FilterLimit));  // blocks of 0x3C000 or more stay
  a.Jump(kOpJae, done);
  a.Emit(kOpCmp, Reg(4), Imm(4));                // and so do blocks below 4 bytes
  a.Jump(kOpJb, done);
  a.Emit(kOpMov, Reg(1), Reg(4));
  a.Emit(kOpSub, Reg(1), Imm(4));
  a.Emit(kOpXor, Reg(0), Reg(0));
  a.Bind(loop);
  a.Emit(kOpCmp, Reg(0), Reg(1));                // while p < n - 4
  a.Jump(kOpJae, done);
  a.Emit(kOpMovzx, Reg(2), Mem(0));
  a.Emit(kOpInc, Reg(0));
  if (withE9) a.Emit(kOpAnd, Reg(2), Imm(0xFE));  // 0xE9 and 0xE8 both become 0xE8
  a.Emit(kOpCmp, Reg(2), Imm(0xE8));
  a.Jump(kOpJnz, loop);
  a.Emit(kOpMov, Reg(3), Mem(0));                // a = operand at p
  a.Emit(kOpMov, Reg(5), Reg(0));
  a.Emit(kOpAdd, Reg(5), Reg(6));                // pos = p + file position
  a.Emit(kOpTest, Reg(3), Reg(3));
  a.Jump(kOpJns, positive);
  a.Emit(kOpAdd, Reg(5), Reg(3));                // a < 0: a + pos must not be negative
  a.Jump(kOpJs, next);
  a.Emit(kOpAdd, Reg(3), Imm(0x1000000));
  a.Emit(kOpMov, Mem(0), Reg(3));
  a.Jump(kOpJmp, next);
  a.Bind(positive);
  a.Emit(kOpCmp, Reg(3), Imm(0x1000000));        // a >= 0: only below 16 MB
  a.Jump(kOpJae, next);
  a.Emit(kOpSub, Reg(3), Reg(5));
  a.Emit(kOpMov, Mem(0), Reg(3));
  a.Bind(next);
  a.Emit(kOpAdd, Reg(0), Imm(4));
  a.Jump(kOpJmp, loop);
  a.Bind(done);
  a.Emit(kOpRet);
}

// Byte-channel delta, the decoder's direction. R0 = channels, R4 = n; R1 = source position,
// R2 = channel, R3 = destination, R5 = previous byte (low 8 bits), R6 = 2n.
void BuildDelta(FilterAssembler& a) {
  const int channel = a.NewLabel(), inner = a.NewLabel(), nextChannel = a.NewLabel(),
            done = a.NewLabel();
  a.Emit(kOpMov, Abs(kVmGlobalAddr + kVmGlobalBlockStart), Reg(4));  // output starts at n
  a.Emit(kOpCmp, Reg(4), Imm(kOutputFilterLimit));
  a.Jump(kOpJae, done);
  a.Emit(kOpMov, Reg(6), Reg(4));
  a.Emit(kOpAdd, Reg(6), Reg(4));
  a.Emit(kOpXor, Reg(1), Reg(1));
  a.Emit(kOpXor, Reg(2), Reg(2));
  a.Bind(channel);
  a.Emit(kOpCmp, Reg(2), Reg(0));                // channels below R0 ...
  a.Jump(kOpJae, done);
  a.Emit(kOpCmp, Reg(2), Reg(4));                // ... and below n (later ones write nothing)
  a.Jump(kOpJae, done);
  a.Emit(kOpMov, Reg(3), Reg(4));
  a.Emit(kOpAdd, Reg(3), Reg(2));
  a.Emit(kOpXor, Reg(5), Reg(5));
  a.Bind(inner);
  a.Emit(kOpCmp, Reg(3), Reg(6));
  a.Jump(kOpJae, nextChannel);
  a.EmitByte(kOpSub, Reg(5), Mem(1));            // prev = prev - source byte
  a.Emit(kOpInc, Reg(1));
  a.EmitByte(kOpMov, Mem(3), Reg(5));
  a.Emit(kOpAdd, Reg(3), Reg(0));
  a.Jump(kOpJae, inner);                         // a step that wraps ends the channel
  a.Bind(nextChannel);
  a.Emit(kOpInc, Reg(2));
  a.Jump(kOpJmp, channel);
  a.Bind(done);
  a.Emit(kOpRet);
}

// The decoder's x86 rule for one operand `a` at position `pos`.
uint32_t DecodeX86Operand(uint32_t a, uint32_t pos) {
  if (a & 0x80000000u) return ((a + pos) & 0x80000000u) == 0 ? a + 0x1000000 : a;
  return a < 0x1000000 ? a - pos : a;
}

}  // namespace

bool AssemblePackFilter(PackFilter filter, std::vector<uint8_t>* code,
                        const std::vector<uint8_t>& unusedStaticData) {
  FilterAssembler a;
  a.SetStaticData(unusedStaticData);
  switch (filter) {
    case PackFilter::kX86Call: BuildX86(a, false); break;
    case PackFilter::kX86CallJump: BuildX86(a, true); break;
    case PackFilter::kDelta: BuildDelta(a); break;
  }
  return a.Assemble(code);
}

const std::vector<uint8_t>& PackFilterCode(PackFilter filter) {
  static const std::vector<uint8_t> programs[3] = {
      [] { std::vector<uint8_t> c; AssemblePackFilter(PackFilter::kX86Call, &c); return c; }(),
      [] { std::vector<uint8_t> c; AssemblePackFilter(PackFilter::kX86CallJump, &c); return c; }(),
      [] { std::vector<uint8_t> c; AssemblePackFilter(PackFilter::kDelta, &c); return c; }(),
  };
  return programs[static_cast<int>(filter)];
}

StandardFilter PackFilterRoutine(PackFilter filter) {
  switch (filter) {
    case PackFilter::kX86Call: return StandardFilter::E8;
    case PackFilter::kX86CallJump: return StandardFilter::E8E9;
    case PackFilter::kDelta: return StandardFilter::DELTA;
  }
  return StandardFilter::NONE;
}

bool EncodeX86Block(uint8_t* data, uint32_t n, uint32_t filePos, bool withE9) {
  if (n >= kX86FilterLimit || n < 4) return true;  // the decoder leaves such blocks alone
  for (uint32_t p = 0; p < n - 4;) {
    uint8_t b = data[p++];
    if (b != 0xE8 && !(withE9 && b == 0xE9)) continue;
    // The opcode bytes are never changed, so this walk stops where the decoder's does.
    const uint32_t r = LoadLe32(data + p), pos = p + filePos;
    const uint32_t candidates[3] = {r + pos, r - 0x1000000, r};
    bool found = false;
    for (uint32_t a : candidates) {
      if (DecodeX86Operand(a, pos) == r) {
        memcpy(data + p, &a, 4);
        found = true;
        break;
      }
    }
    if (!found) return false;
    p += 4;
  }
  return true;
}

bool EncodeDeltaBlock(const uint8_t* in, uint32_t n, uint32_t channels, uint8_t* out) {
  if (channels == 0 || n > kDeltaMaxBlock) return false;
  uint32_t k = 0;
  for (uint32_t ch = 0; ch < channels && ch < n; ch++) {
    uint8_t prev = 0;
    for (uint64_t i = ch; i < n; i += channels) {
      out[k++] = static_cast<uint8_t>(prev - in[i]);
      prev = in[i];
    }
  }
  return true;
}

bool BuildFilterRecord(const FilterRecordFields& f, std::vector<uint8_t>* framed) {
  constexpr uint32_t kMaxBody = kVmCodeBufferSize - 3;  // bytes may not start in the last 3
  const bool isNew = !f.code.empty();
  if (f.resetFilters && (!isNew || !f.hasNumber)) return false;
  if (f.code.size() > 0xFFFF || f.data.size() > kVmMaxKeptGlobal || f.regMask > 0x7F) {
    return false;
  }
  uint32_t first = 0;
  FilterBitWriter w;
  if (f.hasNumber) {
    first |= 0x80;
    w.WriteVmNumber(f.resetFilters ? 0 : f.filterNumber + 1);
  }
  uint32_t start = f.blockStart;
  if (start >= 258 && VmNumberBits(start - 258) < VmNumberBits(start)) {
    first |= 0x40;
    start -= 258;
  }
  w.WriteVmNumber(start);
  if (f.hasLength) {
    first |= 0x20;
    w.WriteVmNumber(f.blockLength);
  }
  if (f.regMask != 0) {
    first |= 0x10;
    w.WriteBits(f.regMask, 7);
    for (int i = 0; i < 7; i++) {
      if (f.regMask & (1 << i)) w.WriteVmNumber(f.regs[i]);
    }
  }
  if (isNew) {
    w.WriteVmNumber(static_cast<uint32_t>(f.code.size()));
    for (uint8_t b : f.code) w.WriteBits(b, 8);
  }
  if (!f.data.empty()) {
    first |= 0x08;
    w.WriteVmNumber(static_cast<uint32_t>(f.data.size()));
    for (uint8_t b : f.data) w.WriteBits(b, 8);
  }
  const std::vector<uint8_t>& body = w.Bytes();
  if (body.empty() || body.size() > kMaxBody) return false;
  const uint32_t size = static_cast<uint32_t>(body.size());
  framed->clear();
  if (size <= 6) {
    framed->push_back(static_cast<uint8_t>(first | (size - 1)));
  } else if (size <= 262) {
    framed->push_back(static_cast<uint8_t>(first | 6));
    framed->push_back(static_cast<uint8_t>(size - 7));
  } else {
    framed->push_back(static_cast<uint8_t>(first | 7));
    framed->push_back(static_cast<uint8_t>(size >> 8));
    framed->push_back(static_cast<uint8_t>(size));
  }
  framed->insert(framed->end(), body.begin(), body.end());
  return true;
}

// Filter analysis for the encoder: which filter suits a piece of an entry, and the forward
// transforms and programs of pack/filter_programs. x86 code shows itself by calls (0xE8) whose
// 32-bit operands are small signed numbers (top byte 0x00 or 0xFF); fixed-width samples by
// byte differences at some stride that are much more predictable than the bytes themselves.
#include <cmath>
#include <cstring>
#include <vector>

#include "pack/filter_programs.h"
#include "pack/lz_encoder_internal.h"

namespace lzenc {

namespace {

constexpr uint32_t kMinFilterPiece = 1024;  // smaller pieces do not repay a filter record

struct X86Counts {
  uint32_t calls = 0, nearCalls = 0;  // 0xE8 and those with a near operand
  uint32_t jumps = 0, nearJumps = 0;  // 0xE9 likewise
};

// Walks the piece as the E8/E9 filter does (an operand's four bytes are never opcodes).
X86Counts CountX86(const uint8_t* data, uint32_t size) {
  X86Counts c;
  for (uint32_t p = 0; p + 4 < size;) {
    uint8_t b = data[p++];
    if ((b & 0xFE) != 0xE8) continue;
    const bool nearOperand = data[p + 3] == 0x00 || data[p + 3] == 0xFF;
    if (b == 0xE8) {
      ++c.calls;
      c.nearCalls += nearOperand;
    } else {
      ++c.jumps;
      c.nearJumps += nearOperand;
    }
    p += 4;
  }
  return c;
}

// Order-0 entropy of `count` bytes in bits.
double EntropyBits(const uint32_t* hist, uint32_t count) {
  double bits = count * std::log2(static_cast<double>(count));
  for (int i = 0; i < 256; ++i)
    if (hist[i]) bits -= hist[i] * std::log2(static_cast<double>(hist[i]));
  return bits;
}

// The stride whose byte differences have the lowest order-0 entropy, if it beats the bytes
// themselves clearly.
bool ChooseDelta(const uint8_t* data, uint32_t size, uint32_t* channels) {
  static const uint32_t kStrides[] = {1, 2, 3, 4, 6, 8, 12, 16};
  uint32_t hist[256] = {};
  for (uint32_t i = 0; i < size; ++i) ++hist[data[i]];
  const double raw = EntropyBits(hist, size);
  if (raw < 4.0 * size) return false;  // predictable already: LZ does better on the bytes
  double best = raw * 0.8;
  bool found = false;
  for (uint32_t stride : kStrides) {
    std::memset(hist, 0, sizeof hist);
    for (uint32_t i = stride; i < size; ++i) ++hist[static_cast<uint8_t>(data[i] - data[i - stride])];
    double bits = EntropyBits(hist, size - stride);
    if (bits < best) {
      best = bits;
      *channels = stride;
      found = true;
    }
  }
  return found;
}

}  // namespace

bool ChooseFilter(const uint8_t* data, uint32_t size, int level, FilterKind* kind, uint32_t* channels) {
  if (size < kMinFilterPiece) return false;
  X86Counts x = CountX86(data, size);
  // Code has a near call every few hundred bytes at most; in other data 1 in 128 of the E8
  // bytes has a near-looking operand by chance. Translating 0xE9 operands as well pays only
  // where nearly all of them are near and they are dense (on our DLL and ELF corpus the calls
  // alone do better: many 0xE9 bytes there are not jumps).
  if (x.nearCalls >= size / 1024 && x.nearCalls * 5 >= x.calls * 2) {
    const bool jumpsToo = x.nearJumps >= size / 256 && x.nearJumps * 20 >= x.jumps * 19;
    *kind = jumpsToo ? FilterKind::kE8E9 : FilterKind::kE8;
    return true;
  }
  if (level >= 2 && ChooseDelta(data, size, channels)) {
    *kind = FilterKind::kDelta;
    return true;
  }
  return false;
}

bool ApplyFilterForward(FilterKind kind, uint32_t channels, uint8_t* data, uint32_t size, uint32_t entryOffset) {
  static thread_local std::vector<uint8_t> scratch;
  scratch.assign(data, data + size);
  bool ok;
  if (kind == FilterKind::kDelta) {
    ok = EncodeDeltaBlock(scratch.data(), size, channels, data);
  } else {
    ok = EncodeX86Block(data, size, entryOffset, kind == FilterKind::kE8E9);
  }
  if (!ok) std::memcpy(data, scratch.data(), size);
  return ok;
}

void FilterProgramCode(FilterKind kind, const uint8_t** code, uint32_t* size) {
  static const PackFilter kPrograms[] = {PackFilter::kX86Call, PackFilter::kX86CallJump, PackFilter::kDelta};
  const std::vector<uint8_t>& program = PackFilterCode(kPrograms[static_cast<int>(kind)]);
  *code = program.data();
  *size = static_cast<uint32_t>(program.size());
}

}  // namespace lzenc

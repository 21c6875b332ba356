// Native filter routines: x86 call/jump addresses, IA-64 branch targets, byte-channel delta,
// 24-bit image prediction, adaptive audio prediction and the capital-letter escape. Each works
// on the block at address 0 of the machine's memory; addresses that parameters could push past
// the block are masked to 18 bits as the interpreter masks them, so no input reaches outside.
#include "unpack/std_filters.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "crypt/crc32.h"
#include "platform/le_bytes.h"
#include "unpack/filter_vm.h"

namespace {


void SetOutputStart(uint8_t* mem, uint32_t start) {
  StoreLe32(mem + kVmGlobalAddr + kVmGlobalBlockStart, start);
}

// Code lengths and CRC-32s. The packer's own programs (pack/filter_programs.cpp) follow the
// standard seven: they compute exactly the standard transforms, so they share the routines.
constexpr KnownFilterProgram kKnownPrograms[] = {
    {53, 0xAD576887u, StandardFilter::E8},
    {57, 0x3CD7E57Eu, StandardFilter::E8E9},
    {120, 0x3769893Fu, StandardFilter::ITANIUM},
    {29, 0x0E06077Du, StandardFilter::DELTA},
    {149, 0x1C2C5DC8u, StandardFilter::RGB},
    {216, 0xBC85E701u, StandardFilter::AUDIO},
    {40, 0x46B9C560u, StandardFilter::UPCASE},
    {68, 0xA46B59FAu, StandardFilter::E8},     // packer: x86 call
    {71, 0x362C3794u, StandardFilter::E8E9},   // packer: x86 call and jump
    {51, 0x797B0737u, StandardFilter::DELTA},  // packer: byte channels
};

// Bundle template minus 16 to the slots that may hold a patchable branch.
constexpr uint8_t kItaniumSlotMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

uint32_t GetBits(const uint8_t* data, uint32_t bitPos, uint32_t count) {
  uint32_t v = LoadLe32(data + bitPos / 8) >> (bitPos % 8);
  return v & ((1u << count) - 1);
}

void SetBits(uint8_t* data, uint32_t value, uint32_t bitPos, uint32_t count) {
  uint32_t keep = ~((0xFFFFFFFFu >> (32 - count)) << (bitPos % 8));
  value <<= bitPos % 8;
  for (uint32_t i = 0; i < 4; i++) {
    uint8_t& b = data[bitPos / 8 + i];
    b = static_cast<uint8_t>((b & keep) | value);
    keep = (keep >> 8) | 0xFF000000u;
    value >>= 8;
  }
}

inline uint32_t Abs(int32_t v) { return static_cast<uint32_t>(v < 0 ? -v : v); }

// AUDIO's choice among the seven error sums: the smallest (lowest index on ties) steers one
// of the three coefficients by one step.
void AdaptAudio(uint32_t* dif, int32_t& k1, int32_t& k2, int32_t& k3) {
  uint32_t best = 0;
  for (uint32_t j = 1; j < 7; j++) {
    if (dif[j] < dif[best]) best = j;
  }
  memset(dif, 0, 7 * sizeof(uint32_t));
  switch (best) {
    case 1: if (k1 >= -16) k1--; break;
    case 2: if (k1 < 16) k1++; break;
    case 3: if (k2 >= -16) k2--; break;
    case 4: if (k2 < 16) k2++; break;
    case 5: if (k3 >= -16) k3--; break;
    case 6: if (k3 < 16) k3++; break;
    default: break;
  }
}

// RGB's prediction for destination offset i: Paeth-like choice among the previous byte of the
// channel, the byte one line up and the one up and left.
inline uint32_t PredictRgb(const uint8_t* mem, uint32_t n, uint32_t i, int64_t width,
                           uint32_t prev) {
  int64_t upPos = static_cast<int64_t>(i) - width;
  if (upPos < 3) return prev;
  int32_t up = mem[(n + static_cast<uint32_t>(upPos)) & kVmMemMask];
  int32_t upLeft = mem[(n + static_cast<uint32_t>(upPos - 3)) & kVmMemMask];
  int32_t p = static_cast<int32_t>(prev);
  uint32_t pa = Abs(up - upLeft), pb = Abs(p - upLeft), pc = Abs(p + up - 2 * upLeft);
  if (pa <= pb && pa <= pc) return prev;
  return pb <= pc ? static_cast<uint32_t>(up) : static_cast<uint32_t>(upLeft);
}

// Position of the first opcode byte in [p, end), or `end`: 0xE8, or with kWithE9 also 0xE9.
// Eight bytes per step while none of them is one (a byte is when (b AND keep) XOR 0xE8 is
// zero), in one 64-bit word or, on 32-bit targets, two 32-bit ones.
template <bool kWithE9>
inline uint32_t FindOpcode(const uint8_t* mem, uint32_t p, uint32_t end) {
  constexpr uint8_t kKeep = kWithE9 ? 0xFE : 0xFF;
#if UINTPTR_MAX > 0xFFFFFFFFu
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  while (p + 8 <= end) {
    const uint64_t y = (LoadLe64(mem + p) & (kKeep * kOnes)) ^ (0xE8 * kOnes);
    if (((y - kOnes) & ~y & (0x80 * kOnes)) != 0) break;
    p += 8;
  }
#else
  constexpr uint32_t kOnes = 0x01010101u;
  while (p + 8 <= end) {
    const uint32_t y0 = (LoadLe32(mem + p) & (kKeep * kOnes)) ^ (0xE8 * kOnes);
    const uint32_t y1 = (LoadLe32(mem + p + 4) & (kKeep * kOnes)) ^ (0xE8 * kOnes);
    if ((((y0 - kOnes) & ~y0) | ((y1 - kOnes) & ~y1)) & (0x80 * kOnes)) break;
    p += 8;
  }
#endif
  while (p < end && (mem[p] & kKeep) != 0xE8) p++;
  return p;
}

// The scan for the next opcode, the filter's hot loop: on 64-bit targets E8 alone goes through
// memchr (the C library's is vectorised there), otherwise FindOpcode.
template <bool kWithE9>
inline uint32_t NextOpcode(const uint8_t* mem, uint32_t p, uint32_t end) {
#if UINTPTR_MAX > 0xFFFFFFFFu
  if (!kWithE9) {
    const void* hit = memchr(mem + p, 0xE8, end - p);
    return hit ? static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - mem) : end;
  }
#endif
  return FindOpcode<kWithE9>(mem, p, end);
}

// The operand after the opcode at `p - 1`.
inline void TranslateOperand(uint8_t* mem, uint32_t p, uint32_t filePos) {
  constexpr uint32_t kFileSize = 0x1000000;  // addresses are translated within 16 MB
  const uint32_t a = LoadLe32(mem + p);
  const uint32_t pos = p + filePos;
  if (a & 0x80000000u) {
    if (((a + pos) & 0x80000000u) == 0) StoreLe32(mem + p, a + kFileSize);
  } else if (a < kFileSize) {
    StoreLe32(mem + p, a - pos);
  }
}

#if defined(__SSE2__) && UINTPTR_MAX > 0xFFFFFFFFu
// Opcode positions of the 16 bytes at `at` as bits, lowest first.
template <bool kWithE9>
inline uint64_t OpcodeMask16(const uint8_t* at) {
  const __m128i keep = _mm_set1_epi8(static_cast<char>(kWithE9 ? 0xFE : 0xFF));
  const __m128i op = _mm_set1_epi8(static_cast<char>(0xE8));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, keep), op)));
}

// Opcode positions of the 64 bytes at `at` as bits, lowest first.
template <bool kWithE9>
inline uint64_t OpcodeMask64(const uint8_t* at) {
  return OpcodeMask16<kWithE9>(at) | OpcodeMask16<kWithE9>(at + 16) << 16 |
         OpcodeMask16<kWithE9>(at + 32) << 32 | OpcodeMask16<kWithE9>(at + 48) << 48;
}
#endif

// x86 operands after opcodes found before `end` (the block length minus 4). On x86-64 the
// opcodes of 64 bytes at a time come as one bit mask, taken lowest first without a call per
// opcode (code has one every few dozen bytes, so a mask of 32 bytes was empty about as often as
// not, and the test for that could not be guessed); an operand's bytes are not scanned, so the
// bits below the position after it are dropped. A mask is built before the operands in its range
// change, and a translated operand never reaches past the next mask's first 4 bytes, which
// that mask drops. The rest of the block goes byte-wise.
template <bool kWithE9>
void TranslateX86(uint8_t* mem, uint32_t end, uint32_t filePos) {
  uint32_t p = 0;  // the first position that may hold an opcode
#if defined(__SSE2__) && UINTPTR_MAX > 0xFFFFFFFFu
  uint32_t base = 0;
  for (; base + 64 <= end; base += 64) {
    uint64_t m = OpcodeMask64<kWithE9>(mem + base);
    if (p > base) m &= ~0ull << (p - base);  // p - base <= 4
    while (m != 0) {
      const uint32_t q = base + static_cast<uint32_t>(__builtin_ctzll(m));
      TranslateOperand(mem, q + 1, filePos);
      p = q + 5;
      m = p - base >= 64 ? 0 : m & (~0ull << (p - base));
    }
  }
  if (p < base) p = base;
#endif
  while (p < end) {
    p = NextOpcode<kWithE9>(mem, p, end);
    if (p >= end) return;
    TranslateOperand(mem, p + 1, filePos);
    p += 5;
  }
}

}  // namespace

const KnownFilterProgram* KnownFilterPrograms(size_t* count) {
  *count = sizeof(kKnownPrograms) / sizeof(kKnownPrograms[0]);
  return kKnownPrograms;
}

StandardFilter RecognizeStandard(const uint8_t* code, size_t size) {
  bool haveCrc = false;
  uint32_t crc = 0;
  for (const KnownFilterProgram& k : kKnownPrograms) {
    if (k.length != size) continue;
    if (!haveCrc) {
      crc = Crc32(0xFFFFFFFFu, code, size) ^ 0xFFFFFFFFu;
      haveCrc = true;
    }
    if (k.crc == crc) return k.filter;
  }
  return StandardFilter::NONE;
}

void FilterE8(uint8_t* mem, uint32_t n, uint32_t filePos, bool withE9) {
  if (n >= kX86FilterLimit || n < 4) return;
  if (withE9) {
    TranslateX86<true>(mem, n - 4, filePos);
  } else {
    TranslateX86<false>(mem, n - 4, filePos);
  }
}

void FilterItanium(uint8_t* mem, uint32_t n, uint32_t filePos) {
  if (n >= kX86FilterLimit || n < 21) return;
  uint32_t fileOffset = filePos >> 4;
  for (uint32_t p = 0; p < n - 21; p += 16, fileOffset++) {
    uint8_t* bundle = mem + p;
    int32_t t = (bundle[0] & 0x1F) - 16;
    if (t < 0) continue;
    uint32_t mask = kItaniumSlotMasks[t];
    for (uint32_t i = 0; i < 3; i++) {
      if ((mask & (1u << i)) == 0) continue;
      uint32_t start = i * 41 + 5;
      if (GetBits(bundle, start + 37, 4) != 5) continue;
      uint32_t v = GetBits(bundle, start + 13, 20);
      SetBits(bundle, (v - fileOffset) & 0xFFFFF, start + 13, 20);
    }
  }
}

void FilterDelta(uint8_t* mem, uint32_t n, uint32_t channels) {
  SetOutputStart(mem, n);
  if (n >= kOutputFilterLimit) return;
  const uint8_t* src = mem;
  // Channels from n on would write nothing; the steps never wrap (d + channels < 2^33).
  for (uint32_t ch = 0; ch < channels && ch < n; ch++) {
    uint8_t prev = 0;
    for (uint64_t d = n + ch; d < 2 * static_cast<uint64_t>(n); d += channels) {
      prev = static_cast<uint8_t>(prev - *src++);
      mem[d] = prev;
    }
  }
}

void FilterRgb(uint8_t* mem, uint32_t n, uint32_t lineWidth, uint32_t firstRed) {
  SetOutputStart(mem, n);
  if (n >= kOutputFilterLimit || static_cast<int32_t>(firstRed) < 0) return;
  const int64_t width = static_cast<int64_t>(static_cast<int32_t>(lineWidth)) - 3;
  uint8_t* dst = mem + n;
  const uint8_t* src = mem;
  for (uint32_t ch = 0; ch < 3; ch++) {
    uint32_t prev = 0;
    for (uint32_t i = ch; i < n; i += 3) {
      uint32_t predicted = PredictRgb(mem, n, i, width, prev);
      prev = (predicted - *src++) & 0xFF;
      dst[i] = static_cast<uint8_t>(prev);
    }
  }
  for (int64_t i = firstRed; i < static_cast<int64_t>(n) - 2; i += 3) {
    uint8_t green = dst[i + 1];
    dst[i] = static_cast<uint8_t>(dst[i] + green);
    dst[i + 2] = static_cast<uint8_t>(dst[i + 2] + green);
  }
}

void FilterAudio(uint8_t* mem, uint32_t n, uint32_t channels) {
  SetOutputStart(mem, n);
  if (n >= kOutputFilterLimit) return;
  uint8_t* dst = mem + n;
  const uint8_t* src = mem;
  for (uint32_t ch = 0; ch < channels && ch < n; ch++) {
    uint32_t prevByte = 0, dif[7] = {};
    int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t count = 0;
    for (uint64_t i = ch; i < n; i += channels, count++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      uint32_t predicted = (8 * prevByte + static_cast<uint32_t>(k1 * d1 + k2 * d2 + k3 * d3));
      predicted = (predicted >> 3) & 0xFF;
      uint32_t cur = *src++;
      predicted = (predicted - cur) & 0xFF;
      dst[i] = static_cast<uint8_t>(predicted);
      prevDelta = static_cast<int8_t>(predicted - prevByte);
      prevByte = predicted;
      int32_t d = static_cast<int8_t>(cur) * 8;
      dif[0] += Abs(d);
      dif[1] += Abs(d - d1);
      dif[2] += Abs(d + d1);
      dif[3] += Abs(d - d2);
      dif[4] += Abs(d + d2);
      dif[5] += Abs(d - d3);
      dif[6] += Abs(d + d3);
      if ((count & 31) == 0) AdaptAudio(dif, k1, k2, k3);
    }
  }
}

void FilterUpcase(uint8_t* mem, uint32_t n) {
  if (n >= kOutputFilterLimit) return;
  uint32_t src = 0, dst = n;
  while (src < n) {
    uint8_t b = mem[src++];
    if (b == 2) {
      b = mem[src++];
      if (b != 2) b = static_cast<uint8_t>(b - 32);
    }
    mem[dst++] = b;
  }
  SetOutputStart(mem, n);
  StoreLe32(mem + kVmGlobalAddr + kVmGlobalBlockLength, dst - n);
}

void RunStandardFilter(StandardFilter filter, uint8_t* mem, const uint32_t* regs) {
  const uint32_t n = regs[4], filePos = regs[6];
  switch (filter) {
    case StandardFilter::E8: FilterE8(mem, n, filePos, false); break;
    case StandardFilter::E8E9: FilterE8(mem, n, filePos, true); break;
    case StandardFilter::ITANIUM: FilterItanium(mem, n, filePos); break;
    case StandardFilter::DELTA: FilterDelta(mem, n, regs[0]); break;
    case StandardFilter::RGB: FilterRgb(mem, n, regs[0], regs[1]); break;
    case StandardFilter::AUDIO: FilterAudio(mem, n, regs[0]); break;
    case StandardFilter::UPCASE: FilterUpcase(mem, n); break;
    default: break;
  }
}

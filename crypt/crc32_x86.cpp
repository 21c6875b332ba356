// CRC-32 folding: four 16-byte lanes run 64 bytes apart, each multiplied forward by x^512 mod P
// and added to the next 64 bytes; the lanes then fold into one, and its 16 bytes and the tail
// go through the table code from a start of 0 (folding keeps the message's value mod P, so the
// CRC of the folded bytes is the CRC of all). Built only for 64-bit x86; chosen at run time by
// the CPUID feature bits.
#include "crypt/crc32_x86.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <cpuid.h>
#include <immintrin.h>

bool Crc32ClmulAvailable() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool pclmul = c & (1u << 1), sse41 = c & (1u << 19);
  return pclmul && sse41;
}

namespace {

#define KEX_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// A 16-byte lane X is H * x^64 + L, H its first 8 bytes. Moving X forward by D bits makes
// H * x^(64+D) + L * x^D mod P. A product of two 64-bit reflected operands comes out one place
// short of the lane's order, so each multiplier is x^(e-1) mod P for the power x^e it stands for,
// in the high half of its quad word: {H's: x^(63+D), L's: x^(D-1)}.
template <unsigned DistanceBits>
KEX_CLMUL_TARGET inline __m128i Multipliers() {
  constexpr uint64_t kHigh = uint64_t(Crc32PowerOfX(63 + DistanceBits)) << 32;
  constexpr uint64_t kLow = uint64_t(Crc32PowerOfX(DistanceBits - 1)) << 32;
  return _mm_set_epi64x(static_cast<long long>(kLow), static_cast<long long>(kHigh));
}

KEX_CLMUL_TARGET inline __m128i Fold(__m128i lane, __m128i multipliers, __m128i next) {
  const __m128i h = _mm_clmulepi64_si128(lane, multipliers, 0x00);
  const __m128i l = _mm_clmulepi64_si128(lane, multipliers, 0x11);
  return _mm_xor_si128(_mm_xor_si128(h, l), next);
}

KEX_CLMUL_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Below this the table code is as fast (the set-up and the 16 final table steps dominate).
constexpr size_t kMinFoldLength = 128;

}  // namespace

KEX_CLMUL_TARGET
uint32_t Crc32Clmul(uint32_t start, const void* data, size_t length) {
  if (length < kMinFoldLength) return Crc32Table(start, data, length);
  const __m128i k512 = Multipliers<512>();
  const __m128i k128 = Multipliers<128>();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The running value joins the first 4 message bytes, as it would in the byte loop.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(start)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; length -= 64, p += 64) {
    x0 = Fold(x0, k512, Load(p));
    x1 = Fold(x1, k512, Load(p + 16));
    x2 = Fold(x2, k512, Load(p + 32));
    x3 = Fold(x3, k512, Load(p + 48));
  }
  x1 = Fold(x0, k128, x1);
  x2 = Fold(x1, k128, x2);
  x3 = Fold(x2, k128, x3);
  for (; length >= 16; length -= 16, p += 16) x3 = Fold(x3, k128, Load(p));
  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x3);
  return Crc32Table(Crc32Table(0, folded, 16), p, length);
}

#else

bool Crc32ClmulAvailable() { return false; }
uint32_t Crc32Clmul(uint32_t start, const void* data, size_t length) { return Crc32Table(start, data, length); }

#endif

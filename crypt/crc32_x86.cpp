// CRC-32 folding: four 16-byte lanes run 64 bytes apart, each multiplied forward by x^512 mod P
// and added to the next 64 bytes; the lanes then fold into one, and its 16 bytes and the tail
// go through the table code from a start of 0 (folding keeps the message's value mod P, so the
// CRC of the folded bytes is the CRC of all). With 512-bit carry-less multiplication the same
// runs on four 64-byte registers 256 bytes apart (four lanes per instruction: the 16-byte
// multiply's throughput bounds the other). Built only for 64-bit x86; chosen at run time by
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

bool Crc32VpclmulAvailable() {
  unsigned a, b, c, d;
  if (!Crc32ClmulAvailable() || !__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool osxsave = c & (1u << 27);
  if (!osxsave || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool avx512f = b & (1u << 16), vpclmul = c & (1u << 10);
  if (!avx512f || !vpclmul) return false;
  // The system keeps the vector state: XCR0's SSE, AVX, mask and both upper-ZMM bits.
  unsigned lo, hi;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 0xE6u) == 0xE6u;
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

#define KEX_VPCLMUL_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

namespace {

KEX_VPCLMUL_TARGET inline __m512i Fold4(__m512i lanes, __m512i multipliers, __m512i next) {
  const __m512i h = _mm512_clmulepi64_epi128(lanes, multipliers, 0x00);
  const __m512i l = _mm512_clmulepi64_epi128(lanes, multipliers, 0x11);
  return _mm512_ternarylogic_epi64(h, l, next, 0x96);  // h ^ l ^ next
}

KEX_VPCLMUL_TARGET inline __m512i Load4(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Below this the 16-byte fold is as fast.
constexpr size_t kMinFold4Length = 1024;

}  // namespace

KEX_VPCLMUL_TARGET
uint32_t Crc32Vpclmul(uint32_t start, const void* data, size_t length) {
  if (length < kMinFold4Length) return Crc32Clmul(start, data, length);
  const __m512i k2048 = _mm512_broadcast_i32x4(Multipliers<2048>());
  const __m512i k512 = _mm512_broadcast_i32x4(Multipliers<512>());
  const __m128i k128 = Multipliers<128>();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  __m512i z0 = _mm512_xor_si512(Load4(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(start))));
  __m512i z1 = Load4(p + 64), z2 = Load4(p + 128), z3 = Load4(p + 192);
  p += 256;
  length -= 256;
  for (; length >= 256; length -= 256, p += 256) {
    z0 = Fold4(z0, k2048, Load4(p));
    z1 = Fold4(z1, k2048, Load4(p + 64));
    z2 = Fold4(z2, k2048, Load4(p + 128));
    z3 = Fold4(z3, k2048, Load4(p + 192));
  }
  z1 = Fold4(z0, k512, z1);
  z2 = Fold4(z1, k512, z2);
  z3 = Fold4(z2, k512, z3);
  // The four lanes of the last register, 16 bytes apart.
  __m128i x = _mm512_extracti32x4_epi32(z3, 0);
  x = Fold(x, k128, _mm512_extracti32x4_epi32(z3, 1));
  x = Fold(x, k128, _mm512_extracti32x4_epi32(z3, 2));
  x = Fold(x, k128, _mm512_extracti32x4_epi32(z3, 3));
  for (; length >= 16; length -= 16, p += 16) x = Fold(x, k128, Load(p));
  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
  return Crc32Table(Crc32Table(0, folded, 16), p, length);
}

#else

bool Crc32ClmulAvailable() { return false; }
bool Crc32VpclmulAvailable() { return false; }
uint32_t Crc32Vpclmul(uint32_t start, const void* data, size_t length) { return Crc32Table(start, data, length); }
uint32_t Crc32Clmul(uint32_t start, const void* data, size_t length) { return Crc32Table(start, data, length); }

#endif

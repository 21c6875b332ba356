// SHA-1 compression with the x86 SHA extensions (sha1rnds4, sha1nexte, sha1msg1, sha1msg2),
// four rounds per instruction group; the message schedule stays in four registers. Built only
// for 64-bit x86; chosen at run time by the CPUID feature bits.
#include "crypt/sha1_x86.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <cpuid.h>
#include <immintrin.h>

bool Sha1ShaNiAvailable() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = b & (1u << 29);
  return ssse3 && sse41 && sha;
}

namespace {

#define KEX_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1"), always_inline))

// One group of four rounds (F selects the round function): `e` absorbs the message words of
// this group, `eNext` receives the A word for the next group, and the schedule words of the
// coming groups are advanced as their flags say.
template <int F, bool Msg2, bool Msg1, bool Xor>
KEX_SHA_TARGET inline void Group(__m128i& abcd, __m128i& e, __m128i& eNext, __m128i cur,
                                 __m128i& next, __m128i& plus2, __m128i& plus3) {
  e = _mm_sha1nexte_epu32(e, cur);
  eNext = abcd;
  if (Msg2) next = _mm_sha1msg2_epu32(next, cur);
  abcd = _mm_sha1rnds4_epu32(abcd, e, F);
  if (Msg1) plus3 = _mm_sha1msg1_epu32(plus3, cur);
  if (Xor) plus2 = _mm_xor_si128(plus2, cur);
}

// Four big-endian message words.
KEX_SHA_TARGET inline __m128i LoadWords(const uint8_t* p, __m128i byteSwap) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteSwap);
}

}  // namespace

__attribute__((target("sha,ssse3,sse4.1")))
void Sha1CompressShaNi(uint32_t state[5], const uint8_t* data, size_t blocks) {
  const __m128i kByteSwap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
  __m128i e1;
  for (; blocks; --blocks, data += 64) {
    const __m128i abcdSave = abcd, eSave = e0;
    __m128i m0 = LoadWords(data, kByteSwap), m1, m2, m3;
    // Rounds 0-3: the first words are added, not merged with a previous E.
    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    // Rounds 4-15 load the rest of the block.
    m1 = LoadWords(data + 16, kByteSwap);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m2 = LoadWords(data + 32, kByteSwap);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    m3 = LoadWords(data + 48, kByteSwap);
    Group<0, true, true, true>(abcd, e1, e0, m3, m0, m1, m2);
    // Rounds 16-67: groups k = 4..16 use schedule register k mod 4.
    Group<0, true, true, true>(abcd, e0, e1, m0, m1, m2, m3);
    Group<1, true, true, true>(abcd, e1, e0, m1, m2, m3, m0);
    Group<1, true, true, true>(abcd, e0, e1, m2, m3, m0, m1);
    Group<1, true, true, true>(abcd, e1, e0, m3, m0, m1, m2);
    Group<1, true, true, true>(abcd, e0, e1, m0, m1, m2, m3);
    Group<1, true, true, true>(abcd, e1, e0, m1, m2, m3, m0);
    Group<2, true, true, true>(abcd, e0, e1, m2, m3, m0, m1);
    Group<2, true, true, true>(abcd, e1, e0, m3, m0, m1, m2);
    Group<2, true, true, true>(abcd, e0, e1, m0, m1, m2, m3);
    Group<2, true, true, true>(abcd, e1, e0, m1, m2, m3, m0);
    Group<2, true, true, true>(abcd, e0, e1, m2, m3, m0, m1);
    Group<3, true, true, true>(abcd, e1, e0, m3, m0, m1, m2);
    Group<3, true, true, true>(abcd, e0, e1, m0, m1, m2, m3);
    // Rounds 68-79: the schedule runs out.
    Group<3, true, false, true>(abcd, e1, e0, m1, m2, m3, m0);
    Group<3, true, false, false>(abcd, e0, e1, m2, m3, m0, m1);
    Group<3, false, false, false>(abcd, e1, e0, m3, m0, m1, m2);
    e0 = _mm_sha1nexte_epu32(e0, eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

#else

bool Sha1ShaNiAvailable() { return false; }
void Sha1CompressShaNi(uint32_t*, const uint8_t*, size_t) {}

#endif

// AES-128 CBC with the x86 AES instructions. Decryption works on eight blocks at a time: CBC
// decryption of block i needs only ciphertext blocks i and i - 1, so eight aesdec chains
// overlap and hide the instruction latency. Encryption is serial by nature.
#include "crypt/aes_x86.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <cpuid.h>
#include <immintrin.h>

bool AesNiAvailable() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // CPUID leaf 1 reports AES-NI in ECX bit 25 and SSE2 in EDX bit 26; both must be set.
  return (c & (1u << 25)) && (d & (1u << 26));
}

namespace {
constexpr size_t kLanes = 8;  // blocks in flight during decryption
}

// The target attribute enables these instructions for this function alone, so call it only after
// AesNiAvailable returns true.
__attribute__((target("aes,sse2")))
void AesNiDecryptCbc(const uint32_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  const __m128i* keys = reinterpret_cast<const __m128i*>(roundKeys);
  __m128i rk[11];
  // Unaligned loads, because a uint32_t array guarantees only 4-byte alignment.
  for (int i = 0; i < 11; ++i) rk[i] = _mm_loadu_si128(keys + i);
  __m128i iv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  for (; blocks >= kLanes; blocks -= kLanes, p += kLanes) {
    // c keeps the ciphertext, since the stores below overwrite it in place while the next block
    // still needs it for its XOR.
    __m128i c[kLanes], x[kLanes];
    for (size_t i = 0; i < kLanes; ++i) {
      c[i] = _mm_loadu_si128(p + i);
      x[i] = _mm_xor_si128(c[i], rk[10]);
    }
    // Keys run backwards from rk[10] to rk[0]; aesdec expects rk[9] to rk[1] already passed
    // through InvMixColumns.
    for (int r = 9; r >= 1; --r) {
      for (size_t i = 0; i < kLanes; ++i) x[i] = _mm_aesdec_si128(x[i], rk[r]);
    }
    for (size_t i = 0; i < kLanes; ++i) {
      x[i] = _mm_aesdeclast_si128(x[i], rk[0]);
      x[i] = _mm_xor_si128(x[i], i ? c[i - 1] : iv);
      _mm_storeu_si128(p + i, x[i]);
    }
    iv = c[kLanes - 1];
  }
  // The remaining 0 to 7 blocks: 19 blocks make two batches of eight, then three single steps.
  for (; blocks; --blocks, ++p) {
    __m128i c = _mm_loadu_si128(p);
    __m128i x = _mm_xor_si128(c, rk[10]);
    for (int r = 9; r >= 1; --r) x = _mm_aesdec_si128(x, rk[r]);
    x = _mm_aesdeclast_si128(x, rk[0]);
    _mm_storeu_si128(p, _mm_xor_si128(x, iv));
    iv = c;
  }
  // Storing the last ciphertext block lets a later call continue the stream; with zero blocks
  // chain keeps its value.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), iv);
}

__attribute__((target("aes,sse2")))
void AesNiEncryptCbc(const uint32_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  const __m128i* keys = reinterpret_cast<const __m128i*>(roundKeys);
  __m128i rk[11];
  for (int i = 0; i < 11; ++i) rk[i] = _mm_loadu_si128(keys + i);
  __m128i iv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  for (; blocks; --blocks, ++p) {
    __m128i x = _mm_xor_si128(_mm_xor_si128(_mm_loadu_si128(p), iv), rk[0]);
    for (int r = 1; r <= 9; ++r) x = _mm_aesenc_si128(x, rk[r]);
    // The new ciphertext is both the output and the next block's chaining value, so blocks cannot
    // overlap here.
    iv = _mm_aesenclast_si128(x, rk[10]);
    _mm_storeu_si128(p, iv);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), iv);
}

#else

bool AesNiAvailable() { return false; }
// Without the instruction path these stubs leave data and chain untouched.
void AesNiDecryptCbc(const uint32_t*, uint8_t*, uint8_t*, size_t) {}
void AesNiEncryptCbc(const uint32_t*, uint8_t*, uint8_t*, size_t) {}

#endif

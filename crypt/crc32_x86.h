// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), for 64-bit x86 native builds
// only (the i686 module keeps the table code alone, to stay small). Elsewhere the check says no
// and the fold is never called.
#ifndef KEX_CRYPT_CRC32_X86_H
#define KEX_CRYPT_CRC32_X86_H

#include <cstddef>
#include <cstdint>

// True when this build has the path and the processor has PCLMULQDQ and SSE4.1.
bool Crc32ClmulAvailable();
// The same running value as Crc32Table; `length` may be anything, short inputs go to the table.
uint32_t Crc32Clmul(uint32_t start, const void* data, size_t length);

// True when this build has the 512-bit path and the processor and system have AVX-512F and
// VPCLMULQDQ (and what Crc32ClmulAvailable asks).
bool Crc32VpclmulAvailable();
// The same running value; inputs under 1 KB go to Crc32Clmul.
uint32_t Crc32Vpclmul(uint32_t start, const void* data, size_t length);

// The portable code: slicing by 8 (also what Crc32 uses where the fold is missing).
uint32_t Crc32Table(uint32_t start, const void* data, size_t length);

// x^n mod the CRC polynomial in the reflected bit order of the running value (bit 31 is x^0):
// the fold's multipliers. Multiplies in the plain order (bit k is x^k) and reflects at the end.
constexpr uint32_t Crc32PowerOfX(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
  uint32_t reflected = 0;
  for (int k = 0; k < 32; ++k) reflected |= ((r >> k) & 1u) << (31 - k);
  return reflected;
}

#endif

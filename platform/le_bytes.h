// Unaligned little-endian loads and stores for the file formats and the hot loops, and the branch
// hints of the hot loops. A load or store is one unaligned access on a little-endian host (a
// fixed-size memcpy, which the compilers turn into a single move), with a byte swap on a
// big-endian one, so alignment and host byte order never matter and the decoders pay nothing.
#ifndef KEX_PLATFORM_LE_BYTES_H
#define KEX_PLATFORM_LE_BYTES_H

#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define KEX_LIKELY(x) __builtin_expect(!!(x), 1)
#define KEX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define KEX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KEX_LIKELY(x) (x)
#define KEX_UNLIKELY(x) (x)
#define KEX_ALWAYS_INLINE inline
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define KEX_HOST_BIG_ENDIAN 1
#else
#define KEX_HOST_BIG_ENDIAN 0
#endif

KEX_ALWAYS_INLINE uint16_t LoadLe16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return KEX_HOST_BIG_ENDIAN ? __builtin_bswap16(v) : v;
}
KEX_ALWAYS_INLINE uint32_t LoadLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return KEX_HOST_BIG_ENDIAN ? __builtin_bswap32(v) : v;
}
KEX_ALWAYS_INLINE uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return KEX_HOST_BIG_ENDIAN ? __builtin_bswap64(v) : v;
}
KEX_ALWAYS_INLINE void StoreLe16(uint8_t* p, uint16_t v) {
  if (KEX_HOST_BIG_ENDIAN) v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}
KEX_ALWAYS_INLINE void StoreLe32(uint8_t* p, uint32_t v) {
  if (KEX_HOST_BIG_ENDIAN) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
KEX_ALWAYS_INLINE void StoreLe64(uint8_t* p, uint64_t v) {
  if (KEX_HOST_BIG_ENDIAN) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

#endif

// Bit peeks of the packed input, most significant bit first, as the decoder's hot loops use
// them on a plain bit cursor (byte index * 8 + bit). A peek loads 4 bytes from the byte the
// cursor is in; the input buffer's slack keeps that inside the allocation.
#ifndef KEX_UNPACK_LZ_BITS_H
#define KEX_UNPACK_LZ_BITS_H

#include <cstdint>

inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// The 16 bits that start at bit `bitPos` of `in`.
inline uint32_t PeekBits16At(const uint8_t* in, uint32_t bitPos) {
  return (LoadBigEndian32(in + (bitPos >> 3)) << (bitPos & 7)) >> 16;
}

#endif

// Bit input of the packed data, most significant bit first: a peek on a plain bit cursor (byte
// index * 8 + bit) for the table readers, and the 64-bit bit buffer of the LZ symbol loop. A
// peek loads 4 bytes from the cursor's byte, a refill 8 bytes from `next`; the input buffer's
// slack keeps both inside the allocation.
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

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadBigEndian32(p)) << 32 | LoadBigEndian32(p + 4);
}

// The next input bits left-aligned in a 64-bit word. `left` counts the valid bits; below them
// the word may hold some bits of the byte at `next` (a refill ORs in the same bits again).
// After Refill at least 56 bits are valid; every read takes at most 16.
struct LzBitBuffer {
  const uint8_t* next;  // first byte not yet (wholly) in `bits`
  uint64_t bits;        // the next input bits, most significant first
  uint32_t left;        // valid bits in `bits`, 0..63

  // Starts at bit `bitPos` of `in`.
  void Start(const uint8_t* in, uint32_t bitPos) {
    next = in + (bitPos >> 3);
    bits = 0;
    left = 0;
    Refill();
    Skip(bitPos & 7);
  }
  // Tops up to 56..63 valid bits without a branch.
  void Refill() {
    bits |= LoadBigEndian64(next) >> left;
    next += (63 - left) >> 3;
    left |= 56;
  }
  uint32_t Peek16() const { return static_cast<uint32_t>(bits >> 48); }
  void Skip(uint32_t n) {
    bits <<= n;
    left -= n;
  }
  // Reads n bits, 0 <= n <= 16.
  uint32_t Take(uint32_t n) {
    uint32_t v = static_cast<uint32_t>((bits >> 32) >> (32 - n));
    Skip(n);
    return v;
  }
  // Bit position of the next unread bit, counted from `in`.
  uint32_t Position(const uint8_t* in) const {
    return static_cast<uint32_t>(next - in) * 8 - left;
  }
};

#endif

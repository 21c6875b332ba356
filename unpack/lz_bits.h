// Bit input of the packed data, most significant bit first: a peek on a plain bit cursor (byte
// index * 8 + bit) for the table readers, and the bit buffer of the LZ symbol loop (a 64-bit
// word on 64-bit targets, a 32-bit one on 32-bit targets). A peek loads 4 bytes from the
// cursor's byte, a refill a word from `next`; the input buffer's slack keeps both inside the
// allocation.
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

// The bit buffer's word: 64 bits where registers are that wide, else 32 (a 64-bit shift costs
// a 32-bit target several instructions and a branch). KEX_LZ_WORD_BITS=32 chooses the narrow
// word on a 64-bit host too, so that the host's tests and fuzzers can run that path.
#ifndef KEX_LZ_WORD_BITS
#if UINTPTR_MAX > 0xFFFFFFFFu
#define KEX_LZ_WORD_BITS 64
#else
#define KEX_LZ_WORD_BITS 32
#endif
#endif
#if KEX_LZ_WORD_BITS == 64
using LzBitWord = uint64_t;
inline LzBitWord LoadBigEndianWord(const uint8_t* p) { return LoadBigEndian64(p); }
#else
using LzBitWord = uint32_t;
inline LzBitWord LoadBigEndianWord(const uint8_t* p) { return LoadBigEndian32(p); }
#endif

// x86-64 builds not made for BMI2 carry a second copy of the LZ symbol loop built for it
// (shifts by a register count without flags, masks of n bits in one step), chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__BMI2__) && \
    KEX_LZ_WORD_BITS == 64
#define KEX_LZ_BMI2_LOOP 1
#else
#define KEX_LZ_BMI2_LOOP 0
#endif

// The next input bits left-aligned in a word. `left` counts the valid bits; below them the
// word may hold some bits of the byte at `next` (a refill ORs in the same bits again).
// After Refill at least kRefilledBits bits are valid: 56 of a 64-bit word, 24 of a 32-bit one.
struct LzBitBuffer {
  static constexpr uint32_t kWordBits = 8 * sizeof(LzBitWord);
  static constexpr uint32_t kRefilledBits = kWordBits - 8;
  // A 32-bit word holds too little for two codes in a row: the symbol loop refills before
  // every code then, and between a distance slot's code and its extra bits.
  static constexpr bool kNarrow = kWordBits < 64;

  const uint8_t* next;  // first byte not yet (wholly) in `bits`
  LzBitWord bits;       // the next input bits, most significant first
  uint32_t left;        // valid bits in `bits`, 0..kWordBits - 1

  // Starts at bit `bitPos` of `in`.
  void Start(const uint8_t* in, uint32_t bitPos) {
    next = in + (bitPos >> 3);
    bits = 0;
    left = 0;
    Refill();
    Skip(bitPos & 7);
  }
  // Tops up to kRefilledBits..kWordBits - 1 valid bits without a branch; loads a word from
  // `next`.
  void Refill() {
    bits |= LoadBigEndianWord(next) >> left;
    next += (kWordBits - 1 - left) >> 3;
    left |= kRefilledBits;
  }
  // The top n bits, 1 <= n <= 32.
  uint32_t Top(uint32_t n) const { return static_cast<uint32_t>(bits >> (kWordBits - n)); }
  uint32_t Peek16() const { return Top(16); }
  // Drops n bits, n < kWordBits.
  void Skip(uint32_t n) {
    bits <<= n;
    left -= n;
  }
  // Bit position of the next unread bit, counted from `in`.
  uint32_t Position(const uint8_t* in) const {
    return static_cast<uint32_t>(next - in) * 8 - left;
  }
};

#endif

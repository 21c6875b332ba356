// RangeDecoder: the carry-less arithmetic decoder of PPM blocks, over any byte source with
// `uint8_t NextInputByte()` (the Unpacker's packed input, or memory in tests). All arithmetic is
// modulo 2^32. The model drives it through GetCount / DecodeBinary / Consume / Normalize.
// It keeps the input's distance from the interval's start (code - low) rather than the input
// itself: every decision reads that distance, and only the normalisation needs `low`.
#ifndef KEX_UNPACK_PPM_RANGE_DECODER_H
#define KEX_UNPACK_PPM_RANGE_DECODER_H

#include <cstdint>

template <class Source>
class RangeDecoder {
 public:
  static constexpr bool kEncodes = false;
  static constexpr uint32_t kTop = 1u << 24;     // a byte is final once low and low+range agree above it
  static constexpr uint32_t kBottom = 1u << 15;  // smallest range after Normalize

  void Attach(Source* s) { source = s; }
  uint8_t NextInputByte() { return source->NextInputByte(); }

  void Init() {
    low = offset = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) offset = (offset << 8) | source->NextInputByte();
  }
  // Count within [0, scale) of the next symbol; scale or more only on corrupt input. A range that
  // a corrupt stream has driven to zero yields a count that every caller rejects.
  uint32_t GetCount(uint32_t scale) {
    range /= scale;
    return range ? offset / range : 0xFFFFFFFF;
  }
  uint32_t GetCountShift(int shift) {
    range >>= shift;
    return range ? offset / range : 0xFFFFFFFF;
  }
  void Consume(uint32_t lowCount, uint32_t highCount) {
    const uint32_t below = range * lowCount;
    low += below;
    offset -= below;
    range *= highCount - lowCount;
  }
  // Two-way decision with total 2^14: true for the interval [0, p), false for [p, 2^14). The
  // same as GetCountShift(14) < p, without the division: offset / r < p exactly when
  // offset < p * r, and p * r stays below 2^32 (p < 2^14, r < 2^18).
  bool DecodeBinary(uint32_t p) {
    range >>= 14;
    const uint32_t bound = range * p;
    if (offset < bound) {
      range = bound;
      return true;
    }
    low += bound;
    offset -= bound;
    range *= (1u << 14) - p;
    return false;
  }
  void Normalize() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) break;
        range = (0 - low) & (kBottom - 1);
      }
      // (code << 8 | byte) - (low << 8) modulo 2^32: the byte fills the low 8 bits the shift cleared.
      offset = (offset << 8) | source->NextInputByte();
      range <<= 8;
      low <<= 8;
    }
  }

  uint32_t low = 0;     // start of the current interval
  uint32_t offset = 0;  // the four input bytes under the decoder, as a number, minus low
  uint32_t range = 0;  // width of the current interval

 private:
  Source* source = nullptr;
};

#endif

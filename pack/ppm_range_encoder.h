// RangeEncoder: the writing twin of the PPM RangeDecoder (carry-less, 32-bit, bytes out whenever
// the top byte of the interval is settled). It drives PpmModel from the encoding side.
#ifndef KEX_PACK_PPM_RANGE_ENCODER_H
#define KEX_PACK_PPM_RANGE_ENCODER_H

#include <cstdint>
#include <vector>

class RangeEncoder {
 public:
  static constexpr bool kEncodes = true;
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;

  void Start(std::vector<uint8_t>* sink) {
    out = sink;
    low = 0;
    range = 0xFFFFFFFF;
  }
  void Encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
    range /= scale;
    low += range * lowCount;
    range *= highCount - lowCount;
    ok = ok && range != 0;
  }
  void EncodeBinary(uint32_t p, bool isSymbol) {
    range >>= 14;
    if (isSymbol) {
      range *= p;
    } else {
      low += range * p;
      range *= (1u << 14) - p;
    }
    ok = ok && range != 0;
  }
  void Normalize() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) break;
        range = (0 - low) & (kBottom - 1);
      }
      out->push_back(static_cast<uint8_t>(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }
  // The four bytes the decoder holds in `code` when it reads the last symbol.
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      out->push_back(static_cast<uint8_t>(low >> 24));
      low <<= 8;
    }
  }

  bool ok = true;  // false once an interval of width 0 was asked for (the stream is then unusable)

 private:
  std::vector<uint8_t>* out = nullptr;
  uint32_t low = 0;
  uint32_t range = 0;
};

#endif

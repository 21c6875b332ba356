// PackedNameDecoder: the packed UTF-16 name stored after the zero byte of a name field. A high
// byte comes first, then groups of four two-bit actions, each flag byte before its group.
#include "archive/block_format.h"

size_t PackedNameDecoder::Decode(const uint8_t* oem, size_t oemLength, const uint8_t* packed,
                                 size_t packedCount, wchar_t* out, size_t capacity) {
  size_t in = 0;
  auto next = [&]() -> unsigned { return in < packedCount ? packed[in++] : (in++, 0u); };
  auto oemAt = [&](size_t pos) -> unsigned { return pos < oemLength ? oem[pos] : 0u; };
  flagByte = 0;
  flagBits = 0;
  unsigned high = next();
  size_t pos = 0;
  while (in < packedCount && pos < capacity) {
    if (flagBits == 0) {
      flagByte = uint8_t(next());
      flagBits = 8;
    }
    switch (flagByte >> 6) {
      case 0:
        out[pos++] = wchar_t(next());
        break;
      case 1:
        out[pos++] = wchar_t(next() + (high << 8));
        break;
      case 2: {
        unsigned low = next();
        out[pos++] = wchar_t(low | (next() << 8));
        break;
      }
      default: {
        unsigned length = next();
        if (length & 0x80) {
          unsigned correction = next();
          for (length = (length & 0x7F) + 2; length > 0 && pos < capacity; --length, ++pos)
            out[pos] = wchar_t(((oemAt(pos) + correction) & 0xFF) + (high << 8));
        } else {
          for (length += 2; length > 0 && pos < capacity; --length, ++pos) out[pos] = wchar_t(oemAt(pos));
        }
        break;
      }
    }
    flagByte = uint8_t(flagByte << 2);
    flagBits -= 2;
  }
  if (pos >= capacity) pos = capacity - 1;
  out[pos] = 0;
  return pos;
}

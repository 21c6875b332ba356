// Name encodings of the writer: the packed UTF-16 form that rides behind an OEM name, and the
// UTF-8/UTF-16 conversions used for Unicode names and comments.
#include <map>

#include "pack/block_writer.h"

namespace {

// A run copied from the OEM name covers 2 to 129 units (length byte 0..0x7F, plus 2).
constexpr size_t kMaxRun = 0x7F + 2;

class PackedNameEncoder {
 public:
  PackedNameEncoder(const std::string& oem, const std::u16string& wide) : oem(oem), wide(wide) {}

  Bytes Encode() {
    high = MostCommonHighByte();
    out.push_back(high);
    size_t pos = 0;
    while (pos < wide.size()) pos += EncodeAt(pos);
    return out;
  }

 private:
  unsigned OemAt(size_t pos) const { return pos < oem.size() ? uint8_t(oem[pos]) : 0; }

  uint8_t MostCommonHighByte() const {
    std::map<unsigned, size_t> counts;
    for (char16_t c : wide)
      if (c >> 8) ++counts[c >> 8];
    unsigned best = 0;
    size_t bestCount = 0;
    for (auto& [byte, count] : counts)
      if (count > bestCount) best = byte, bestCount = count;
    return uint8_t(best);
  }

  // Units from `pos` equal to the OEM bytes at the same positions.
  size_t PlainRun(size_t pos) const {
    size_t n = 0;
    while (pos + n < wide.size() && n < kMaxRun && OemAt(pos + n) != 0 && wide[pos + n] == OemAt(pos + n)) ++n;
    return n;
  }

  // Units from `pos` that are the OEM bytes plus one correction, with the common high byte.
  size_t CorrectedRun(size_t pos, uint8_t* correction) const {
    if (OemAt(pos) == 0 || (wide[pos] >> 8) != high) return 0;
    *correction = uint8_t((wide[pos] & 0xFF) - OemAt(pos));
    size_t n = 0;
    while (pos + n < wide.size() && n < kMaxRun && OemAt(pos + n) != 0 &&
           wide[pos + n] == char16_t(((OemAt(pos + n) + *correction) & 0xFF) | (high << 8)))
      ++n;
    return n;
  }

  void Action(unsigned code) {
    if (bitsLeft == 0) {
      flagPos = out.size();
      out.push_back(0);
      bitsLeft = 8;
    }
    bitsLeft -= 2;
    out[flagPos] |= uint8_t(code << bitsLeft);
  }

  size_t EncodeAt(size_t pos) {
    uint8_t correction = 0;
    size_t plain = PlainRun(pos);
    size_t corrected = CorrectedRun(pos, &correction);
    if (plain >= 2 && plain >= corrected) {
      Action(3);
      out.push_back(uint8_t(plain - 2));
      return plain;
    }
    if (corrected >= 2) {
      Action(3);
      out.push_back(uint8_t(0x80 | (corrected - 2)));
      out.push_back(correction);
      return corrected;
    }
    char16_t c = wide[pos];
    if ((c >> 8) == 0) {
      Action(0);
      out.push_back(uint8_t(c));
    } else if ((c >> 8) == high) {
      Action(1);
      out.push_back(uint8_t(c));
    } else {
      Action(2);
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
    }
    return 1;
  }

  const std::string& oem;       // the OEM name the runs copy from
  const std::u16string& wide;   // the name to encode
  Bytes out;                    // packed bytes: high byte, then flag bytes and their actions
  uint8_t high = 0;             // high byte of action 1 and corrected runs
  size_t flagPos = 0;           // the flag byte being filled
  int bitsLeft = 0;             // flag bits still free in it
};

}  // namespace

Bytes EncodePackedName(const std::string& oem, const std::u16string& wide) {
  return PackedNameEncoder(oem, wide).Encode();
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = uint8_t(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) > text.size() - 1) break;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      uint8_t n = uint8_t(text[i + k]);
      if ((n >> 6) != 2) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    if (!ok) break;
    i += extra + 1;
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

Bytes Utf16LeBytes(const std::u16string& text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

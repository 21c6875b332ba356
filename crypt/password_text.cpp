// UTF-8 passwords: a strict decoder into the UTF-16 units of the key derivation, the cut at 127
// units that never splits a character, and the wide form read from windows and consoles.
#include "crypt/password_text.h"

#include <cstring>

#include "crypt/wipe.h"

namespace {

// One code point from well-formed UTF-8 at `p`; returns its byte length, 0 when malformed.
size_t DecodeOne(const unsigned char* p, uint32_t* code) {
  const unsigned char c = p[0];
  size_t length;
  uint32_t value, least;
  if (c < 0x80) {
    *code = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    length = 2, value = c & 0x1F, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, value = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, value = c & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;  // also the terminator: a sequence cut short
    value = value << 6 | (p[i] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// Walks the whole characters of the first 127 units; `units` may be null. Returns false at a
// malformed sequence before the walk ends; `bytes` and `count` say how far it went.
bool Walk(const char* text, uint16_t* units, size_t* bytes, size_t* count) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t at = 0, n = 0;
  // A buffer of kPasswordSize - 1 bytes cut anywhere holds the first 127 units whole: what
  // follows them is not looked at.
  while (p[at] != 0 && n < size_t(kPasswordUnits)) {
    uint32_t code = 0;
    const size_t length = DecodeOne(p + at, &code);
    if (length == 0) return false;
    const size_t need = code >= 0x10000 ? 2 : 1;
    if (n + need > size_t(kPasswordUnits)) break;
    if (units) {
      if (need == 2) {
        units[n] = uint16_t(0xD800 + ((code - 0x10000) >> 10));
        units[n + 1] = uint16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        units[n] = uint16_t(code);
      }
    }
    n += need;
    at += length;
  }
  *bytes = at;
  *count = n;
  return true;
}

}  // namespace

bool PasswordTextUnits(const char* text, uint16_t* units, size_t* count) {
  uint16_t decoded[kPasswordUnits + 1];
  size_t bytes = 0, n = 0;
  const bool ok = Walk(text, decoded, &bytes, &n);
  if (ok) {
    std::memcpy(units, decoded, n * sizeof decoded[0]);
    units[n] = 0;
    *count = n;
  }
  WipeMemory(decoded, sizeof decoded);
  return ok;
}

size_t PasswordTextLength(const char* text) {
  size_t bytes = 0, count = 0;
  if (Walk(text, nullptr, &bytes, &count)) return bytes;
  size_t length = 0;
  while (length < size_t(kPasswordUnits) && text[length]) ++length;
  return length;
}

void CopyPasswordText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t length = text ? PasswordTextLength(text) : 0;
  if (length > size - 1) {
    // A buffer smaller than a password's: cut before the character the end would split.
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  if (length > 0) std::memcpy(out, text, length);
  std::memset(out + length, 0, size - length);
}

void PasswordFromWide(const wchar_t* wide, char* out) {
  size_t at = 0, units = 0;
  for (size_t i = 0; wide[i] != 0; ++i) {
    uint32_t code = uint32_t(wide[i]) & 0xFFFF;
    size_t need = 1;
    if (code >= 0xD800 && code <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + ((uint32_t(wide[i + 1]) & 0xFFFF) - 0xDC00);
      need = 2;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (units + need > size_t(kPasswordUnits)) break;
    unsigned char* p = reinterpret_cast<unsigned char*>(out + at);
    if (code < 0x80) {
      p[0] = uint8_t(code);
      at += 1;
    } else if (code < 0x800) {
      p[0] = uint8_t(0xC0 | code >> 6);
      p[1] = uint8_t(0x80 | (code & 0x3F));
      at += 2;
    } else if (code < 0x10000) {
      p[0] = uint8_t(0xE0 | code >> 12);
      p[1] = uint8_t(0x80 | (code >> 6 & 0x3F));
      p[2] = uint8_t(0x80 | (code & 0x3F));
      at += 3;
    } else {
      p[0] = uint8_t(0xF0 | code >> 18);
      p[1] = uint8_t(0x80 | (code >> 12 & 0x3F));
      p[2] = uint8_t(0x80 | (code >> 6 & 0x3F));
      p[3] = uint8_t(0x80 | (code & 0x3F));
      at += 4;
    }
    units += need;
    i += need - 1;
  }
  std::memset(out + at, 0, size_t(kPasswordSize) - at);
}

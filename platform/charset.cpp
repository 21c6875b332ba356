// The portable half of the character-set services: the lead-byte table and stepping, UTF-8
// decoding, little-endian UTF-16, equality tests, numbers and bounded formatting.
#include "platform/charset.h"

#include <cstring>

#include "platform/strings.h"

namespace {
LeadByteTable leadBytes;  // all false until the backend fills it (before main)
}  // namespace

const LeadByteTable& CurrentLeadByteTable() { return leadBytes; }
void SetLeadByteTable(const LeadByteTable& table) { leadBytes = table; }

// Stepping with NextChar keeps the test on first bytes only. With the 936 table, a two-byte
// character whose second byte is 0x5C is passed over whole, so a search for a backslash does not
// stop inside it.
const char* FindCharMb(const char* s, char c) {
  for (; *s != 0; s = NextChar(s)) {
    if (*s == c) return s;
  }
  // The loop ends on the terminator, so a search for the zero character returns its position, as
  // strchr does.
  return c == 0 ? s : nullptr;
}

const char* FindLastCharMb(const char* s, char c) {
  const char* found = nullptr;
  for (; *s != 0; s = NextChar(s)) {
    // The scan runs forward over the whole string and keeps the latest match, because from the end
    // a trail byte cannot be told from a single-byte character.
    if (*s == c) found = s;
  }
  return c == 0 ? s : found;
}

char* FindCharMb(char* s, char c) {
  return const_cast<char*>(FindCharMb(static_cast<const char*>(s), c));
}
char* FindLastCharMb(char* s, char c) {
  return const_cast<char*>(FindLastCharMb(static_cast<const char*>(s), c));
}

namespace {

// Number of continuation bytes after a UTF-8 lead byte and its payload bits; -1 when the byte
// cannot start a sequence.
int Utf8Trail(unsigned char c, uint32_t* bits) {
  // The masks strip the length marker and keep the payload: 0xC3 gives 3 with one byte to follow.
  // On -1 `*bits` is left unset, so the caller must test the result first.
  if (c < 0x80) return *bits = c, 0;
  if ((c & 0xE0) == 0xC0) return *bits = c & 0x1F, 1;
  if ((c & 0xF0) == 0xE0) return *bits = c & 0x0F, 2;
  if ((c & 0xF8) == 0xF0) return *bits = c & 0x07, 3;
  return -1;
}

}  // namespace

void Utf8ToWide(const char* src, wchar_t* dst, size_t dstSize) {
  if (dstSize == 0) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  size_t left = dstSize - 1;  // units of capacity
  size_t out = 0;
  while (*s != 0) {
    uint32_t code;
    int trail = Utf8Trail(*s, &code);
    if (trail < 0) break;
    int i = 1;
    for (; i <= trail; i++) {
      // The terminator fails this test too, so a sequence cut off by the end of the string is
      // never read past it.
      if ((s[i] & 0xC0) != 0x80) break;
      code = (code << 6) | (s[i] & 0x3F);
    }
    if (i <= trail) break;
    if (left == 0) break;
    if (code <= 0xFFFF) {
      dst[out++] = wchar_t(code);
      left--;
    } else {
      // A pair is stored whole or not at all, so running out of room cannot leave half a character
      // behind.
      if (left < 2 || code > 0x10FFFF) break;
      // For U+1F600 the high unit is 0xD800 + (0xF600 >> 10) = 0xD83D and the low one 0xDC00 +
      // 0x200 = 0xDE00. The low half needs no subtraction because 0x10000 has no bits in the
      // lowest ten.
      dst[out++] = wchar_t(0xD800 + ((code - 0x10000) >> 10));
      dst[out++] = wchar_t(0xDC00 + (code & 0x3FF));
      left -= 2;
    }
    s += trail + 1;
  }
  dst[out] = 0;
}

bool WideToUtf8(const wchar_t* src, char* dst, size_t dstSize) {
  size_t out = 0;
  for (size_t i = 0;; i++) {
    uint32_t code = uint32_t(src[i]) & 0xFFFF;
    if (code == 0) break;
    // Looking one unit ahead stays inside the string: the current unit is not zero, so the next is
    // at worst the terminator.
    if (code >= 0xD800 && code <= 0xDBFF && (uint32_t(src[i + 1]) & 0xFC00) == 0xDC00) {
      code = 0x10000 + ((code - 0xD800) << 10) + ((uint32_t(src[i + 1]) & 0xFFFF) - 0xDC00);
      i++;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    unsigned char bytes[4];
    size_t n;
    if (code < 0x80) {
      bytes[0] = uint8_t(code), n = 1;
    } else if (code < 0x800) {
      bytes[0] = uint8_t(0xC0 | (code >> 6)), bytes[1] = uint8_t(0x80 | (code & 0x3F)), n = 2;
    } else if (code < 0x10000) {
      bytes[0] = uint8_t(0xE0 | (code >> 12)), bytes[1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
      bytes[2] = uint8_t(0x80 | (code & 0x3F)), n = 3;
    } else {
      bytes[0] = uint8_t(0xF0 | (code >> 18)), bytes[1] = uint8_t(0x80 | ((code >> 12) & 0x3F));
      bytes[2] = uint8_t(0x80 | ((code >> 6) & 0x3F)), bytes[3] = uint8_t(0x80 | (code & 0x3F));
      n = 4;
    }
    // Using >= keeps one byte for the terminator: a 4-byte character needs a `dstSize` of 5. On
    // failure the text written so far is dropped, not cut.
    if (out + n >= dstSize) {
      if (dstSize > 0) dst[0] = 0;
      return false;
    }
    std::memcpy(dst + out, bytes, n);
    out += n;
  }
  // Reached only for an empty source with a `dstSize` of 0, since the loop keeps `out` below
  // `dstSize`.
  if (out >= dstSize) return false;
  dst[out] = 0;
  return true;
}

bool NameToUtf8(const char* name, const wchar_t* wideName, char* out, size_t size) {
  if (size == 0) return false;
  if (wideName != nullptr && wideName[0] != 0) return WideToUtf8(wideName, out, size);
  if (name == nullptr) name = "";
  if (AnsiCodePage() == 65001) {
    size_t length = std::strlen(name);
    if (length >= size) {
      out[0] = 0;
      return false;
    }
    std::memcpy(out, name, length + 1);
    return true;
  }
  wchar_t wide[kNameSize];
  if (!AnsiToWide(name, wide, kNameSize)) {
    out[0] = 0;
    return name[0] == 0;
  }
  return WideToUtf8(wide, out, size);
}

void Utf8ToNames(const char* text, char* name, wchar_t* wideName) {
  Utf8ToWide(text, wideName, kNameSize);
  if (AnsiCodePage() == 65001) {
    size_t length = std::strlen(text);
    if (length >= kNameSize) length = kNameSize - 1;
    std::memcpy(name, text, length);
    name[length] = 0;
  } else if (!WideToAnsi(wideName, name, kNameSize)) {
    name[0] = 0;
  }
}

// `dst` must hold 2 * `count` bytes. When the first `count` units contain no zero, the result has
// no terminator.
uint8_t* WideToLeBytes(const wchar_t* src, uint8_t* dst, size_t count) {
  for (size_t i = 0; i < count; i++) {
    uint32_t c = uint32_t(src[i]);
    dst[2 * i] = uint8_t(c);
    dst[2 * i + 1] = uint8_t(c >> 8);
    if (c == 0) break;
  }
  return dst;
}

wchar_t* LeBytesToWide(const uint8_t* src, wchar_t* dst, size_t count) {
  for (size_t i = 0; i < count; i++) {
    dst[i] = wchar_t(src[2 * i] | (src[2 * i + 1] << 8));
    if (dst[i] == 0) break;
  }
  return dst;
}

int CompareBytes(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : -1; }
int CompareBytesN(const char* a, const char* b, size_t count) {
  return std::strncmp(a, b, count) == 0 ? 0 : -1;
}
int CompareMemory(const void* a, const void* b, size_t length) {
  return std::memcmp(a, b, length) == 0 ? 0 : -1;
}
int CompareBytes(const wchar_t* a, const wchar_t* b) {
  for (;; a++, b++) {
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

int CompareNoCase(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b && ToUpperWide(*a) != ToUpperWide(*b)) return -1;
    if (*a == 0) return 0;
  }
}

int CompareNoCaseN(const wchar_t* a, const wchar_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] == 0 || b[i] == 0) return -1;  // shorter than `count`, as the narrow form
    if (a[i] != b[i] && ToUpperWide(a[i]) != ToUpperWide(b[i])) return -1;
  }
  return 0;
}

unsigned char ToUpperForDrive(unsigned char c) { return c == 'i' ? 'I' : ToUpperOem(c); }

bool IsPrintableAscii(const char* s) {
  for (; *s != 0; s++) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c < 32 || c > 127) return false;
  }
  return true;
}

bool IsPrintableAscii(const wchar_t* s) {
  for (; *s != 0; s++) {
    if (*s < 32 || *s > 127) return false;
  }
  return true;
}

// The value wraps modulo 2^32: "12ab" gives 12, "4294967296" gives 0.
uint32_t ParseDecimal(const char* s) {
  uint32_t value = 0;
  for (; IsDigit(*s); s++) value = value * 10 + uint32_t(*s - '0');
  return value;
}

uint32_t ParseDecimal(const wchar_t* s) {
  uint32_t value = 0;
  for (; *s >= L'0' && *s <= L'9'; s++) value = value * 10 + uint32_t(*s - L'0');
  return value;
}

int FormatText(char* dst, size_t dstSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = FormatTextV(dst, dstSize, format, args);
  va_end(args);
  return length;
}

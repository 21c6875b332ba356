// Native character sets: UTF-8 is the ANSI code page and a fixed code page 437 table is the
// OEM code page. Case folding covers Latin, Greek and Cyrillic letters, enough for names.
#include <iconv.h>

#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "platform/strings.h"

namespace {

// Code page 437, bytes 0x80..0xFF as Unicode code points.
const uint16_t kOem437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes below 0x80 are ASCII and map to themselves; the table starts at 0x80, so 0x81 reads entry
// 1, U+00FC.
uint32_t OemToCode(unsigned char c) { return c < 0x80 ? c : kOem437[c - 0x80]; }

// '?' for a code point that code page 437 does not have.
unsigned char CodeToOem(uint32_t code) {
  if (code < 0x80) return uint8_t(code);
  for (int i = 0; i < 128; i++) {
    if (kOem437[i] == code) return uint8_t(0x80 + i);
  }
  return '?';
}

// Lenient UTF-8 decoding of one character (U+FFFD for a bad sequence); advances `s`.
uint32_t DecodeUtf8(const unsigned char*& s, const unsigned char* end) {
  // The first byte is read without a test against `end`, so callers must make sure that `s` is
  // below it. At least this byte is consumed on each call, which lets the callers' loops finish on
  // bad input.
  unsigned char c = *s++;
  if (c < 0x80) return c;
  int trail = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (trail < 0) return 0xFFFD;
  // The shift gives the payload mask of each length: 0x1F for one trail byte, 0x0F for two, 0x07
  // for three.
  uint32_t code = c & (0x3F >> trail);
  for (int i = 0; i < trail; i++) {
    // The byte that breaks a sequence is not consumed and is decoded on its own next: E2 41 gives
    // U+FFFD and then 'A'.
    if (s >= end || (*s & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (*s++ & 0x3F);
  }
  return code;
}

// Goes through WideToUtf8 so that the encoding rules stay in one place. `out` must have room for 5
// bytes, the longest form and its terminator; a code of 0 gives length 0.
size_t EncodeUtf8(uint32_t code, char* out) {
  wchar_t wide[3] = {0, 0, 0};
  if (code > 0xFFFF) {
    wide[0] = wchar_t(0xD800 + ((code - 0x10000) >> 10));
    wide[1] = wchar_t(0xDC00 + (code & 0x3FF));
  } else {
    wide[0] = wchar_t(code);
  }
  WideToUtf8(wide, out, 5);
  return std::strlen(out);
}

uint32_t FoldCase(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // In this block capitals are even and the small letter follows, so setting the lowest bit folds
  // both to the small one: 0x100 and 0x101 give 0x101. The next block has its capitals on odd
  // codes and therefore adds 1 to those instead.
  if (c >= 0x100 && c <= 0x137) return c | 1;
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Covers fewer letters than FoldCase; its one caller, ToUpperOem, can only use a result that code
// page 437 contains. The skipped codes are the division sign (0xF7) and the final sigma (0x3C2),
// which have no capital 32 below.
uint32_t UpperCase(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  return c;
}

// Orders by folded code point, not by byte, and a string that is a prefix of the other sorts
// first. Malformed sequences decode to U+FFFD and so compare equal to each other.
int CompareFolded(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  const unsigned char* endA = pa + lengthA;
  const unsigned char* endB = pb + lengthB;
  while (pa < endA && pb < endB) {
    uint32_t ca = FoldCase(DecodeUtf8(pa, endA));
    uint32_t cb = FoldCase(DecodeUtf8(pb, endB));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (pa < endA) return 1;
  if (pb < endB) return -1;
  return 0;
}

char oemStatic[kNameSize];  // the buffer of OemToAnsiStatic

// The constructor runs during static initialisation. The table it fills is zero-initialised before
// any constructor runs, so the order of the source files does not matter.
struct LeadByteInit {
  LeadByteInit() { InitLeadByteTable(); }
} leadByteInit;

}  // namespace

bool BuildLeadByteTable(unsigned codePage, LeadByteTable* table) {
  // Clearing first means that an unknown page also leaves a defined table, one without lead bytes,
  // along with the false result.
  std::memset(table, 0, sizeof(*table));
  if (codePage == 936) {
    for (int b = 0x81; b <= 0xFE; b++) table->lead[b] = true;
    table->multiByte = true;
    return true;
  }
  if (codePage == 65001) {
    table->multiByte = true;
    return true;
  }
  return codePage == 437 || codePage == 850 || (codePage >= 1250 && codePage <= 1258);
}

// Also puts the UTF-8 table back when SetLeadByteTable has installed another one.
void InitLeadByteTable() {
  LeadByteTable table;
  BuildLeadByteTable(65001, &table);
  SetLeadByteTable(table);
}

void AnsiToOem(const char* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  // Decoding takes at least one source byte for each byte written: the two bytes C3 A9 become the
  // single byte 0x82.
  const unsigned char* end = s + std::strlen(src);
  size_t out = 0;  // never ahead of the source position: in-place conversion is safe
  while (s < end && out + 1 < dstSize) dst[out++] = char(CodeToOem(DecodeUtf8(s, end)));
  dst[out] = 0;
}

void OemToAnsi(const char* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return;
  // A name of ASCII characters only (almost every one) is its own UTF-8: copied, or left in
  // place, as it is, cut to the destination.
  size_t length = 0;
  while (src[length] != 0 && static_cast<unsigned char>(src[length]) < 0x80) ++length;
  if (src[length] == 0) {
    if (length >= dstSize) length = dstSize - 1;
    if (dst != src) std::memmove(dst, src, length);
    dst[length] = 0;
    return;
  }
  char result[4 * kNameSize];
  size_t out = 0;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(src); *s != 0; s++) {
    char bytes[5];
    size_t n = EncodeUtf8(OemToCode(*s), bytes);
    if (out + n >= sizeof(result)) break;
    std::memcpy(result + out, bytes, n);
    out += n;
  }
  result[out] = 0;
  // Cut to the destination at a character boundary.
  size_t keep = out < dstSize ? out : dstSize - 1;
  while (keep > 0 && keep < out && (static_cast<unsigned char>(result[keep]) & 0xC0) == 0x80) {
    keep--;
  }
  std::memcpy(dst, result, keep);
  dst[keep] = 0;
}

const char* OemToAnsiStatic(const char* src) {
  OemToAnsi(src, oemStatic, sizeof(oemStatic));
  return oemStatic;
}

bool WideToAnsi(const wchar_t* src, char* dst, size_t dstSize) {
  return WideToUtf8(src, dst, dstSize);
}

namespace {

// Whole-string iconv from one character set to another; false on any unconvertible byte or
// when the result (and its terminator) does not fit.
bool ConvertWithIconv(const char* to, const char* from, const char* src, char* dst, size_t dstSize) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  char* in = const_cast<char*>(src);
  size_t inLeft = std::strlen(src);
  char* out = dst;
  // `dstSize` must be at least 1 or this wraps around. WideToCodePage tests for 0 beforehand, and
  // CodePageToWide passes its own fixed buffer.
  size_t outLeft = dstSize - 1;
  // iconv stops with -1 on a bad or unconvertible sequence and when the output is full. It
  // advances `out` as it writes, so the terminator lands right after the converted part, at most
  // in the byte held back above.
  bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1) && inLeft == 0;
  iconv_close(cd);
  *out = 0;
  return ok;
}

// 1251 gives "CP1251". The callers' 16 bytes hold the longest case, "CP" with ten digits and the
// terminator.
void IconvName(unsigned codePage, char* name, size_t size) {
  if (codePage == 65001) {
    std::snprintf(name, size, "UTF-8");
  } else {
    std::snprintf(name, size, "CP%u", codePage);
  }
}

}  // namespace

bool WideToCodePage(unsigned codePage, const wchar_t* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  // UTF-8 is the middle step because the wide strings carry UTF-16 units in wchar_t, and
  // WideToUtf8 joins surrogate pairs before iconv sees them. A string whose UTF-8 form does not
  // fit this buffer fails, whatever the size of `dst`.
  char utf8[4 * kNameSize];
  char name[16];
  IconvName(codePage, name, sizeof name);
  bool ok = WideToUtf8(src, utf8, sizeof utf8) && ConvertWithIconv(name, "UTF-8", utf8, dst, dstSize);
  if (!ok) dst[0] = 0;
  return ok;
}

bool CodePageToWide(unsigned codePage, const char* src, wchar_t* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  char utf8[4 * kNameSize];
  char name[16];
  IconvName(codePage, name, sizeof name);
  bool ok = ConvertWithIconv("UTF-8", name, src, utf8, sizeof utf8) && AnsiToWide(utf8, dst, dstSize);
  // Needed when the iconv step fails, because AnsiToWide is then not called and `dst` has not been
  // touched.
  if (!ok) dst[0] = 0;
  return ok;
}

// Lenient where Utf8ToWide is strict: a malformed sequence becomes U+FFFD and decoding goes on.
// Lack of room is a failure with an empty result, not a cut.
bool AnsiToWide(const char* src, wchar_t* dst, size_t dstSize) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  const unsigned char* end = s + std::strlen(src);
  size_t out = 0;
  while (s < end) {
    uint32_t code = DecodeUtf8(s, end);
    // The decoder can return values that are no characters, such as an encoded surrogate or a code
    // above 0x10FFFF. They are replaced here so that the output holds surrogates only in proper
    // pairs.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    size_t need = code > 0xFFFF ? 2 : 1;
    if (out + need >= dstSize) {
      if (dstSize > 0) dst[0] = 0;
      return false;
    }
    if (need == 2) {
      dst[out++] = wchar_t(0xD800 + ((code - 0x10000) >> 10));
      dst[out++] = wchar_t(0xDC00 + (code & 0x3FF));
    } else {
      dst[out++] = wchar_t(code);
    }
  }
  if (out >= dstSize) return false;
  dst[out] = 0;
  return true;
}

int CompareNoCase(const char* a, const char* b) {
  return CompareFolded(a, std::strlen(a), b, std::strlen(b));
}

int CompareNoCaseN(const char* a, const char* b, size_t count) {
  // Here `count` limits bytes, and strnlen keeps the scan from passing the end of a shorter
  // string.
  size_t lengthA = strnlen(a, count);
  size_t lengthB = strnlen(b, count);
  int result = CompareFolded(a, lengthA, b, lengthB);
  // Equal text is not enough when a string ended early: "ab" against "ab" with a `count` of 3
  // returns 1.
  if (result == 0 && (lengthA < count || lengthB < count)) return lengthA < lengthB ? -1 : 1;
  return result;
}

unsigned char ToUpperOem(unsigned char c) {
  uint32_t upper = UpperCase(OemToCode(c));
  unsigned char back = CodeToOem(upper);
  // '?' from CodeToOem means that the capital is not in code page 437, and the byte then stays as
  // it was. 0x81 (U+00FC) becomes 0x9A, but 0x88 (U+00EA) is kept because U+00CA has no entry.
  return back == '?' && upper != '?' ? c : back;
}

// Only ASCII letters change: in UTF-8 a byte from 0x80 up is part of a longer sequence and has no
// case of its own.
unsigned char ToUpperAnsi(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

wchar_t ToUpperWide(wchar_t c) {
  if (c >= L'a' && c <= L'z') return wchar_t(c - 0x20);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) ||  // Latin-1 à..þ (not ÷)
      (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||  // Greek α..ϋ (not final ς)
      (c >= 0x430 && c <= 0x44F))                  // Cyrillic а..я
    return wchar_t(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return wchar_t(c - 0x50);  // Cyrillic ѐ..џ (ё -> Ё)
  return c;
}

int FormatTextV(char* dst, size_t dstSize, const char* format, va_list args) {
  if (dstSize == 0) return 0;
  size_t size = dstSize < kNameSize ? dstSize : kNameSize;
  int length = std::vsnprintf(dst, size, format, args);
  if (length < 0) {
    dst[0] = 0;
    return 0;
  }
  // vsnprintf returns the length the full text would have had, so the length after cutting is
  // measured on the buffer.
  return int(std::strlen(dst));
}

unsigned AnsiCodePage() { return 65001; }

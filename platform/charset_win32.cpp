// Win32 character sets: the ANSI and OEM code pages of the system, CompareStringA for the
// locale's ordering, CharUpperA for case and wvsprintfA for formatting.
#include <windows.h>
// winuser.h maps these names to CharToOemA and OemToCharA; the functions below are ours.
#undef AnsiToOem
#undef OemToAnsi

#include <cstring>

#include "platform/charset.h"
#include "platform/strings.h"

namespace {

// Converts text between the ANSI and OEM code pages, UTF-16 and a chosen code page, and compares,
// upcases and formats narrow text by Win32 rules. A static object fills the shared lead-byte table
// before main runs, so that stepping by character knows which bytes start a pair. AnsiToOem and
// OemToAnsi cut text that does not fit, whereas the conversions to and from UTF-16 give the whole
// text or an empty string and false. No function writes to a buffer of size 0.
char oemStatic[kNameSize];  // the buffer of OemToAnsiStatic

struct LeadByteInit {
  LeadByteInit() { InitLeadByteTable(); }
} leadByteInit;

// Length of `s` cut to `dstSize` - 1, never splitting a double-byte character.
size_t FitLength(const char* s, size_t dstSize) {
  size_t length = 0;
  while (s[length] != 0) {
    size_t step = NextChar(s + length) - (s + length);
    // The extra 1 is the terminator: with dstSize 4 and two single bytes followed by a pair, 2 + 2
    // + 1 = 5 exceeds 4, so the length stays 2.
    if (length + step + 1 > dstSize) break;
    length += step;
  }
  return length;
}

}  // namespace

bool BuildLeadByteTable(unsigned codePage, LeadByteTable* table) {
  std::memset(table, 0, sizeof(*table));
  CPINFO info;
  if (!GetCPInfo(codePage, &info)) return false;
  table->multiByte = info.MaxCharSize > 1;
  for (int b = 0; b < 256; b++) table->lead[b] = IsDBCSLeadByteEx(codePage, BYTE(b)) != 0;
  return true;
}

void InitLeadByteTable() {
  LeadByteTable table;
  std::memset(&table, 0, sizeof(table));
  CPINFO info;
  if (GetCPInfo(CP_ACP, &info)) table.multiByte = info.MaxCharSize > 1;
  for (int b = 0; b < 256; b++) table.lead[b] = IsDBCSLeadByte(BYTE(b)) != 0;
  SetLeadByteTable(table);
}

void AnsiToOem(const char* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return;
  DWORD length = DWORD(FitLength(src, dstSize));
  CharToOemBuffA(src, dst, length);
  dst[length] = 0;
}

void OemToAnsi(const char* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return;
  DWORD length = DWORD(strnlen(src, dstSize - 1));
  // ASCII is the same in every OEM and ANSI code page: a name of ASCII only (almost every
  // one) needs no call into the system.
  DWORD high = 0;
  while (high < length && static_cast<unsigned char>(src[high]) < 0x80) ++high;
  if (high < length) {
    OemToCharBuffA(src, dst, length);
  } else if (dst != src) {
    std::memmove(dst, src, length);
  }
  dst[length] = 0;
}

// The result points to one shared buffer and holds only until the next call.
const char* OemToAnsiStatic(const char* src) {
  OemToAnsi(src, oemStatic, sizeof(oemStatic));
  return oemStatic;
}

bool WideToAnsi(const wchar_t* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  // Length -1 converts the terminator too. A text that does not fit yields 0, and any partial
  // output is then replaced by an empty string.
  int done = WideCharToMultiByte(CP_ACP, 0, src, -1, dst, int(dstSize), nullptr, nullptr);
  if (done == 0) dst[0] = 0;
  return done != 0;
}

bool AnsiToWide(const char* src, wchar_t* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  int done = MultiByteToWideChar(CP_ACP, 0, src, -1, dst, int(dstSize));
  if (done == 0) dst[0] = 0;
  return done != 0;
}

bool WideToCodePage(unsigned codePage, const wchar_t* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  // CP_UTF8 takes neither the best-fit flag nor the default-character test.
  bool utf8 = codePage == CP_UTF8;
  BOOL lossy = FALSE;
  int done = WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, src, -1, dst,
                                 int(dstSize), nullptr, utf8 ? nullptr : &lossy);
  // lossy is set when a character has no equivalent in the code page and a default was put in;
  // such a text counts as failed.
  if (done == 0 || lossy) {
    dst[0] = 0;
    return false;
  }
  return true;
}

bool CodePageToWide(unsigned codePage, const char* src, wchar_t* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  int done = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, src, -1, dst, int(dstSize));
  if (done == 0) dst[0] = 0;
  return done != 0;
}

int CompareNoCase(const char* a, const char* b) {
  // CompareStringA returns 1, 2 or 3 for less, equal and greater; subtracting 2 gives -1, 0 or 1.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

int CompareNoCaseN(const char* a, const char* b, size_t count) {
  // Explicit lengths let either string lack a terminator within `count` bytes.
  size_t lengthA = strnlen(a, count);
  size_t lengthB = strnlen(b, count);
  int result = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a,
                              int(lengthA), b, int(lengthB)) - 2;
  if (result == 0 && (lengthA < count || lengthB < count)) return lengthA < lengthB ? -1 : 1;
  return result;
}

unsigned char ToUpperOem(unsigned char c) {
  char oem = char(c);
  char ansi = 0;
  OemToCharBuffA(&oem, &ansi, 1);
  // CharUpperA takes a single character in place of a pointer when the upper bits are zero. The
  // unsigned cast keeps them zero: sign-extended, a byte of 0x80 or above would be read as an
  // address.
  ansi = char(reinterpret_cast<UINT_PTR>(
      CharUpperA(reinterpret_cast<LPSTR>(UINT_PTR(static_cast<unsigned char>(ansi))))));
  CharToOemBuffA(&ansi, &oem, 1);
  return static_cast<unsigned char>(oem);
}

unsigned char ToUpperAnsi(unsigned char c) {
  return static_cast<unsigned char>(
      reinterpret_cast<UINT_PTR>(CharUpperA(reinterpret_cast<LPSTR>(UINT_PTR(c)))));
}

wchar_t ToUpperWide(wchar_t c) {
  return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(UINT_PTR(c)))));
}

int FormatTextV(char* dst, size_t dstSize, const char* format, va_list args) {
  if (dstSize == 0) return 0;
  char text[kNameSize];  // wvsprintfA writes at most 1024 bytes
  // wvsprintfA takes no buffer size, so the text is formatted here first and then cut to dstSize;
  // the result counts what dst holds.
  int length = wvsprintfA(text, format, args);
  if (length < 0) text[0] = 0;
  CopyBounded(dst, text, dstSize);
  return int(std::strlen(dst));
}

unsigned AnsiCodePage() { return GetACP(); }

// Character sets and small string services: double-byte stepping through the lead-byte table,
// OEM/ANSI/UTF-16/UTF-8 conversions, locale-aware comparisons, case, numbers and formatting.
// Wide strings hold UTF-16 code units in wchar_t everywhere (32-bit wchar_t natively, each unit
// below 0x10000). Natively the ANSI code page is UTF-8 and the OEM code page is a fixed 437 table.
#ifndef KEX_PLATFORM_CHARSET_H
#define KEX_PLATFORM_CHARSET_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Size of every name and path buffer of the system, terminator included.
constexpr size_t kNameSize = 1024;

// One boolean per byte value: true for a lead byte of a two-byte ANSI character. `multiByte` is
// true when the ANSI code page has characters of more than one byte (also true for UTF-8, whose
// bytes are never lead bytes in this sense: no trail byte of UTF-8 is below 0x80).
struct LeadByteTable {
  bool lead[256];
  bool multiByte;
};

// The ANSI code page in use (GetACP; natively 65001, UTF-8).
unsigned AnsiCodePage();

// Fills the table for the ANSI code page. It is also filled once before main, so callers that
// run early still step correctly; calling it again changes nothing.
void InitLeadByteTable();
// Fills `table` for a given code page. Natively only 936 (lead bytes 0x81..0xFE), 65001 and
// single-byte pages are known; returns false for others.
bool BuildLeadByteTable(unsigned codePage, LeadByteTable* table);
const LeadByteTable& CurrentLeadByteTable();
// Replaces the process-wide table (tests install the 936 table natively with this).
void SetLeadByteTable(const LeadByteTable& table);

inline bool IsLeadByte(unsigned char c) { return CurrentLeadByteTable().lead[c]; }
inline bool IsMultiByte() { return CurrentLeadByteTable().multiByte; }

// Next character of a narrow string: two bytes on a lead byte, one otherwise; a lead byte
// directly before the terminator counts as one byte, so stepping never passes the terminator.
inline char* NextChar(char* p) {
  return p + ((IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != 0) ? 2 : 1);
}
inline const char* NextChar(const char* p) { return NextChar(const_cast<char*>(p)); }

// First and last single-byte character equal to `c`; trail bytes are never compared.
char* FindCharMb(char* s, char c);
const char* FindCharMb(const char* s, char c);
char* FindLastCharMb(char* s, char c);
const char* FindLastCharMb(const char* s, char c);

// <windows.h> defines AnsiToOem and OemToAnsi as macros for its own functions; include it before
// this header so these names stay ours.
#ifdef AnsiToOem
#undef AnsiToOem
#endif
#ifdef OemToAnsi
#undef OemToAnsi
#endif

// OEM <-> ANSI. `dst` may be `src`; at most `dstSize` bytes are written, terminator included
// (natively OEM to UTF-8 can grow, so the size matters there).
void AnsiToOem(const char* src, char* dst, size_t dstSize);
void OemToAnsi(const char* src, char* dst, size_t dstSize);
// OEM to ANSI into a process-wide kNameSize buffer that the next call overwrites.
const char* OemToAnsiStatic(const char* src);

// UTF-16 <-> ANSI, whole strings with their terminator. False when the conversion fails or does
// not fit `dstSize` (bytes / characters); `dst` is then an empty string.
bool WideToAnsi(const wchar_t* src, char* dst, size_t dstSize);
bool AnsiToWide(const char* src, wchar_t* dst, size_t dstSize);

// UTF-16 <-> a given code page (65001: UTF-8), whole strings with their terminator. Strict: false
// when a character has no form in the target (no "?" and no best fit), the source is malformed
// or the result does not fit `dstSize` (bytes / characters); `dst` is then an empty string.
bool WideToCodePage(unsigned codePage, const wchar_t* src, char* dst, size_t dstSize);
bool CodePageToWide(unsigned codePage, const char* src, wchar_t* dst, size_t dstSize);

// Strict UTF-8 decoder for archived names: stops at the first malformed sequence or when the
// capacity (dstSize - 1 units) is used up; always terminates. Overlong forms are kept.
void Utf8ToWide(const char* src, wchar_t* dst, size_t dstSize);
// UTF-16 to UTF-8 (U+FFFD for unpaired surrogates); false when it does not fit.
bool WideToUtf8(const wchar_t* src, char* dst, size_t dstSize);

// Size of a name in UTF-8, the form in which names reach the front end: a name of kNameSize - 1
// UTF-16 units takes at most three bytes per unit.
constexpr size_t kUtf8NameSize = 3 * kNameSize;
// The UTF-8 form of a name kept in two forms: from `wideName` when it is given and not empty,
// else from the ANSI `name` (null: empty; natively the ANSI form is already UTF-8 and is copied
// as it is). False, and `out` empty, when it does not fit `size` bytes.
bool NameToUtf8(const char* name, const wchar_t* wideName, char* out, size_t size);
// A UTF-8 name (an answer of the front end) back into both forms, each kNameSize: `wideName`
// exactly, `name` in the ANSI code page with "?" for a character the code page lacks.
void Utf8ToNames(const char* text, char* name, wchar_t* wideName);

// UTF-16 to little-endian byte pairs and back, `count` characters at most; both stop after
// copying a zero character.
uint8_t* WideToLeBytes(const wchar_t* src, uint8_t* dst, size_t count);
wchar_t* LeBytesToWide(const uint8_t* src, wchar_t* dst, size_t count);

// Case-insensitive comparison by the user's locale: -1, 0 or 1.
int CompareNoCase(const char* a, const char* b);
// The same over the first `count` characters; a string shorter than `count` is different.
int CompareNoCaseN(const char* a, const char* b, size_t count);
// Wide equality ignoring case unit by unit (ToUpperWide): 0 when equal, -1 otherwise; the `count`
// form compares the first `count` units, and a string shorter than `count` is different (as
// the narrow form).
int CompareNoCase(const wchar_t* a, const wchar_t* b);
int CompareNoCaseN(const wchar_t* a, const wchar_t* b, size_t count);
// Equality tests: 0 when equal, -1 otherwise (no ordering).
int CompareBytes(const char* a, const char* b);
int CompareBytesN(const char* a, const char* b, size_t count);
int CompareMemory(const void* a, const void* b, size_t length);
// Wide equality test, 0 or -1.
int CompareBytes(const wchar_t* a, const wchar_t* b);

// Upper case of one OEM byte (OEM -> ANSI, upper case, back to OEM).
unsigned char ToUpperOem(unsigned char c);
// 'i' -> 'I' whatever the locale (a Turkish dotless I must not break drive letters), else
// ToUpperOem.
unsigned char ToUpperForDrive(unsigned char c);
// Upper case of one ANSI byte as a single character value (CharUpperA on one character).
unsigned char ToUpperAnsi(unsigned char c);

// Upper case of one UTF-16 unit (CharUpperW on one character). Natively a fixed table: ASCII,
// Latin-1, basic Greek and Cyrillic.
wchar_t ToUpperWide(wchar_t c);

bool IsPrintableAscii(const char* s);
bool IsPrintableAscii(const wchar_t* s);

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Leading decimal digits; no sign, spaces or overflow test; 0 when there is no digit.
uint32_t ParseDecimal(const char* s);
uint32_t ParseDecimal(const wchar_t* s);

// printf-style formatting with the conversions both platforms share: %s %c %d %u %x %X %%,
// flags, width and precision (no floating point, no 64-bit conversions). The result is cut to
// `dstSize` - 1 and to 1023 characters and always terminated; returns its length.
int FormatText(char* dst, size_t dstSize, const char* format, ...);
int FormatTextV(char* dst, size_t dstSize, const char* format, va_list args);

#endif

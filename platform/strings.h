// Bounded string routines. Fixed name buffers are written only through these (or through the
// conversions of charset.h, which take the destination size): nothing here writes past `size`.
// Plain length/copy/find routines are the standard library's.
#ifndef KEX_PLATFORM_STRINGS_H
#define KEX_PLATFORM_STRINGS_H

#include <cstddef>

// Copies at most size - 1 characters and always terminates (size must be above 0).
char* CopyBounded(char* dst, const char* src, size_t size);
wchar_t* CopyBounded(wchar_t* dst, const wchar_t* src, size_t size);
// Appends so that the whole string stays below `size`; always terminates.
char* AppendBounded(char* dst, const char* src, size_t size);
wchar_t* AppendBounded(wchar_t* dst, const wchar_t* src, size_t size);
// Copies at most `count` characters, stopping after a copied terminator; writes no terminator
// when the count runs out and never pads.
char* CopyN(char* dst, const char* src, size_t count);
wchar_t* CopyN(wchar_t* dst, const wchar_t* src, size_t count);

// Copies `src` for a terminal, each control character written as \xHH (two hex digits per
// byte): bytes below 0x20 except those in `keep`, DEL, and with `utf8` the C1 controls
// U+0080..U+009F (0xC2 0x80..0x9F), which some terminals take as escapes too. An escape that
// would not fit whole is left out; `dst` (size > 0) is always terminated.
char* EscapeControls(char* dst, const char* src, size_t size, const char* keep, bool utf8);

// Wide length and searches (wchar_t holds UTF-16 units; these never look at more than one unit).
size_t WideLength(const wchar_t* s);
const wchar_t* FindWideChar(const wchar_t* s, wchar_t c);
const wchar_t* FindLastWideChar(const wchar_t* s, wchar_t c);
wchar_t* FindWideChar(wchar_t* s, wchar_t c);
wchar_t* FindLastWideChar(wchar_t* s, wchar_t c);

template <size_t N>
char* CopyBounded(char (&dst)[N], const char* src) { return CopyBounded(dst, src, N); }
template <size_t N>
wchar_t* CopyBounded(wchar_t (&dst)[N], const wchar_t* src) { return CopyBounded(dst, src, N); }

#endif

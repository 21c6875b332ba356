// Passwords as every part of the system keeps them: UTF-8 on every platform, whatever the ANSI
// code page, and at most 127 UTF-16 units of whole characters (the units the keys are derived
// from). A character of up to three UTF-8 bytes is one unit, one of four bytes two units, so 127
// units take at most 381 bytes.
#ifndef KEX_CRYPT_PASSWORD_TEXT_H
#define KEX_CRYPT_PASSWORD_TEXT_H

#include <cstddef>
#include <cstdint>

constexpr int kPasswordUnits = 127;                    // UTF-16 units of a password, at most
constexpr int kPasswordSize = 3 * kPasswordUnits + 3;  // 384: password buffers, terminator included

// The password's UTF-16 units into `units` (kPasswordUnits + 1, zero-terminated) and their
// number into `count`: the whole characters that fit 127 units (a surrogate pair that would be
// the 127th and 128th unit is left out). False, with nothing written, when the text is not
// well-formed UTF-8 (overlong forms, encoded surrogates, code points above U+10FFFF, a sequence
// cut short) before that point: such bytes come from a source in the ANSI code page.
bool PasswordTextUnits(const char* text, uint16_t* units, size_t* count);

// Byte length of the part of `text` that counts: the whole characters of the first 127 units
// for well-formed UTF-8, else (bytes in the ANSI code page) the first 127 bytes.
size_t PasswordTextLength(const char* text);

// `text` cut to PasswordTextLength into `out` (`size` bytes, at most kPasswordSize), the rest
// of `out` zero; never cuts a UTF-8 character. An empty `out` when `size` is 0 or `text` null.
void CopyPasswordText(char* out, size_t size, const char* text);

// A password read wide (a window, the console, the wide command line) in UTF-8: the whole
// characters of its first 127 units; an unpaired surrogate becomes U+FFFD. `out` holds
// kPasswordSize bytes; it is zero-filled behind the text.
void PasswordFromWide(const wchar_t* wide, char* out);

#endif

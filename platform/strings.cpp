// Bounded copies and appends, CopyN, and the wide searches.
#include "platform/strings.h"

namespace {

template <typename Char>
Char* CopyBoundedT(Char* dst, const Char* src, size_t size) {
  if (size == 0) return dst;
  size_t i = 0;
  // Testing i + 1 keeps one place for the terminator: size 4 turns "abcdef" into "abc".
  for (; i + 1 < size && src[i] != 0; i++) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

template <typename Char>
Char* AppendBoundedT(Char* dst, const Char* src, size_t size) {
  size_t length = 0;
  while (length < size && dst[length] != 0) length++;
  if (length >= size) return dst;  // not terminated within size: leave it alone
  // The room left includes the terminator and is at least 1 here. With "ab" in a buffer of 5,
  // "cdef" has 3 places and the result is "abcd".
  CopyBoundedT(dst + length, src, size - length);
  return dst;
}

template <typename Char>
Char* CopyNT(Char* dst, const Char* src, size_t count) {
  for (size_t i = 0; i < count; i++) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
  return dst;
}

}  // namespace

char* CopyBounded(char* dst, const char* src, size_t size) { return CopyBoundedT(dst, src, size); }
wchar_t* CopyBounded(wchar_t* dst, const wchar_t* src, size_t size) {
  return CopyBoundedT(dst, src, size);
}
char* AppendBounded(char* dst, const char* src, size_t size) {
  return AppendBoundedT(dst, src, size);
}
wchar_t* AppendBounded(wchar_t* dst, const wchar_t* src, size_t size) {
  return AppendBoundedT(dst, src, size);
}
char* CopyN(char* dst, const char* src, size_t count) { return CopyNT(dst, src, count); }
wchar_t* CopyN(wchar_t* dst, const wchar_t* src, size_t count) { return CopyNT(dst, src, count); }

char* EscapeControls(char* dst, const char* src, size_t size, const char* keep, bool utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p != 0; ++p) {
    unsigned char c = *p;
    bool control = c < 0x20 || c == 0x7F;
    // `keep` is read as soon as a control byte turns up, so it must be a string, not null.
    for (const char* k = keep; control && *k != 0; ++k) control = c != static_cast<unsigned char>(*k);
    int bytes = 1;
    // Tested after `keep`, which therefore cannot exempt a C1 pair. Reading p[1] is within bounds
    // because c is not the terminator.
    if (utf8 && c == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) control = true, bytes = 2;
    if (!control) {
      if (n + 1 >= size) break;
      dst[n++] = static_cast<char>(c);
      continue;
    }
    // One byte needs 4 places and a C1 pair 8, plus the terminator. When they are lacking, output
    // ends here and later text is dropped too.
    if (n + 4 * bytes >= size) break;
    for (int i = 0; i < bytes; ++i) {
      dst[n++] = '\\';
      dst[n++] = 'x';
      dst[n++] = kHex[p[i] >> 4];
      dst[n++] = kHex[p[i] & 15];
    }
    // Skips the second byte of a pair; the loop's own step passes the first.
    p += bytes - 1;
  }
  dst[n] = 0;
  return dst;
}

size_t WideLength(const wchar_t* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

const wchar_t* FindWideChar(const wchar_t* s, wchar_t c) {
  for (;; s++) {
    // Comparing before the end test lets a search for 0 find the terminator.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

const wchar_t* FindLastWideChar(const wchar_t* s, wchar_t c) {
  const wchar_t* found = nullptr;
  for (;; s++) {
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}

wchar_t* FindWideChar(wchar_t* s, wchar_t c) {
  // The cast selects the const overload; without it this function would call itself forever.
  return const_cast<wchar_t*>(FindWideChar(static_cast<const wchar_t*>(s), c));
}
wchar_t* FindLastWideChar(wchar_t* s, wchar_t c) {
  return const_cast<wchar_t*>(FindLastWideChar(static_cast<const wchar_t*>(s), c));
}

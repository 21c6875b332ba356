// Path and name utilities. Narrow functions step by character (NextChar) where a trail byte
// could be taken for '\', '.' or ':', and by byte where the rule says so.
#include "platform/path.h"

#include <cstring>

#include "platform/charset.h"
#include "platform/strings.h"

// Cuts, cleans and matches names in the caller's own strings; it keeps no state and never touches
// the file system. PointToName is the base: it returns a pointer into the same string, from which
// directory length, extension and volume digits follow by pointer arithmetic. StripUnsafe cleans
// archived names in repeated passes until one removes nothing. For masks, MatchPath settles
// whole-path and folder cases first, then hands over to MatchFrom and StarMatch, which call each
// other at each star.
char* PointToName(char* path) {
  char* lastSeparator = nullptr;
  for (char* p = path; *p != 0; p = NextChar(p)) {
    if (IsPathSeparator(*p)) lastSeparator = p;
  }
  if (lastSeparator != nullptr) return lastSeparator + 1;
  if (path[0] != 0 && !IsLeadByte(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return path + 2;
  }
  return path;
}

const char* PointToName(const char* path) { return PointToName(const_cast<char*>(path)); }

// Scans backwards, since each wide unit can be judged alone. A trailing separator gives an empty
// name, not the folder before it.
wchar_t* PointToName(wchar_t* path) {
  for (size_t i = WideLength(path); i > 0; i--) {
    if (IsPathSeparator(path[i - 1])) return path + i;
  }
  if (path[0] != 0 && path[1] == L':') return path + 2;
  return path;
}

const wchar_t* PointToName(const wchar_t* path) { return PointToName(const_cast<wchar_t*>(path)); }

char* PointToLastChar(char* path) {
  char* last = path;
  for (char* p = path; *p != 0; p = NextChar(p)) last = p;
  return last;
}

// Searching from the name part keeps a dot in a folder out: dir.x\file has no extension.
char* GetExtension(char* path) { return FindLastCharMb(PointToName(path), '.'); }
const char* GetExtension(const char* path) { return GetExtension(const_cast<char*>(path)); }

// A name without a dot matches no `ext`, not even an empty one; "file." does match the empty one.
bool HasExtension(const char* path, const char* ext) {
  const char* dot = GetExtension(path);
  return dot != nullptr && CompareNoCase(dot + 1, ext) == 0;
}

bool HasWildcards(const char* name, const wchar_t* wideName) {
  if (wideName != nullptr && wideName[0] != 0) {
    return FindWideChar(wideName, L'*') != nullptr || FindWideChar(wideName, L'?') != nullptr;
  }
  return name != nullptr && std::strpbrk(name, "*?") != nullptr;
}

void GetDirectoryPart(const char* path, char* buffer, size_t size) {
  if (size == 0) return;
  size_t length = size_t(PointToName(path) - path);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, path, length);
  buffer[length] = 0;
}

void RemoveName(char* path) {
  char* name = PointToName(path);
  ptrdiff_t offset = name - path;
  // Up to here the root must survive: offset 1 is \file, offset 2 or 3 with a colon is C:file or
  // C:\file. In the last branch name[-1] is surely a separator, so a\file becomes a.
  if (offset < 2) {
    *name = 0;
  } else if (path[1] == ':' && offset < 4) {
    *name = 0;
  } else {
    name[-1] = 0;
  }
}

char* FindVolumeNumber(char* name) {
  // Only the file name counts: digits of the folder part (d2\setup.kex) or a drive letter are
  // no volume number.
  char* base = name + (PointToName(name) - name);
  size_t length = std::strlen(base);
  if (length == 0) return base;
  char* last = base + length - 1;
  while (!IsDigit(*last) && last > base) last--;
  // Steps back over the last digit run, then looks left for an earlier one. In setup.part03.kex a
  // '.' comes first, so the '3' is the answer. In setup.part03of10.kex the run 03 lies after the
  // first dot, so its '3' is returned instead of the '0' of 10. In setup2-10.kex the earlier digit
  // stands before the dot and the '0' stays.
  char* q = last;
  while (IsDigit(*q) && q > base) q--;
  while (q > base) {
    if (*q == '.') return last;
    if (IsDigit(*q)) {
      const char* dot = FindCharMb(base, '.');
      return dot != nullptr && q > dot ? q : last;
    }
    q--;
  }
  return last;
}

namespace {

// Narrow: the network prefix is tested only when no drive was skipped. Wide: always.
template <typename Char, bool kWide>
Char* StripUnsafe(Char* name, Char* dst) {
  Char* start = name;
  // The last match wins, and stepping by one catches runs that share a separator: \..\..\x ends at
  // x.
  for (Char* p = name; *p != 0; p++) {
    if (IsPathSeparator(p[0]) && p[1] == '.' && p[2] == '.' && IsPathSeparator(p[3])) {
      start = p + 4;
    }
  }
  // Removing one prefix can expose another, so passes repeat: C:\D:\x becomes D:\x, then x, and
  // the next pass changes nothing and ends the loop.
  while (*start != 0) {
    Char* s = start;
    bool drive = s[0] != 0 && s[1] == ':';
    if (drive) s += 2;
    if ((kWide || !drive) && s[0] == '\\' && s[1] == '\\') {
      // Server and share go only when a '\' closes the share. Otherwise s stays put and the next
      // step drops just the leading separators: \\srv\x becomes srv\x.
      Char* server = s + 2;
      while (*server != 0 && *server != '\\') server++;
      if (*server == '\\') {
        Char* share = server + 1;
        while (*share != 0 && *share != '\\') share++;
        if (*share == '\\') s = share + 1;
      }
    }
    // Dots go only when a separator follows them, so ..\x becomes x while .hidden keeps its dot.
    Char* lastSeparator = nullptr;
    for (Char* r = s; *r != 0 && (IsPathSeparator(*r) || *r == '.'); r++) {
      if (IsPathSeparator(*r)) lastSeparator = r;
    }
    if (lastSeparator != nullptr) s = lastSeparator + 1;
    if (s == start) break;
    start = s;
  }
  // A lone ".." has no separator to be caught by above; it becomes the empty name.
  if (start[0] == '.' && start[1] == '.' && start[2] == 0) start += 2;
  if (dst != nullptr) {
    // `dst` may be `name`, so the result passes through a local copy. The cleaned text then begins
    // at `dst`, while the returned pointer still refers to the old position inside `name`.
    Char copy[kNameSize];
    CopyBounded(copy, start, kNameSize);
    CopyBounded(dst, copy, kNameSize);
  }
  return start;
}

}  // namespace

char* StripUnsafePrefix(char* name, char* dst) { return StripUnsafe<char, false>(name, dst); }
wchar_t* StripUnsafePrefix(wchar_t* name, wchar_t* dst) {
  return StripUnsafe<wchar_t, true>(name, dst);
}
const char* StripUnsafePrefix(const char* name) {
  return StripUnsafe<char, false>(const_cast<char*>(name), nullptr);
}
const wchar_t* StripUnsafePrefix(const wchar_t* name) {
  return StripUnsafe<wchar_t, true>(const_cast<wchar_t*>(name), nullptr);
}

namespace {
const char kInvalidNameChars[] = "?*<>|\"";
}  // namespace

bool IsValidName(const char* name) {
  size_t length = std::strlen(name);
  // The length test keeps name + 2 inside the string; a colon in second place is left for a drive.
  if (length >= 2 && std::strchr(name + 2, ':') != nullptr) return false;
  for (const char* p = name; *p != 0; p = NextChar(p)) {
    if (static_cast<unsigned char>(*p) < 32) return false;
    if (*p == ' ' && IsPathSeparator(p[1])) return false;
  }
  if (length == 0) return false;
  return std::strpbrk(name, kInvalidNameChars) == nullptr;
}

// Each repair replaces one byte by one, so length and offsets stay as they were: a:b:c? becomes
// a:b_c_. Whole double-byte characters are skipped, but a lead byte right before the terminator is
// tested like a single byte.
void MakeValidName(char* name) {
  for (char* p = name; *p != 0; p = NextChar(p)) {
    bool lead = IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != 0;
    if (lead) continue;
    if (std::strchr(kInvalidNameChars, *p) != nullptr || static_cast<unsigned char>(*p) < 32 ||
        (*p == ':' && p - name >= 2) || (*p == ' ' && IsPathSeparator(p[1]))) {
      *p = '_';
    }
  }
}

char* ToBackslashes(char* src, char* dst, size_t size) {
  char* target = src;
  if (dst != nullptr && dst != src) {
    if (std::strlen(src) >= size) {
      if (size > 0) dst[0] = 0;
      return dst;
    }
    CopyBounded(dst, src, size);
    target = dst;
  }
  // Reads `src` and writes the same offset in `target`, so a separate source remains unchanged.
  for (char* p = src; *p != 0; p = NextChar(p)) {
    if (*p == '/') target[p - src] = '\\';
  }
  return dst != nullptr ? dst : src;
}

bool IsDriveLetter(const char* path) {
  if (path[0] == 0) return false;
  unsigned char letter = ToUpperForDrive(static_cast<unsigned char>(path[0]));
  return letter >= 'A' && letter <= 'Z' && path[1] == ':';
}

void GetPathRoot(const char* path, char* root, size_t size) {
  if (size == 0) return;
  root[0] = 0;
  if (IsDriveLetter(path)) {
    FormatText(root, size, "%c:\\", path[0]);
  } else if (path[0] == '\\' && path[1] == '\\') {
    // For \\srv\data\x the separators found are at 5 and 10, giving 11 characters, \\srv\data\.
    // Without the second one the whole path is the root; without the first the root stays empty.
    const char* server = FindCharMb(path + 2, '\\');
    if (server == nullptr) return;
    const char* share = FindCharMb(server + 1, '\\');
    size_t length = share != nullptr ? size_t(share - path) + 1 : std::strlen(path);
    if (length > size - 1) length = size - 1;
    std::memcpy(root, path, length);
    root[length] = 0;
  }
}

unsigned SplitVersionSuffix(char* name, wchar_t* wideName, bool cut) {
  unsigned version = 0;
  char* semicolon = FindLastCharMb(name, ';');
  if (semicolon != nullptr) {
    version = ParseDecimal(semicolon + 1);
    if (cut) *semicolon = 0;
  }
  if (wideName != nullptr) {
    wchar_t* wideSemicolon = FindLastWideChar(wideName, L';');
    if (wideSemicolon != nullptr) {
      // The narrow number wins; the wide one counts only when the narrow gave 0. Cutting applies
      // to both names.
      if (version == 0) version = ParseDecimal(wideSemicolon + 1);
      if (cut) *wideSemicolon = 0;
    }
  }
  return version;
}

wchar_t* GetWideName(const char* name, const wchar_t* wideName, wchar_t* out, size_t size) {
  if (wideName != nullptr && wideName[0] != 0) {
    // `wideName` may already be `out`, in which case there is nothing to copy.
    if (wideName != out) CopyBounded(out, wideName, size);
  } else if (name == nullptr || !AnsiToWide(name, out, size)) {
    if (size > 0) out[0] = 0;
  }
  return out;
}

namespace {

// The matching rules below are written once for narrow (ANSI) and wide (UTF-16) text; these
// give each form its comparisons. Narrow text compares by the user's locale (CompareNoCase), and
// single characters by ToUpperAnsi; wide text by ToUpperWide, unit by unit.
struct NarrowText {
  static bool Same(char a, char b) {
    return ToUpperAnsi(static_cast<unsigned char>(a)) == ToUpperAnsi(static_cast<unsigned char>(b));
  }
  static int NoCase(const char* a, const char* b) { return CompareNoCase(a, b); }
  static int NoCaseN(const char* a, const char* b, size_t count) { return CompareNoCaseN(a, b, count); }
  static size_t Length(const char* s) { return std::strlen(s); }
  static const char* Find(const char* s, char c) { return std::strchr(s, c); }
  static bool HasWildcards(const char* s) { return ::HasWildcards(s, nullptr); }
};

struct WideText {
  static bool Same(wchar_t a, wchar_t b) { return a == b || ToUpperWide(a) == ToUpperWide(b); }
  static int NoCaseN(const wchar_t* a, const wchar_t* b, size_t count) { return CompareNoCaseN(a, b, count); }
  static int NoCase(const wchar_t* a, const wchar_t* b) { return CompareNoCase(a, b); }
  static size_t Length(const wchar_t* s) { return WideLength(s); }
  static const wchar_t* Find(const wchar_t* s, wchar_t c) { return FindWideChar(s, c); }
  static bool HasWildcards(const wchar_t* s) { return ::HasWildcards(nullptr, s); }
};

template <typename C>
bool SameText(const C* a, const C* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

template <typename Text, typename C>
bool StarMatch(const C* mask, const C* name);

template <typename Text, typename C>
bool MatchFrom(const C* mask, const C* name) {
  for (;;) {
    C m = *mask++;
    C n = *name;
    if (m == 0) return n == 0;
    if (m == C('?')) {
      if (n == 0) return false;
      name++;
    } else if (m == C('*')) {
      return StarMatch<Text>(mask, name);
    } else if (n != 0 && Text::Same(m, n)) {
      name++;
    } else if (m == C('.') && n == 0) {
      return MatchFrom<Text>(mask, name);
    } else {
      return false;
    }
  }
}

// `mask` points just after a '*'.
template <typename Text, typename C>
bool StarMatch(const C* mask, const C* name) {
  static const C kDotStar[] = {C('.'), C('*'), 0};
  static const C kDot[] = {C('.'), 0};
  if (*mask == 0) return true;
  if (*mask == C('.')) {
    if (SameText(mask, kDotStar)) return true;
    const C* dot = Text::Find(name, C('.'));
    if (SameText(mask, kDot)) return dot == nullptr || dot[1] == 0;
    if (dot != nullptr) {
      name = dot;
      if (Text::Find(mask + 1, C('*')) == nullptr && Text::Find(mask + 1, C('?')) == nullptr &&
          Text::Find(dot + 1, C('.')) == nullptr) {
        return Text::NoCase(dot + 1, mask + 1) == 0;
      }
    }
  }
  for (; *name != 0; name++) {
    if (MatchFrom<Text>(mask, name)) return true;
  }
  return false;
}

template <typename C>
void DirectoryPart(const C* path, C* buffer, size_t size) {
  size_t length = size_t(PointToName(path) - path);
  if (length > size - 1) length = size - 1;
  for (size_t i = 0; i < length; ++i) buffer[i] = path[i];
  buffer[length] = 0;
}

template <typename Text, typename C>
bool MatchPathIn(const C* mask, const C* name) {
  static const C kReserved[] = {C('_'), C('_'), C('k'), C('e'), C('x'), C('_'), 0};
  size_t maskLength = Text::Length(mask);
  if (Text::NoCaseN(name, mask, maskLength) == 0 &&
      (name[maskLength] == 0 || IsPathSeparator(name[maskLength]))) {
    return true;
  }
  C maskDir[kNameSize];
  C nameDir[kNameSize];
  DirectoryPart(mask, maskDir, kNameSize);
  DirectoryPart(name, nameDir, kNameSize);
  if (Text::NoCase(mask, nameDir) == 0) return true;
  if (Text::HasWildcards(maskDir)) return MatchFrom<Text>(mask, name);
  const C* maskName = PointToName(mask);
  const C* nameName = PointToName(name);
  if (Text::HasWildcards(maskName)) {
    if (maskDir[0] != 0 && Text::NoCaseN(nameDir, maskDir, Text::Length(maskDir)) != 0) {
      return false;
    }
  } else if (Text::NoCase(maskDir, nameDir) != 0) {
    return false;
  }
  if (Text::NoCaseN(nameName, kReserved, 6) == 0) return false;
  return MatchFrom<Text>(maskName, nameName);
}

}  // namespace

bool WildcardMatch(const char* mask, const char* name) { return MatchFrom<NarrowText>(mask, name); }
bool MatchPath(const char* mask, const char* name) { return MatchPathIn<NarrowText>(mask, name); }
bool MatchPath(const wchar_t* mask, const wchar_t* name) { return MatchPathIn<WideText>(mask, name); }

// MakeNextVolumeName: the name of the next volume of a set, in the new scheme (a volume number
// before the extension: setup.part1.kex, setup.part2.kex) or the old one (setup.kex, setup.k00,
// setup.k01, ... setup.k99, setup.l00).
#include <cstring>
#include <cwchar>

#include "archive/volume.h"
#include "platform/charset.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

// Puts `c` at `at`, moving the rest of `name` one place right; false when it would not fit.
bool InsertChar(char* name, char* at, char c, size_t capacity) {
  size_t length = std::strlen(name);
  if (length + 2 > capacity) return false;
  std::memmove(at + 1, at, length - static_cast<size_t>(at - name) + 1);
  *at = c;
  return true;
}

// Step 1: the extension, made "kex" when it is missing, empty, "exe" or "sfx". Returns its dot.
char* NormalizeExtension(char* name, size_t capacity) {
  char* ext = GetExtension(name);
  if (ext == nullptr) {
    AppendBounded(name, ".kex", capacity);
    ext = GetExtension(name);
    if (ext == nullptr) return nullptr;  // no room for it
  }
  if (ext[1] == 0 || CompareNoCase(ext + 1, "exe") == 0 || CompareNoCase(ext + 1, "sfx") == 0) {
    ext[1] = 0;
    AppendBounded(name, "kex", capacity);
  }
  return ext;
}

// New scheme: one more in the volume number, a carry past the first digit adding a '1'. When
// that '1' does not fit, the name is left as it was (callers treat a name that does not change
// as the end of the set).
void IncrementNew(char* name, size_t capacity) {
  char saved[kNameSize];
  CopyBounded(saved, name, kNameSize);
  char* q = FindVolumeNumber(name);
  if (!IsDigit(*q)) {  // a name without any digit: the character itself counts up
    ++*q;
    return;
  }
  for (;;) {
    if (*q < '9') {
      ++*q;
      return;
    }
    *q = '0';
    char* gap = q == name ? name : q - 1;
    if (q == name || !IsDigit(*gap)) {
      if (!InsertChar(name, q == name ? name : q, '1', capacity)) CopyBounded(name, saved, capacity);
      return;
    }
    q = gap;
  }
}

// Old scheme: .kex -> .k00, then the last two characters count up with a carry into the first.
void IncrementOld(char* ext, char* name, size_t capacity) {
  if (!IsDigit(ext[2]) || !IsDigit(ext[3])) {
    ext[2] = 0;
    AppendBounded(name, "00", capacity);
    return;
  }
  for (char* q = ext + 3;; --q) {
    if (q == ext + 1) {
      *q = *q == '9' ? 'A' : static_cast<char>(*q + 1);
      return;
    }
    if (*q < '9') {
      ++*q;
      return;
    }
    *q = '0';
  }
}

// Step 4: the wide name's tail follows the narrow one from just before the volume number on.
// `growth` is how many characters the narrow name gained; the wide tail that corresponds to the
// old narrow tail is replaced, so both names stay the same name. When no such tail exists (the
// whole extension was added), the wide name is emptied and the narrow name alone is used.
void UpdateWideName(const char* name, wchar_t* wideName, size_t capacity, size_t growth) {
  char* digits = FindVolumeNumber(const_cast<char*>(name));
  while (digits > name && IsDigit(digits[-1])) --digits;
  if (digits > name) --digits;
  wchar_t tail[kNameSize];
  if (!AnsiToWide(digits, tail, kNameSize)) {
    wideName[0] = 0;
    return;
  }
  size_t newTail = std::wcslen(tail);
  size_t wideLength = std::wcslen(wideName);
  if (newTail < growth || newTail - growth > wideLength) {
    wideName[0] = 0;
    return;
  }
  size_t at = wideLength - (newTail - growth);
  if (at + newTail + 1 > capacity) {
    wideName[0] = 0;
    return;
  }
  std::memcpy(wideName + at, tail, (newTail + 1) * sizeof(wchar_t));
}

}  // namespace

void MakeNextVolumeName(char* name, wchar_t* wideName, size_t capacity, bool oldNaming) {
  size_t oldLength = std::strlen(name);
  char* ext = NormalizeExtension(name, capacity);
  if (ext == nullptr) return;
  if (oldNaming)
    IncrementOld(ext, name, capacity);
  else
    IncrementNew(name, capacity);
  if (wideName != nullptr && wideName[0] != 0) {
    size_t newLength = std::strlen(name);
    UpdateWideName(name, wideName, capacity, newLength > oldLength ? newLength - oldLength : 0);
  }
}

// NameList over three growable arrays.
#include "extract/name_list.h"

#include <cstring>
#include <cwchar>

#include "platform/charset.h"

namespace {

// Strings are packed end to end, and reading walks them with three cursors that Restart resets
// together. `wideOwners` holds ascending offsets, so Next compares only its current element to
// tell whether a string has a wide form.
template <typename C>
void CopyCut(C* dst, const C* src) {
  size_t n = 0;
  if (src)
    for (; n + 1 < kNameSize && src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
}

}  // namespace

void NameList::Append(const char* narrow, const wchar_t* wide) {
  if (wide != nullptr && wide[0] != 0) {
    // Taken before the narrow string is added, so the size is that string's own offset: after "ab"
    // the next string starts at 3.
    wideOwners.Push(names.Size());
    wides.Append(wide, std::wcslen(wide) + 1);
  }
  names.Append(narrow, std::strlen(narrow) + 1);
  ++count;
}

void NameList::Restart() {
  readName = 0;
  readWide = 0;
  readOwner = 0;
}

bool NameList::Next(const char** narrow, const wchar_t** wide) {
  if (readName >= names.Size()) return false;
  *narrow = names.Data() + readName;
  *wide = nullptr;
  if (readOwner < wideOwners.Size() && wideOwners[readOwner] == readName) {
    *wide = wides.Data() + readWide;
    readWide += std::wcslen(*wide) + 1;
    ++readOwner;
  }
  readName += std::strlen(*narrow) + 1;
  return true;
}

bool NameList::Next(char* narrow, wchar_t* wide) {
  const char* n;
  const wchar_t* w;
  if (!Next(&n, &w)) return false;
  CopyCut(narrow, n);
  CopyCut(wide, w);
  return true;
}

void NameList::Clear() {
  names.Clear();
  wides.Clear();
  wideOwners.Clear();
  count = 0;
  Restart();
}

// Fuzz harness for the name functions that see archived names: unsafe prefixes, name repair and
// validity, name parts, UTF-8 and OEM conversion, and mask matching, each on a 1024-byte buffer
// placed against the end of its allocation, under the 936 or the UTF-8 lead-byte table.
// Input: one selector byte, then the name, optionally a 0 byte and a mask (kept to 16 bytes and
// 3 stars: the star rule takes time exponential in the number of stars, and masks come from the
// user, not from archives).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/charset.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The result of a function that returns a pointer into `s` lies within it.
void CheckInside(const char* p, const char* s) { Check(p >= s && p <= s + std::strlen(s)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  LeadByteTable table;
  BuildLeadByteTable((data[0] & 1) ? 936 : 65001, &table);
  SetLeadByteTable(table);
  data++;
  size--;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t nameLength = zero != nullptr ? size_t(zero - data) : size;
  if (nameLength > kNameSize - 1) nameLength = kNameSize - 1;

  // The name, terminated, at the very end of its allocation.
  std::vector<char> storage(nameLength + 1);
  char* name = storage.data();
  std::memcpy(name, data, nameLength);
  name[nameLength] = 0;

  char out[kNameSize];
  CheckInside(StripUnsafePrefix(name, out), name);
  Check(std::strlen(out) < kNameSize);
  CheckInside(PointToName(name), name);
  CheckInside(PointToLastChar(name), name);
  const char* ext = GetExtension(name);
  if (ext != nullptr) CheckInside(ext, name);
  CheckInside(FindVolumeNumber(name), name);
  GetDirectoryPart(name, out, 16);
  Check(std::strlen(out) < 16);
  GetPathRoot(name, out, 8);
  Check(std::strlen(out) < 8);
  IsValidName(name);

  std::vector<wchar_t> wide(kNameSize);
  Utf8ToWide(name, wide.data(), wide.size());
  CheckInside(PointToName(name), name);
  StripUnsafePrefix(wide.data(), static_cast<wchar_t*>(nullptr));
  char back[kNameSize];
  WideToAnsi(wide.data(), back, sizeof(back));
  OemToAnsi(name, out, sizeof(out));
  Check(std::strlen(out) < sizeof(out));
  AnsiToOem(name, out, sizeof(out));

  std::vector<char> repaired(storage);
  MakeValidName(repaired.data());
  Check(std::strlen(repaired.data()) == nameLength);

  if (zero != nullptr && nameLength <= 64) {
    size_t maskLength = size - size_t(zero - data) - 1;
    if (maskLength > 16) maskLength = 16;
    std::vector<char> mask(zero + 1, zero + 1 + maskLength);
    mask.push_back(0);
    int stars = 0;
    for (char& c : mask) {
      if (c == '*' && ++stars > 3) c = '?';
    }
    WildcardMatch(mask.data(), name);
    const bool narrow = MatchPath(mask.data(), name);
    // The wide rules on the same text, a unit per byte: ASCII text matches alike in both forms.
    std::vector<wchar_t> wideMask(mask.begin(), mask.end()), wideName(name, name + nameLength + 1);
    for (wchar_t& c : wideMask) c &= 0xFF;
    for (wchar_t& c : wideName) c &= 0xFF;
    const bool wideMatch = MatchPath(wideMask.data(), wideName.data());
    if (IsPrintableAscii(mask.data()) && IsPrintableAscii(name)) Check(narrow == wideMatch);
  }
  return 0;
}

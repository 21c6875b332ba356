// The elevated copy's parameters and the UNC translation of the paths handed to it.
#include "sfx/elevation.h"

namespace {

bool HasDriveLetter(const wchar_t* path) {
  wchar_t c = path[0];
  return ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) && path[1] == L':';
}

// Appends to `out` while it fits; `overflow` records that something did not.
class WideBuilder {
 public:
  WideBuilder(wchar_t* buffer, int capacity) : out(buffer), size(capacity) { out[0] = 0; }
  void Put(wchar_t c) {
    if (length + 1 < size) {
      out[length++] = c;
      out[length] = 0;
    } else {
      overflow = true;
    }
  }
  void Put(const wchar_t* text) {
    for (; *text; ++text) Put(*text);
  }
  // One argument in quotation marks; a quotation mark inside is doubled, which the switch
  // parser reads back as one.
  void PutQuoted(const wchar_t* prefix, const wchar_t* text) {
    Put(L" \"");
    Put(prefix);
    for (; *text; ++text) {
      if (*text == L'"') Put(L'"');
      Put(*text);
    }
    Put(L'"');
  }
  bool overflow = false;

 private:
  wchar_t* out;
  int size;
  int length = 0;
};

}  // namespace

void ToUniversalPath(const wchar_t* path, UniversalNameResolver resolve, wchar_t* out, int size) {
  if (HasDriveLetter(path) && resolve && resolve(path, out, size)) return;
  int i = 0;
  for (; i + 1 < size && path[i]; ++i) out[i] = path[i];
  out[i] = 0;
}

bool BuildElevatedParameters(const ElevatedLaunch& launch, UniversalNameResolver resolve, wchar_t* out,
                             int size) {
  constexpr int kPath = 1024;  // one translated path, terminator included
  wchar_t path[kPath];
  WideBuilder line(out, size);
  line.Put(launch.quiet ? L"-el -s -q" : L"-el -s2");
  ToUniversalPath(launch.destination, resolve, path, kPath);
  line.PutQuoted(L"-d", path);
  line.PutQuoted(L"-sp", launch.setupParams ? launch.setupParams : L"");
  if (launch.logFile && launch.logFile[0]) {
    ToUniversalPath(launch.logFile, resolve, path, kPath);
    line.PutQuoted(L"-log=", path);
  }
  if (launch.pipeName && launch.pipeName[0]) {
    line.Put(L" -ch=");
    line.Put(launch.pipeName);
  }
  return !line.overflow;
}

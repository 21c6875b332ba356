// FreeShortName on Win32: an existing file that reaches the requested name only through its
// 8.3 short name is renamed away and back, so the file system gives it another short name.
#include <windows.h>

#include <cstring>

#include "extract/output_file.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/long_path_win32.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

// `name` with its name part replaced by `part`, into `out` (kNameSize).
void ReplaceNamePart(const char* name, const char* part, char* out) {
  FormatText(out, kNameSize, "%s", name);
  *PointToName(out) = 0;
  AppendBounded(out, part, kNameSize);
}

// MoveFile (no replacing), wide when either name takes the long form.
bool MoveName(const char* from, const char* to) {
  SystemPath wideFrom(from, nullptr);
  SystemPath wideTo(to, nullptr);
  if (wideFrom.UseWide() || wideTo.UseWide()) {
    wchar_t fromName[kNameSize], toName[kNameSize];
    return MoveFileW(wideFrom.UseWide() ? wideFrom.Wide() : GetWideName(from, nullptr, fromName, kNameSize),
                       wideTo.UseWide() ? wideTo.Wide() : GetWideName(to, nullptr, toName, kNameSize)) != 0;
  }
  return MoveFileA(from, to) != 0;
}

}  // namespace

bool FreeShortName(const char* name, const wchar_t* wideName) {
  FindData found;
  if (!DirScanner::FastFind(name, wideName, &found)) return false;
  const char* longPart = PointToName(found.Name);
  if (found.Name[0] == 0 || found.ShortName[0] == 0) return false;
  if (CompareNoCase(longPart, found.ShortName) == 0) return false;
  if (CompareNoCase(PointToName(name), found.ShortName) != 0) return false;

  char temp[kNameSize];
  bool freeFound = false;
  for (int n = 0; n < 10000; n += 123) {
    char part[32];
    FormatText(part, sizeof part, "rtmp%d", n);
    ReplaceNamePart(name, part, temp);
    if (!FileExists(temp, nullptr)) {
      freeFound = true;
      break;
    }
  }
  if (!freeFound) return false;

  char original[kNameSize];
  ReplaceNamePart(name, longPart, original);
  if (!MoveName(original, temp)) return false;
  File placeholder;
  bool created = false;
  if (!FileExists(name, nullptr)) created = placeholder.Create(name, nullptr, true);
  MoveName(temp, original);
  if (created) placeholder.Delete();
  return true;
}

bool IsShortNameOfOther(const char* name, const wchar_t* wideName) {
  FindData found;
  if (!DirScanner::FastFind(name, wideName, &found) || found.Name[0] == 0) return false;
  if (wideName != nullptr && wideName[0] != 0 && found.WideName[0] != 0)
    return lstrcmpiW(PointToName(wideName), PointToName(found.WideName)) != 0;
  return CompareNoCase(PointToName(name), PointToName(found.Name)) != 0;
}

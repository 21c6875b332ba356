// SystemPath on Win32: the current folder is asked only for relative paths, a
// short absolute wide name is handed on without a copy, and only a long one
// costs a heap block.
#include "platform/long_path_win32.h"

#include <windows.h>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/strings.h"

void SystemPath::Take(const wchar_t* wideName, bool owned) {
  wide_ = owned ? wideName : nullptr;
  const bool relative = PathNeedsCurrentFolder(wideName);
  if (!relative && WideLength(wideName) < kLongPathLimit) return;
  wchar_t current[kNameSize];
  const wchar_t* folder = nullptr;
  if (relative) {
    DWORD got = GetCurrentDirectoryW(DWORD(kNameSize), current);
    if (got != 0 && got < DWORD(kNameSize)) folder = current;
  }
  form_ = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, kLongPathSize * sizeof(wchar_t)));
  if (form_ == nullptr) return;
  // A path whose form cannot be built goes as it is: the call then fails as it
  // did before.
  if (LongPathForm(wideName, folder, form_, kLongPathSize) && CompareBytes(form_, wideName) != 0) {
    wide_ = form_;
  } else {
    HeapFree(GetProcessHeap(), 0, form_);
    form_ = nullptr;
  }
}

SystemPath::SystemPath(const wchar_t* wideName) { Take(wideName, true); }

SystemPath::SystemPath(const char* name, const wchar_t* wideName) {
  if (NtMajorVersion() == 0) return;
  if (UseWideName(wideName)) {
    Take(wideName, true);
    return;
  }
  // A narrow name keeps its narrow call unless it takes the long form.
  wchar_t converted[kNameSize];
  if (name != nullptr && AnsiToWide(name, converted, kNameSize)) Take(converted, false);
}

SystemPath::~SystemPath() {
  if (form_ != nullptr) HeapFree(GetProcessHeap(), 0, form_);
}

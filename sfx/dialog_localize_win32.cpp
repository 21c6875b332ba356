// Dialog localisation through the message catalog (texts, sizes, right-to-left layout), the
// hook every dialog procedure calls first, loading the catalog from the own file, and the
// user-interface libraries loaded at start-up.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "sfx/sfx_win32.h"
#include "sfx/system_libs_win32.h"
#include "texts/message_catalog.h"

namespace {

constexpr int kTextSize = 1024;
constexpr int kMaxChildren = 512;

HMODULE richEdit1 = nullptr;  // riched32.dll: the "RichEdit" class of the message log
HMODULE richEdit2 = nullptr;  // riched20.dll

// The host file read through Win32, shared for reading and writing.
class FileSource : public CatalogSource {
 public:
  explicit FileSource(const char* name)
      : file(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~FileSource() override {
    if (IsOpen()) CloseHandle(file);
  }
  bool IsOpen() const { return file != INVALID_HANDLE_VALUE; }
  bool Seek(int64_t position) override {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
  }
  int Read(void* buffer, int count) override {
    DWORD got = 0;
    if (!ReadFile(file, buffer, DWORD(count), &got, nullptr)) return -1;
    return int(got);
  }

 private:
  HANDLE file;
};

void TranslateWindowText(HWND window, const char* name) {
  char text[kTextSize];
  if (GetWindowTextA(window, text, kTextSize) <= 0) return;
  MessageCatalog::Translate(text, text, kTextSize, name, kCatalogDialog);
  SetWindowTextA(window, text);
}

}  // namespace

void MessageCatalog::Load(const char* name) {
  char path[kTextSize];
  if (std::strchr(name, '\\')) {
    lstrcpynA(path, name, kTextSize);
  } else {
    DWORD got = GetModuleFileNameA(nullptr, path, kTextSize);
    char* slash = got && got < DWORD(kTextSize) ? std::strrchr(path, '\\') : nullptr;
    if (slash && size_t(slash + 1 - path) + std::strlen(name) < size_t(kTextSize)) {
      std::strcpy(slash + 1, name);
    } else {
      path[0] = 0;
    }
  }
  if (path[0]) {
    FileSource source(path);
    if (source.IsOpen()) LoadFrom(source);
  }
  SetDirection(FindResourceA(GetModuleHandleA(nullptr), "RTL", RT_DIALOG) != nullptr);
}

void MessageCatalog::ApplyDirection(HWND__* window) {
  if (!RightToLeft()) return;
  LONG_PTR style = GetWindowLongPtrA(window, GWL_EXSTYLE);
  SetWindowLongPtrA(window, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
}

void MessageCatalog::LocalizeDialog(HWND__* window, const char* name) {
  int widthPercent, heightPercent;
  bool scaled = GetDialogScale(name, widthPercent, heightPercent);
  RECT w, c;
  GetWindowRect(window, &w);
  GetClientRect(window, &c);
  int64_t fw = int64_t(w.right) - w.left + 1 - c.right;
  int64_t fh = int64_t(w.bottom) - w.top + 1 - c.bottom;
  if (scaled)
    SetWindowPos(window, nullptr, 0, 0, ScaleDialogLength(c.right, widthPercent, fw),
                 ScaleDialogLength(c.bottom, heightPercent, fh), SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  TranslateWindowText(window, name);
  fh -= GetSystemMetrics(SM_CYDLGFRAME);
  HWND first = GetWindow(window, GW_CHILD);
  HWND child = first;
  for (int i = 0; child && i < kMaxChildren; ++i) {
    TranslateWindowText(child, name);
    if (scaled) {
      RECT r;
      GetWindowRect(child, &r);
      SetWindowPos(child, nullptr, ScaleDialogLength(int64_t(r.left) - w.left - fw / 2, widthPercent, 0),
                   ScaleDialogLength(int64_t(r.top) - w.top - fh, heightPercent, 0),
                   ScaleDialogLength(int64_t(r.right) - r.left + 1, widthPercent, 0),
                   ScaleDialogLength(int64_t(r.bottom) - r.top + 1, heightPercent, 0),
                   SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

void DialogHook(HWND dialog, UINT message, const char* name) {
  if (message == WM_SETFONT) {
    MessageCatalog::ApplyDirection(dialog);
  } else if (message == WM_INITDIALOG) {
    MessageCatalog::LocalizeDialog(dialog, name);
  }
}

void EnableDlgItem(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable); }

void InitUiLibs() {
  richEdit1 = LoadSystemLibrary("riched32.dll");
  richEdit2 = LoadSystemLibrary("riched20.dll");
  if (systemLibs.InitCommonControls) systemLibs.InitCommonControls();
  if (systemLibs.InitCommonControlsEx) {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = 0x7FF;  // win95, date, user-ex and cool classes
    systemLibs.InitCommonControlsEx(&controls);
  }
}

void FreeUiLibs() {
  if (richEdit1) FreeLibrary(richEdit1);
  if (richEdit2) FreeLibrary(richEdit2);
  richEdit1 = richEdit2 = nullptr;
}

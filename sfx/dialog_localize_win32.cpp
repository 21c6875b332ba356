// Dialog localisation (texts, sizes, right-to-left layout) through the message catalog, or the
// built-in English texts when no catalog is appended and the user's language is not Chinese;
// the hook every dialog procedure calls first, loading the catalog from the own file, and the
// user-interface libraries loaded at start-up. Texts are read and set wide.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "platform/charset.h"
#include "platform/long_path_win32.h"
#include "platform/system_libs_win32.h"
#include "resources/dialog_texts.h"
#include "sfx/sfx_win32.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

// The capacity in UTF-16 units of every text and path buffer here, terminator included, so at most
// 1023 units are usable.
constexpr int kTextSize = 1024;
constexpr int kMaxChildren = 512;

HMODULE richEdit1 = nullptr;  // riched32.dll: the "RichEdit" class of the message log
HMODULE richEdit2 = nullptr;  // riched20.dll

// The host file read through Win32, shared for reading and writing.
class FileSource : public CatalogSource {
 public:
  explicit FileSource(const wchar_t* name)
      : file(CreateFileW(SystemPath(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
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

// The dialog name is part of the key, so the same Chinese text can have different translations in
// two dialogs.
struct EnglishText {
  const char* dialog;   // template name
  const char* chinese;  // the template's text
  const char* english;  // the built-in translation
};
const EnglishText kEnglishTexts[] = {
#define KEX_ENGLISH(dialog, chinese, english) {dialog, chinese, english},
    KEX_DIALOG_TEXT_TABLE(KEX_ENGLISH)
#undef KEX_ENGLISH
};

struct EnglishScale {
  const char* dialog;
  int widthPercent;
  int heightPercent;
};
const EnglishScale kEnglishScales[] = {
#define KEX_SCALE(dialog, width, height) {dialog, width, height},
    KEX_DIALOG_ENGLISH_SCALE(KEX_SCALE)
#undef KEX_SCALE
};

// A loaded catalog always wins over the built-in tables. With neither a catalog nor English as the
// text language, dialogs keep the template's Chinese.
bool UseBuiltInEnglish() {
  return MessageCatalog::Text() == nullptr && CurrentTextLanguage() == TextLanguage::English;
}

// The text of a control of dialog `name` in the language in use; false when it stays as it is.
bool TranslateDialogText(const wchar_t* text, const char* name, wchar_t* out, size_t size) {
  if (MessageCatalog::Text() != nullptr) return MessageCatalog::TranslateWide(text, out, size, name, kCatalogDialog);
  if (!UseBuiltInEnglish()) return false;
  // A UTF-16 unit takes at most three bytes in UTF-8, so 1023 units need 3069 bytes plus the
  // terminator, within the 3072 here.
  char utf8[3 * kTextSize];
  if (!WideToUtf8(text, utf8, sizeof utf8)) return false;
  for (const EnglishText& entry : kEnglishTexts) {
    if (std::strcmp(entry.dialog, name) == 0 && std::strcmp(entry.chinese, utf8) == 0) {
      Utf8ToWide(entry.english, out, size);
      return true;
    }
  }
  return false;
}

// True only when a size has to change: a dialog without an entry stays at 100 by 100 and gives
// false, and the caller then moves nothing.
bool DialogScale(const char* name, int& widthPercent, int& heightPercent) {
  if (!UseBuiltInEnglish()) return MessageCatalog::GetDialogScale(name, widthPercent, heightPercent);
  widthPercent = heightPercent = 100;
  for (const EnglishScale& entry : kEnglishScales) {
    if (std::strcmp(entry.dialog, name) == 0) {
      widthPercent = entry.widthPercent;
      heightPercent = entry.heightPercent;
    }
  }
  return widthPercent != 100 || heightPercent != 100;
}

void TranslateWindowText(HWND window, const char* name) {
  wchar_t text[kTextSize], translated[kTextSize];
  if (GetWindowTextW(window, text, kTextSize) <= 0) return;
  if (TranslateDialogText(text, name, translated, kTextSize)) SetWindowTextW(window, translated);
}

}  // namespace

// A name containing a backslash is used as a path; a bare one is looked up in the program's own
// folder, so x.exe beside C:\a\setup.exe becomes C:\a\x.exe. An empty path marks failure and skips
// the loading, but the direction is still set.
void MessageCatalog::Load(const wchar_t* name) {
  wchar_t path[kTextSize];
  path[0] = 0;
  if (wcschr(name, L'\\')) {
    lstrcpynW(path, name, kTextSize);
  } else {
    DWORD got = GetModuleFileNameW(nullptr, path, kTextSize);
    // A result equal to the buffer size means the path was cut off, so it is rejected.
    wchar_t* slash = got && got < DWORD(kTextSize) ? wcsrchr(path, L'\\') : nullptr;
    if (slash && size_t(slash + 1 - path) + wcslen(name) < size_t(kTextSize)) {
      lstrcpyW(slash + 1, name);
    } else {
      path[0] = 0;
    }
  }
  if (path[0]) {
    FileSource source(path);
    if (source.IsOpen()) LoadFrom(source);
  }
  // The reading direction depends on a dialog resource named RTL in the running program, not on
  // the catalog.
  SetDirection(FindResourceW(GetModuleHandleW(nullptr), L"RTL", MAKEINTRESOURCEW(5)) != nullptr);  // RT_DIALOG
}

void MessageCatalog::ApplyDirection(HWND__* window) {
  if (!RightToLeft()) return;
  LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
}

void MessageCatalog::LocalizeDialog(HWND__* window, const char* name) {
  int widthPercent, heightPercent;
  bool scaled = DialogScale(name, widthPercent, heightPercent);
  RECT w, c;
  GetWindowRect(window, &w);
  GetClientRect(window, &c);
  // Frame width as window width less client width: edges 100 and 500 with a client width of 394
  // give 7. It is measured before the resize below changes both.
  int64_t fw = int64_t(w.right) - w.left + 1 - c.right;
  int64_t fh = int64_t(w.bottom) - w.top + 1 - c.bottom;
  if (scaled)
    SetWindowPos(window, nullptr, 0, 0, ScaleDialogLength(c.right, widthPercent, fw),
                 ScaleDialogLength(c.bottom, heightPercent, fh), SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
  TranslateWindowText(window, name);
  // What remains is the height above the client area, needed to turn the children's screen
  // positions into client ones.
  fh -= GetSystemMetrics(SM_CYDLGFRAME);
  HWND first = GetWindow(window, GW_CHILD);
  HWND child = first;
  for (int i = 0; child && i < kMaxChildren; ++i) {
    TranslateWindowText(child, name);
    if (scaled) {
      RECT r;
      GetWindowRect(child, &r);
      // Child rectangles are in screen coordinates, while SetWindowPos expects them relative to
      // the parent's client area. The origin in `w` still holds after the resize because
      // SWP_NOMOVE kept the corner in place.
      SetWindowPos(child, nullptr, ScaleDialogLength(int64_t(r.left) - w.left - fw / 2, widthPercent, 0),
                   ScaleDialogLength(int64_t(r.top) - w.top - fh, heightPercent, 0),
                   ScaleDialogLength(int64_t(r.right) - r.left + 1, widthPercent, 0),
                   ScaleDialogLength(int64_t(r.bottom) - r.top + 1, heightPercent, 0),
                   SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    child = GetWindow(child, GW_HWNDNEXT);
    // Together with the cap on the count, this ends the walk even if the window order changes
    // underway.
    if (child == first) break;
  }
}

void DialogHook(HWND dialog, UINT message, const char* name, LPARAM lParam) {
  if (message == WM_DPICHANGED) {
    const RECT* r = reinterpret_cast<const RECT*>(lParam);
    if (r != nullptr)
      SetWindowPos(dialog, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (message == WM_SETFONT) {
    MessageCatalog::ApplyDirection(dialog);
  } else if (message == WM_INITDIALOG) {
    MessageCatalog::LocalizeDialog(dialog, name);
  }
}

void EnableDlgItem(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable); }

// Loading the rich edit libraries registers their window classes, so this must run before a dialog
// containing such a control is created.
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

// Call this only after the windows using these classes are gone. Clearing the handles and entry
// points makes a second call harmless.
void FreeUiLibs() {
  if (richEdit1) FreeLibrary(richEdit1);
  if (richEdit2) FreeLibrary(richEdit2);
  richEdit1 = richEdit2 = nullptr;
  // The common controls go too; their entry points with them.
  if (systemLibs.comctl32) FreeLibrary(systemLibs.comctl32);
  systemLibs.comctl32 = nullptr;
  systemLibs.InitCommonControls = nullptr;
  systemLibs.InitCommonControlsEx = nullptr;
}

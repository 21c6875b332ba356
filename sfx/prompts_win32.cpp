// The prompts shown while the start dialog runs: licence, password, next volume (with the file
// chooser), replace (with the number and time lines) and rename. Each dialog procedure calls
// DialogHook with its template name first.
#include <windows.h>
#include <cderr.h>

#include <cstdio>
#include <cstring>

#include "htmlview/html_view.h"
#include "resource_ids.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/script.h"
#include "sfx/sfx_win32.h"
#include "sfx/system_libs_win32.h"

namespace {

constexpr int kRenameLimit = 80;  // the new name: 79 characters and a terminator

// The new file of the open replace prompt.
uint64_t replaceNewSize = 0;
uint32_t replaceNewDosTime = 0;

HWND StartDialog() { return static_cast<HWND>(sfxState.startDialog); }

const char* NamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "GETPASSWORD1");
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, IDC_PASSWORD_SUBJECT, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    if (!GetDlgItemTextA(dialog, IDC_PASSWORD, sfxState.typedPassword, kSfxPasswordSize))
      sfxState.typedPassword[0] = 0;
    SetDlgItemTextA(dialog, IDC_PASSWORD, "");
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static char* name = nullptr;  // the caller's 1024-character buffer
  DialogHook(dialog, message, "ASKNEXTVOL");
  if (message == WM_INITDIALOG) {
    name = reinterpret_cast<char*>(lParam);
    SetDlgItemTextA(dialog, IDC_VOLUME_NAME, name);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      if (!GetDlgItemTextA(dialog, IDC_VOLUME_NAME, name, kSfxNameSize)) name[0] = 0;
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case IDC_VOLUME_BROWSE: {
      char pattern[kSfxNameSize];
      CopyBounded(pattern, NamePart(name), kSfxNameSize);
      if (ChooseFile(dialog, CoreMessage(123), name, false, pattern))
        SetDlgItemTextA(dialog, IDC_VOLUME_NAME, name);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void FormatTimeLine(const SYSTEMTIME& time, char* out) {
  char date[50], clock[50];
  if (!GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof(date))) date[0] = 0;
  if (!GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock)))
    clock[0] = 0;
  wsprintfA(out, "%s %s %s", CoreMessage(129), date, clock);
}

void FormatSizeLine(uint64_t size, char* out) {
  char number[64];
  FormatNumber(size, number, sizeof(number));
  wsprintfA(out, "%s %s", number, CoreMessage(128));
}

void FillReplaceDialog(HWND dialog, const char* existing) {
  char name[kSfxNameSize];
  CopyBounded(name, existing, kSfxNameSize);
  for (char* p = name; *p; ++p)
    if (*p == '/') *p = '\\';
  SetDlgItemTextA(dialog, IDC_REPLACE_NAME, name);
  HICON icon = nullptr;
  if (systemLibs.SHGetFileInfoA) {
    SHFILEINFOA info{};
    if (systemLibs.SHGetFileInfoA(name, 0, &info, sizeof(info), SHGFI_ICON)) icon = info.hIcon;
  }
  SendDlgItemMessageA(dialog, IDC_OLD_ICON, STM_SETICON, WPARAM(icon), 0);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  char line[256];
  FILETIME local;
  SYSTEMTIME time;
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time)) {
    FormatTimeLine(time, line);
    SetDlgItemTextA(dialog, IDC_OLD_TIME, line);
  }
  bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder) {
    FormatSizeLine((uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow, line);
    SetDlgItemTextA(dialog, IDC_OLD_SIZE, line);
  }
  SendDlgItemMessageA(dialog, IDC_NEW_ICON, STM_SETICON, WPARAM(icon), 0);
  FILETIME newTime;
  if (DosDateTimeToFileTime(WORD(replaceNewDosTime >> 16), WORD(replaceNewDosTime & 0xFFFF), &newTime) &&
      FileTimeToSystemTime(&newTime, &time)) {
    FormatTimeLine(time, line);
    SetDlgItemTextA(dialog, IDC_NEW_TIME, line);
  }
  if (!(isFolder && replaceNewSize == 0)) {
    FormatSizeLine(replaceNewSize, line);
    SetDlgItemTextA(dialog, IDC_NEW_SIZE, line);
  }
}

int ReplaceResult(int id) {
  switch (id) {
    case IDC_REPLACE_YES: return 1;
    case IDC_REPLACE_NO: return 2;
    case IDC_REPLACE_RENAME: return 4;
    case IDC_REPLACE_YESALL: return 3;
    case IDC_REPLACE_NOALL: return 6;
    case IDC_REPLACE_CANCEL:
    case IDCANCEL: return 5;
    default: return 0;
  }
}

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "REPLACEFILEDLG");
  if (message == WM_INITDIALOG) {
    FillReplaceDialog(dialog, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int result = ReplaceResult(LOWORD(wParam));
  if (result == 0) return FALSE;
  HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, IDC_OLD_ICON, STM_GETICON, 0, 0));
  if (icon) DestroyIcon(icon);
  EndDialog(dialog, result);
  return TRUE;
}

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static char* name = nullptr;  // the caller's 1024-character buffer
  DialogHook(dialog, message, "RENAMEDLG");
  if (message == WM_INITDIALOG) {
    name = reinterpret_cast<char*>(lParam);
    SetDlgItemTextA(dialog, IDC_RENAME_OLD, name);
    SetDlgItemTextA(dialog, IDC_RENAME_NEW, name);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    SendDlgItemMessageA(dialog, IDC_RENAME_NEW, WM_GETTEXT, kRenameLimit, LPARAM(name));
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "LICENSEDLG");
  if (message == WM_INITDIALOG) {
    if (sfxState.appBitmap)
      SendDlgItemMessageA(dialog, IDC_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                          LPARAM(sfxState.appBitmap));
    if (sfxState.appIcon) SendMessageA(dialog, WM_SETICON, ICON_BIG, LPARAM(sfxState.appIcon));
    RunScript(dialog, sfxState.scriptLength > 0 ? sfxState.scriptText : nullptr, LicensePhase);
    if (!sfxState.licenseText) {
      EndDialog(dialog, 1);  // a script without "License" accepts silently
      return TRUE;
    }
    LicenseView().Show(GetModuleHandleA(nullptr), GetDlgItem(dialog, IDC_LICENSE_TEXT),
                       sfxState.licenseText);
    FreeScriptText(sfxState.licenseText);
    sfxState.licenseText = nullptr;
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

bool AskPassword(int kind, const char* subject, char* out, int size) {
  if (sfxState.switchPassword[0]) {
    CopyBounded(out, sfxState.switchPassword, size);
    return out[0] != 0;
  }
  HWND owner = StartDialog();
  if (kind == 2 && owner && !IsWindowVisible(owner)) owner = nullptr;
  if (sfxState.typedPassword[0]) {
    CopyBounded(out, sfxState.typedPassword, size);
  } else if (DialogBoxParamA(GetModuleHandleA(nullptr), "GETPASSWORD1", owner, PasswordDialogProc,
                             LPARAM(subject)) > 0) {
    CopyBounded(out, sfxState.typedPassword, size);
  } else {
    out[0] = 0;
    sfxState.cancelState = 1;
  }
  if (out[0]) CopyBounded(sfxState.switchPassword, out, kSfxPasswordSize);
  return out[0] != 0;
}

int AskNextVolume(char* name) {
  return int(DialogBoxParamA(GetModuleHandleA(nullptr), "ASKNEXTVOL", StartDialog(),
                             NextVolumeDialogProc, LPARAM(name)));
}

char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  replaceNewSize = newSize;
  replaceNewDosTime = newDosTime;
  for (;;) {
    INT_PTR result = sfxState.replaceAll ? 1
                     : sfxState.skipAll  ? 2
                                         : DialogBoxParamA(GetModuleHandleA(nullptr), "REPLACEFILEDLG",
                                                           StartDialog(), ReplaceDialogProc, LPARAM(name));
    switch (result) {
      case 3:
        sfxState.replaceAll = true;
        [[fallthrough]];
      case 1:
        SetFileAttributesA(name, 0);
        return 'Y';
      case 6:
        sfxState.skipAll = true;
        [[fallthrough]];
      case 2:
        return 'N';
      case 4:
        if (DialogBoxParamA(GetModuleHandleA(nullptr), "RENAMEDLG", StartDialog(), RenameDialogProc,
                            LPARAM(name)) != 0)
          return 'R';
        break;  // ask again
      case 5:
        sfxState.cancelState = 1;
        return 'C';
      default:
        return 0;  // the dialog failed: no answer
    }
  }
}

bool ChooseFile(HWND owner, const char* title, char* name, bool save, const char* pattern) {
  BOOL(WINAPI * choose)(OPENFILENAMEA*) = save ? systemLibs.GetSaveFileNameA : systemLibs.GetOpenFileNameA;
  if (!choose) return false;
  // pattern \0 pattern \0 "all files" \0 * \0 \0
  char filter[2 * kSfxNameSize + 300];
  size_t n = 0;
  auto add = [&](const char* text) {
    size_t length = std::strlen(text);
    if (n + length + 2 >= sizeof(filter)) return;
    std::memcpy(filter + n, text, length + 1);
    n += length + 1;
  };
  if (pattern && *pattern) {
    add(pattern);
    add(pattern);
  }
  add(CoreMessage(133));
  add("*");
  filter[n] = 0;
  char folder[kSfxNameSize];
  OPENFILENAMEA info{};
  info.lStructSize = 76;  // OPENFILENAME_SIZE_VERSION_400
  info.hwndOwner = owner;
  info.hInstance = GetModuleHandleA(nullptr);
  info.lpstrFilter = filter;
  info.lpstrFile = name;
  info.nMaxFile = kSfxNameSize;
  info.lpstrTitle = title;
  if (NamePart(name) == name && GetCurrentDirectoryA(kSfxNameSize, folder)) info.lpstrInitialDir = folder;
  info.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  if (choose(&info)) return true;
  if (systemLibs.CommDlgExtendedError && systemLibs.CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
    name[0] = 0;
    return choose(&info) != 0;
  }
  return false;
}

void FormatNumber(uint64_t value, char* out, int size) {
  static char thousands[8] = "";
  static bool known = false;
  if (!known) {
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands, sizeof(thousands)))
      thousands[0] = 0;
    thousands[1] = 0;
    known = true;
  }
  char digits[24];
  int n = 0;
  do digits[n++] = char('0' + value % 10); while ((value /= 10) != 0);
  char plain[24];
  for (int i = 0; i < n; ++i) plain[i] = digits[n - 1 - i];
  plain[n] = 0;
  NUMBERFMTA format{};
  format.Grouping = 3;
  format.lpDecimalSep = const_cast<char*>(".");
  format.lpThousandSep = thousands;
  if (!GetNumberFormatA(LOCALE_USER_DEFAULT, 0, plain, &format, out, size)) CopyBounded(out, plain, size);
}

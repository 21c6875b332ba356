// The prompts shown while the start dialog runs: licence, password, next volume (with the file
// chooser), replace (with the number and time lines) and rename. Each dialog procedure calls
// DialogHook with its template name first. Names come from the core in UTF-8 and go back to it
// in UTF-8 (a name outside the ANSI code page keeps every character); the windows show them wide.
#include <windows.h>
#include <cderr.h>

#include <cstdio>
#include <cstring>

#include "htmlview/html_view.h"
#include "platform/charset.h"
#include "platform/long_path_win32.h"
#include "platform/system_libs_win32.h"
#include "resource_ids.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/dpi_scale.h"
#include "sfx/script.h"
#include "sfx/sfx_win32.h"
#include "sfx/wide_text_win32.h"
#include "texts/message_ids.h"

namespace {

constexpr int kRenameLimit = 80;  // the new name: 79 characters and a terminator
constexpr int kSeamNameSize = int(kUtf8NameSize);  // the core's name buffers (UTF-8)

// The typed password in UTF-8 (`out`: kSfxPasswordSize bytes), the form the core derives its
// keys from, so that every character typed counts whatever the ANSI code page.
void GetPasswordText(HWND dialog, char* out) {
  wchar_t wide[kSfxNameSize];
  if (GetDlgItemTextW(dialog, IDC_PASSWORD, wide, kSfxNameSize) == 0) wide[0] = 0;
  PasswordFromWide(wide, out);
  SecureZeroMemory(wide, sizeof wide);
}

// The new file of the open replace prompt.
uint64_t replaceNewSize = 0;
// DOS date in the high word, DOS time in the low word. AskReplaceOnce sets both values before it
// opens the dialog, because the dialog's lParam already carries the name.
uint32_t replaceNewDosTime = 0;

HWND StartDialog() { return static_cast<HWND>(sfxState.startDialog); }

// Returns a pointer into `path`, not a copy: "D:\set\a.dat" gives "a.dat", and a path ending in a
// separator gives "". Without a separator the result is `path` itself, which ChooseFile compares
// against to recognise a bare name.
const char* NamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// The password prompt shown again after a typed password failed: its first line says so.
bool passwordMayBeWrong = false;

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "GETPASSWORD1", lParam);
  if (message == WM_INITDIALOG) {
    if (passwordMayBeWrong)
      SetDlgItemTextW(dialog, IDC_PASSWORD_PROMPT, WideText(CoreMessage(kMsgPasswordMaybeWrong)));
    SetItemText(dialog, IDC_PASSWORD_SUBJECT, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    GetPasswordText(dialog, sfxState.typedPassword);
    SetDlgItemTextW(dialog, IDC_PASSWORD, L"");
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
  static char* name = nullptr;  // the caller's buffer of kSeamNameSize bytes
  DialogHook(dialog, message, "ASKNEXTVOL", lParam);
  if (message == WM_INITDIALOG) {
    name = reinterpret_cast<char*>(lParam);
    SetItemText(dialog, IDC_VOLUME_NAME, name);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      GetItemText(dialog, IDC_VOLUME_NAME, name, kSeamNameSize);
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case IDC_VOLUME_BROWSE: {
      char pattern[kSeamNameSize];
      CopyBounded(pattern, NamePart(name), kSeamNameSize);
      if (ChooseFile(dialog, CoreMessage(123), name, kSeamNameSize, false, pattern))
        SetItemText(dialog, IDC_VOLUME_NAME, name);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The time and size lines of the replace prompt (256 characters).
void FormatTimeLine(const SYSTEMTIME& time, wchar_t* out) {
  wchar_t date[50], clock[50];
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, 50)) date[0] = 0;
  if (!GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, 50)) clock[0] = 0;
  // wsprintfW is not told the size of `out`. Date and time take at most 49 characters each and the
  // spaces two, which leaves 155 for the label in a line of 256.
  wsprintfW(out, L"%s %s %s", WideText(CoreMessage(129)).get(), date, clock);
}

void FormatSizeLine(uint64_t size, wchar_t* out) {
  char number[64];
  FormatNumber(size, number, sizeof(number));
  wsprintfW(out, L"%s %s", WideText(number).get(), WideText(CoreMessage(128)).get());
}

void FillReplaceDialog(HWND dialog, const char* existing) {
  char name[kSeamNameSize];
  CopyBounded(name, existing, kSeamNameSize);
  for (char* p = name; *p; ++p)
    if (*p == '/') *p = '\\';
  SetItemText(dialog, IDC_REPLACE_NAME, name);
  WideText wideName(name);
  HICON icon = nullptr;
  if (systemLibs.SHGetFileInfoW) {
    SHFILEINFOW info{};
    if (systemLibs.SHGetFileInfoW(wideName, 0, &info, sizeof(info), SHGFI_ICON)) icon = info.hIcon;
  }
  SendDlgItemMessageW(dialog, IDC_OLD_ICON, STM_SETICON, WPARAM(icon), 0);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(SystemPath(wideName), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  FindClose(search);
  wchar_t line[256];
  FILETIME local;
  SYSTEMTIME time;
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time)) {
    FormatTimeLine(time, line);
    SetDlgItemTextW(dialog, IDC_OLD_TIME, line);
  }
  bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder) {
    FormatSizeLine((uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow, line);
    SetDlgItemTextW(dialog, IDC_OLD_SIZE, line);
  }
  SendDlgItemMessageW(dialog, IDC_NEW_ICON, STM_SETICON, WPARAM(icon), 0);
  FILETIME newTime;
  if (DosDateTimeToFileTime(WORD(replaceNewDosTime >> 16), WORD(replaceNewDosTime & 0xFFFF), &newTime) &&
      FileTimeToSystemTime(&newTime, &time)) {
    FormatTimeLine(time, line);
    SetDlgItemTextW(dialog, IDC_NEW_TIME, line);
  }
  if (!(isFolder && replaceNewSize == 0)) {
    FormatSizeLine(replaceNewSize, line);
    SetDlgItemTextW(dialog, IDC_NEW_SIZE, line);
  }
}

// These numbers are the dialog results that AskReplaceOnce switches on. 0 is kept for commands
// that are not answers, so no button may map to it.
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
  DialogHook(dialog, message, "REPLACEFILEDLG", lParam);
  if (message == WM_INITDIALOG) {
    FillReplaceDialog(dialog, reinterpret_cast<const char*>(lParam));
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  int result = ReplaceResult(LOWORD(wParam));
  if (result == 0) return FALSE;
  HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, IDC_OLD_ICON, STM_GETICON, 0, 0));
  if (icon) DestroyIcon(icon);
  EndDialog(dialog, result);
  return TRUE;
}

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static char* name = nullptr;  // the caller's buffer of kSeamNameSize bytes
  DialogHook(dialog, message, "RENAMEDLG", lParam);
  if (message == WM_INITDIALOG) {
    name = reinterpret_cast<char*>(lParam);
    SetItemText(dialog, IDC_RENAME_OLD, name);
    SetItemText(dialog, IDC_RENAME_NEW, name);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    // The new name is cut to the limit in characters (a pair of surrogates is never split).
    wchar_t wide[kRenameLimit];
    if (GetDlgItemTextW(dialog, IDC_RENAME_NEW, wide, kRenameLimit) == 0) wide[0] = 0;
    int length = lstrlenW(wide);
    if (length > 0 && wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF) wide[length - 1] = 0;
    WideToFrontEnd(wide, name, kSeamNameSize);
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
  static DpiPicture picture;
  DialogHook(dialog, message, "LICENSEDLG", lParam);
  if (message == WM_DPICHANGED) {  // DialogHook has moved the window; the dialog manager scales the rest
    PostMessageW(dialog, kDpiRefreshMessage, WPARAM(DpiOfChange(wParam)), 0);
    return FALSE;
  }
  if (message == kDpiRefreshMessage) {  // the picture drawn for the new DPI, the view over its place
    picture.Redraw(dialog, IDC_LICENSE_PICTURE, int(wParam));
    LicenseView().FitTo(GetDlgItem(dialog, IDC_LICENSE_TEXT));
    InvalidateRect(dialog, nullptr, TRUE);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    picture.Release(dialog, IDC_LICENSE_PICTURE);
    return FALSE;
  }
  if (message == WM_INITDIALOG) {
    if (sfxState.appBitmap)
      SendDlgItemMessageW(dialog, IDC_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                          LPARAM(sfxState.appBitmap));
    if (sfxState.appIcon) SendMessageW(dialog, WM_SETICON, ICON_BIG, LPARAM(sfxState.appIcon));
    RunScript(dialog, sfxState.scriptLength > 0 ? sfxState.scriptText : nullptr, LicensePhase);
    if (!sfxState.licenseText) {
      EndDialog(dialog, 1);  // a script without "License" accepts silently
      return TRUE;
    }
    LicenseView().Show(GetModuleHandleW(nullptr), GetDlgItem(dialog, IDC_LICENSE_TEXT),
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
  if (sfxState.quietMode && !sfxState.typedPassword[0]) {
    // Nobody to ask: the run stops as if the prompt had been cancelled.
    LogMessage(kMsgLogQuietPassword, subject);
    out[0] = 0;
    sfxState.cancelState = 1;
    return false;
  }
  if (sfxState.typedPassword[0]) {
    CopyBounded(out, sfxState.typedPassword, size);
  } else if (DialogBoxParamW(GetModuleHandleW(nullptr), L"GETPASSWORD1", owner, PasswordDialogProc,
                             LPARAM(subject)) > 0) {
    CopyBounded(out, sfxState.typedPassword, size);
  } else {
    out[0] = 0;
    sfxState.cancelState = 1;
  }
  if (out[0]) CopyBounded(sfxState.switchPassword, out, kSfxPasswordSize);
  return out[0] != 0;
}

int AskPasswordAgain(int kind, const char* subject, char* out, int size) {
  out[0] = 0;
  // A password the caller gave (-p, or the pipe of the elevated copy) is not second-guessed.
  if (sfxState.quietMode || !sfxState.typedPassword[0]) return 0;
  LogMessage(kMsgLogPasswordRetry, subject);
  HWND owner = StartDialog();
  if (kind == 2 && owner && !IsWindowVisible(owner)) owner = nullptr;
  SecureZeroMemory(sfxState.typedPassword, sizeof(sfxState.typedPassword));
  passwordMayBeWrong = true;
  INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), L"GETPASSWORD1", owner, PasswordDialogProc,
                                   LPARAM(subject));
  passwordMayBeWrong = false;
  if (answer <= 0 || !sfxState.typedPassword[0]) {
    sfxState.cancelState = 1;
    return -1;
  }
  CopyBounded(out, sfxState.typedPassword, size);
  CopyBounded(sfxState.switchPassword, out, kSfxPasswordSize);
  return 1;
}

int AskNextVolume(char* name) {
  if (sfxState.quietMode) {
    LogMessage(kMsgLogQuietVolume, name);
    return -1;  // nobody to ask: the run ends with the code of an archive that cannot be opened
  }
  int answer = int(DialogBoxParamW(GetModuleHandleW(nullptr), L"ASKNEXTVOL", StartDialog(),
                                   NextVolumeDialogProc, LPARAM(name)));
  return answer;  // on Cancel the core ends the run with 255 (FinishInstall shows no error box then)
}

namespace {

// The replace prompt's answer; a quiet run keeps the existing file unless the script's
// Overwrite said otherwise.
char AskReplaceOnce(char* name, uint64_t newSize, uint32_t newDosTime);

}  // namespace

char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime) {
  char existing[kSeamNameSize];
  CopyBounded(existing, name, kSeamNameSize);
  char answer = AskReplaceOnce(name, newSize, newDosTime);
  if (answer == 'Y') LogMessage(kMsgLogReplaced, existing);
  if (answer == 'N') LogMessage(kMsgLogKept, existing);
  if (answer == 'R') LogMessage(kMsgLogRenamed, name);
  return answer;
}

namespace {

char AskReplaceOnce(char* name, uint64_t newSize, uint32_t newDosTime) {
  replaceNewSize = newSize;
  replaceNewDosTime = newDosTime;
  for (;;) {
    INT_PTR result = sfxState.replaceAll                    ? 1
                     : sfxState.skipAll || sfxState.quietMode ? 2
                                                              : DialogBoxParamW(GetModuleHandleW(nullptr), L"REPLACEFILEDLG",
                                                           StartDialog(), ReplaceDialogProc, LPARAM(name));
    switch (result) {
      case 3:
        sfxState.replaceAll = true;
        [[fallthrough]];
      case 1:
        SetFileAttributesW(WideText(name), 0);
        return 'Y';
      case 6:
        sfxState.skipAll = true;
        [[fallthrough]];
      case 2:
        return 'N';
      case 4:
        if (DialogBoxParamW(GetModuleHandleW(nullptr), L"RENAMEDLG", StartDialog(), RenameDialogProc,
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

}  // namespace

bool ChooseFile(HWND owner, const char* title, char* name, int size, bool save, const char* pattern) {
  BOOL(WINAPI * choose)(OPENFILENAMEW*) = save ? systemLibs.GetSaveFileNameW : systemLibs.GetOpenFileNameW;
  if (!choose) return false;
  // pattern \0 pattern \0 "all files" \0 * \0 \0
  wchar_t filter[2 * kSfxNameSize + 300];
  size_t n = 0;
  auto add = [&](const wchar_t* text) {
    size_t length = wcslen(text);
    if (n + length + 2 >= sizeof(filter) / sizeof(filter[0])) return;
    std::memcpy(filter + n, text, (length + 1) * sizeof(wchar_t));
    n += length + 1;
  };
  if (pattern && *pattern) {
    WideText widePattern(pattern);
    add(widePattern);
    add(widePattern);
  }
  add(WideText(CoreMessage(133)));
  add(L"*");
  filter[n] = 0;
  wchar_t file[kSfxNameSize];
  lstrcpynW(file, WideText(name), kSfxNameSize);
  wchar_t folder[kSfxNameSize];
  WideText wideTitle(title);
  OPENFILENAMEW info{};
  info.lStructSize = 76;  // OPENFILENAME_SIZE_VERSION_400
  info.hwndOwner = owner;
  info.hInstance = GetModuleHandleW(nullptr);
  info.lpstrFilter = filter;
  info.lpstrFile = file;
  info.nMaxFile = kSfxNameSize;
  info.lpstrTitle = wideTitle;
  if (NamePart(name) == name && GetCurrentDirectoryW(kSfxNameSize, folder)) info.lpstrInitialDir = folder;
  info.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;
  bool chosen = choose(&info) != 0;
  if (!chosen && systemLibs.CommDlgExtendedError && systemLibs.CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
    file[0] = 0;
    chosen = choose(&info) != 0;
  }
  if (chosen) WideToFrontEnd(file, name, size);
  return chosen;
}

// Groups by threes with the user's separator: 1234567 becomes 1,234,567 where that is a comma. The
// separator is read once and kept for the life of the process.
void FormatNumber(uint64_t value, char* out, int size) {
  static wchar_t thousands[8] = L"";
  static bool known = false;
  if (!known) {
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands, 8)) thousands[0] = 0;
    thousands[1] = 0;
    known = true;
  }
  wchar_t digits[24];
  int n = 0;
  // Digits come out last first, so 120 is stored as 0, 2, 1 and reversed below. The do loop gives
  // 0 its one digit, and the largest value has 20, within the 24 available.
  do digits[n++] = wchar_t('0' + value % 10); while ((value /= 10) != 0);
  wchar_t plain[24];
  for (int i = 0; i < n; ++i) plain[i] = digits[n - 1 - i];
  plain[n] = 0;
  NUMBERFMTW format{};
  format.Grouping = 3;
  format.lpDecimalSep = const_cast<wchar_t*>(L".");
  format.lpThousandSep = thousands;
  wchar_t grouped[64];
  // If the system cannot format the number, the plain digits are shown.
  if (!GetNumberFormatW(LOCALE_USER_DEFAULT, 0, plain, &format, grouped, 64)) lstrcpynW(grouped, plain, 64);
  WideToFrontEnd(grouped, out, size);
}

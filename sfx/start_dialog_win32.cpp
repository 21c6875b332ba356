// The start dialog: initialisation (script, texts, licence, silent modes), the Install step
// with the destination check and the elevated relaunch, Cancel, Browse, and the services the
// core calls while extracting (message log, notices, progress, the fatal-exit wait).
#include <windows.h>
#include <richedit.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "htmlview/html_view.h"
#include "platform/charset.h"
#include "platform/long_path_win32.h"
#include "platform/process.h"
#include "platform/system_libs_win32.h"
#include "resource_ids.h"
#include "sfx/core_bridge_win32.h"
#include "sfx/dpi_scale.h"
#include "sfx/install_log.h"
#include "sfx/script.h"
#include "sfx/sfx_win32.h"
#include "sfx/wide_text_win32.h"
#include "texts/message_ids.h"

namespace {

constexpr DWORD kRichEditStyle = 0x50A10844;   // child, visible, border, vscroll, tabstop,
                                               // read-only, auto-vscroll, multi-line
constexpr LPARAM kRichEditLimit = 4194304;     // characters the message log may hold
constexpr COLORREF kErrorColour = 0x0000A0;    // dark red of error lines
constexpr int kLineSize = 1024;                // a formatted log line

// Window work while extracting is paced to what a person can follow: info lines are gathered
// and appended a batch at a time, the progress bar moves only when its percent changes, and
// both are shown three times a second; pending messages are let through ten times a second.
// Each of these costs the window server several round trips, and a run calls them per file
// and per 64 KB read. Lines wait in a growing buffer between two showings, and while the dialog
// is not on screen (a silent run) until it is shown: every line put into the text area is laid
// out, which a run that nobody sees need not pay. They go in by appends of at most
// kLogBatchSize bytes (one large append costs more than several small ones). While the run goes
// on without an error the text area shows only the last lines of the held ones, replaced at
// each showing (it scrolls to its end anyway; 2 KB fill its 18 lines), and the controls are
// drawn once per showing, by the pump that follows it. A showing costs about 15 ms of the
// run's one thread under Wine, most of it the two drawings. The whole log goes in when the run
// stops for the user: an error line, a prompt, the end with errors, or the hold limit.
constexpr uint32_t kShowIntervalMs = 333;  // log batches and progress bar
constexpr uint32_t kPumpIntervalMs = 100;  // as UserBreakCheck
constexpr int kLogBatchSize = 16384;       // bytes of info lines in one append, at most
constexpr int kLogHoldLimit = 1 << 22;     // bytes of lines held back at most
constexpr int kLogTailSize = 2048;         // bytes of the last lines shown while the run goes on
constexpr int kPumpBatch = 32;             // messages dispatched by one pump at most

char* pendingLog = nullptr;        // info lines not yet in the text area, each ended by CR LF;
                                   // from the process heap at the first line
int pendingSize = 0;               // bytes allocated for pendingLog
int pendingLength = 0;             // bytes used in pendingLog, without a terminator
bool areaHasLines = false;         // the text area holds lines for good (pendingLog follows them)
bool areaShowsTail = false;        // the text area holds only a tail of pendingLog
int wantedPercent = 0;             // the progress the core reported last
int shownPercent = -1;             // the progress bar's position; -1 before the first report
Pacer showPacer(kShowIntervalMs);  // when the log and the bar were last brought up to date
Pacer pumpPacer(kPumpIntervalMs);  // when messages were last let through

void FlushLog(bool evenHidden = false);

HWND Dialog() { return static_cast<HWND>(sfxState.startDialog); }
HWND TextArea() { return Dialog() ? GetDlgItem(Dialog(), IDC_TEXT) : nullptr; }

bool IsNtFamily() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

DWORD NtMajorVersion() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  return version.dwMajorVersion;
}

HWND textAnchor = nullptr;      // the template's hidden edit under the rich edit, or null
DpiPicture picture;             // the picture control, drawn again at a DPI change

void ReplaceTextAreaWithRichEdit(HWND dialog) {
  HWND edit = GetDlgItem(dialog, IDC_TEXT);
  RECT r;
  GetWindowRect(edit, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  SetWindowLongPtrW(edit, GWLP_ID, 0);
  // The Unicode class of riched20.dll; the older "RichEdit" of riched32.dll where it is missing.
  HWND rich = nullptr;
  const wchar_t* const richClasses[] = {L"RichEdit20W", L"RichEdit"};
  for (const wchar_t* richClass : richClasses) {
    rich = CreateWindowExW(0, richClass, L"", kRichEditStyle, r.left, r.top, r.right - r.left + 1,
                           r.bottom - r.top + 1, dialog, reinterpret_cast<HMENU>(IDC_TEXT),
                           GetModuleHandleW(nullptr), nullptr);
    if (rich) break;
  }
  if (!rich) {
    SetWindowLongPtrW(edit, GWLP_ID, IDC_TEXT);
    return;
  }
  SetWindowPos(rich, edit, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
  // The template's edit stays, hidden, as the place of the text area: the dialog manager moves
  // it at a DPI change, and the rich edit and the HTML view follow it.
  ShowWindow(edit, SW_HIDE);
  EnableWindow(edit, FALSE);
  textAnchor = edit;
  LRESULT font = SendMessageW(dialog, WM_GETFONT, 0, 0);
  if (font) SendMessageW(rich, WM_SETFONT, WPARAM(font), 0);
  SendMessageW(rich, EM_EXLIMITTEXT, 0, kRichEditLimit);
}

void EnableAutoComplete(HWND window) {
  using AutoComplete = HRESULT(WINAPI*)(HWND, DWORD);
  static AutoComplete autoComplete = nullptr;
  if (NtMajorVersion() < 5) return;
  if (!autoComplete) {
    // shlwapi is not loaded by the program: only a copy the system already mapped is used.
    HMODULE shlwapi = GetModuleHandleW(L"shlwapi.dll");
    if (shlwapi)
      autoComplete = reinterpret_cast<AutoComplete>(
          reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
    if (!autoComplete) return;
  }
  wchar_t className[80];
  if (GetClassNameW(window, className, 80) && lstrcmpiW(className, L"EDIT") != 0)
    window = FindWindowExW(window, nullptr, L"EDIT", nullptr);
  if (window) autoComplete(window, 0x10);  // SHACF_FILESYS_ONLY
}

void LoadScript() {
  CoreResetErrors();
  char* text = nullptr;
  int length = 0;
  if (CoreLoadComment(sfxState.moduleName, sfxState.moduleWideName, &text, &length)) {
    sfxState.scriptLength = length;
    sfxState.scriptText = text;
  }
}

void ShowIntroduction(HWND dialog) {
  char text[6 * 4 * 256 + 8] = "";
  for (int id = 150; id <= 155; ++id) {
    std::strcat(text, " ");
    std::strcat(text, CoreMessage(id));
  }
  if (sfxState.silentMode == 0)
    StartView().Show(GetModuleHandleW(nullptr), GetDlgItem(dialog, IDC_TEXT), text);
}

void OnInitDialog(HWND dialog) {
  sfxState.startDialog = sfxState.errorOwner = dialog;
  if (sfxState.appIcon) SendMessageW(dialog, WM_SETICON, ICON_BIG, LPARAM(sfxState.appIcon));
  if (sfxState.appBitmap)
    SendDlgItemMessageW(dialog, IDC_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(sfxState.appBitmap));
  ReplaceTextAreaWithRichEdit(dialog);
  ReportPendingLogFailure();
  char folder[kSfxNameSize];
  if (sfxState.switchDestination[0]) {
    CopyBounded(folder, sfxState.switchDestination, kSfxNameSize);
  } else {
    wchar_t current[kSfxNameSize];
    DWORD got = GetCurrentDirectoryW(kSfxNameSize, current);
    if (got == 0 || got >= DWORD(kSfxNameSize)) current[0] = 0;
    WideToFrontEnd(current, folder, kSfxNameSize);
  }
  SetItemText(dialog, IDC_DEST, folder);
  EnableAutoComplete(GetDlgItem(dialog, IDC_DEST));
  sfxState.messageMode = false;
  LoadScript();
  const char* script = sfxState.scriptLength > 0 ? sfxState.scriptText : nullptr;
  if (script) RunScript(dialog, script, InitPhase);
  if (!sfxState.messageMode) ShowIntroduction(dialog);
  if (script) {
    RunScript(dialog, script, DialogPhase);
    if (sfxState.textHtml) {
      if (sfxState.silentMode == 0)
        StartView().Show(GetModuleHandleW(nullptr), GetDlgItem(dialog, IDC_TEXT), sfxState.textHtml);
      FreeScriptText(sfxState.textHtml);
      sfxState.textHtml = nullptr;
    }
    // A quiet run accepts the licence as a silent one does: nothing may wait for an answer.
    if (sfxState.silentMode != 1 && !sfxState.quietMode &&
        DialogBoxParamW(GetModuleHandleW(nullptr), L"LICENSEDLG", nullptr, LicenseDialogProc, 0) == 0) {
      sfxState.cancelState = 1;
      EndDialog(dialog, 1);
      return;
    }
    RunScript(dialog, script, TempPhase);
  }
  if (sfxState.silentMode == 2) EnableDlgItem(dialog, IDC_DEST, false);
  if (sfxState.tempMode) {
    EnableDlgItem(dialog, IDC_BROWSE, false);
    EnableDlgItem(dialog, IDC_DEST, false);
  }
  if (sfxState.silentMode != 0 && sfxState.cancelState == 0) {
    if (sfxState.silentMode == 1) {
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
  }
}

// Creates every folder along `path`; false with the last error of the failing step.
bool CreateFolders(const char* path) {
  char part[kSfxNameSize];
  CopyBounded(part, path, kSfxNameSize);
  size_t length = std::strlen(part);
  for (size_t i = 0; i <= length; ++i) {
    if (part[i] != '\\' && part[i] != '/' && part[i] != 0) continue;
    if (i == 0 || (i == 2 && part[1] == ':') || part[i - 1] == ':') continue;
    char saved = part[i];
    part[i] = 0;
    WideText widePart(part);
    SystemPath path(widePart);
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryW(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    part[i] = saved;
  }
  return true;
}

// Creates and enters the destination and probes it with a file; `denied` tells an access
// problem, which an elevated copy may overcome. A folder too long to be the current one (the
// current folder is limited to MAX_PATH - 2 characters without the system's long-path setting)
// is not entered: `outside` tells that the files go below it by name.
bool CheckDestination(const char* destination, bool& denied, bool& outside) {
  denied = outside = false;
  if (!CreateFolders(destination)) {
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND) denied = true;
  }
  WideText wideDestination(destination);
  bool ok = SetCurrentDirectoryW(wideDestination) != 0;
  if (!ok && GetLastError() == ERROR_ACCESS_DENIED) denied = true;
  if (!ok && !denied && size_t(lstrlenW(wideDestination)) >= kLongPathLimit) {
    DWORD attributes = GetFileAttributesW(SystemPath(wideDestination));
    ok = outside = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (ok && IsNtFamily() && !sfxState.elevatedRun) {
    wchar_t probe[kSfxNameSize + 64] = L"";
    if (outside && lstrlenW(wideDestination) < kSfxNameSize) lstrcatW(lstrcpyW(probe, wideDestination), L"\\");
    wsprintfW(probe + lstrlenW(probe), L"__tmp_kex_sfx_access_check_%u", GetTickCount());
    HANDLE file = CreateFileW(SystemPath(probe), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ok = file != INVALID_HANDLE_VALUE;
    if (!ok && GetLastError() == ERROR_ACCESS_DENIED) denied = true;
    if (ok) CloseHandle(file);
  }
  return ok;
}

void ReportInaccessible(HWND dialog, const char* destination) {
  char text[kSfxNameSize + 1024];
  FormatText(text, sizeof text, "\"%s\"\n%s", destination, CoreMessage(130));
  CoreSetCode(1);
  if (installLog.Active()) installLog.Event("\"%s\" %s", destination, CoreMessage(130));
  if (!sfxState.quietMode) ShowMessageBox(dialog, text, CoreMessage(126), MB_ICONEXCLAMATION);
  ++sfxState.errorCount;
}

bool RelaunchOwnProgram(HWND dialog, const char* destination) {
  wchar_t program[kSfxNameSize];
  DWORD got = GetModuleFileNameW(nullptr, program, kSfxNameSize);
  return got > 0 && got < DWORD(kSfxNameSize) && RelaunchElevated(dialog, program, destination);
}

void ClearTextArea() {
  pendingLength = 0;
  areaHasLines = areaShowsTail = false;
  HWND area = TextArea();
  SendMessageW(area, EM_SETSEL, 0, -1);
  SendMessageW(area, EM_REPLACESEL, FALSE, LPARAM(L""));
}

void FinishInstall(HWND dialog) {
  EnableDlgItem(dialog, IDOK, true);
  sfxState.extracting = false;
  // A run the user ended in a prompt (code 255, e.g. Cancel in the next-volume prompt) ends
  // without the error box: the log names what was missing. A run without errors closes the
  // dialog at once: its held lines are never put in.
  if (sfxState.errorCount > 0 && sfxState.cancelState == 0 && CoreExitCode() != 255) {
    FlushWindowWork();
    int code = CoreExitCode();
    int id = code == 9 ? 131 : code == 3 ? 132 : 127;
    LogMessage(id, nullptr);
    // A quiet run ends without waiting for Close: the log and the exit code tell the errors.
    if (sfxState.quietMode) {
      EndDialog(dialog, 1);
      return;
    }
    sfxState.completed = true;
    SetItemText(dialog, IDOK, CoreMessage(125));
    FlushLog(true);
    if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);  // silent mode 1
    ShowMessageBox(dialog, CoreMessage(id), CoreMessage(126), MB_ICONEXCLAMATION);
  } else {
    EndDialog(dialog, 1);
  }
}

void OnInstall(HWND dialog) {
  char destination[kSfxNameSize];
  GetItemText(dialog, IDC_DEST, destination, kSfxNameSize);
  if (sfxState.completed) {
    if (sfxState.fatalWait) sfxState.cancelState = 2;
    EndDialog(dialog, 1);
    return;
  }
  if (sfxState.extracting) return;  // a second Install while one runs
  if (sfxState.errorCount == 0) ClearTextArea();
  SetFocus(TextArea());
  LogMessage(kMsgLogDestination, destination);
  // The TempMode folder was made when TempMode ran; anything else under its name (a link
  // put in its place, or no folder at all) is never extracted into.
  if (sfxState.tempMode && !TempFolderIsPlain(destination)) {
    ReportInaccessible(dialog, destination);
    EndDialog(dialog, 0);
    return;
  }
  bool denied = false, outside = false;
  if (!CheckDestination(destination, denied, outside)) {
    if (sfxState.elevatedRun) denied = false;
    if (!denied || !RelaunchOwnProgram(dialog, destination)) ReportInaccessible(dialog, destination);
    EndDialog(dialog, 0);
    return;
  }
  // Nothing is written (no saved path, no Presetup or Delete, no file) when the files do not fit.
  if (!CheckFreeSpace(destination, outside)) {
    FinishInstall(dialog);
    return;
  }
  StoreSavedPath(destination);
  sfxState.extracting = true;
  EnableDlgItem(dialog, IDC_BROWSE, false);
  EnableDlgItem(dialog, IDC_DEST, false);
  EnableDlgItem(dialog, IDOK, false);
  const char* script = sfxState.scriptLength > 0 ? sfxState.scriptText : nullptr;
  // The commands that work in the current folder are not run in a destination that could not
  // be entered: they would act on the folder the installer started in.
  static const char* const kFolderCommands[] = {"Presetup", "Delete", "Shortcut", "Setup", nullptr};
  const bool folderCommandsSkipped = outside && ScriptNamesCommand(script, kFolderCommands);
  if (outside) script = nullptr;
  RunScript(dialog, script, PresetupPhase);
  RunScript(dialog, script, DeletePhase);
  CoreResetErrors();
  CoreRunExtraction(sfxState.moduleName, sfxState.moduleWideName, sfxState.freshenOnly, sfxState.updateOnly,
                    outside ? destination : nullptr);
  if (folderCommandsSkipped) {
    ShowErrorLine(CoreMessage(kMsgDestinationNotEntered), destination);  // counts as an error
    CoreSetCode(1);
  }
  RunScript(dialog, script, ShortcutPhase);
  if (sfxState.cancelState == 0 && sfxState.errorCount == 0 && !sfxState.elevatedProcess)
    RunScript(nullptr, script, SetupPhase);
  FinishInstall(dialog);
}

// After the dialog manager has handled a DPI change (posted by WM_DPICHANGED): the picture
// drawn for the new DPI, the rich edit and the HTML view put back over the text area with the
// dialog's new font, which replaced the one they were given.
void OnDpiRefresh(HWND dialog, int dpi) {
  picture.Redraw(dialog, IDC_PICTURE, dpi);
  HWND area = TextArea();
  if (textAnchor && area && area != textAnchor) {
    RECT r;
    GetWindowRect(textAnchor, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(area, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, TRUE);
    SendMessageW(area, WM_SETFONT, WPARAM(SendMessageW(dialog, WM_GETFONT, 0, 0)), TRUE);
    StartView().FitTo(area);
  }
  InvalidateRect(dialog, nullptr, TRUE);
}

void OnCancel(HWND dialog) {
  if (sfxState.extracting) sfxState.cancelState = 1;
  if (!sfxState.extracting || sfxState.errorCount == 0) {
    sfxState.cancelState = 2;
    EndDialog(dialog, 0);
  }
}

void OnBrowse(HWND dialog) {
  char folder[kSfxNameSize];
  if (BrowseForFolder(dialog, CoreMessage(100), folder)) SetItemText(dialog, IDC_DEST, folder);
}

void FormatLine(char* out, const char* format, va_list args) {
  FormatTextV(out, kLineSize, format, args);
}

}  // namespace

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, "STARTDLG", lParam);
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      return TRUE;
    case WM_DPICHANGED:  // DialogHook has moved the window; the dialog manager scales the rest
      PostMessageW(dialog, kDpiRefreshMessage, WPARAM(DpiOfChange(wParam)), 0);
      return FALSE;
    case kDpiRefreshMessage:
      OnDpiRefresh(dialog, int(wParam));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnInstall(dialog);
          return TRUE;
        case IDCANCEL:
          OnCancel(dialog);
          return TRUE;
        case IDC_BROWSE:
          OnBrowse(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

namespace {

// Appends `text` to the log in the default format or as an error line, with CR LF after it
// unless it ends in one already.
void AppendToTextArea(HWND area, bool isError, const char* text) {
  SendMessageW(area, EM_SETSEL, 100000000, 100000000);
  CHARFORMATW format{};
  format.cbSize = sizeof(format);
  SendMessageW(area, EM_GETCHARFORMAT, 0, LPARAM(&format));
  format.bPitchAndFamily = 0;
  format.dwMask = CFM_BOLD;
  if (isError) {
    format.dwEffects = (format.dwEffects | CFE_BOLD) & ~DWORD(CFE_AUTOCOLOR);
    format.crTextColor = kErrorColour;
    format.dwMask |= CFM_COLOR;
  }
  SendMessageW(area, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
  SendMessageW(area, EM_REPLACESEL, FALSE, LPARAM(WideText(text).get()));
  if (!isError) return;  // a batch of info lines carries its own line ends
  SendMessageW(area, EM_SETSEL, 100000000, 100000000);
  format.dwEffects = (format.dwEffects | CFE_AUTOCOLOR) & ~DWORD(CFE_BOLD);
  SendMessageW(area, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
  SendMessageW(area, EM_REPLACESEL, FALSE, LPARAM(L"\r\n"));
}

// Puts the held lines into the text area, whole lines of at most kLogBatchSize bytes per
// append; while the dialog is hidden only when `evenHidden`.
void FlushLog(bool evenHidden) {
  if (pendingLength == 0) return;
  HWND area = TextArea();
  if (area && !evenHidden && !IsWindowVisible(Dialog())) return;
  if (area && areaShowsTail) {
    SendMessageW(area, EM_SETSEL, 0, -1);
    SendMessageW(area, EM_REPLACESEL, FALSE, LPARAM(L""));
  }
  areaShowsTail = false;
  areaHasLines = area != nullptr;
  for (int start = 0; area && start < pendingLength;) {
    int end = pendingLength;
    if (end - start > kLogBatchSize) {
      end = start + kLogBatchSize;
      while (end > start + 1 && pendingLog[end - 1] != '\n') --end;  // lines are under 1024
    }
    char saved = pendingLog[end];
    pendingLog[end] = 0;
    AppendToTextArea(area, false, pendingLog + start);
    pendingLog[end] = saved;
    start = end;
  }
  pendingLength = 0;
}

// Takes an info line into the held lines, growing the buffer up to kLogHoldLimit; past that
// they go to the text area first, shown or not. False without memory for the first buffer.
bool QueueLogLine(const char* text) {
  if (!pendingLog) {
    pendingLog = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kLogBatchSize));
    if (!pendingLog) return false;
    pendingSize = kLogBatchSize;
  }
  int length = lstrlenA(text);
  if (length + 3 > kLogBatchSize) length = kLogBatchSize - 3;  // lines are at most 1024
  if (pendingLength + length + 3 > pendingSize && pendingSize < kLogHoldLimit) {
    void* grown = HeapReAlloc(GetProcessHeap(), 0, pendingLog, SIZE_T(pendingSize) * 2);
    if (grown) {
      pendingLog = static_cast<char*>(grown);
      pendingSize *= 2;
    }
  }
  if (pendingLength + length + 3 > pendingSize) FlushLog(true);
  std::memcpy(pendingLog + pendingLength, text, size_t(length));
  pendingLength += length;
  pendingLog[pendingLength++] = '\r';
  pendingLog[pendingLength++] = '\n';
  return true;
}

// Replaces the text area's content with the last kLogTailSize bytes (whole lines) of the held
// lines, which are all the log has since the area was cleared.
void ShowLogTail() {
  HWND area = TextArea();
  if (!area || pendingLength == 0) return;
  int start = pendingLength > kLogTailSize ? pendingLength - kLogTailSize : 0;
  while (start > 0 && pendingLog[start - 1] != '\n') ++start;
  pendingLog[pendingLength] = 0;
  SendMessageW(area, EM_SETSEL, 0, -1);
  SendMessageW(area, EM_REPLACESEL, FALSE, LPARAM(L""));
  AppendToTextArea(area, false, pendingLog + start);
  areaShowsTail = true;
}

void ShowProgress() {
  if (wantedPercent == shownPercent || !Dialog()) return;
  shownPercent = wantedPercent;
  SendDlgItemMessageW(Dialog(), IDC_PROGRESS, PBM_SETPOS, WPARAM(shownPercent), 0);
}

// Takes the pending window messages, at most kPumpBatch of them.
void PumpMessages() {
  MSG msg;
  for (int i = 0; i < kPumpBatch && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) break;  // as GetMessage: taken, not dispatched
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A control that is not drawn while it changes, and is drawn once afterwards, by the next
// WM_PAINT. A rich edit draws itself after every replacement and a progress bar at every new
// position, each time with its own round trips to the window server (under Wine a showing of
// the log took three drawings, ~40 ms, against ~6 ms for one). A hidden control is left alone:
// WM_SETREDRAW TRUE would make it visible.
class FrozenDrawing {
 public:
  explicit FrozenDrawing(HWND control) : window(control && IsWindowVisible(control) ? control : nullptr) {
    if (window) SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  }
  ~FrozenDrawing() {
    if (!window) return;
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, FALSE);
  }
  FrozenDrawing(const FrozenDrawing&) = delete;
  FrozenDrawing& operator=(const FrozenDrawing&) = delete;

 private:
  HWND window;  // the frozen control, or null
};

// The paced part of every notice: log and bar when due, then messages when due (which draws
// what changed).
void PaceWindowWork() {
  uint32_t now = TickCount();
  if (showPacer.Due(now)) {
    if (Dialog() && IsWindowVisible(Dialog()) && pendingLength > 0) {
      FrozenDrawing frozen(TextArea());
      if (areaHasLines) {
        FlushLog();
      } else {
        ShowLogTail();
      }
    }
    if (wantedPercent != shownPercent && Dialog()) {
      FrozenDrawing frozen(GetDlgItem(Dialog(), IDC_PROGRESS));
      ShowProgress();
    }
  }
  if (pumpPacer.Due(now)) PumpMessages();
}

}  // namespace

void FlushWindowWork() {
  FlushLog();
  ShowProgress();
}

void PumpPendingMessages() { PumpMessages(); }

void AppendMessageLine(bool isError, const char* text) {
  if (installLog.Active()) installLog.Event(isError ? "ERROR %s" : "%s", text);
  if (!sfxState.messageMode) {
    HWND area = TextArea();
    if (!area) return;
    StartView().Close();
    ShowWindow(area, SW_SHOW);
    ClearTextArea();
    sfxState.messageMode = true;
  }
  if (!isError && QueueLogLine(text)) return;
  HWND area = TextArea();
  if (!area) return;
  FlushLog(true);  // the held lines come first, shown or not: the order stays
  AppendToTextArea(area, isError, text);
  if (!isError) AppendToTextArea(area, false, "\r\n");
  areaHasLines = true;
}

void ShowInfoLine(const char* format, ...) {
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  FormatLine(line, format, args);
  va_end(args);
  AppendMessageLine(false, line);
}

void ShowErrorLine(const char* format, ...) {
  if (!format) {
    ++sfxState.errorCount;
    return;
  }
  if (!*format) return;
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  FormatLine(line, format, args);
  va_end(args);
  AppendMessageLine(true, line);
  ++sfxState.errorCount;
}

void ReportMessageText(const char* text) {
  if (sfxState.cancelState != 0 || !text || !*text) return;
  DWORD lastError = GetLastError();
  ShowErrorLine("%s", text);
  if (lastError) SetLastError(lastError);
}

namespace {

// The notice formats 101 (extracting) and 102 (skipping), read and translated once: the
// catalog is loaded at start and a run announces every file.
const char* AnnounceFormat(bool skipping) {
  constexpr int kFormatSize = 3 * 256;  // UTF-8 of a 256-character message
  static char formats[2][kFormatSize];
  static bool loaded[2];
  if (!loaded[skipping]) {
    CopyBounded(formats[skipping], CoreMessage(skipping ? 102 : 101), kFormatSize);
    loaded[skipping] = true;
  }
  return formats[skipping];
}

}  // namespace

bool AnnounceFile(const char* name, bool skipping) {
  ShowInfoLine(AnnounceFormat(skipping), name);
  PaceWindowWork();
  return sfxState.cancelState == 0;
}

void AnnounceVolume(char commandLetter, const char* volumeName) {
  if (commandLetter != 'X') return;
  const char* name = volumeName;
  for (const char* p = volumeName; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  char line[kLineSize];
  FormatText(line, sizeof line, CoreMessage(121), name);
  AppendMessageLine(false, line);
}

int PercentOf(uint64_t position, uint64_t size) {
  if (position > 1000000) {
    position >>= 8;
    size >>= 8;
  }
  if (size == 0) return 0;
  if (position > size) return 100;
  return int(position * 100 / size);
}

void UpdateProgress(uint64_t size, uint64_t position, uint64_t, uint64_t) {
  wantedPercent = PercentOf(position, size);
  PaceWindowWork();
}

void FinishOnFatalError() {
  FlushWindowWork();
  HWND dialog = Dialog();
  sfxState.completed = true;
  if (dialog) SetItemText(dialog, IDOK, CoreMessage(125));
  sfxState.extracting = false;
  sfxState.fatalWait = true;
  // A quiet run ends at once: the log and the exit code tell what happened.
  if (dialog && !sfxState.quietMode) {
    FlushLog(true);
    ShowWindow(dialog, SW_SHOWNORMAL);
    EnableDlgItem(dialog, IDOK, true);
    if (sfxState.scriptLength <= 0 && !sfxState.messageMode) SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    while (sfxState.cancelState != 2) {
      MSG msg;
      if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
      if (!IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  if (sfxState.tempMode) RemoveTempFolder();
}

bool BrowseForFolder(HWND owner, const char* title, char* out) {
  IMalloc* shellMalloc = nullptr;
  if (!systemLibs.SHGetMalloc || !systemLibs.SHBrowseForFolderW || !systemLibs.SHGetPathFromIDListW ||
      FAILED(systemLibs.SHGetMalloc(&shellMalloc)))
    return false;
  wchar_t display[MAX_PATH];
  WideText wideTitle(title);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = wideTitle;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = systemLibs.SHBrowseForFolderW(&info);
  bool ok = false;
  if (list) {
    wchar_t path[kSfxNameSize];  // at least MAX_PATH characters, as the call needs
    ok = systemLibs.SHGetPathFromIDListW(list, path) != 0;
    if (ok) WideToFrontEnd(path, out, kSfxNameSize);
    shellMalloc->Free(list);
  }
  shellMalloc->Release();
  return ok;
}

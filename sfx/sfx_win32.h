// The module's Win32 front end: entry, start dialog and its services, prompts, localisation
// hooks and the message loop helpers. One thread; dialog procedures may be re-entered through
// PumpMessage while an Install step runs, which the SfxState flags guard. Texts are UTF-8
// (wide_text_win32.h), the names and texts the core hands over through the front-end seam too
// (AnnounceFile, AnnounceVolume, ReportMessageText, AskPassword, AskNextVolume, AskReplace),
// whose name buffers hold kUtf8NameSize bytes.
#ifndef KEX_SFX_SFX_WIN32_H
#define KEX_SFX_SFX_WIN32_H

#include <windows.h>

#include <cstdint>

#include "sfx/sfx_state.h"

class HtmlView;

// Entry and message loop (sfx_main_win32.cpp).
void SfxMain();
void WaitForProcess(HANDLE process);
HtmlView& StartView();
HtmlView& LicenseView();
// The user interface's part of the shutdown: both views destroyed, then FreeUiLibs.
void ReleaseUi();

// Start dialog and its services (start_dialog_win32.cpp).
INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Info lines are gathered and appended in batches; an error line goes out at once, after them.
void AppendMessageLine(bool isError, const char* text);
// Brings the log and the progress bar up to date (before a prompt, a message box, the end).
void FlushWindowWork();
// Dispatches the pending window messages, a bounded number of them.
void PumpPendingMessages();
void ShowInfoLine(const char* format, ...);
void ShowErrorLine(const char* format, ...);  // null format: only counts an error
void ReportMessageText(const char* text);
bool AnnounceFile(const char* name, bool skipping);
void AnnounceVolume(char commandLetter, const char* volumeName);
void UpdateProgress(uint64_t size, uint64_t position, uint64_t entrySize, uint64_t entryDone);
void FinishOnFatalError();
int PercentOf(uint64_t position, uint64_t size);
bool BrowseForFolder(HWND owner, const char* title, char* out);
void InstallFrontEnd();

// Prompts (prompts_win32.cpp).
INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool AskPassword(int kind, const char* subject, char* out, int size);
// After a typed password failed an entry's check: the prompt again, saying the password may be
// wrong. 1: `out` holds the new password; 0: not asked (the password came from -p or over the
// elevation pipe, or the run is quiet); -1: cancelled.
int AskPasswordAgain(int kind, const char* subject, char* out, int size);
int AskNextVolume(char* name);
char AskReplace(char* name, uint64_t newSize, uint32_t newDosTime);
// The file chooser; `name` (UTF-8, `size` bytes) holds the starting name and takes the chosen one.
bool ChooseFile(HWND owner, const char* title, char* name, int size, bool save, const char* pattern);
void FormatNumber(uint64_t value, char* out, int size);

// Install log of -log (install_log_win32.cpp). LogMessage formats message `id` with the UTF-8
// `argument` for its "%s"; nothing happens when no log is written.
void StartInstallLog(const char* commandLine);
void ReportPendingLogFailure();  // a log that failed before the start dialog existed
void LogMessage(int id, const char* argument);
void LogMessageCode(int id, int code);
const wchar_t* InstallLogPath();  // full path of the log being written, or null
inline bool StartDialogExists() { return sfxState.startDialog != nullptr; }

// Elevated relaunch (elevation_win32.cpp). RelaunchElevated starts `program` with "runas" for
// `destination` and hands the password over; the copy reads it with ReceiveHandedOverPassword.
// WaitForElevatedCopy returns the copy's exit code.
bool RelaunchElevated(HWND dialog, const wchar_t* program, const char* destination);
int WaitForElevatedCopy(HANDLE process);
void ReceiveHandedOverPassword();

// Free-space check before extraction (free_space_win32.cpp): false, with an error line naming
// both figures and exit code 5, when the archive's files do not fit the current folder's volume
// (the destination's, when it is `outside`: too long to be entered).
bool CheckFreeSpace(const char* destination, bool outside);

// The picture (bitmap IDB_PICTURE) drawn for `dpi` (sfx_main_win32.cpp); the caller owns it.
HBITMAP LoadScaledPicture(HINSTANCE module, int dpi);

// The picture control of a dialog across DPI changes (the start and the licence dialog).
// Redraw puts the picture drawn for `dpi` into control `id` of `dialog` and deletes the one it
// drew before (and a copy the control made of it); the first picture, sfxState.appBitmap, is
// shared by the dialogs and never deleted here. Release takes the drawn picture out of the
// control and deletes it (when the dialog ends).
class DpiPicture {
 public:
  void Redraw(HWND dialog, int id, int dpi);
  void Release(HWND dialog, int id);

 private:
  HBITMAP drawn = nullptr;  // the picture drawn for the last change, owned here, or null
};

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0  // declared for Windows 7 and later only; the module targets Vista
#endif
// Private messages of the dialogs.
// Start and licence dialogs: redo what the dialog manager does not scale after a DPI change
// (wParam: the DPI).
constexpr UINT kDpiRefreshMessage = WM_APP + 1;

// Localisation and UI libraries (dialog_localize_win32.cpp).
// Every dialog procedure calls it first: localises the dialog at WM_INITDIALOG and, at
// WM_DPICHANGED (per-monitor v2), gives the window the rectangle the system suggests in
// `lParam`. The dialog manager itself re-creates the template's font for the new DPI and places
// the template's controls, so the procedures leave the message unhandled (FALSE).
void DialogHook(HWND dialog, UINT message, const char* name, LPARAM lParam);
void EnableDlgItem(HWND dialog, int id, bool enable);
void InitUiLibs();
void FreeUiLibs();

// Script host over the start dialog, the registry and the shell (script_host_win32.cpp).
void InstallScriptHost();

// Installer actions (actions_win32.cpp); their portable rules are in actions.h.
void LaunchProgram(const char* command, bool presetup);
void RemoveTempFolder();
// Whether `destination` is the folder TempMode made, and it is still a folder of its own (not a
// link or junction put in its place).
bool TempFolderIsPlain(const char* destination);
void DeleteMatching(const char* mask);
void MakeShortcut(const char* const params[6]);
bool CreateShortcut(const char* target, const char* link, const char* description, const char* arguments,
                    const char* icon);
void GetSpecialFolder(char* out, int csidl);
void LoadSavedPath(char* path);
void StoreSavedPath(const char* destination);

#endif

// The script's host in the module: captions and the destination box of the dialogs, the
// environment, the registry's program files folder, the temporary folder, the TempMode question
// and the installer actions. Texts are UTF-8 and go to the wide calls.
#include <windows.h>
#include <ntsecapi.h>

#include "platform/long_path_win32.h"
#include "resource_ids.h"
#include "sfx/script.h"
#include "sfx/sfx_win32.h"
#include "sfx/wide_text_win32.h"

namespace {

class DialogScriptHost : public ScriptHost {
 public:
  void SetWindowText(SfxHandle window, const char* text) override {
    if (window) SetTextOf(static_cast<HWND>(window), text);
  }
  void SetDestination(SfxHandle dialog, const char* text) override {
    if (dialog) SetItemText(static_cast<HWND>(dialog), IDC_DEST, text);
  }
  void AddDestinationChoice(SfxHandle dialog, const char* text) override {
    if (dialog) SendDlgItemMessageW(static_cast<HWND>(dialog), IDC_DEST, CB_ADDSTRING, 0, LPARAM(WideText(text).get()));
  }
  bool ExpandEnvironment(const char* text, char* out, int size) override {
    WideText wide(text);
    wchar_t expanded[kScriptLineSize];
    DWORD needed = ExpandEnvironmentStringsW(wide, expanded, kScriptLineSize);
    if (needed == 0 || needed > DWORD(kScriptLineSize)) return false;
    WideToFrontEnd(expanded, out, size);
    // A result cut at the end of `out` does not fit.
    return WideCharToMultiByte(CP_UTF8, 0, expanded, -1, nullptr, 0, nullptr, nullptr) <= size;
  }
  void GetProgramFilesDir(char* out, int size) override {
    out[0] = 0;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return;
    wchar_t folder[kSfxNameSize];
    DWORD type = 0, bytes = sizeof(folder) - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      folder[bytes / sizeof(wchar_t)] = 0;
      WideToFrontEnd(folder, out, size);
    }
    RegCloseKey(key);
  }
  void GetTempFolder(char* out, int size) override {
    wchar_t folder[kSfxNameSize];
    DWORD got = GetTempPathW(kSfxNameSize, folder);
    if (got == 0 || got >= DWORD(kSfxNameSize)) {
      out[0] = 0;
      return;
    }
    WideToFrontEnd(folder, out, size);
  }
  bool CreateNewFolder(const char* name) override {
    WideText wide(name);
    if (wide.get()[0] == 0) return false;
    return CreateDirectoryW(SystemPath(wide), nullptr) != 0;  // fails on any existing name, a link too
  }
  bool RandomBytes(unsigned char out[8]) override { return RtlGenRandom(out, 8) != FALSE; }
  bool AskYesNo(SfxHandle owner, const char* question, const char* caption) override {
    return ShowMessageBox(static_cast<HWND>(owner), question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void EndDialog(SfxHandle dialog, int result) override {
    if (dialog) ::EndDialog(static_cast<HWND>(dialog), result);
  }
  void DeleteMatching(const char* mask) override { ::DeleteMatching(mask); }
  void LaunchProgram(const char* command, bool presetup) override { ::LaunchProgram(command, presetup); }
  void MakeShortcut(const char* const params[kScriptParameters]) override { ::MakeShortcut(params); }
  void LoadSavedPath(char* path) override { ::LoadSavedPath(path); }
};

DialogScriptHost scriptHost;

}  // namespace

// Must run before the first RunScript, which does nothing without a host. The object is static, so
// the stored pointer stays valid.
void InstallScriptHost() { SetScriptHost(&scriptHost); }

// The script's host in the module: captions and the destination box of the dialogs, the
// environment, the registry's program files folder, the temporary folder, the TempMode question
// and the installer actions.
#include <windows.h>
#include <ntsecapi.h>

#include "resource_ids.h"
#include "sfx/script.h"
#include "sfx/sfx_win32.h"

namespace {

class DialogScriptHost : public ScriptHost {
 public:
  void SetWindowText(SfxHandle window, const char* text) override {
    // windows.h turns this member's name into SetWindowTextA: the system call is named with ::.
    if (window) ::SetWindowTextA(static_cast<HWND>(window), text);
  }
  void SetDestination(SfxHandle dialog, const char* text) override {
    if (dialog) SetDlgItemTextA(static_cast<HWND>(dialog), IDC_DEST, text);
  }
  void AddDestinationChoice(SfxHandle dialog, const char* text) override {
    if (dialog) SendDlgItemMessageA(static_cast<HWND>(dialog), IDC_DEST, CB_ADDSTRING, 0, LPARAM(text));
  }
  bool ExpandEnvironment(const char* text, char* out, int size) override {
    DWORD needed = ExpandEnvironmentStringsA(text, out, DWORD(size));
    return needed != 0 && needed <= DWORD(size);
  }
  void GetProgramFilesDir(char* out, int size) override {
    out[0] = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return;
    DWORD type = 0, bytes = DWORD(size);
    if (RegQueryValueExA(key, "ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      out[0] = 0;
    out[size - 1] = 0;
    RegCloseKey(key);
  }
  void GetTempFolder(char* out, int size) override {
    DWORD got = GetTempPathA(DWORD(size), out);
    if (got == 0 || got >= DWORD(size)) out[0] = 0;
  }
  bool CreateNewFolder(const char* name) override {
    wchar_t wide[kSfxNameSize];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kSfxNameSize) <= 0) return false;
    return CreateDirectoryW(wide, nullptr) != 0;  // fails on any existing name, a link too
  }
  bool RandomBytes(unsigned char out[8]) override { return RtlGenRandom(out, 8) != FALSE; }
  bool AskYesNo(SfxHandle owner, const char* question, const char* caption) override {
    return MessageBoxA(static_cast<HWND>(owner), question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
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

void InstallScriptHost() { SetScriptHost(&scriptHost); }

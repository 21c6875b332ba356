// The installer actions on Win32: programs started before and after extraction (and waited
// for), the TempMode folder removed at the end, Delete's files and folders, shortcuts written
// through the shell link object, special folders, and the destination remembered in the
// registry. Every failure is silent: an action that cannot be carried out is passed over. Names
// are UTF-8 (the script's texts) and reach the system through the wide calls.
#include <windows.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/long_path_win32.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "platform/system_libs_win32.h"
#include "sfx/actions.h"
#include "sfx/script.h"
#include "sfx/sfx_win32.h"
#include "sfx/wide_text_win32.h"
#include "sfx/install_log.h"
#include "texts/message_ids.h"

namespace {

constexpr DWORD kLaunchMask = 0x5C0;  // NOCLOSEPROCESS, CONNECTNETDRV, FLAG_DDEWAIT, FLAG_NO_UI
constexpr DWORD kIdleWait = 2000;     // ms for a started program to become idle
constexpr wchar_t kSavedPathKey[] = L"Software\\Kexpad SFX";
constexpr int kRemoveAttempts = 11;     // the TempMode folder: one try and ten more,
constexpr DWORD kRemoveRetryWait = 200; // ms apart

// The shell link object and the two interfaces it is used through.
const CLSID kClsidShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidShellLinkW = {0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID kIidPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HWND StartDialog() { return static_cast<HWND>(sfxState.startDialog); }

constexpr int kTreePathSize = 32768;  // wide path buffer of a tree deletion (the longest path)

// Deletes `path` (kTreePathSize units, `length` used) and, for a folder, everything in it,
// without asking and without the recycle bin. Links are never followed: a junction or symbolic
// link (a reparse point) is removed itself, never what it points to. Returns whether the path
// is gone. `path` is restored before returning.
bool DeleteTreeNoLinks(wchar_t* path, size_t length) {
  DWORD attributes = GetFileAttributesW(SystemPath(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(SystemPath(path)) != 0
                                                   : DeleteFileW(SystemPath(path)) != 0;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(SystemPath(path), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(SystemPath(path)) != 0;
  if (length + 3 >= size_t(kTreePathSize)) return false;
  lstrcpyW(path + length, L"\\*");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(SystemPath(path), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = found.cFileName;
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
      size_t nameLength = size_t(lstrlenW(name));
      if (length + 1 + nameLength >= size_t(kTreePathSize)) continue;
      path[length] = L'\\';
      lstrcpyW(path + length + 1, name);
      DeleteTreeNoLinks(path, length + 1 + nameLength);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  path[length] = 0;
  return RemoveDirectoryW(SystemPath(path)) != 0;
}

// DeleteTreeNoLinks for a wide name.
bool DeleteFolderTree(const wchar_t* folder) {
  wchar_t* path = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, kTreePathSize * sizeof(wchar_t)));
  if (path == nullptr) return false;
  size_t length = size_t(lstrlenW(folder));
  bool gone = length > 0 && length < size_t(kTreePathSize) && DeleteTreeNoLinks(lstrcpyW(path, folder), length);
  HeapFree(GetProcessHeap(), 0, path);
  return gone;
}

bool Exists(const char* name) {
  WideText wide(name);
  return GetFileAttributesW(SystemPath(wide)) != INVALID_FILE_ATTRIBUTES;
}

// The full path of a UTF-8 name (the name itself when the system cannot make one).
void FullPath(const char* name, char* out) {
  wchar_t full[kSfxNameSize];
  DWORD got = GetFullPathNameW(WideText(name), kSfxNameSize, full, nullptr);
  if (got == 0 || got >= DWORD(kSfxNameSize)) {
    CopyBounded(out, name, kSfxNameSize);
    return;
  }
  WideToFrontEnd(full, out, kSfxNameSize);
}

// The current folder in UTF-8; false when it does not fit.
bool CurrentFolder(char* out) {
  wchar_t folder[kSfxNameSize];
  DWORD got = GetCurrentDirectoryW(kSfxNameSize, folder);
  if (got == 0 || got >= DWORD(kSfxNameSize)) return false;
  WideToFrontEnd(folder, out, kSfxNameSize);
  return true;
}

// A file that cannot be deleted now is renamed to "NAME.N.tmp" and deleted at the next restart.
void DeleteOrMoveAside(const wchar_t* name) {
  if (DeleteFileW(SystemPath(name))) return;
  wchar_t moved[2 * kSfxNameSize + 16];
  for (int n = 0; n < 100000; ++n) {
    wsprintfW(moved, L"%s.%d.tmp", name, n);
    SystemPath movedPath(moved);
    if (GetFileAttributesW(movedPath) != INVALID_FILE_ATTRIBUTES) continue;
    if (MoveFileW(SystemPath(name), movedPath) && NtMajorVersion() != 0)
      MoveFileExW(movedPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return;
  }
}

bool ShortcutFileExists(const char* name, void*) { return Exists(name); }

// Starts the program of `command` through the shell; false when both attempts fail.
bool StartProgram(const LaunchCommand& command, const char* file, SHELLEXECUTEINFOW& info) {
  if (!systemLibs.ShellExecuteExW) return false;
  WideText wideFile(file), parameters(command.parameters), retryFile(command.retryFile);
  info.cbSize = sizeof(info);
  info.fMask = kLaunchMask;
  info.hwnd = nullptr;
  info.lpVerb = IsInfFile(file) ? L"Install" : nullptr;
  info.lpFile = wideFile;
  info.lpParameters = command.parameters[0] ? parameters.get() : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (systemLibs.ShellExecuteExW(&info)) return true;
  // Once more, letting the shell show its own error (not in a quiet run, where no box may
  // wait), with the file part as written.
  if (!sfxState.quietMode) info.fMask &= ~DWORD(SEE_MASK_FLAG_NO_UI);
  info.lpFile = retryFile;
  return systemLibs.ShellExecuteExW(&info) != 0;
}

}  // namespace

void LaunchProgram(const char* command, bool presetup) {
  LaunchCommand split;
  if (!SplitLaunchCommand(command, sfxState.switchSetupParams, split)) return;
  char file[kSfxNameSize];
  CopyBounded(file, split.file, kSfxNameSize);
  if (Exists(file)) FullPath(split.file, file);
  if (presetup && !Exists(file)) {
    char withExe[kSfxNameSize + 8];
    FormatText(withExe, sizeof withExe, "%s.exe", file);
    if (!Exists(withExe)) return;  // a missing Presetup program runs nothing
  }
  SHELLEXECUTEINFOW info{};
  if (!StartProgram(split, file, info)) return;
  if (installLog.Active()) {
    char shown[2 * kSfxNameSize];
    FormatText(shown, sizeof shown, "\"%s\" %s", file, split.parameters);
    LogMessage(kMsgLogProgramStarted, shown);
  }
  bool hidden = false;
  if (sfxState.tempMode || presetup) {
    HWND dialog = StartDialog();
    if (dialog && IsWindowVisible(dialog)) {
      ShowWindow(dialog, SW_HIDE);
      hidden = true;
    }
    if (info.hProcess) {
      WaitForInputIdle(info.hProcess, kIdleWait);
      WaitForProcess(info.hProcess);
      DWORD code = 0;
      if (GetExitCodeProcess(info.hProcess, &code)) LogMessageCode(kMsgLogProgramExit, int(code));
    }
  }
  if (info.hProcess) CloseHandle(info.hProcess);
  int wait = DocumentWait(file, sfxState.tempMode, presetup);
  if (wait > 0) Sleep(DWORD(wait));
  if (hidden && StartDialog()) ShowWindow(StartDialog(), SW_SHOWNORMAL);
}

bool TempFolderIsPlain(const char* destination) {
  if (!sfxState.tempFolder[0] || lstrcmpiA(destination, sfxState.tempFolder) != 0) return false;
  WideText wideFolder(sfxState.tempFolder);
  DWORD attributes = GetFileAttributesW(SystemPath(wideFolder));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void RemoveTempFolder() {
  char folder[kSfxNameSize];
  bool known = CurrentFolder(folder);
  // Made when TempMode ran but never entered (the question declined, the run cancelled or
  // refused): it is removed only while it is still empty, and a link in its place only itself.
  if (sfxState.tempFolder[0] && (!known || lstrcmpiA(folder, sfxState.tempFolder) != 0))
  {
    WideText wideFolder(sfxState.tempFolder);
    RemoveDirectoryW(SystemPath(wideFolder));
  }
  if (!known || sfxState.keepCurrentFolder) return;
  // Only the folder that TempMode chose in this run, and only while it is the current folder:
  // a licence declined before Install leaves the current folder where the installer was
  // started, which must survive even when its name begins with "KexSFX".
  if (!IsTempFolderName(folder) || !sfxState.tempFolder[0] || lstrcmpiA(folder, sfxState.tempFolder) != 0) return;
  SetCurrentDirectoryW(L"..");  // so that the folder is not in use
  // A program that has just ended may still hold the folder for a moment (its current folder):
  // the removal is tried again for up to two seconds.
  WideText wideFolder(folder);
  for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
    if (attempt > 0) Sleep(kRemoveRetryWait);
    DeleteFolderTree(wideFolder);
    if (GetFileAttributesW(SystemPath(wideFolder)) == INVALID_FILE_ATTRIBUTES) return;
  }
}

void DeleteMatching(const char* mask) {
  char folder[kSfxNameSize];
  if (!CurrentFolder(folder)) return;
  char search[kSfxNameSize];
  CopyBounded(search, folder, kSfxNameSize);
  size_t length = std::strlen(search);
  if ((length == 0 || search[length - 1] != '\\') && !AppendBounded(search, "\\", sizeof search)) return;
  if (std::strlen(search) + std::strlen(mask) >= sizeof search) return;
  AppendBounded(search, mask, sizeof search);
  // Each name found follows the mask's folder part.
  WideText wideSearch(search);
  wchar_t prefix[kSfxNameSize];
  lstrcpynW(prefix, wideSearch, kSfxNameSize);
  wchar_t* namePart = prefix;
  for (wchar_t* p = prefix; *p; ++p)
    if (*p == L'\\' || *p == L'/') namePart = p + 1;
  *namePart = 0;
  WIN32_FIND_DATAW found;
  HANDLE scan = FindFirstFileW(SystemPath(wideSearch), &found);
  if (scan == INVALID_HANDLE_VALUE) return;
  do {
    const wchar_t* foundName = found.cFileName;
    if (foundName[0] == L'.' && (foundName[1] == 0 || (foundName[1] == L'.' && foundName[2] == 0))) continue;
    wchar_t name[2 * kSfxNameSize];
    if (lstrlenW(prefix) + lstrlenW(foundName) >= 2 * kSfxNameSize) continue;
    lstrcatW(lstrcpyW(name, prefix), foundName);
    bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link or junction: only the link itself may go. Setting its attributes or moving it
      // aside can reach what it points to, so a link that cannot be removed stays.
      if (isFolder && DeleteStopsAtRoot(folder, mask)) break;
      DeleteFolderTree(name);
      continue;
    }
    SetFileAttributesW(SystemPath(name), 0);
    if (isFolder && NtMajorVersion() != 4) {
      // No folder goes from a drive or share root by a wildcard mask, nor anything after it.
      if (DeleteStopsAtRoot(folder, mask)) break;
      DeleteFolderTree(name);
    }
    if (GetFileAttributesW(SystemPath(name)) != INVALID_FILE_ATTRIBUTES) DeleteOrMoveAside(name);
  } while (FindNextFileW(scan, &found));
  FindClose(scan);
}

void GetSpecialFolder(char* out, int csidl) {
  out[0] = 0;
  IMalloc* shellMalloc = nullptr;
  if (!systemLibs.SHGetMalloc || !systemLibs.SHGetSpecialFolderLocation || !systemLibs.SHGetPathFromIDListW ||
      FAILED(systemLibs.SHGetMalloc(&shellMalloc)))
    return;
  PIDLIST_ABSOLUTE list = nullptr;
  if (SUCCEEDED(systemLibs.SHGetSpecialFolderLocation(nullptr, csidl, &list)) && list) {
    wchar_t path[kSfxNameSize];
    if (systemLibs.SHGetPathFromIDListW(list, path)) WideToFrontEnd(path, out, kSfxNameSize);
    shellMalloc->Free(list);
  }
  shellMalloc->Release();
}

bool CreateShortcut(const char* target, const char* link, const char* description, const char* arguments,
                    const char* icon) {
  if (!systemLibs.CoCreateInstance) return false;
  if (systemLibs.OleInitialize) systemLibs.OleInitialize(nullptr);
  bool saved = false;
  IShellLinkW* shellLink = nullptr;
  if (SUCCEEDED(systemLibs.CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER, kIidShellLinkW,
                                            reinterpret_cast<void**>(&shellLink)))) {
    shellLink->SetPath(WideText(target));
    if (description) shellLink->SetDescription(WideText(description));
    if (icon) shellLink->SetIconLocation(WideText(icon), 0);
    if (arguments) shellLink->SetArguments(WideText(arguments));
    char workingFolder[kSfxNameSize];
    CopyBounded(workingFolder, target, kSfxNameSize);
    RemoveName(workingFolder);
    if (workingFolder[0]) shellLink->SetWorkingDirectory(WideText(workingFolder));
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(kIidPersistFile, reinterpret_cast<void**>(&persist)))) {
      saved = SUCCEEDED(persist->Save(WideText(link), TRUE));
      persist->Release();
    }
    shellLink->Release();
  }
  if (systemLibs.OleUninitialize) systemLibs.OleUninitialize();
  return saved;
}

void MakeShortcut(const char* const params[kScriptParameters]) {
  const char* where = params[0];
  const char* target = params[1];
  const char* folder = params[2];
  const char* description = params[3];
  const char* name = params[4];
  const char* icon = params[5];
  char file[kSfxNameSize], arguments[kSfxNameSize], iconPath[kSfxNameSize] = "";
  SplitShortcutTarget(target, ShortcutFileExists, nullptr, file, arguments);
  if (icon[0]) FullPath(icon, iconPath);
  char fullTarget[kSfxNameSize];
  FullPath(file, fullTarget);
  char special[kSfxNameSize], link[kSfxNameSize], folderPath[kSfxNameSize];
  GetSpecialFolder(special, ShortcutFolderId(where));
  if (!ShortcutLinkPath(special, folder, name, target, link, folderPath)) return;
  CreatePath(link, WideText(link), true);
  CreateShortcut(fullTarget, link, description[0] ? description : nullptr, arguments[0] ? arguments : nullptr,
                 iconPath[0] ? iconPath : nullptr);
  if (folderPath[0] && systemLibs.SHChangeNotify)
    systemLibs.SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, WideText(folderPath).get(), nullptr);
}

void LoadSavedPath(char* path) {
  if (!sfxState.savePath) return;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSavedPathKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  char valueName[kSfxNameSize];
  wchar_t saved[kSfxNameSize];
  PathValueName(path, valueName, kSfxNameSize);
  DWORD type = 0, bytes = sizeof(saved) - sizeof(wchar_t);
  if (RegQueryValueExW(key, WideText(valueName), nullptr, &type, reinterpret_cast<BYTE*>(saved), &bytes) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    saved[bytes / sizeof(wchar_t)] = 0;
    WideToFrontEnd(saved, path, kSfxNameSize);
  }
  RegCloseKey(key);
}

void StoreSavedPath(const char* destination) {
  if (!sfxState.savePath || !sfxState.scriptPath[0]) return;
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSavedPathKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  char valueName[kSfxNameSize];
  PathValueName(sfxState.scriptPath, valueName, kSfxNameSize);
  WideText wide(destination);
  RegSetValueExW(key, WideText(valueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.get()),
                 DWORD((lstrlenW(wide) + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

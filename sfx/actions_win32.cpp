// The installer actions of the script: programs before and after extraction, deleting before
// extraction, shortcuts and the remembered destination are not built into the module yet, and
// each does nothing. RemoveTempFolder is built: it deletes the current folder only when it is a
// folder that TempMode named ("KexSFX" and a number).
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "sfx/script.h"
#include "sfx/sfx_win32.h"
#include "sfx/system_libs_win32.h"

void DeleteMatching(const char* mask) {}                             // not built yet
void LaunchProgram(const char* command, bool presetup) {}            // not built yet
void MakeShortcut(const char* const params[kScriptParameters]) {}   // not built yet
void LoadSavedPath(char* path) {}                                    // not built yet
void StoreSavedPath(const char* destination) {}                      // not built yet

void RemoveTempFolder() {
  char folder[kSfxNameSize + 2];
  DWORD got = GetCurrentDirectoryA(kSfxNameSize, folder);
  if (got == 0 || got >= DWORD(kSfxNameSize) || sfxState.keepCurrentFolder) return;
  const char* name = folder;
  for (const char* p = folder; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  if (std::strlen(name) < 6 || CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name, 6, "KexSFX", 6) != CSTR_EQUAL) return;
  SetCurrentDirectoryA("..");
  if (!systemLibs.SHFileOperationA) return;
  folder[std::strlen(folder) + 1] = 0;  // the source list ends with two zero bytes
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = folder;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  systemLibs.SHFileOperationA(&operation);
}

// The system libraries the module uses beyond kernel32, user32, gdi32 and advapi32: loaded at
// run time from the system folder only (never from the installer's own folder), with the entry
// points the front end calls. A missing library or entry point leaves its pointer null.
#ifndef KEX_PLATFORM_SYSTEM_LIBS_WIN32_H
#define KEX_PLATFORM_SYSTEM_LIBS_WIN32_H

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

struct SystemLibs {
  HMODULE comctl32, comdlg32, shell32, ole32, oleaut32;
  void(WINAPI* InitCommonControls)();
  BOOL(WINAPI* InitCommonControlsEx)(const INITCOMMONCONTROLSEX*);
  BOOL(WINAPI* GetOpenFileNameW)(OPENFILENAMEW*);
  BOOL(WINAPI* GetSaveFileNameW)(OPENFILENAMEW*);
  DWORD(WINAPI* CommDlgExtendedError)();
  BOOL(WINAPI* ShellExecuteExW)(SHELLEXECUTEINFOW*);
  PIDLIST_ABSOLUTE(WINAPI* SHBrowseForFolderW)(BROWSEINFOW*);
  BOOL(WINAPI* SHGetPathFromIDListW)(PCIDLIST_ABSOLUTE, wchar_t*);
  HRESULT(WINAPI* SHGetMalloc)(IMalloc**);
  DWORD_PTR(WINAPI* SHGetFileInfoW)(const wchar_t*, DWORD, SHFILEINFOW*, UINT, UINT);
  int(WINAPI* SHFileOperationW)(SHFILEOPSTRUCTW*);
  HRESULT(WINAPI* SHGetSpecialFolderLocation)(HWND, int, PIDLIST_ABSOLUTE*);
  void(WINAPI* SHChangeNotify)(LONG, UINT, const void*, const void*);
  HRESULT(WINAPI* OleInitialize)(void*);
  void(WINAPI* OleUninitialize)();
  HRESULT(WINAPI* CoCreateInstance)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
  HRESULT(WINAPI* CLSIDFromString)(const wchar_t*, CLSID*);
  HRESULT(WINAPI* CreateStreamOnHGlobal)(HGLOBAL, BOOL, IStream**);
  BSTR(WINAPI* SysAllocString)(const OLECHAR*);
  void(WINAPI* SysFreeString)(BSTR);
};

extern SystemLibs systemLibs;

// First thing in the process: restricts the DLL search of the whole process to the system
// folder (SetDefaultDllDirectories where the system has it) and drops the current folder.
void RestrictDllSearch();

// Loads a library from the system folder only. Null when it is not there.
HMODULE LoadSystemLibrary(const char* name);

// Loads comctl32, comdlg32, shell32 and ole32 and looks up the entry points above.
void LoadSystemLibs();

#endif

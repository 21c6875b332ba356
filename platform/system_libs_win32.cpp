// Loading system libraries by full system-folder path, so that a DLL of the same name planted
// next to the installer (a downloads folder) is never loaded.
#include "platform/system_libs_win32.h"

#include <cstring>

// One global table holds library handles and the functions looked up in them. RestrictDllSearch
// narrows the DLL search of the process and notes whether that worked; LoadSystemLibrary reads the
// note to choose its way of loading, so the restriction has to come before LoadSystemLibs. A
// missing library or function leaves a null entry, which users of the table must test for.
SystemLibs systemLibs;

namespace {

template <typename T>
void Lookup(HMODULE module, const char* name, T& out) {
  // The cast takes on the type of `out`, so nothing checks that the declared signature fits the
  // export.
  out = module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

bool searchRestricted = false;  // SetDefaultDllDirectories took effect

}  // namespace

void RestrictDllSearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  BOOL(WINAPI * setDefault)(DWORD) = nullptr;
  BOOL(WINAPI * setDirectory)(const char*) = nullptr;
  // Looked up at run time because older Windows versions lack it, and a static import would keep
  // the program from starting there.
  Lookup(kernel, "SetDefaultDllDirectories", setDefault);
  Lookup(kernel, "SetDllDirectoryA", setDirectory);
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) searchRestricted = true;
  // Removes the current folder from the classic search order as well.
  if (setDirectory) setDirectory("");
}

HMODULE LoadSystemLibrary(const char* name) {
  if (searchRestricted) {
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module) return module;
  }
  // Systems without the restricted search: name the file by its full path in the system folder.
  char path[MAX_PATH + 32];
  UINT length = GetSystemDirectoryA(path, MAX_PATH);
  // On success the length excludes the terminator; a result of MAX_PATH or more means the buffer
  // was too small and holds no path.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  if (path[length - 1] != '\\') path[length++] = '\\';
  size_t nameLength = std::strlen(name);
  // Equality fails too, as the terminator needs a byte.
  if (length + nameLength >= sizeof(path)) return nullptr;
  std::memcpy(path + length, name, nameLength + 1);
  // With a full path, this flag makes the library's own dependencies be searched from its folder
  // instead of the program's.
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void LoadSystemLibs() {
  SystemLibs& l = systemLibs;
  l.comctl32 = LoadSystemLibrary("comctl32.dll");
  l.comdlg32 = LoadSystemLibrary("comdlg32.dll");
  l.shell32 = LoadSystemLibrary("shell32.dll");
  l.ole32 = LoadSystemLibrary("ole32.dll");
  l.oleaut32 = LoadSystemLibrary("oleaut32.dll");
  // Lookups must follow the loads; a null handle sets its entries to null.
  Lookup(l.comctl32, "InitCommonControls", l.InitCommonControls);
  Lookup(l.comctl32, "InitCommonControlsEx", l.InitCommonControlsEx);
  Lookup(l.comdlg32, "GetOpenFileNameW", l.GetOpenFileNameW);
  Lookup(l.comdlg32, "GetSaveFileNameW", l.GetSaveFileNameW);
  Lookup(l.comdlg32, "CommDlgExtendedError", l.CommDlgExtendedError);
  Lookup(l.shell32, "ShellExecuteExW", l.ShellExecuteExW);
  Lookup(l.shell32, "SHBrowseForFolderW", l.SHBrowseForFolderW);
  Lookup(l.shell32, "SHGetPathFromIDListW", l.SHGetPathFromIDListW);
  Lookup(l.shell32, "SHGetMalloc", l.SHGetMalloc);
  Lookup(l.shell32, "SHGetFileInfoW", l.SHGetFileInfoW);
  Lookup(l.shell32, "SHFileOperationW", l.SHFileOperationW);
  Lookup(l.shell32, "SHGetSpecialFolderLocation", l.SHGetSpecialFolderLocation);
  Lookup(l.shell32, "SHChangeNotify", l.SHChangeNotify);
  Lookup(l.ole32, "OleInitialize", l.OleInitialize);
  Lookup(l.ole32, "OleUninitialize", l.OleUninitialize);
  Lookup(l.ole32, "CoCreateInstance", l.CoCreateInstance);
  Lookup(l.ole32, "CLSIDFromString", l.CLSIDFromString);
  Lookup(l.ole32, "CreateStreamOnHGlobal", l.CreateStreamOnHGlobal);
  Lookup(l.oleaut32, "SysAllocString", l.SysAllocString);
  Lookup(l.oleaut32, "SysFreeString", l.SysFreeString);
}

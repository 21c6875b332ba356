// Win32 system calls under File: CreateFileW (through SystemPath, the \\?\ form of long
// paths) or CreateFileA (CREATE_ALWAYS or CREATE_NEW), ReadFile, WriteFile, SetFilePointer with
// its high part, SetEndOfFile, SetFileTime, GetFileType.
#include <windows.h>

#include "platform/file_backend.h"
#include "platform/filetime_win32.h"
#include "platform/long_path_win32.h"

namespace file_backend {

namespace {

// Wraps the Win32 file calls for code that holds a FileHandle, which is the system handle cast to
// another type. Both ways of opening go through OpenName, where a failed open becomes
// kInvalidFileHandle; the remaining calls cast the handle back and turn the BOOL result into bool.
// SystemNtMajorVersion stands apart and remembers its answer.
HANDLE ToHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle OpenName(const char* name, const wchar_t* wideName, DWORD access, DWORD share,
                    DWORD disposition, DWORD flags) {
  HANDLE handle;
  SystemPath path(name, wideName);
  if (path.UseWide()) {
    handle = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  } else {
    handle = CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
  }
  return handle == INVALID_HANDLE_VALUE ? kInvalidFileHandle
                                        : reinterpret_cast<FileHandle>(handle);
}

}  // namespace

FileHandle OpenExisting(const char* name, const wchar_t* wideName, bool update, bool shareWrite) {
  DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
  // Other programs may read the file in either case; they may write to it only with shareWrite.
  DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  return OpenName(name, wideName, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

// An existing file is emptied. Without shareRead nobody else can open the file until it is closed.
FileHandle CreateAlways(const char* name, const wchar_t* wideName, bool shareRead) {
  return OpenName(name, wideName, GENERIC_READ | GENERIC_WRITE, shareRead ? FILE_SHARE_READ : 0,
                  CREATE_ALWAYS, 0);
}

FileHandle CreateNew(const char* name, const wchar_t* wideName, bool shareRead) {
  return OpenName(name, wideName, GENERIC_READ | GENERIC_WRITE, shareRead ? FILE_SHARE_READ : 0,
                  CREATE_NEW, 0);
}

// A file created with no attributes given gets FILE_ATTRIBUTE_ARCHIVE and nothing else.
bool NewFileHasAttributes(uint32_t attributes) { return attributes == FILE_ATTRIBUTE_ARCHIVE; }

bool Close(FileHandle handle) { return CloseHandle(ToHandle(handle)) != 0; }

bool Read(FileHandle handle, void* buffer, uint32_t count, uint32_t* done) {
  DWORD read = 0;
  // At the end of a file the call succeeds with a count of 0, so callers must look at done as well
  // as the result.
  BOOL ok = ReadFile(ToHandle(handle), buffer, count, &read, nullptr);
  *done = read;
  return ok != 0;
}

bool Write(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
  DWORD written = 0;
  BOOL ok = WriteFile(ToHandle(handle), buffer, count, &written, nullptr);
  *done = written;
  return ok != 0;
}

bool SetPointer(FileHandle handle, int64_t position, SeekMethod method, int64_t* newPosition) {
  // The offset travels in two halves: 0x140000000 becomes high 1 and low 0x40000000. A negative
  // offset keeps its sign in the high half.
  LONG high = LONG(position >> 32);
  // 0xFFFFFFFF is both the failure value and a possible low half, so only the last error tells
  // them apart; it is cleared first to drop an older error.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(ToHandle(handle), LONG(uint32_t(position)), &high, DWORD(method));
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  *newPosition = (int64_t(high) << 32) | low;
  return true;
}

// The file is cut or extended at the current position, so SetPointer must come first.
bool SetEnd(FileHandle handle) { return SetEndOfFile(ToHandle(handle)) != 0; }

bool SetTimes(FileHandle handle, const FileTimeValue* creation, const FileTimeValue* access,
              const FileTimeValue* modification) {
  FILETIME c, a, m;
  if (creation != nullptr) c = ToFiletime(*creation);
  if (access != nullptr) a = ToFiletime(*access);
  if (modification != nullptr) m = ToFiletime(*modification);
  // A null pointer tells SetFileTime to leave that time unchanged; the matching local stays unset
  // and is not read.
  return SetFileTime(ToHandle(handle), creation ? &c : nullptr, access ? &a : nullptr,
                     modification ? &m : nullptr) != 0;
}

int Type(FileHandle handle) { return int(GetFileType(ToHandle(handle))); }

int SystemNtMajorVersion() {
  static int platformId = -1;  // -1: not asked yet
  static int majorVersion = 0;
  if (platformId == -1) {
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    // GetVersionExA checks this size to learn which structure it was given, so it must be set
    // before the call.
    info.dwOSVersionInfoSize = 148;
    static_assert(sizeof(OSVERSIONINFOA) == 148, "the size the call is given");
    if (GetVersionExA(&info)) {
      platformId = int(info.dwPlatformId);
      majorVersion = int(info.dwMajorVersion);
    } else {
      // A failed query is remembered too: 0 is not the NT platform, so the result is 0 and the
      // system is not asked again.
      platformId = 0;
    }
  }
  return platformId == VER_PLATFORM_WIN32_NT ? majorVersion : 0;
}

}  // namespace file_backend

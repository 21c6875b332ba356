// Win32 file-system calls: FindFirstFileW/FindNextFileW on the NT family and the A functions
// otherwise, CreateDirectory, Get/SetFileAttributes, DeleteFile, CreateFileW with backup
// semantics for folder times, GetFullPathNameA. Every wide path goes through SystemPath (the
// \\?\ form of long paths).
#include <windows.h>

#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_backend.h"
#include "platform/file_system_backend.h"
#include "platform/filetime_win32.h"
#include "platform/long_path_win32.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace fs_backend {

namespace {

// Maps the backend calls onto Win32. The search handle is the system's own find handle and nothing
// else is kept between calls, so the mask must be passed again on each continuation to rebuild the
// folder part of the names. FindOne picks the wide or narrow search by system family, and both end
// in FillCommon, a template because the two find structures share these field names. Most other
// calls choose the W or A function by UseWideName.
template <typename FindDataT>
void FillCommon(const FindDataT& found, FindData* data) {
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
  // and low 0 give 4,294,967,296 bytes.
  data->Size = (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  data->Attributes = found.dwFileAttributes;
  // dwReserved0 holds the reparse tag only when the attribute is set, so the attribute is tested
  // first. Other kinds of reparse point do not count as links.
  data->IsLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                 (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
  data->RawCreationTime = FromFiletime(found.ftCreationTime);
  data->RawAccessTime = FromFiletime(found.ftLastAccessTime);
  data->RawModificationTime = FromFiletime(found.ftLastWriteTime);
}

intptr_t FindWide(intptr_t handle, const char* mask, const wchar_t* wideMask, FindData* data) {
  wchar_t searchMask[kNameSize];
  if (wideMask != nullptr && wideMask[0] != 0) {
    CopyBounded(searchMask, wideMask, kNameSize);
  } else if (!AnsiToWide(mask, searchMask, kNameSize)) {
    return kNoSearch;
  }
  WIN32_FIND_DATAW found;
  if (handle == kNoSearch) {
    HANDLE h = FindFirstFileW(SystemPath(searchMask), &found);
    if (h == INVALID_HANDLE_VALUE) return kNoSearch;
    handle = reinterpret_cast<intptr_t>(h);
  } else if (!FindNextFileW(reinterpret_cast<HANDLE>(handle), &found)) {
    return kNoSearch;
  }
  *PointToName(searchMask) = 0;
  CopyBounded(data->WideName, searchMask, kNameSize);
  AppendBounded(data->WideName, found.cFileName, kNameSize);
  if (!WideToAnsi(data->WideName, data->Name, kNameSize)) data->Name[0] = 0;
  if (!WideToAnsi(found.cAlternateFileName, data->ShortName, kNameSize)) data->ShortName[0] = 0;
  FillCommon(found, data);
  return handle;
}

// The mirror of FindWide: the narrow mask is preferred, and WideName is the one derived and left
// empty when conversion fails.
intptr_t FindNarrow(intptr_t handle, const char* mask, const wchar_t* wideMask, FindData* data) {
  char searchMask[kNameSize];
  if (mask != nullptr && mask[0] != 0) {
    CopyBounded(searchMask, mask, kNameSize);
  } else if (!WideToAnsi(wideMask, searchMask, kNameSize)) {
    return kNoSearch;
  }
  WIN32_FIND_DATAA found;
  if (handle == kNoSearch) {
    HANDLE h = FindFirstFileA(searchMask, &found);
    if (h == INVALID_HANDLE_VALUE) return kNoSearch;
    handle = reinterpret_cast<intptr_t>(h);
  } else if (!FindNextFileA(reinterpret_cast<HANDLE>(handle), &found)) {
    return kNoSearch;
  }
  *PointToName(searchMask) = 0;
  CopyBounded(data->Name, searchMask, kNameSize);
  AppendBounded(data->Name, found.cFileName, kNameSize);
  if (!AnsiToWide(data->Name, data->WideName, kNameSize)) data->WideName[0] = 0;
  CopyBounded(data->ShortName, found.cAlternateFileName, kNameSize);
  FillCommon(found, data);
  return handle;
}

}  // namespace

intptr_t FindOne(intptr_t handle, const char* mask, const wchar_t* wideMask, FindData* data) {
  // Zero means a system outside the NT family, where the W search functions cannot be relied on.
  if (NtMajorVersion() != 0) return FindWide(handle, mask, wideMask, data);
  return FindNarrow(handle, mask, wideMask, data);
}

// The leading :: selects the Win32 function; without it the name would mean this one.
void FindClose(intptr_t handle) { ::FindClose(reinterpret_cast<HANDLE>(handle)); }

int CreateDir(const char* name, const wchar_t* wideName) {
  SystemPath path(name, wideName);
  BOOL ok = path.UseWide() ? CreateDirectoryW(path, nullptr) : CreateDirectoryA(name, nullptr);
  if (ok) return 0;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

uint32_t GetAttributes(const char* name, const wchar_t* wideName) {
  SystemPath path(name, wideName);
  return path.UseWide() ? GetFileAttributesW(path) : GetFileAttributesA(name);
}

bool SetAttributes(const char* name, const wchar_t* wideName, uint32_t attributes) {
  SystemPath path(name, wideName);
  return (path.UseWide() ? SetFileAttributesW(path, attributes) : SetFileAttributesA(name, attributes)) != 0;
}

bool RemoveFile(const char* name, const wchar_t* wideName) {
  SystemPath path(name, wideName);
  return (path.UseWide() ? DeleteFileW(path) : DeleteFileA(name)) != 0;
}

bool Identity(const char* name, const wchar_t* wideName, FileIdentity* identity) {
  wchar_t wide[kNameSize];
  GetWideName(name, wideName, wide, kNameSize);
  HANDLE handle = CreateFileW(SystemPath(wide), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!ok) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity->links = info.nNumberOfLinks;
  return true;
}

bool RenameFile(const char* from, const wchar_t* fromWide, const char* to, const wchar_t* toWide) {
  SystemPath wideFrom(from, fromWide);
  SystemPath wideTo(to, toWide);
  if (wideFrom.UseWide() || wideTo.UseWide()) {
    wchar_t fromName[kNameSize], toName[kNameSize];
    return MoveFileExW(wideFrom.UseWide() ? wideFrom.Wide() : GetWideName(from, nullptr, fromName, kNameSize),
                       wideTo.UseWide() ? wideTo.Wide() : GetWideName(to, nullptr, toName, kNameSize), MOVEFILE_REPLACE_EXISTING) != 0;
  }
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool SetTimesByName(const char* name, const wchar_t* wideName, const FileTimeValue* creation,
                    const FileTimeValue* access, const FileTimeValue* modification) {
  wchar_t wide[kNameSize];
  GetWideName(name, wideName, wide, kNameSize);
  HANDLE handle = CreateFileW(SystemPath(wide), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  file_backend::SetTimes(reinterpret_cast<FileHandle>(handle), creation, access, modification);
  return CloseHandle(handle) != 0;
}

bool FullPath(const char* src, char* dst) {
  char* namePart = nullptr;
  DWORD length = GetFullPathNameA(src, DWORD(kNameSize), dst, &namePart);
  // On success the call returns the length without the terminator, and for a short buffer the size
  // needed, which is above kNameSize. One comparison therefore covers both; 0 is failure.
  return length != 0 && length < kNameSize;
}

}  // namespace fs_backend

// The system calls under the file-system services (file_system_win32.cpp /
// file_system_posix.cpp). Search handles are intptr_t values, kNoSearch when none.
#ifndef KEX_PLATFORM_FILE_SYSTEM_BACKEND_H
#define KEX_PLATFORM_FILE_SYSTEM_BACKEND_H

#include <cstdint>

#include "platform/file_system.h"

namespace fs_backend {

constexpr intptr_t kNoSearch = -1;

// Starts a search (`handle` kNoSearch) or continues one. On success fills Name, WideName,
// ShortName, Size, Attributes and the three raw times and returns the handle; kNoSearch when
// nothing (more) was found. A failed continuation leaves the handle open.
intptr_t FindOne(intptr_t handle, const char* mask, const wchar_t* wideMask, FindData* data);
void FindClose(intptr_t handle);
// CreateDirectory: 0 created, 1 failed, 2 a parent is missing (attributes not yet applied).
int CreateDir(const char* name, const wchar_t* wideName);
uint32_t GetAttributes(const char* name, const wchar_t* wideName);
bool SetAttributes(const char* name, const wchar_t* wideName, uint32_t attributes);
bool RemoveFile(const char* name, const wchar_t* wideName);
// The identity of a file or folder (GetFileIdentity).
bool Identity(const char* name, const wchar_t* wideName, FileIdentity* identity);
// Renames `from` to `to`, replacing an existing `to`.
bool RenameFile(const char* from, const wchar_t* wideFrom, const char* to, const wchar_t* wideTo);
// Sets the times of a file or folder by name; null times are left unchanged.
bool SetTimesByName(const char* name, const wchar_t* wideName, const FileTimeValue* creation,
                    const FileTimeValue* access, const FileTimeValue* modification);
// The full path of `src` into `dst` (kNameSize); false when it fails or does not fit.
bool FullPath(const char* src, char* dst);

}  // namespace fs_backend

#endif

// The system calls under File, one set per platform (file_win32.cpp, file_posix.cpp). File keeps
// every rule (names, the open-file table, error handling, seek rules); these only call the
// system. `name` is never null; `wideName` is used when UseWideName holds.
#ifndef KEX_PLATFORM_FILE_BACKEND_H
#define KEX_PLATFORM_FILE_BACKEND_H

#include <cstdint>

#include "platform/file.h"

namespace file_backend {

constexpr int kTypeDisk = 1;
constexpr int kTypeChar = 2;
constexpr int kTypePipe = 3;

// OPEN_EXISTING, read (plus write for update), sharing read (plus write), sequential scan.
FileHandle OpenExisting(const char* name, const wchar_t* wideName, bool update, bool shareWrite);
// CREATE_ALWAYS, read and write, sharing read or nothing.
FileHandle CreateAlways(const char* name, const wchar_t* wideName, bool shareRead);
// As CreateAlways, but fails when anything answers to the name (CREATE_NEW, O_EXCL).
FileHandle CreateNew(const char* name, const wchar_t* wideName, bool shareRead);
// Whether a file this backend has just made with CreateNew already carries `attributes`, so that
// setting them would change nothing (Win32: only the archive bit; never on POSIX, where the
// umask decides the mode).
bool NewFileHasAttributes(uint32_t attributes);
bool Close(FileHandle handle);
bool Read(FileHandle handle, void* buffer, uint32_t count, uint32_t* done);
bool Write(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done);
// Moves the pointer; `newPosition` receives the position after the move.
bool SetPointer(FileHandle handle, int64_t position, SeekMethod method, int64_t* newPosition);
bool SetEnd(FileHandle handle);
// Null times are left unchanged.
bool SetTimes(FileHandle handle, const FileTimeValue* creation, const FileTimeValue* access,
              const FileTimeValue* modification);
int Type(FileHandle handle);
int SystemNtMajorVersion();

}  // namespace file_backend

#endif

// FileTimeValue <-> the system's FILETIME (two 32-bit halves), shared by the Win32 backends.
#ifndef KEX_PLATFORM_FILETIME_WIN32_H
#define KEX_PLATFORM_FILETIME_WIN32_H

#include <windows.h>

#include "platform/file_time.h"

inline FILETIME ToFiletime(FileTimeValue value) {
  FILETIME result;
  result.dwLowDateTime = DWORD(value);
  result.dwHighDateTime = DWORD(value >> 32);
  return result;
}

inline FileTimeValue FromFiletime(const FILETIME& time) {
  return (FileTimeValue(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

#endif

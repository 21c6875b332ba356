// Shared by the POSIX backends: native name mapping (the wide name, UTF-16 -> UTF-8, when
// UseWideName holds, else the narrow one, with '\' turned into '/') and time conversion.
#ifndef KEX_PLATFORM_POSIX_NAMES_H
#define KEX_PLATFORM_POSIX_NAMES_H

#include <time.h>

#include <cstddef>

#include "platform/file_time.h"

// False when the name does not fit `size` bytes.
bool PosixName(const char* name, const wchar_t* wideName, char* out, size_t size);

// FILETIME value <-> seconds and nanoseconds since 1970 UTC.
long long FileTimeToUnix(unsigned long long value, long* nanoseconds);
unsigned long long UnixToFileTime(long long seconds, long nanoseconds);
// The access and modification times for futimens/utimensat; a null time becomes UTIME_OMIT.
void ToTimespecs(const FileTimeValue* access, const FileTimeValue* modification, timespec times[2]);

#endif

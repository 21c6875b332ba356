// The system calls under FileTime (file_time_win32.cpp / file_time_posix.cpp): local and UTC
// FILETIME values, and FILETIME <-> calendar fields (SYSTEMTIME).
#ifndef KEX_PLATFORM_TIME_BACKEND_H
#define KEX_PLATFORM_TIME_BACKEND_H

#include "platform/file_time.h"

namespace time_backend {

struct CalendarFields {
  int year, month, day, hour, minute, second, milliseconds, weekDay;
};

bool UtcToLocal(FileTimeValue utc, FileTimeValue* local);    // FileTimeToLocalFileTime
bool LocalToUtc(FileTimeValue local, FileTimeValue* utc);    // LocalFileTimeToFileTime
bool Split(FileTimeValue value, CalendarFields* fields);      // FileTimeToSystemTime
bool Join(const CalendarFields& fields, FileTimeValue* value);  // SystemTimeToFileTime
FileTimeValue UtcNow();                                       // GetSystemTime, as FILETIME

}  // namespace time_backend

#endif

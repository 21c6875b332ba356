// FileTime: a local date and time in separate fields (Year 0 = not set), with conversions to and
// from a Windows FILETIME value (100-ns units since 1601-01-01 UTC, held as one 64-bit number)
// and the packed MS-DOS date and time.
#ifndef KEX_PLATFORM_FILE_TIME_H
#define KEX_PLATFORM_FILE_TIME_H

#include <cstdint>

// A FILETIME as one number: high part shifted left 32 plus low part.
using FileTimeValue = uint64_t;

bool IsLeapYear(int year);

class FileTime;

// The times handed to the system when setting a file's times: each of creation, access and
// modification that is given with a year, as its UTC FILETIME value; `used[i]` points into
// `values` for those and is null for the times left as they are.
struct TimesToSet {
  TimesToSet(const FileTime* creation, const FileTime* access, const FileTime* modification);
  FileTimeValue values[3];        // creation, access, modification
  const FileTimeValue* used[3];   // &values[i] or null
};

class FileTime {
 public:
  int32_t Year = 0;       // full year; 0 means not set
  int32_t Month = 0;      // 1..12
  int32_t Day = 0;        // 1..31
  int32_t Hour = 0;       // 0..23
  int32_t Minute = 0;     // 0..59
  int32_t Second = 0;     // 0..59
  int32_t Remainder = 0;  // below one second, 100-ns units (0..9,999,999)
  int32_t WeekDay = 0;    // 0 = Sunday .. 6
  int32_t YearDay = 0;    // 0 = 1 January

  // From a UTC FILETIME to local fields (milliseconds and finer digits land in Remainder).
  void SetFromFileTime(FileTimeValue utc);
  // Local fields back to a UTC FILETIME; false when the fields do not form a valid time.
  bool ToFileTime(FileTimeValue* utc) const;
  // 0 for an unset time, else the UTC FILETIME.
  uint64_t ToValue() const;
  uint32_t ToDos() const;
  // Leaves WeekDay and YearDay as they were; Remainder becomes 0.
  void SetFromDos(uint32_t dos);
  void SetNow();
  bool IsSet() const { return Year != 0; }
};

bool operator==(const FileTime& a, const FileTime& b);
inline bool operator!=(const FileTime& a, const FileTime& b) { return !(a == b); }
bool IsOlderThan(const FileTime& a, const FileTime& b);
bool IsNewerThan(const FileTime& a, const FileTime& b);
bool IsNewerOrSame(const FileTime& a, const FileTime& b);

#endif

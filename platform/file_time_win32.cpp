// Win32 time calls: FileTimeToLocalFileTime, LocalFileTimeToFileTime, FileTimeToSystemTime,
// SystemTimeToFileTime and GetSystemTime.
#include <windows.h>

#include "platform/filetime_win32.h"
#include "platform/time_backend.h"

namespace time_backend {

// Passes the time calls to Win32, converting values to FILETIME and back around each one. The zone
// shift uses the offset in force now, not the one at the given date, so a summer time read in
// winter shows the winter offset; both directions do the same.
bool UtcToLocal(FileTimeValue utc, FileTimeValue* local) {
  FILETIME in = ToFiletime(utc), out;
  if (!FileTimeToLocalFileTime(&in, &out)) return false;
  *local = FromFiletime(out);
  return true;
}

bool LocalToUtc(FileTimeValue local, FileTimeValue* utc) {
  FILETIME in = ToFiletime(local), out;
  if (!LocalFileTimeToFileTime(&in, &out)) return false;
  *utc = FromFiletime(out);
  return true;
}

bool Split(FileTimeValue value, CalendarFields* fields) {
  FILETIME in = ToFiletime(value);
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&in, &st)) return false;
  fields->year = st.wYear;
  fields->month = st.wMonth;
  fields->day = st.wDay;
  fields->hour = st.wHour;
  fields->minute = st.wMinute;
  fields->second = st.wSecond;
  fields->milliseconds = st.wMilliseconds;
  fields->weekDay = st.wDayOfWeek;
  return true;
}

bool Join(const CalendarFields& f, FileTimeValue* value) {
  // Negative fields are refused before the cast to WORD, where -1 would become 65535.
  // SystemTimeToFileTime rejects impossible dates such as 30 February.
  if (f.year < 0 || f.year > 0xFFFF || f.month < 0 || f.day < 0 || f.hour < 0 ||
      f.minute < 0 || f.second < 0 || f.milliseconds < 0) {
    return false;
  }
  SYSTEMTIME st;
  st.wYear = WORD(f.year);
  st.wMonth = WORD(f.month);
  // SystemTimeToFileTime ignores the day of the week.
  st.wDayOfWeek = 0;
  st.wDay = WORD(f.day);
  st.wHour = WORD(f.hour);
  st.wMinute = WORD(f.minute);
  st.wSecond = WORD(f.second);
  st.wMilliseconds = WORD(f.milliseconds);
  FILETIME out;
  if (!SystemTimeToFileTime(&st, &out)) return false;
  *value = FromFiletime(out);
  return true;
}

FileTimeValue UtcNow() {
  SYSTEMTIME st;
  // The clock is read in whole milliseconds, so the result is a multiple of 10,000 units.
  GetSystemTime(&st);
  FILETIME out;
  SystemTimeToFileTime(&st, &out);
  return FromFiletime(out);
}

}  // namespace time_backend

// Native time calls: calendar arithmetic on FILETIME values and the C library's time zone.
#include <time.h>

#include "platform/posix_names.h"
#include "platform/time_backend.h"

namespace time_backend {

namespace {

// Does the calendar work on FILETIME values by integer arithmetic. Split and Join know nothing of
// time zones; UtcToLocal and LocalToUtc move a value by the offset the C library reports. A caller
// therefore shifts to local before Split, and shifts back after Join.
constexpr long long kTicksPerSecond = 10000000;
constexpr long long kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr long long kDays1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end; January and February belong to
  // the year before.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  // Day of the March-based year: 1 March gives 0, 1 January 306. For 1970-01-01 the era is 4 and
  // the year in it 369, so doe is 135080 and 584388 + 135080 - 719468 = 0.
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int* year, int* month, int* day) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. For day 0, doe 135080 gives year 369 of the
  // era, doy 306 and mp 10, which is 1 January 1970.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2));
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1..12, as it indexes the table unchecked.
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Offset of local time from UTC at `seconds` (Unix time), in seconds.
long long LocalOffset(time_t seconds) {
  tm local;
  // Without zone data for the instant, local time is taken as UTC.
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

bool UtcToLocal(FileTimeValue utc, FileTimeValue* local) {
  long nanoseconds;
  // Only the seconds are needed to find the offset; the shift is applied to the full value, so the
  // part below a second survives.
  long long seconds = FileTimeToUnix(utc, &nanoseconds);
  *local = FileTimeValue((long long)utc + LocalOffset(time_t(seconds)) * kTicksPerSecond);
  return true;
}

bool LocalToUtc(FileTimeValue local, FileTimeValue* utc) {
  long nanoseconds;
  long long seconds = FileTimeToUnix(local, &nanoseconds);
  // The offset that applies at the UTC instant; near a change of offset, one refinement step.
  long long offset = LocalOffset(time_t(seconds));
  // Suppose the offset goes from +1 to +2 hours at 01:00 UTC. Local 01:30 first finds +2, then
  // looks at 23:30 UTC, finds +1 and gives the right 00:30 UTC.
  offset = LocalOffset(time_t(seconds - offset));
  *utc = FileTimeValue((long long)local - offset * kTicksPerSecond);
  return true;
}

bool Split(FileTimeValue value, CalendarFields* fields) {
  // Larger values would turn negative in the signed arithmetic below.
  if (value >= 0x8000000000000000ULL) return false;
  long long ticks = (long long)value;
  long long totalSeconds = ticks / kTicksPerSecond;
  long long days = totalSeconds / kSecondsPerDay;
  long long secondOfDay = totalSeconds % kSecondsPerDay;
  CivilFromDays(days - kDays1601To1970, &fields->year, &fields->month, &fields->day);
  fields->hour = int(secondOfDay / 3600);
  fields->minute = int(secondOfDay / 60 % 60);
  fields->second = int(secondOfDay % 60);
  fields->milliseconds = int(ticks % kTicksPerSecond / 10000);
  fields->weekDay = int((days + 1) % 7);  // 1601-01-01 was a Monday
  return true;
}

bool Join(const CalendarFields& f, FileTimeValue* value) {
  // The month is tested before the day, so DaysInMonth is not reached with a bad one. Years 1601
  // to 30827 are the range of a Win32 SYSTEMTIME.
  if (f.year < 1601 || f.year > 30827 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
      f.minute > 59 || f.second < 0 || f.second > 59 || f.milliseconds < 0 ||
      f.milliseconds > 999) {
    return false;
  }
  long long days = DaysFromCivil(f.year, f.month, f.day) + kDays1601To1970;
  long long seconds = days * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
  *value = FileTimeValue(seconds * kTicksPerSecond + f.milliseconds * 10000LL);
  return true;
}

FileTimeValue UtcNow() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return UnixToFileTime(now.tv_sec, now.tv_nsec);
}

}  // namespace time_backend

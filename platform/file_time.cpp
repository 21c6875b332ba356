// FileTime: the packed DOS form, day of the year, comparisons, and the FILETIME conversions
// built on the backend's local/UTC and calendar calls.
#include "platform/file_time.h"

#include "platform/time_backend.h"

// Converts between FileTime's local fields, UTC FILETIME values and the packed DOS form. Reading
// shifts UTC to local and then splits it; writing joins the fields and then shifts back, with the
// time zone and calendar work left to time_backend. Ordering goes through the UTC value, while
// equality compares the fields.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// used points into this object's own values, so a plain copy would still point into the source
// object.
TimesToSet::TimesToSet(const FileTime* creation, const FileTime* access, const FileTime* modification)
    : values(), used() {
  const FileTime* given[3] = {creation, access, modification};
  for (int i = 0; i < 3; i++) {
    // A time that does not convert leaves its entry null and is treated like one not given.
    if (given[i] != nullptr && given[i]->Year != 0 && given[i]->ToFileTime(&values[i])) used[i] = &values[i];
  }
}

namespace {
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace

void FileTime::SetFromFileTime(FileTimeValue utc) {
  FileTimeValue local;
  time_backend::CalendarFields fields;
  if (!time_backend::UtcToLocal(utc, &local) || !time_backend::Split(local, &fields)) {
    *this = FileTime();
    return;
  }
  Year = fields.year;
  Month = fields.month;
  Day = fields.day;
  Hour = fields.hour;
  Minute = fields.minute;
  Second = fields.second;
  WeekDay = fields.weekDay;
  YearDay = Day - 1;
  for (int m = 1; m < Month && m <= 12; m++) YearDay += kMonthDays[m - 1];
  // The leap day counts only from March on: 1 March 2024 gives 0 + 31 + 28 + 1 = 60.
  if (Month > 2 && IsLeapYear(Year)) YearDay++;
  // Joining the fields without milliseconds gives the whole second; the difference is the part
  // below it.
  fields.milliseconds = 0;
  FileTimeValue whole;
  Remainder = time_backend::Join(fields, &whole) ? int32_t(local - whole) : 0;
}

bool FileTime::ToFileTime(FileTimeValue* utc) const {
  time_backend::CalendarFields fields = {Year, Month, Day, Hour, Minute, Second, 0, 0};
  FileTimeValue local;
  if (!time_backend::Join(fields, &local)) return false;
  local += uint32_t(Remainder);
  return time_backend::LocalToUtc(local, utc);
}

uint64_t FileTime::ToValue() const {
  if (Year == 0) return 0;
  FileTimeValue utc = 0;
  // An invalid time gives 0 like an unset one, so it sorts before valid times.
  return ToFileTime(&utc) ? utc : 0;
}

uint32_t FileTime::ToDos() const {
  // Seconds are stored halved and the year in 7 bits from 1980. 2024-03-01 12:30:45 packs to
  // 0x586163D6 and reads back with 44 seconds.
  return uint32_t(Second / 2) | (uint32_t(Minute) << 5) | (uint32_t(Hour) << 11) |
         (uint32_t(Day) << 16) | (uint32_t(Month) << 21) | (uint32_t(Year - 1980) << 25);
}

void FileTime::SetFromDos(uint32_t dos) {
  Second = int32_t(dos & 0x1F) * 2;
  Minute = int32_t((dos >> 5) & 0x3F);
  Hour = int32_t((dos >> 11) & 0x1F);
  Day = int32_t((dos >> 16) & 0x1F);
  Month = int32_t((dos >> 21) & 0x0F);
  Year = int32_t(dos >> 25) + 1980;
  Remainder = 0;
}

void FileTime::SetNow() { SetFromFileTime(time_backend::UtcNow()); }

bool operator==(const FileTime& a, const FileTime& b) {
  // WeekDay and YearDay are left out, because SetFromDos does not fill them.
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
         a.Minute == b.Minute && a.Second == b.Second && a.Remainder == b.Remainder;
}

bool IsOlderThan(const FileTime& a, const FileTime& b) { return a.ToValue() < b.ToValue(); }
bool IsNewerThan(const FileTime& a, const FileTime& b) { return a.ToValue() > b.ToValue(); }
bool IsNewerOrSame(const FileTime& a, const FileTime& b) { return IsNewerThan(a, b) || a == b; }

// FileTime: day of the year, the DOS form, FILETIME round trips with sub-second digits, order of
// unset times, leap years.
#include "platform/file_time.h"

#include <gtest/gtest.h>

namespace {

// Fills calendar fields through Local, converts them to a packed form (a FILETIME value or DOS
// bits) and reads them back into a second FileTime, so most checks compare a result with its own
// input. The remaining checks cover comparisons of times, the current clock and leap years. Local
// leaves YearDay, WeekDay and Remainder at their defaults.
FileTime Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  FileTime t;
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  return t;
}

TEST(FileTime, YearDayFromFileTime) {
  struct Case {
    FileTime local;
    int yearDay;
  } cases[] = {
      {Local(2008, 3, 1), 60}, {Local(2007, 3, 1), 59}, {Local(2008, 1, 1), 0},
      {Local(2008, 12, 31, 23, 59, 59), 365}, {Local(2007, 12, 31), 364},
  };
  for (const Case& c : cases) {
    FileTimeValue utc;
    // ASSERT stops the test here on failure, before the uninitialised utc could be read.
    ASSERT_TRUE(c.local.ToFileTime(&utc));
    FileTime back;
    back.SetFromFileTime(utc);
    EXPECT_EQ(back.YearDay, c.yearDay) << c.local.Year << "-" << c.local.Month;
    // Equality cannot depend on YearDay: Local never sets it, while back holds a different one for
    // each date, such as 60 or 365.
    EXPECT_EQ(back, c.local);
  }
}

TEST(FileTime, WeekDay) {
  FileTimeValue utc;
  ASSERT_TRUE(Local(2008, 9, 16, 12).ToFileTime(&utc));
  FileTime back;
  back.SetFromFileTime(utc);
  EXPECT_EQ(back.WeekDay, 2);  // a Tuesday
}

TEST(FileTime, DosForm) {
  FileTime t = Local(2008, 9, 16, 14, 17, 44);
  // High half 0x3930: year 1980+28, month 9, day 16. Low half 0x7236: hour 14, minute 17, then 22
  // two-second units, giving 44.
  EXPECT_EQ(t.ToDos(), 0x39307236u);
  FileTime back;
  back.Remainder = 77;
  back.WeekDay = 5;
  back.SetFromDos(0x39307236);
  EXPECT_EQ(back, t);
  EXPECT_EQ(back.Remainder, 0);
  EXPECT_EQ(back.WeekDay, 5) << "left as it was";
  EXPECT_EQ(Local(2008, 9, 16, 14, 17, 45).ToDos(), 0x39307236u) << "odd seconds round down";
}

TEST(FileTime, FileTimeRoundTripKeepsSubSecondDigits) {
  // 2008-09-16 14:17:44.1234567 UTC and a few other instants.
  const FileTimeValue values[] = {128661250641234567ULL, 116444736000000000ULL + 1,
                                  130000000009999999ULL};
  for (FileTimeValue value : values) {
    FileTime t;
    t.SetFromFileTime(value);
    // A FILETIME counts 100 ns units, so value % 10000000 is the part below one second; 9999999 is
    // its largest value.
    EXPECT_EQ(t.Remainder, int32_t(value % 10000000)) << value;
    FileTimeValue back = 0;
    ASSERT_TRUE(t.ToFileTime(&back));
    EXPECT_EQ(back, value);
    EXPECT_EQ(t.ToValue(), value);
  }
}

TEST(FileTime, UnsetIsOlderThanEverySetTime) {
  FileTime unset;
  FileTime set = Local(1990, 1, 1);
  EXPECT_EQ(unset.ToValue(), 0u);
  EXPECT_TRUE(IsOlderThan(unset, set));
  EXPECT_TRUE(IsNewerThan(set, unset));
  EXPECT_FALSE(IsNewerOrSame(unset, set));
  EXPECT_TRUE(IsNewerOrSame(set, set));
  FileTime later = Local(1990, 1, 1, 0, 0, 1);
  EXPECT_TRUE(IsNewerThan(later, set));
  EXPECT_NE(later, set);
  FileTime invalid = Local(2008, 13, 1);
  FileTimeValue ignored;
  EXPECT_FALSE(invalid.ToFileTime(&ignored));
}

TEST(FileTime, SetNowIsSet) {
  FileTime now;
  now.SetNow();
  EXPECT_GE(now.Year, 2020);
  EXPECT_GT(now.ToValue(), Local(2020, 1, 1).ToValue());
}

TEST(FileTime, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2008));
  // 1900 divides by 100 but not by 400; 2000 divides by both.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2007));
}

}  // namespace

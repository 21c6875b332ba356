// The \\?\ form as a table: ordinary paths untouched, long drive, relative,
// rooted, drive-relative and UNC paths made absolute and resolved, prefixed
// ones left alone, ".." stopping at the root, trailing dots and spaces, and
// results that do not fit.
#include "platform/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// A segment long enough that any path holding it takes the long form.
const std::wstring kLong(kLongPathLimit, L'x');

TEST(LongPath, FormTable) {
  const std::wstring longCurrent = L"C:\\" + kLong;
  struct Case {
    std::wstring path;
    const wchar_t* current;
    std::wstring form;
  } cases[] = {
      // Short paths go to the system as they are, separators and dots included.
      {L"C:\\a\\b.txt", L"C:\\cur", L"C:\\a\\b.txt"},
      {L"a/./b.txt.", L"C:\\cur", L"a/./b.txt."},
      {L"\\\\server\\share\\x", nullptr, L"\\\\server\\share\\x"},
      // Long drive paths: '/' -> '\', runs of separators made one.
      {L"C:\\" + kLong + L"\\f.txt", nullptr, L"\\\\?\\C:\\" + kLong + L"\\f.txt"},
      {L"C:/d//" + kLong + L"/f", nullptr, L"\\\\?\\C:\\d\\" + kLong + L"\\f"},
      // Relative: below the current folder; "." and ".." resolved.
      {kLong + L"\\f", L"C:\\cur\\dir", L"\\\\?\\C:\\cur\\dir\\" + kLong + L"\\f"},
      {L".\\..\\" + kLong, L"C:\\cur\\dir", L"\\\\?\\C:\\cur\\" + kLong},
      {L"a\\..\\b\\.\\" + kLong, L"C:\\cur", L"\\\\?\\C:\\cur\\b\\" + kLong},
      // A short relative path under a long current folder takes the form too.
      {L"f.txt", longCurrent.c_str(), L"\\\\?\\C:\\" + kLong + L"\\f.txt"},
      // ".." never goes past the root.
      {L"C:\\..\\..\\" + kLong, nullptr, L"\\\\?\\C:\\" + kLong},
      {L"..\\..\\..\\" + kLong, L"C:\\cur", L"\\\\?\\C:\\" + kLong},
      {L"\\\\server\\share\\..\\..\\" + kLong, nullptr, L"\\\\?\\UNC\\server\\share\\" + kLong},
      // UNC, written with either separator.
      {L"\\\\server\\share\\" + kLong, nullptr, L"\\\\?\\UNC\\server\\share\\" + kLong},
      {L"//server/share/" + kLong + L"/f", nullptr, L"\\\\?\\UNC\\server\\share\\" + kLong + L"\\f"},
      {kLong, L"\\\\srv\\sh\\d", L"\\\\?\\UNC\\srv\\sh\\d\\" + kLong},
      // A current folder already in the long form.
      {kLong, L"\\\\?\\C:\\cur", L"\\\\?\\C:\\cur\\" + kLong},
      {kLong, L"\\\\?\\UNC\\srv\\sh", L"\\\\?\\UNC\\srv\\sh\\" + kLong},
      // Rooted on the current drive, and relative to a drive.
      {L"\\" + kLong, L"D:\\cur", L"\\\\?\\D:\\" + kLong},
      {L"\\" + kLong, L"\\\\srv\\sh\\d", L"\\\\?\\UNC\\srv\\sh\\" + kLong},
      {L"c:" + kLong, L"C:\\cur", L"\\\\?\\C:\\cur\\" + kLong},
      {L"D:" + kLong, L"C:\\cur", L"\\\\?\\D:\\" + kLong},
      // Already prefixed: left alone, however long.
      {L"\\\\?\\C:\\" + kLong + L"\\..\\x.", nullptr, L"\\\\?\\C:\\" + kLong + L"\\..\\x."},
      {L"\\\\.\\pipe\\" + kLong, nullptr, L"\\\\.\\pipe\\" + kLong},
      {L"\\??\\C:\\" + kLong, nullptr, L"\\??\\C:\\" + kLong},
      // Trailing dots and spaces of the last segment go, a single dot ending
      // any segment goes,
      // "..." is a name; a trailing separator keeps them and stays.
      {L"C:\\" + kLong + L"\\name. . ", nullptr, L"\\\\?\\C:\\" + kLong + L"\\name"},
      {L"C:\\d.\\" + kLong + L"\\f", nullptr, L"\\\\?\\C:\\d\\" + kLong + L"\\f"},
      {L"C:\\...\\" + kLong, nullptr, L"\\\\?\\C:\\...\\" + kLong},
      {L"C:\\" + kLong + L"\\d \\", nullptr, L"\\\\?\\C:\\" + kLong + L"\\d \\"},
      // Everything resolved away leaves the root with its separator.
      {L"C:\\" + kLong + L"\\..", nullptr, L"\\\\?\\C:\\"},
  };
  for (const Case& c : cases) {
    wchar_t out[kLongPathSize];
    ASSERT_TRUE(LongPathForm(c.path.c_str(), c.current, out, kLongPathSize)) << Narrow(c.path);
    EXPECT_EQ(Narrow(out), Narrow(c.form)) << Narrow(c.path);
  }
}

TEST(LongPath, LimitIsTheFullLength) {
  // The limit counts the full path: below the current folder, its length and a
  // separator count.
  const std::wstring below(kLongPathLimit - 1 - 3,
                           L'y');  // "C:\" + below: limit - 1 characters
  wchar_t out[kLongPathSize];
  ASSERT_TRUE(LongPathForm((L"C:\\" + below).c_str(), nullptr, out, kLongPathSize));
  EXPECT_EQ(Narrow(out), Narrow(L"C:\\" + below));
  ASSERT_TRUE(LongPathForm((L"C:\\" + below + L"y").c_str(), nullptr, out, kLongPathSize));
  EXPECT_EQ(Narrow(out), Narrow(L"\\\\?\\C:\\" + below + L"y"));
  const std::wstring relative(kLongPathLimit - 1 - 5,
                              L'y');  // "C:\c\" + relative: limit - 1
  ASSERT_TRUE(LongPathForm(relative.c_str(), L"C:\\c", out, kLongPathSize));
  EXPECT_EQ(Narrow(out), Narrow(relative));
  ASSERT_TRUE(LongPathForm((relative + L"y").c_str(), L"C:\\c", out, kLongPathSize));
  EXPECT_EQ(Narrow(out), Narrow(L"\\\\?\\C:\\c\\" + relative + L"y"));
}

TEST(LongPath, FailsWhenItCannotBeBuilt) {
  struct Case {
    std::wstring path;
    const wchar_t* current;
    size_t size;
  } cases[] = {
      {L"C:\\" + kLong, nullptr, kLongPathLimit + 4},  // fits as it is, not with the prefix
      {L"C:\\a", nullptr, 4},                          // a short path that does not fit either
      {kLong, nullptr, kLongPathSize},                 // relative with no current folder
      {kLong, L"relative\\cur", kLongPathSize},        // a current folder that is not absolute
  };
  for (const Case& c : cases) {
    wchar_t out[kLongPathSize];
    out[0] = L'!';
    EXPECT_FALSE(LongPathForm(c.path.c_str(), c.current, out, c.size)) << Narrow(c.path);
    EXPECT_EQ(out[0], L'\0') << Narrow(c.path);
  }
}

TEST(LongPath, WhatNeedsTheCurrentFolder) {
  struct Case {
    const wchar_t* path;
    bool needs;
  } cases[] = {
      {L"a\\b", true},      {L"\\a", true},           {L"C:a", true},
      {L"", true},          {L"C:\\a", false},        {L"C:/a", false},
      {L"\\\\s\\h", false}, {L"\\\\?\\C:\\a", false}, {L"\\\\.\\pipe\\p", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PathNeedsCurrentFolder(c.path), c.needs) << Narrow(c.path);
}

}  // namespace

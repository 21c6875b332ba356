// MakeNextVolumeName: both naming schemes, carries, the extension rules, and the wide name
// that follows the narrow one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "archive/volume.h"
#include "platform/charset.h"

namespace {

struct NameCase {
  const char* name;
  bool oldNaming;
  const char* next;
};

const NameCase kNames[] = {
    // New scheme: the number before the extension counts up.
    {"setup.part1.kex", false, "setup.part2.kex"},
    {"setup.part09.kex", false, "setup.part10.kex"},
    {"setup.part9.kex", false, "setup.part10.kex"},
    {"setup.part99.kex", false, "setup.part100.kex"},
    {"setup.part1.exe", false, "setup.part2.kex"},
    {"SETUP.PART1.SFX", false, "SETUP.PART2.kex"},
    {"data2023.part1.kex", false, "data2023.part2.kex"},
    {"9.kex", false, "10.kex"},
    // Old scheme: .kex, .k00 ... .k99, .l00; the first step turns exe and sfx into kex.
    {"setup.kex", true, "setup.k00"},
    {"setup.exe", true, "setup.k00"},
    {"setup", true, "setup.k00"},
    {"setup.", true, "setup.k00"},
    {"setup.k00", true, "setup.k01"},
    {"setup.k09", true, "setup.k10"},
    {"setup.k99", true, "setup.l00"},
    {"setup.999", true, "setup.A00"},
    {"dir.v1\\setup.kex", true, "dir.v1\\setup.k00"},
    // The number is searched in the file name only: never a digit of the folder or the drive.
    {"d2\\setup.part1.kex", false, "d2\\setup.part2.kex"},
    {"d2\\setup.kex", false, "d2\\tetup.kex"},
    {"C:\\setup.kex", false, "C:\\tetup.kex"},
    {"disk9\\9.kex", false, "disk9\\10.kex"},
};

TEST(VolumeName, Table) {
  for (const NameCase& c : kNames) {
    char name[1024];
    std::snprintf(name, sizeof name, "%s", c.name);
    MakeNextVolumeName(name, nullptr, sizeof name, c.oldNaming);
    EXPECT_STREQ(name, c.next) << c.name << (c.oldNaming ? " (old)" : " (new)");
  }
}

TEST(VolumeName, SequenceOfTheOldScheme) {
  char name[1024] = "set.kex";
  for (int i = 0; i < 101; ++i) MakeNextVolumeName(name, nullptr, sizeof name, true);
  EXPECT_STREQ(name, "set.l00");  // k00 .. k99 are 100 names, then l00
}

TEST(VolumeName, NoRoomToGrowLeavesTheNameAsItWas) {
  char name[16] = "a.part9999.kex";  // 14 characters, a fifth digit does not fit
  MakeNextVolumeName(name, nullptr, 15, false);
  EXPECT_STREQ(name, "a.part9999.kex");
}

struct WideCase {
  const char* name;
  const wchar_t* wide;
  bool oldNaming;
  const char* nextName;
  const wchar_t* nextWide;  // L"" when the wide name is dropped
};

// The wide name keeps its own characters (here one the ANSI code page may lack) and takes the
// narrow name's new tail.
const WideCase kWide[] = {
    {"_.part1.kex", L"\u00e9\u4e2d.part1.kex", false, "_.part2.kex", L"\u00e9\u4e2d.part2.kex"},
    {"_.part9.kex", L"\u00e9\u4e2d.part9.kex", false, "_.part10.kex", L"\u00e9\u4e2d.part10.kex"},
    {"_.kex", L"\u00e9\u4e2d.kex", true, "_.k00", L"\u00e9\u4e2d.k00"},
    {"_.k99", L"\u00e9\u4e2d.k99", true, "_.l00", L"\u00e9\u4e2d.l00"},
    {"_.exe", L"\u00e9\u4e2d.exe", true, "_.k00", L"\u00e9\u4e2d.k00"},
    // The whole extension is added: no tail of the wide name corresponds, so it is dropped.
    {"_", L"\u00e9\u4e2d", true, "_.k00", L""},
};

TEST(VolumeName, WideNameFollows) {
  for (const WideCase& c : kWide) {
    char name[1024];
    wchar_t wide[1024];
    std::snprintf(name, sizeof name, "%s", c.name);
    std::wcscpy(wide, c.wide);
    MakeNextVolumeName(name, wide, 1024, c.oldNaming);
    EXPECT_STREQ(name, c.nextName) << c.name;
    EXPECT_EQ(std::wstring(wide), std::wstring(c.nextWide)) << c.name;
  }
}

}  // namespace

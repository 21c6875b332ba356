// UTF-8 passwords: the decoder into UTF-16 units (and what it refuses as not UTF-8), the cut at
// 127 units that never splits a character, and the UTF-8 form of a password read wide.
#include "crypt/password_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks three conversions against tables of byte strings: UTF-8 to UTF-16 units, UTF-8 copied
// into a fixed buffer, and wide text to UTF-8. The long inputs sit on either side of the 127-unit
// limit, where a surrogate pair takes two units but four bytes. Output buffers are filled with
// junk before most calls, so a missing terminator or unwritten tail shows up as a failure.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(PasswordText, UnitsAndLengthOfTheCountedPart) {
  const struct {
    const char* name;
    std::string text;
    // Only the counted part decides this: 127 whole characters followed by a broken one are still
    // accepted.
    bool utf8;      // PasswordTextUnits accepts it
    size_t units;   // units it gives
    // In bytes, not units: 127 characters of three bytes give 381. Text that is not UTF-8 counts
    // one per byte, up to 127.
    size_t length;  // PasswordTextLength
  } cases[] = {
      {"ascii", "secret", true, 6, 6},
      {"latin", "caf\xC3\xA9", true, 4, 5},
      {"cyrillic and cjk", "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\xE5\xAF\x86\xE7\xA0\x81", true, 6, 14},
      {"pair", "a\xF0\x9F\x98\x80", true, 3, 5},
      {"128 cjk: 127 whole", Repeat("\xE5\xAF\x86", 128), true, 127, 381},
      {"pair after 126 units is left out", Repeat("a", 126) + "\xF0\x9F\x98\x80", true, 126, 126},
      {"pair after 125 units fits", Repeat("a", 125) + "\xF0\x9F\x98\x80" + "b", true, 127, 129},
      {"200 ascii", Repeat("x", 200), true, 127, 127},
      {"cut after 127 units", Repeat("\xE5\xAF\x86", 127) + "\xE5\xAF", true, 127, 381},
      {"1252 byte", "caf\xE9", false, 0, 4},
      {"overlong", "a\xC0\x80", false, 0, 3},
      {"encoded surrogate", "\xED\xA0\x80", false, 0, 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, 4},
      {"cut short", "ab\xE5\xAF", false, 0, 4},
      {"200 bytes not UTF-8: the first 127", Repeat("\xE9", 200), false, 0, 127},
  };
  for (const auto& c : cases) {
    uint16_t units[kPasswordUnits + 1];
    std::memset(units, 0xAA, sizeof units);
    // A value no case can produce, so the check below proves that a refusal leaves the count
    // unwritten.
    size_t count = 999;
    EXPECT_EQ(PasswordTextUnits(c.text.c_str(), units, &count), c.utf8) << c.name;
    if (c.utf8) {
      EXPECT_EQ(count, c.units) << c.name;
      EXPECT_EQ(units[count], 0) << c.name;
    } else {
      EXPECT_EQ(count, 999u) << c.name;
    }
    EXPECT_EQ(PasswordTextLength(c.text.c_str()), c.length) << c.name;
  }
  uint16_t units[kPasswordUnits + 1];
  size_t count = 0;
  ASSERT_TRUE(PasswordTextUnits("\xD0\x9F\xE5\xAF\x86\xF0\x9F\x98\x80", units, &count));
  // The last character is U+1F600: less 0x10000 it is 0xF600, whose top ten bits 0x3D give 0xD83D
  // and low ten bits 0x200 give 0xDE00.
  const std::vector<uint16_t> expected = {0x041F, 0x5BC6, 0xD83D, 0xDE00};
  EXPECT_EQ(std::vector<uint16_t>(units, units + count), expected);
}

TEST(PasswordText, CopyKeepsWholeCharactersAndZeroFills) {
  char out[kPasswordSize];
  std::memset(out, 'z', sizeof out);
  const std::string long_cjk = Repeat("\xE5\xAF\x86", 130);
  CopyPasswordText(out, sizeof out, long_cjk.c_str());
  EXPECT_EQ(std::string(out), Repeat("\xE5\xAF\x86", 127));
  for (size_t i = 381; i < sizeof out; ++i) ASSERT_EQ(out[i], 0) << i;
  // A smaller buffer cuts before the character its end would split.
  char small[8];
  CopyPasswordText(small, sizeof small, long_cjk.c_str());
  // Seven bytes are left beside the terminator; two characters take six, and a third would need
  // nine.
  EXPECT_EQ(std::string(small), Repeat("\xE5\xAF\x86", 2));
  CopyPasswordText(small, sizeof small, nullptr);
  EXPECT_EQ(small[0], 0);
}

TEST(PasswordText, FromWideIsUtf8OfTheFirst127Units) {
  // The pair would be units 127 and 128, so both halves are dropped and 126 bytes remain.
  std::vector<wchar_t> pairAt127(126, 'a');
  pairAt127.insert(pairAt127.end(), {0xD83D, 0xDE00});
  const struct {
    const char* name;
    std::vector<wchar_t> wide;
    std::string utf8;
  } cases[] = {
      {"cyrillic and cjk", {0x41F, 0x451, 0x442, 0x440, 0x5BC6, 0x7801},
       "\xD0\x9F\xD1\x91\xD1\x82\xD1\x80\xE5\xAF\x86\xE7\xA0\x81"},
      {"pair", {'a', 0xD83D, 0xDE00}, "a\xF0\x9F\x98\x80"},
      {"unpaired surrogate", {'a', 0xDE00, 'b'}, "a\xEF\xBF\xBD" "b"},
      {"200 e-acute", std::vector<wchar_t>(200, 0xE9), Repeat("\xC3\xA9", 127)},
      {"pair as units 127 and 128", pairAt127, Repeat("a", 126)},
  };
  // Taken by copy because the table is const and each text still needs its terminating zero.
  for (auto c : cases) {
    c.wide.push_back(0);
    char out[kPasswordSize];
    std::memset(out, 'z', sizeof out);
    PasswordFromWide(c.wide.data(), out);
    EXPECT_EQ(std::string(out), c.utf8) << c.name;
    // Starts at the terminator and runs to the buffer's end, so no 'z' may survive.
    for (size_t i = c.utf8.size(); i < sizeof out; ++i) ASSERT_EQ(out[i], 0) << c.name << " " << i;
  }
}

}  // namespace

// The native code pages: UTF-8 as ANSI and the fixed 437 table as OEM.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/charset.h"

namespace {

TEST(NativeCharset, OemIs437AndAnsiIsUtf8) {
  char buffer[16];
  OemToAnsi("caf\x82", buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "caf\xC3\xA9");
  AnsiToOem(buffer, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "caf\x82");
  AnsiToOem("\xE4\xB8\xAD", buffer, sizeof(buffer));  // no 437 form: '?'
  EXPECT_STREQ(buffer, "?");
  char cut[5];
  OemToAnsi("ab\x82\x82", cut, sizeof(cut));  // 'é' takes two bytes; never half of one
  EXPECT_STREQ(cut, "ab\xC3\xA9");
  OemToAnsi("abc\x82", cut, sizeof(cut));
  EXPECT_STREQ(cut, "abc");
  // In place, as the extractor converts entry names: an all-ASCII name stays as it is, and a
  // name whose first high byte comes late is still converted whole.
  struct InPlace {
    const char* name;
    const char* expected;
  };
  const InPlace inPlace[] = {{"dir\\file.txt", "dir\\file.txt"},
                             {"docs\\longer\\caf\x82.txt", "docs\\longer\\caf\xC3\xA9.txt"},
                             {"\x82", "\xC3\xA9"},
                             {"", ""}};
  for (const InPlace& c : inPlace) {
    char name[64];
    std::strcpy(name, c.name);
    OemToAnsi(name, name, sizeof(name));
    EXPECT_STREQ(name, c.expected) << c.name;
  }
  EXPECT_EQ(ToUpperOem(0x82), 0x90);  // é -> É
  EXPECT_EQ(ToUpperOem(0xB0), 0xB0);
  EXPECT_EQ(CompareNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"), 0);
  EXPECT_EQ(AnsiCodePage(), 65001u);
}

}  // namespace

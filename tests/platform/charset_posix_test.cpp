// The native code pages: UTF-8 as ANSI and the fixed 437 table as OEM.
#include <gtest/gtest.h>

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
  EXPECT_EQ(ToUpperOem(0x82), 0x90);  // é -> É
  EXPECT_EQ(ToUpperOem(0xB0), 0xB0);
  EXPECT_EQ(CompareNoCase("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"), 0);
  EXPECT_EQ(AnsiCodePage(), 65001u);
}

}  // namespace

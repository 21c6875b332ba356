// kex's text table: every text in both languages, the Chinese one taking the same printf
// arguments and naming the same switches as the English one; KexText follows the language.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/kex_text.h"
#include "platform/charset.h"

namespace {

// The printf conversions of `text` in order ("%s", "%04d", "%llu"); "%%" is none.
std::vector<std::string> Conversions(const char* text) {
  std::vector<std::string> found;
  for (const char* p = text; *p != 0; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    const char* start = p++;
    while (*p != 0 && std::string("-+ #0123456789.*").find(*p) != std::string::npos) ++p;
    while (*p == 'l' || *p == 'h' || *p == 'z' || *p == 'j') ++p;
    if (*p == 0) {
      found.push_back(std::string(start) + "<cut>");
      break;
    }
    found.push_back(std::string(start, size_t(p - start + 1)));
  }
  return found;
}

// The switches a text names: "-" or "--" and a letter after anything but a letter, digit or
// dash, up to a character that cannot be part of a switch ("-m0", "-jTHREADS", "--help", "-mt=lz|ppm|auto").
std::set<std::string> Switches(const char* text) {
  std::set<std::string> found;
  auto isSwitchChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' || c == '|' ||
           c == '-';
  };
  for (const char* p = text; *p != 0; ++p) {
    const bool wordStart = p == text || !(isSwitchChar(p[-1]) && p[-1] != '=' && p[-1] != '|');
    const char* q = p;
    while (*q == '-' && q - p < 2) ++q;
    if (!wordStart || q == p || !((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z'))) continue;
    while (isSwitchChar(*q)) ++q;
    found.insert(std::string(p, size_t(q - p)));
    p = q - 1;
  }
  return found;
}

TEST(KexTextTest, HelpersFindConversionsAndSwitches) {
  EXPECT_EQ(Conversions("%s exists; %llu bytes, %04d-%02d 100%% %.1f s"),
            (std::vector<std::string>{"%s", "%llu", "%04d", "%02d", "%.1f"}));
  EXPECT_EQ(Switches("usage: kex a [-m0..-m5] [-jTHREADS] -p[PASSWORD] see kex a --help; 90 x 280-wide"),
            (std::set<std::string>{"-m0", "-m5", "-jTHREADS", "-p", "--help"}));
}

TEST(KexTextTest, EveryTextInBothLanguagesWithTheSameArgumentsAndSwitches) {
  for (int i = 0; i < kKexTextCount; ++i) {
    const KexTextId id = static_cast<KexTextId>(i);
    const char* english = KexTextIn(id, TextLanguage::English);
    const char* chinese = KexTextIn(id, TextLanguage::Chinese);
    ASSERT_NE(english, nullptr) << i;
    ASSERT_NE(chinese, nullptr) << i;
    EXPECT_NE(english[0], 0) << i;
    EXPECT_NE(chinese[0], 0) << i;
    EXPECT_EQ(Conversions(english), Conversions(chinese)) << english;
    EXPECT_EQ(Switches(english), Switches(chinese)) << english;
    // A text that ends a line in one language ends it in the other.
    const std::string e(english), c(chinese);
    EXPECT_EQ(e.back() == '\n', c.back() == '\n') << english;
  }
  EXPECT_EQ(KexTextIn(kKexTextCount, TextLanguage::English), nullptr);
  EXPECT_EQ(KexTextIn(static_cast<KexTextId>(-1), TextLanguage::Chinese), nullptr);
}

TEST(KexTextTest, KexTextFollowsTheTextLanguage) {
  const TextLanguage saved = CurrentTextLanguage();
  struct Case {
    TextLanguage language;
    KexTextId id;
    const char* utf8;
  };
  const Case cases[] = {
      {TextLanguage::English, kTxUnknownSwitch, "unknown switch %s"},
      {TextLanguage::Chinese, kTxUnknownSwitch, "未知开关 %s"},
      {TextLanguage::English, kTxUsageError, "kex %s: %s; see kex %s --help\n"},
      {TextLanguage::Chinese, kTxUsageError, "kex %s: %s；请参阅 kex %s --help\n"},
  };
  for (const Case& c : cases) {
    SetTextLanguage(c.language);
    // Expected in the ANSI code page, as printed (natively UTF-8 itself).
    wchar_t wide[256];
    Utf8ToWide(c.utf8, wide, 256);
    char ansi[768];
    ASSERT_TRUE(WideToAnsi(wide, ansi, sizeof ansi));
    EXPECT_STREQ(KexText(c.id), ansi) << c.utf8;
    EXPECT_STREQ(KexText(c.id), ansi) << "again: " << c.utf8;
  }
  SetTextLanguage(saved);
}

// Columns on a terminal, with the texts in the ANSI code page as kex prints them: under 1252 the
// Chinese ones do not convert, so only the cases the code page can hold are run.
TEST(KexTextTest, TextColumnsCountsWideCharactersTwice) {
  struct Case {
    const char* utf8;
    int columns;
  };
  const Case cases[] = {
      {"", 0},         {"Packed", 6},      {"大小", 4},   {"修改时间", 8}, {"压缩后 5007 字节", 16},
      {"（头损坏）", 10}, {"한글", 4},    {"Ａ1", 3},   {"é", 1},  {"Ж", 1},
  };
  for (const Case& c : cases) {
    wchar_t wide[64];
    Utf8ToWide(c.utf8, wide, 64);
    char ansi[192];
    if (!WideToCodePage(AnsiCodePage(), wide, ansi, sizeof ansi)) continue;
    EXPECT_EQ(TextColumns(ansi), c.columns) << c.utf8;
  }
}

}  // namespace

// LoadMessage: every id of the table gives its text in both languages (from the module's string
// tables on Win32), as UTF-16 and in the ANSI code page; ids without text give ""; the rotating
// buffers; the catalog hook; and the language the locale variables choose.
#include "texts/load_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/charset.h"

namespace {

// The rows of the message table become test data here, and each loader result is compared with the
// row it came from. Wide and InAnsi turn the UTF-8 table text into the two forms the loader
// returns, so expected values follow the code page of the run. The chosen language and the
// translator hook are state that outlives a test: the fixture puts the language back, while tests
// that install a translator put the previous one back themselves.
struct Entry {
  int id;
  const char* name;
  const char* chinese;
  const char* english;
};

// Each table line expands to one row, with the id's name as a string for failure messages. Null
// texts mark an id listed without text. Both macros have to exist before the include, since the
// table may use either.
const Entry kEntries[] = {
#define KEX_MESSAGE(id, name, chinese, english) {id, #name, chinese, english},
#define KEX_NO_TEXT(id, name) {id, #name, nullptr, nullptr},
#include "texts/message_table.inc"
#undef KEX_MESSAGE
#undef KEX_NO_TEXT
};

const TextLanguage kLanguages[] = {TextLanguage::Chinese, TextLanguage::English};

// Returns a copy, so an expected value does not depend on the loader's rotating buffers.
std::wstring Wide(const char* utf8) {
  wchar_t wide[1024];
  Utf8ToWide(utf8, wide, 1024);
  return wide;
}

// The UTF-8 table text as the ANSI code page renders it.
std::string InAnsi(const char* utf8) {
  char ansi[1024];
  // The temporary from Wide lives until the end of this full expression, so its c_str() stays
  // valid during the call.
  EXPECT_TRUE(WideToAnsi(Wide(utf8).c_str(), ansi, sizeof(ansi)));
  return ansi;
}

// Restores the language a test changed.
class LoadMessageTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTextLanguage(saved_); }
  // Read when the fixture is built, before the test body can change the language. TearDown also
  // runs after a failed ASSERT, so the next test starts from the same language.
  TextLanguage saved_ = CurrentTextLanguage();
};

TEST_F(LoadMessageTest, EveryTableEntryLoadsInEachLanguage) {
  for (TextLanguage language : kLanguages) {
    SetTextLanguage(language);
    for (const Entry& e : kEntries) {
      SCOPED_TRACE(std::string(e.name) + (language == TextLanguage::English ? " en" : " zh"));
      // An id without text has to load as an empty string, not as a null pointer.
      if (e.chinese == nullptr) {
        EXPECT_STREQ(LoadMessage(e.id), "");
        EXPECT_EQ(std::wstring(LoadMessageW(e.id)), L"");
        continue;
      }
      const char* text = language == TextLanguage::English ? e.english : e.chinese;
      ASSERT_GT(std::strlen(text), 0u);
      EXPECT_EQ(std::wstring(LoadMessageW(e.id)), Wide(text));
      EXPECT_EQ(LoadMessage(e.id), InAnsi(text));
    }
  }
}

TEST_F(LoadMessageTest, KnownTextsAndUnknownIds) {
  // The form without a language argument is expected to give the Chinese text.
  EXPECT_STREQ(FindMessageText(kMsgCannotOpen), "无法打开 %s");
  EXPECT_STREQ(FindMessageText(kMsgCannotOpen, TextLanguage::English), "Cannot open %s");
  EXPECT_STREQ(FindMessageText(kMsgFileHeaderBroken), "文件\"%s\"头损坏");
  EXPECT_STREQ(FindMessageText(kMsgFileHeaderBroken, TextLanguage::English),
               "The header of file \"%s\" is damaged");
  EXPECT_STREQ(FindMessageText(kMsgErrorsOccurred),
               "执行指定操作时发生错误\n查看信息窗口获取更多细节信息");
  EXPECT_STREQ(FindMessageText(kMsgSeekError), "");
  EXPECT_STREQ(FindMessageText(kMsgSeekError, TextLanguage::English), "");
  // FindMessageText tells the two cases apart: "" for a listed id without text, null for an
  // unknown id. LoadMessage gives "" for both.
  EXPECT_EQ(FindMessageText(122), nullptr);
  for (TextLanguage language : kLanguages) {
    SetTextLanguage(language);
    EXPECT_STREQ(LoadMessage(122), "");
    EXPECT_STREQ(LoadMessage(99999), "");
    EXPECT_EQ(std::wstring(LoadMessageW(-1)), L"");
  }
  SetTextLanguage(TextLanguage::English);
  EXPECT_STREQ(LoadMessage(kMsgError), "Error");
  EXPECT_EQ(std::wstring(LoadMessageW(kMsgClose)), L"Close");
  SetTextLanguage(TextLanguage::Chinese);
  EXPECT_EQ(std::wstring(LoadMessageW(kMsgClose)), L"\x5173\x95ed");  // 关闭 in every code page
}

TEST(LoadMessage, IdsAreUnique) {
  for (size_t i = 0; i < sizeof(kEntries) / sizeof(kEntries[0]); i++) {
    // Starting at i + 1 compares each pair once and no row with itself.
    for (size_t j = i + 1; j < sizeof(kEntries) / sizeof(kEntries[0]); j++) {
      EXPECT_NE(kEntries[i].id, kEntries[j].id) << kEntries[i].name << " " << kEntries[j].name;
    }
  }
}

// LoadMessage takes its text from LoadMessageW, so each form is rotated on its own.
TEST_F(LoadMessageTest, EightBuffersRotateInEachForm) {
  SetTextLanguage(TextLanguage::Chinese);
  // The raw pointers are kept because the test compares buffer addresses as well as texts.
  const char* first = LoadMessage(kMsgError);
  const char* seen[8] = {first};
  for (int i = 1; i < 8; i++) {
    seen[i] = LoadMessage(kMsgClose);
    for (int j = 0; j < i; j++) EXPECT_NE(seen[i], seen[j]);
  }
  // This has to come before the next call, which is expected to overwrite the buffer behind
  // `first`.
  EXPECT_EQ(std::string(first), InAnsi("错误")) << "still valid after seven more calls";
  EXPECT_EQ(LoadMessage(kMsgBytes), first) << "the ninth call reuses the first buffer";

  // The wide rotation may start at any buffer, as the narrow calls above have already moved it. A
  // LoadMessage call within this part would take a wide buffer too and spoil the count of nine.
  const wchar_t* firstWide = LoadMessageW(kMsgError);
  const wchar_t* seenWide[8] = {firstWide};
  for (int i = 1; i < 8; i++) {
    seenWide[i] = LoadMessageW(kMsgClose);
    for (int j = 0; j < i; j++) EXPECT_NE(seenWide[i], seenWide[j]);
  }
  EXPECT_EQ(std::wstring(firstWide), Wide("错误")) << "still valid after seven more calls";
  EXPECT_EQ(LoadMessageW(kMsgBytes), firstWide) << "the ninth call reuses the first buffer";
}

// Translates every text to itself in brackets, except "Close", for which it has nothing.
bool Bracket(const wchar_t* text, wchar_t* out, size_t size) {
  std::wstring wrapped = L"[" + std::wstring(text) + L"]";
  if (std::wstring(text) == L"Close") return false;
  // Leaves room for the terminator: "[Error]" has 7 characters, so a size of 7 copies 6 and puts
  // the zero at index 6. The size must be at least 1.
  size_t n = wrapped.size() < size ? wrapped.size() : size - 1;
  wrapped.copy(out, n);
  out[n] = 0;
  return true;
}

TEST_F(LoadMessageTest, TranslatorSeesEveryTextIncludingEmptyOnes) {
  SetTextLanguage(TextLanguage::English);
  MessageTranslator previous = SetMessageTranslator(Bracket);
  std::string translated = LoadMessage(kMsgSeekError);
  std::wstring error = LoadMessageW(kMsgError);
  std::string close = LoadMessage(kMsgClose);
  // The results are copied and the hook is put back before the checks, so a failing check cannot
  // leave Bracket installed.
  SetMessageTranslator(previous);
  EXPECT_EQ(translated, "[]");
  EXPECT_EQ(error, L"[Error]");
  EXPECT_EQ(close, "Close") << "no translation keeps the default";
  EXPECT_EQ(std::string(LoadMessage(kMsgError)), "Error");
}

TEST_F(LoadMessageTest, AnsiFormIsCutWithoutSplittingACharacter) {
  // 250 characters of Chinese are far over 255 bytes in every code page that can hold them.
  static const std::wstring kLong(250, L'\x9519');  // 错
  auto longText = [](const wchar_t*, wchar_t* out, size_t size) {
    size_t n = kLong.size() < size ? kLong.size() : size - 1;
    kLong.copy(out, n);
    out[n] = 0;
    return true;
  };
  MessageTranslator previous = SetMessageTranslator(longText);
  std::string ansi = LoadMessage(kMsgError);
  std::wstring wide = LoadMessageW(kMsgError);
  SetMessageTranslator(previous);
  EXPECT_EQ(wide, kLong);
  ASSERT_LE(ansi.size(), kMessageBufferSize - 1);
  wchar_t back[1024];
  ASSERT_TRUE(AnsiToWide(ansi.c_str(), back, 1024));
  // Code page 1252 lacks the character and gives one "?" per character. Elsewhere the text read
  // back must be a prefix of kLong; half a character at the end would not convert back to the same
  // one.
  std::wstring expected = AnsiCodePage() == 1252 ? std::wstring(ansi.size(), L'?') : kLong.substr(0, std::wcslen(back));
  EXPECT_EQ(std::wstring(back), expected) << "every character whole";
  // Guards against a cut that comes far too early. With two bytes per character, as in code page
  // 936, 255 bytes hold 127 whole characters, or 254 bytes.
  EXPECT_GT(ansi.size(), 120u);
}

TEST(TextLanguage, LocaleVariablesInTheirOrder) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    // The fallback. Where a variable decides the case, it is the opposite of `expected`, so
    // returning the fallback by mistake fails.
    TextLanguage otherwise;
    TextLanguage expected;
  };
  const TextLanguage zh = TextLanguage::Chinese, en = TextLanguage::English;
  const Case cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", en, zh},
      {nullptr, nullptr, "zh_TW.Big5", en, zh},
      {nullptr, nullptr, "en_US.UTF-8", zh, en},
      {nullptr, nullptr, "de_DE.UTF-8", zh, en},
      {nullptr, nullptr, "C", zh, en},
      {nullptr, nullptr, nullptr, zh, zh},  // nothing set: the fallback
      {nullptr, nullptr, nullptr, en, en},
      {"", "", "", zh, zh},                 // empty counts as unset
      {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", en, zh},
      {"en_GB.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", zh, en},
      {"", "en_US.UTF-8", "zh_CN.UTF-8", zh, en},
      {"zh", nullptr, nullptr, en, zh},
      {"z", nullptr, nullptr, zh, en},
  };
  for (const Case& c : cases) {
    // A null pointer cannot be made into a std::string, so an unset variable is shown as "-".
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(LanguageFromLocale(c.lcAll, c.lcMessages, c.lang, c.otherwise), c.expected);
  }
}

}  // namespace

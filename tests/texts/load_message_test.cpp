// LoadMessage: every id of the table gives its text in the ANSI code page (from the module's
// string table on Win32), ids without text give "", the 8 rotating buffers, and the catalog hook.
#include "texts/load_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/charset.h"

namespace {

struct Entry {
  int id;
  const char* name;
  const char* text;
};

const Entry kEntries[] = {
#define KEX_MESSAGE(id, name, text) {id, #name, text},
#define KEX_NO_TEXT(id, name) {id, #name, nullptr},
#include "texts/message_table.inc"
#undef KEX_MESSAGE
#undef KEX_NO_TEXT
};

// The UTF-8 table text as the ANSI code page renders it.
std::string InAnsi(const char* utf8) {
  wchar_t wide[1024];
  Utf8ToWide(utf8, wide, 1024);
  char ansi[1024];
  EXPECT_TRUE(WideToAnsi(wide, ansi, sizeof(ansi)));
  return ansi;
}

TEST(LoadMessage, EveryTableEntryLoadsInTheAnsiCodePage) {
  for (const Entry& e : kEntries) {
    if (e.text == nullptr) {
      EXPECT_STREQ(LoadMessage(e.id), "") << e.name;
    } else {
      ASSERT_GT(std::strlen(e.text), 0u) << e.name;
      EXPECT_EQ(LoadMessage(e.id), InAnsi(e.text)) << e.name;
    }
  }
}

TEST(LoadMessage, KnownTextsAndUnknownIds) {
  EXPECT_STREQ(FindMessageText(kMsgCannotOpen), "无法打开 %s");
  EXPECT_STREQ(FindMessageText(kMsgFileHeaderBroken), "文件\"%s\"头损坏");
  EXPECT_STREQ(FindMessageText(kMsgErrorsOccurred),
               "执行指定操作时发生错误\n查看信息窗口获取更多细节信息");
  EXPECT_STREQ(FindMessageText(kMsgSeekError), "");
  EXPECT_EQ(FindMessageText(122), nullptr);
  EXPECT_STREQ(LoadMessage(122), "");
  EXPECT_STREQ(LoadMessage(99999), "");
}

TEST(LoadMessage, IdsAreUnique) {
  for (size_t i = 0; i < sizeof(kEntries) / sizeof(kEntries[0]); i++) {
    for (size_t j = i + 1; j < sizeof(kEntries) / sizeof(kEntries[0]); j++) {
      EXPECT_NE(kEntries[i].id, kEntries[j].id) << kEntries[i].name << " " << kEntries[j].name;
    }
  }
}

TEST(LoadMessage, EightBuffersRotate) {
  const char* first = LoadMessage(kMsgError);
  const char* seen[8] = {first};
  for (int i = 1; i < 8; i++) {
    seen[i] = LoadMessage(kMsgClose);
    for (int j = 0; j < i; j++) EXPECT_NE(seen[i], seen[j]);
  }
  EXPECT_EQ(std::string(first), InAnsi("错误")) << "still valid after seven more calls";
  EXPECT_EQ(LoadMessage(kMsgBytes), first) << "the ninth call reuses the first buffer";
}

void Bracket(char* text, size_t size) {
  std::string wrapped = "[" + std::string(text) + "]";
  std::strncpy(text, wrapped.c_str(), size - 1);
  text[size - 1] = 0;
}

TEST(LoadMessage, TranslatorSeesEveryTextIncludingEmptyOnes) {
  MessageTranslator previous = SetMessageTranslator(Bracket);
  std::string translated = LoadMessage(kMsgSeekError);
  std::string close = LoadMessage(kMsgClose);
  SetMessageTranslator(previous);
  EXPECT_EQ(translated, "[]");
  EXPECT_EQ(close, "[" + InAnsi("关闭") + "]");
  EXPECT_EQ(std::string(LoadMessage(kMsgClose)), InAnsi("关闭"));
}

}  // namespace

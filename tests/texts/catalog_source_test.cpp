// The English catalog source covers every dialog text of the templates under the right context,
// and its messages say what the built-in English texts of the table say; the catalog made from it
// (texts/english.catalog, which forces English) translates every message of the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "resources/dialog_texts.h"
#include "support/memory_catalog_source.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

using Entry = std::pair<std::string, std::string>;  // kind + context, default text

std::set<Entry> ReadSource(const std::string& path, std::set<std::string>& translated) {
  std::set<Entry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (c == std::string::npos) continue;
    std::string key = line.substr(0, a) + line.substr(a + 1, b - a - 1);
    std::string text = line.substr(b + 1, c - b - 1);
    entries.insert({key, text});
    if (c + 1 < line.size()) translated.insert(key + "\t" + text);
  }
  return entries;
}

TEST(EnglishCatalogSource, TranslatesEveryDialogText) {
  std::set<std::string> translated;
  std::set<Entry> entries = ReadSource(std::string(KEX_SOURCE_DIR) + "/texts/catalog_en.txt", translated);
  ASSERT_FALSE(entries.empty());
  std::set<Entry> wanted;
#define KEX_WANT(dialog, text, english) wanted.insert({std::string("$") + dialog, text});
  KEX_DIALOG_TEXT_TABLE(KEX_WANT)
#undef KEX_WANT
  for (const Entry& e : wanted) {
    SCOPED_TRACE(e.first + " " + e.second);
    EXPECT_TRUE(entries.count(e));
    EXPECT_TRUE(translated.count(e.first + "\t" + e.second));
  }
}

// A translation as the catalog source writes it: \n, \" and \\ escapes.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// The module's built-in English dialog texts say what the English catalog says.
TEST(EnglishCatalogSource, DialogTextsMatchTheBuiltInEnglishTexts) {
  std::ifstream in(std::string(KEX_SOURCE_DIR) + "/texts/catalog_en.txt");
  std::set<std::string> catalog;  // dialog TAB text TAB English
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 2 && line[0] == '$' && line[1] == '\t') catalog.insert(Unescaped(line.substr(2)));
  }
#define KEX_CHECK(dialog, text, english) \
  EXPECT_TRUE(catalog.count(std::string(dialog) + "\t" + text + "\t" + english)) << dialog << " " << english;
  KEX_DIALOG_TEXT_TABLE(KEX_CHECK)
#undef KEX_CHECK
}

TEST(EnglishCatalogSource, MessagesMatchTheBuiltInEnglishTexts) {
  std::ifstream in(std::string(KEX_SOURCE_DIR) + "/texts/catalog_en.txt");
  int compared = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line[0] != 's' || line[1] != '\t') continue;
    size_t b = line.find('\t', 2), c = line.find('\t', b + 1);
    ASSERT_NE(c, std::string::npos) << line;
    std::string chinese = Unescaped(line.substr(b + 1, c - b - 1));
    std::string english = Unescaped(line.substr(c + 1));
    if (chinese.empty()) continue;  // the shared entry of the ids without a text
    bool found = false;
    for (int id = 0; id < 3000 && !found; ++id) {  // the blocks from 2000 up too
      const char* text = FindMessageText(id);
      if (text == nullptr || chinese != text) continue;
      found = true;
      EXPECT_EQ(FindMessageText(id, TextLanguage::English), english) << "id " << id;
      ++compared;
    }
    EXPECT_TRUE(found) << "no message has the text " << chinese;
  }
  EXPECT_GT(compared, 30);
}

struct TableMessage {
  int id;
  const char* chinese;
  const char* english;
};

const TableMessage kMessages[] = {
#define KEX_MESSAGE(id, name, chinese, english) {id, chinese, english},
#define KEX_NO_TEXT(id, name)
#include "texts/message_table.inc"
#undef KEX_MESSAGE
#undef KEX_NO_TEXT
};

std::string ReadFile(const std::string& path) {
  std::string data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
  }
  return data;
}

std::wstring Wide(const char* utf8) {
  static wchar_t buffer[8192];
  Utf8ToWide(utf8, buffer, sizeof buffer / sizeof buffer[0]);
  return buffer;
}

// A message added to the table without its line in texts/catalog_en.txt (and the catalog made
// again with kex catalog) would show in Chinese in an installer that forces English.
TEST(EnglishCatalog, TranslatesEveryMessageOfTheTableAsTheTableSays) {
  std::string file = ReadFile(KEX_SOURCE_DIR "/texts/english.catalog");
  ASSERT_FALSE(file.empty()) << "texts/english.catalog not readable";
  MemoryCatalogSource source(file);
  ASSERT_TRUE(MessageCatalog::LoadFrom(source));
  for (const TableMessage& m : kMessages) {
    SCOPED_TRACE(m.id);
    static wchar_t out[8192];
    std::wstring chinese = Wide(m.chinese);
    if (!MessageCatalog::TranslateWide(chinese.c_str(), out, sizeof out / sizeof out[0], nullptr,
                                       kCatalogMessage)) {
      ADD_FAILURE() << "no entry in texts/catalog_en.txt for message " << m.id;
      continue;
    }
    EXPECT_EQ(std::wstring(out), Wide(m.english));
  }
  MessageCatalog::Clear();
}

}  // namespace

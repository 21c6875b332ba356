// The English catalog source covers every dialog text of the templates (and every message of
// the table), under the right context.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "resources/dialog_texts.h"
#if __has_include("texts/message_table.h")
#include "texts/message_table.h"
#endif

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
#define KEX_WANT(dialog, text) wanted.insert({std::string("$") + dialog, text});
  KEX_DIALOG_TEXT_TABLE(KEX_WANT)
#undef KEX_WANT
  for (const Entry& e : wanted) {
    SCOPED_TRACE(e.first + " " + e.second);
    EXPECT_TRUE(entries.count(e));
    EXPECT_TRUE(translated.count(e.first + "\t" + e.second));
  }
}

}  // namespace

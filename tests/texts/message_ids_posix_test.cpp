// Every message id the code asks for has an entry in the message table: numeric ids passed to
// LoadMessage or ErrorState::Report anywhere in the source tree, and every kMsg name used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "texts/load_message.h"

namespace {

// The program's sources are searched as plain text, so ids in comments and strings count too.
// Names are checked against the set read here from the table's source, numbers against the table
// built into the test through FindMessageText. Only lines that begin with a table macro give a
// name, taken from the second group of the pattern.
std::set<std::string> TableNames() {
  std::set<std::string> names;
  std::ifstream in(std::string(KEX_SOURCE_DIR) + "/texts/message_table.inc");
  std::regex entry(R"(^KEX_(MESSAGE|NO_TEXT)\(\d+, (kMsg\w+))");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) names.insert(m[2]);
  }
  return names;
}

TEST(MessageIds, EveryIdUsedInTheCodeHasAnEntry) {
  std::set<std::string> names = TableNames();
  // Stops here if the table could not be read; otherwise every name used would be reported.
  ASSERT_GT(names.size(), 40u);
  // Only a literal number right after the parenthesis matches: "LoadMessage(122)" gives 122,
  // "LoadMessage(-1)" nothing.
  const std::regex numeric(R"((LoadMessage|ErrorState::Report)\(\s*(\d+))");
  const std::regex named(R"(\bkMsg[A-Z]\w*)");
  int filesScanned = 0;
  for (const char* folder : {"archive", "unpack", "crypt", "extract", "platform", "texts", "sfx",
                             "htmlview", "cli", "pack"}) {
    std::filesystem::path root = std::filesystem::path(KEX_SOURCE_DIR) / folder;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
      std::string ext = item.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      filesScanned++;
      std::ifstream in(item.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (std::sregex_iterator m(text.begin(), text.end(), numeric), end; m != end; ++m) {
        int id = std::stoi((*m)[2]);
        EXPECT_NE(FindMessageText(id), nullptr) << "id " << id << " in " << item.path();
      }
      for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m) {
        EXPECT_TRUE(names.count(m->str())) << m->str() << " in " << item.path();
      }
    }
  }
  // Missing folders are skipped, so this catches a wrong source path that would leave nothing to
  // check.
  EXPECT_GT(filesScanned, 10);
}

}  // namespace

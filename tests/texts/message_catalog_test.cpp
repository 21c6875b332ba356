// MessageCatalog: finding the block in a host file, the rewrite of its lines and escapes, the
// lookup by key, dialog scales and the layout direction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/charset.h"
#include "support/memory_catalog_source.h"
#include "texts/load_message.h"
#include "texts/message_catalog.h"

namespace {

std::string Key(char kind, const char* context, const char* text) {
  char key[9];
  FormatCatalogKey(CatalogKey(kind, context, text), key);
  return key;
}

std::string Entry(char kind, const char* context, const char* text, const std::string& value) {
  return Key(kind, context, text) + "=\"" + value + "\"\r\n";
}

const std::string kMarker = std::string("**") + "*messages**";
const std::string kStop = std::string("Ke") + "x!\x1a\x07";

std::string Translated(const char* text, const char* context = nullptr, char kind = 's',
                       int size = 256) {
  char out[1024];
  MessageCatalog::Translate(text, out, size, context, kind);
  return out;
}

class CatalogTest : public ::testing::Test {
 protected:
  void TearDown() override { MessageCatalog::Clear(); }
  bool Load(const std::string& file) {
    MemoryCatalogSource source(file);
    return MessageCatalog::LoadFrom(source);
  }
};

TEST_F(CatalogTest, KeyIsStandardCrc32OfKindContextAndText) {
  // CRC-32 of "123456789" is cbf43926: kind '1', context "2345", text "6789".
  EXPECT_EQ(CatalogKey('1', "2345", "6789"), 0xCBF43926u);
  EXPECT_EQ(Key('1', nullptr, "23456789"), "cbf43926");
}

TEST_F(CatalogTest, WithoutCatalogTextsStayAndDirectionIsLeftToRight) {
  EXPECT_FALSE(Load(std::string(20000, 'x')));
  EXPECT_EQ(Translated("错误"), "错误");
  MessageCatalog::SetDirection(false);
  EXPECT_FALSE(MessageCatalog::RightToLeft());
  MessageCatalog::SetDirection(true);  // a dialog resource "RTL" needs no catalog
  EXPECT_TRUE(MessageCatalog::RightToLeft());
}

TEST_F(CatalogTest, MarkerSearchLimits) {
  const std::string body = "\r\n" + Entry('s', nullptr, "A", "found");
  struct Case {
    std::string file;
    bool found;
  };
  const Case cases[] = {
      {kMarker + body, true},
      {std::string(8180, 'm') + kMarker + body, true},    // across a block boundary
      {std::string(523264, 'm') + kMarker + body, true},  // the last offset searched
      {std::string(523265, 'm') + kMarker + body, false},
      {"MZ" + kStop + kMarker + body, false},             // after the stop pattern
      {std::string("**") + "*messages*" + body, false},   // a partial marker
      {kMarker.substr(0, 5), false},                      // under 16 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.size());
    MessageCatalog::Clear();
    EXPECT_EQ(Load(c.file), c.found);
    EXPECT_EQ(Translated("A"), c.found ? "found" : "A");
  }
}

TEST_F(CatalogTest, EntriesEscapesAndMalformedLines) {
  std::string key = Key('s', nullptr, "Q");
  std::string upper = Key('s', nullptr, "U");
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, Key('s', nullptr, "U"));  // the key holds letters
  Load(kMarker + "\n\n\r\n" + key + "=\"say \\\"hi\\\"\\n\\tnow\\\\\\x\"\n" +
       upper + "=\"upper\"\n" + Key('s', nullptr, "N") + "=no quote\n" +
       Entry('s', nullptr, "D", "first") + Entry('s', nullptr, "D", "second") +
       Key('s', nullptr, "O") + "=\"open\n" + "junk line\n");
  EXPECT_EQ(Translated("Q"), "say \"hi\"\n\tnow\\\\x");
  EXPECT_EQ(Translated("U"), "U");      // uppercase hex never matches
  EXPECT_EQ(Translated("N"), "N");      // no quotation mark after "="
  EXPECT_EQ(Translated("D"), "first");  // the first of equal keys
  EXPECT_EQ(Translated("O"), "open\x0c");  // no closing mark: the separator stays
}

TEST_F(CatalogTest, ContextsKindsAndSharedEmptyText) {
  Load(kMarker + "\n" + Entry('$', "STARTDLG", "安装", "Install") +
       Entry('$', "LICENSEDLG", "安装", "Accept") + Entry('s', nullptr, "", "shared"));
  EXPECT_EQ(Translated("安装", "STARTDLG", '$'), "Install");
  EXPECT_EQ(Translated("安装", "LICENSEDLG", '$'), "Accept");
  EXPECT_EQ(Translated("安装"), "安装");  // as a message it has no entry
  EXPECT_EQ(Translated(""), "shared");    // every message without a resource text
}

// Wide lookups key on the default text in code page 936 under any system code page, and read the
// translation in the catalog's own code page ("CP" entry), else in the ANSI code page.
TEST_F(CatalogTest, WideLookupKeysOn936AndReadsTheCatalogsCodePage) {
  const char* kError936 = "\xb4\xed\xce\xf3";  // 错误
  const char* kCancel936 = "\xc8\xa1\xcf\xfb";  // 取消
  struct Case {
    std::string catalog;
    const wchar_t* text;
    const char* context;
    const wchar_t* expected;  // null: no translation
  };
  const Case cases[] = {
      {Entry('s', nullptr, kError936, "Error"), L"\x9519\x8bef", nullptr, L"Error"},
      {Entry('s', nullptr, kError936, "Error"), L"\x9519\x8bef", "STARTDLG", nullptr},
      {Entry('$', "STARTDLG", kCancel936, "Cancel"), L"\x53d6\x6d88", "STARTDLG", L"Cancel"},
      {Entry('$', "CP", "CP", "1251") + Entry('s', nullptr, kError936, "\xce\xf8\xe8\xe1\xea\xe0"),
       L"\x9519\x8bef", nullptr, L"\x41e\x448\x438\x431\x43a\x430"},
      {Entry('$', "CP", "CP", "1252") + Entry('s', nullptr, kError936, "Fehler \xfc"), L"\x9519\x8bef", nullptr,
       L"Fehler \xfc"},
      {Entry('$', "CP", "CP", "65001") + Entry('s', nullptr, kError936, "\xd0\x9f"), L"\x9519\x8bef", nullptr,
       L"\x41f"},
      {Entry('s', nullptr, "", "shared"), L"", nullptr, L"shared"},
      {Entry('s', nullptr, "Plain", "ascii"), L"Plain", nullptr, L"ascii"},
      {Entry('s', nullptr, "Other", "x"), L"\x9519\x8bef", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalog);
    ASSERT_TRUE(Load(kMarker + "\r\n" + c.catalog));
    wchar_t out[64] = L"untouched";
    EXPECT_EQ(MessageCatalog::TranslateWide(c.text, out, 64, c.context, c.context ? '$' : 's'),
              c.expected != nullptr);
    EXPECT_EQ(std::wstring(out), c.expected ? c.expected : L"untouched");
    MessageCatalog::Clear();
  }
  wchar_t out[8] = L"x";
  EXPECT_FALSE(MessageCatalog::TranslateWide(L"\x9519\x8bef", out, 8, nullptr, 's')) << "no catalog";
}

TEST_F(CatalogTest, CodePageEntryOrTheAnsiCodePage) {
  ASSERT_TRUE(Load(kMarker + "\r\n" + Entry('s', nullptr, "Q", "q")));
  EXPECT_EQ(MessageCatalog::CodePage(), AnsiCodePage());
  ASSERT_TRUE(Load(kMarker + "\r\n" + Entry('$', "CP", "CP", "1251")));
  EXPECT_EQ(MessageCatalog::CodePage(), 1251u);
  ASSERT_TRUE(Load(kMarker + "\r\n" + Entry('$', "CP", "CP", "none")));
  EXPECT_EQ(MessageCatalog::CodePage(), AnsiCodePage());
}

// LoadMessage through the catalog's hook: the Chinese default of an id finds its entry in every
// system code page, and the translation reaches both forms.
TEST_F(CatalogTest, LoadMessageTranslatesThroughTheHook) {
  ASSERT_TRUE(Load(kMarker + "\r\n" + Entry('$', "CP", "CP", "1251") +
                   Entry('s', nullptr, "\xb4\xed\xce\xf3", "\xce\xf8\xe8\xe1\xea\xe0")));
  TextLanguage saved = CurrentTextLanguage();
  SetTextLanguage(TextLanguage::Chinese);
  MessageTranslator previous = SetMessageTranslator(TranslateCatalogMessageWide);
  std::wstring error = LoadMessageW(kMsgError);
  std::wstring close = LoadMessageW(kMsgClose);
  SetMessageTranslator(previous);
  SetTextLanguage(saved);
  EXPECT_EQ(error, L"\x41e\x448\x438\x431\x43a\x430");
  EXPECT_EQ(close, L"\x5173\x95ed") << "no entry: the built-in text";
}

TEST_F(CatalogTest, OutputIsCutToItsBufferAndTheLastEntryTo255) {
  Load(kMarker + "\n" + Entry('s', nullptr, "L", std::string(300, 'l')) +
       Key('s', nullptr, "E") + "=\"" + std::string(300, 'e') + "\"");
  EXPECT_EQ(Translated("L", nullptr, 's', 10), std::string(9, 'l'));
  EXPECT_EQ(Translated("L", nullptr, 's', 1024), std::string(300, 'l'));
  // The entry at the very end (no line break) is copied up to 255 characters.
  EXPECT_EQ(Translated("E", nullptr, 's', 1024), std::string(255, 'e'));
  char inPlace[16] = "L";
  TranslateCatalogMessage(inPlace, sizeof(inPlace));
  EXPECT_EQ(std::string(inPlace), std::string(15, 'l'));
}

TEST_F(CatalogTest, DialogScalesAndDirection) {
  // Percentages are unsigned digits without an overflow test: past 2^32 they wrap (under the
  // sanitizers an overflowing int parse was undefined behaviour), and a sign is no digit.
  Load(kMarker + "\n" + Entry('$', "STARTDLG", "", "120*90") + Entry('$', "RENAMEDLG", "", "150") +
       Entry('$', "ASKNEXTVOL", "", "100*100") + Entry('$', "GETPASSWORD1", "", "99999999999*100") +
       Entry('$', "REPLACEFILEDLG", "", "-4*4294967396") + Entry('$', "LTR", "LTR", "RTL"));
  struct Case {
    const char* dialog;
    bool scaled;
    int width, height;
  };
  const Case cases[] = {
      {"STARTDLG", true, 120, 90},
      {"RENAMEDLG", false, 100, 100},  // no "*": unscaled
      {"ASKNEXTVOL", false, 100, 100},
      {"LICENSEDLG", false, 100, 100},
      {"GETPASSWORD1", true, 1215752191, 100},  // 99,999,999,999 mod 2^32
      {"REPLACEFILEDLG", true, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    int w = 0, h = 0;
    EXPECT_EQ(MessageCatalog::GetDialogScale(c.dialog, w, h), c.scaled);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  MessageCatalog::SetDirection(false);
  EXPECT_TRUE(MessageCatalog::RightToLeft());
}

TEST(DialogScale, LengthsAreScaledTowardZeroAndKeptInRange) {
  struct Case {
    int64_t length;
    int percent;
    int64_t offset;
    int scaled;
  };
  const Case cases[] = {
      {640, 120, 0, 768},
      {400, 90, 8, 368},
      {-7, 150, 0, -10},                    // -10.5: the fraction goes toward zero
      {300, 0, -3, -3},
      {400, 2147483647, 8, 2147483647},      // the percentage of a huge catalog entry
      {400, -2147483647 - 1, 0, -2147483647 - 1},
      {int64_t(1) << 40, 100, 0, 2147483647},  // a length from a damaged rectangle
      {-(int64_t(1) << 40), 100, 0, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(ScaleDialogLength(c.length, c.percent, c.offset), c.scaled);
  }
}

TEST_F(CatalogTest, TextIsReadUpToTheFirstZeroByte) {
  Load(kMarker + "\n" + Entry('s', nullptr, "A", "a") + std::string(1, '\0') +
       Entry('s', nullptr, "B", "b"));
  EXPECT_EQ(Translated("A"), "a");
  EXPECT_EQ(Translated("B"), "B");
  EXPECT_EQ(MessageCatalog::TextSize(), int(std::strlen(MessageCatalog::Text())));
}

}  // namespace

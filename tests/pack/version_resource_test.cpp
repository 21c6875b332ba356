// The publisher's version settings: what -V takes and refuses, the resource's layout (fixed
// information, string table named by language and code page, translation), strings read back,
// and the manifest's execution level.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pack/manifest.h"
#include "pack/version_resource.h"
#include "platform/charset.h"

namespace {

using Bytes = std::vector<uint8_t>;

// `text` in the ANSI code page, as a value comes from the command line; empty when the code page
// cannot write it (the case is then left out under that code page).
std::string Ansi(const std::u16string& text) {
  // Copied unit by unit, so a surrogate pair stays two units. back is filled with zeros because
  // its length stays 1024 whatever is converted; the comparison below therefore goes through
  // c_str(), which stops at the first zero.
  std::wstring wide(text.begin(), text.end()), back(1024, L'\0');
  char out[1024];
  // A failed conversion in either direction gives the same empty string as a character lost on the
  // way, so callers have one value to test for.
  if (!WideToAnsi(wide.c_str(), out, sizeof out) || !AnsiToWide(out, &back[0], back.size())) return "";
  return back.c_str() == wide ? out : "";  // a code page without the character writes "?"
}

// Little-endian, without a bounds check: at + 3 must lie inside b. The top byte is widened before
// the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int. The bytes 04
// 08 B0 04 give 0x04B00804.
uint32_t Get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24; }

TEST(VersionSettings, AcceptedAsGivenUnderTheKeysListedName) {
  struct Case {
    const char* key;   // as given
    const char* name;  // as listed
    std::u16string value;
  };
  // Keys match in either case but are stored in the listed spelling. The two versions mark the
  // ends of what is allowed: a single number is enough, and 65535 is the largest part, since 65536
  // is refused further down.
  const Case cases[] = {
      {"ProductName", "ProductName", u"Kex Demo"},
      {"productname", "ProductName", u"lower-case key"},
      {"LegalCopyright", "LegalCopyright", u"(c) 2026 A=B"},  // only the first = splits
      {"FileDescription", "FileDescription", u"\u5B89\u88C5\u7A0B\u5E8F"},
      {"Comments", "Comments", u"caf\u00E9"},
      {"CompanyName", "CompanyName", u"\U0001F600"},  // beyond the BMP: a surrogate pair (UTF-8 only)
      {"FileVersion", "FileVersion", u"1"},
      {"ProductVersion", "ProductVersion", u"65535.0.12.7"},
  };
  for (const Case& c : cases) {
    const std::string value = Ansi(c.value);
    if (value.empty()) continue;
    const std::string setting = std::string(c.key) + "=" + value;
    SCOPED_TRACE(setting);
    VersionInfo info;
    std::string error;
    ASSERT_TRUE(AddVersionSetting(setting, &info, &error)) << error;
    // Stops the test here on a wrong count, because the next lines index the first entry.
    ASSERT_EQ(info.strings.size(), 1u);
    EXPECT_EQ(info.strings[0].first, c.name);
    // The setting went in as ANSI bytes and must come out as the UTF-16 text it was made from, so
    // this checks the conversion as well as the split at the first =.
    EXPECT_EQ(info.strings[0].second, c.value);
  }
}

TEST(VersionSettings, ALaterSettingOfTheSameKeyReplacesTheEarlier) {
  VersionInfo info;
  std::string error;
  // The third setting differs from the first only in case. It must overwrite entry 0 where it
  // stands, leaving CompanyName second and the count at 2, rather than being appended.
  for (const char* s : {"ProductName=One", "CompanyName=Co", "PRODUCTNAME=Two"}) ASSERT_TRUE(AddVersionSetting(s, &info, &error));
  ASSERT_EQ(info.strings.size(), 2u);
  EXPECT_EQ(info.strings[0].second, u"Two");
}

TEST(VersionSettings, RefusedWithTheReasonAndNothingKept) {
  // Exactly at the limit. With one more character it is refused in the cases below, and alone it
  // is accepted at the end of the test.
  const std::string longest(kMaxVersionValue, 'x');
  const std::string longestWide = [] {
    std::string s;
    for (size_t i = 0; i < kMaxVersionValue + 1; ++i) s += Ansi(u"\u00E9");  // one character of 1 or more bytes
    return s;
  }();
  struct Case {
    std::string setting;
    const char* reason;
  };
  // A space before = belongs to the key, so "ProductName " is unknown. In versions an empty part
  // is refused both in the middle (1..2) and at the end (1.2.), and 99999999999999 is too large
  // even for 32 bits, so it must be refused and not wrapped into a small number.
  const Case cases[] = {
      {"ProductName", "is Key=Value"},
      {"=Value", "is Key=Value"},
      {"Titel=Demo", "unknown version key Titel"},
      {"ProductName =Demo", "unknown version key ProductName "},
      {"ProductName=", "value of ProductName is empty"},
      {"ProductName=" + longest + "y", "longer than 255 characters"},
      {"Comments=" + longestWide, "longer than 255 characters"},
      {"FileVersion=1.2.3.4.5", "FileVersion must be 1 to 4 numbers"},
      {"FileVersion=1.65536", "FileVersion must be"},
      {"ProductVersion=1..2", "ProductVersion must be"},
      {"ProductVersion=1.2.", "ProductVersion must be"},
      {"ProductVersion=v1", "ProductVersion must be"},
      {"FileVersion=1.2 beta", "FileVersion must be"},
      {"FileVersion=99999999999999", "FileVersion must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.substr(0, 40));
    // Fresh for each case, so an empty list afterwards shows that this very setting left nothing
    // behind.
    VersionInfo info;
    std::string error;
    EXPECT_FALSE(AddVersionSetting(c.setting, &info, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(info.strings.empty());
  }
  VersionInfo info;
  std::string error;
  EXPECT_TRUE(AddVersionSetting("ProductName=" + longest, &info, &error)) << "255 characters fit";
}

// The resource's parts at the offsets the format fixes, and its strings read back.
TEST(VersionResource, LayoutAndStringsReadBack) {
  VersionInfo info;
  std::string error;
  // The order matters: the strings are expected back in the order they were set. ProductVersion is
  // left out on purpose, to see it filled in from FileVersion.
  for (const std::string& s : {std::string("ProductName=Demo"), std::string("FileVersion=1.2.3.4"),
                                "CompanyName=" + Ansi(u"Soci\u00E9t\u00E9")})
    ASSERT_TRUE(AddVersionSetting(s, &info, &error)) << error;
  const Bytes r = VersionResource(info, 0x0804);
  // The fixed information starts at offset 40 and is 52 bytes long, 92 in total, so the reads at
  // fixed offsets below stay inside the resource.
  ASSERT_GE(r.size(), 92u);
  EXPECT_EQ(r[0] | r[1] << 8, static_cast<int>(r.size()));  // the root's length is the whole resource
  EXPECT_EQ(r[2] | r[3] << 8, 52);                           // its value: the fixed information
  EXPECT_EQ(Get32(r, 40), 0xFEEF04BDu);                      // after the 6-byte header, 15 characters + 0, padding
  // Each 32-bit half holds two version parts with the earlier one in the upper 16 bits: 1.2 is 1
  // << 16 | 2.
  EXPECT_EQ(Get32(r, 48), 0x00010002u);                      // file version 1.2
  EXPECT_EQ(Get32(r, 52), 0x00030004u);                      // .3.4
  EXPECT_EQ(Get32(r, 56), 0x00010002u);                      // product version: the file version stands in
  EXPECT_EQ(Get32(r, 60), 0x00030004u);
  const std::string text(r.begin(), r.end());
  // The table's name is the language 0804 followed by the code page 04b0 (1200, UTF-16) in
  // hexadecimal. The translation at the end of the resource holds the same pair as a number, with
  // the language in the low half.
  const std::u16string table = u"080404b0";
  // Searched as raw bytes, two for each UTF-16 unit. The length is given explicitly because the
  // second byte of these characters is zero and would end a C string.
  EXPECT_NE(text.find(std::string(reinterpret_cast<const char*>(table.data()), 2 * table.size())), std::string::npos);
  EXPECT_EQ(Get32(r, r.size() - 4), 0x04B00804u);  // the translation list ends the resource

  std::vector<std::pair<std::u16string, std::u16string>> strings;
  ASSERT_TRUE(ReadVersionStrings(r, &strings));
  // ProductVersion comes last although it was never set: it takes the file version and follows the
  // strings that were given.
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"ProductName", u"Demo"}, {u"FileVersion", u"1.2.3.4"}, {u"CompanyName", u"Soci\u00E9t\u00E9"},
      {u"ProductVersion", u"1.2.3.4"}};
  EXPECT_EQ(strings, expected);
}

TEST(VersionResource, DamagedResourcesAreNotRead) {
  VersionInfo info;
  std::string error;
  ASSERT_TRUE(AddVersionSetting("ProductName=Demo", &info, &error));
  const Bytes good = VersionResource(info, 0x0409);
  struct Case {
    const char* what;
    Bytes resource;
  };
  Bytes longer = good, wrongKey = good, cut = good;
  // The root's length is the 16-bit number in bytes 0 and 1. It now claims four bytes more than
  // there are, and both bytes are written so that a carry into the upper one is kept.
  longer[0] = static_cast<uint8_t>(good.size() + 4);
  longer[1] = static_cast<uint8_t>((good.size() + 4) >> 8);
  // Offset 6 is the first character of the key, right after the 6-byte header.
  wrongKey[6] = 'W';
  // Ends inside the key, which runs from byte 6 to 38, while the length field still claims the
  // full size.
  cut.resize(20);
  const Case cases[] = {{"empty", {}}, {"length past the end", longer}, {"not VS_VERSION_INFO", wrongKey}, {"cut", cut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::u16string, std::u16string>> strings;
    EXPECT_FALSE(ReadVersionStrings(c.resource, &strings));
  }
}

TEST(ExecutionLevel, TheAttributeValueIsReplacedAndTheRestKept) {
  const std::string before = "<x><requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></x>";
  struct Case {
    std::string manifest;
    const char* level;
    std::string expected;  // empty: refused
  };
  // Level names are case-sensitive, and the quotes around the value stay as they were, single or
  // double. The attribute must belong to requestedExecutionLevel itself: a level on description or
  // on a following element does not count, and a value without quotes is refused.
  const Case cases[] = {
      {before, "requireAdministrator", "<x><requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/></x>"},
      {before, "highestAvailable", "<x><requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/></x>"},
      {before, "asInvoker", before},
      {"<requestedExecutionLevel uiAccess='false' level='asInvoker'/>", "highestAvailable",
       "<requestedExecutionLevel uiAccess='false' level='highestAvailable'/>"},
      {before, "admin", ""},
      {before, "RequireAdministrator", ""},
      {"<assembly><description level=\"x\"/></assembly>", "asInvoker", ""},
      {"<requestedExecutionLevel uiAccess=\"false\"/><other level=\"x\"/>", "asInvoker", ""},
      {"<requestedExecutionLevel level=asInvoker/>", "asInvoker", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest + " " + c.level);
    Bytes manifest(c.manifest.begin(), c.manifest.end());
    const Bytes original = manifest;
    std::string error;
    const bool done = SetExecutionLevel(&manifest, c.level, &error);
    EXPECT_EQ(done, !c.expected.empty()) << error;
    // A refusal must leave the manifest byte for byte as it came in, so the comparison falls back
    // to the input.
    EXPECT_EQ(std::string(manifest.begin(), manifest.end()), done ? c.expected : c.manifest);
  }
}

}  // namespace

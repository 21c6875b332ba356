// Path and name utilities as tables of cases: name parts, roots, unsafe prefixes, valid names,
// masks, volume numbers, version suffixes, bounded outputs, and double-byte stepping with the
// 936 lead-byte table installed (a trail byte of 0x5C is not a separator).
#include "platform/path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/charset.h"

namespace {

// Installs the lead-byte table of a code page for the lifetime of the object.
class CodePageTable {
 public:
  // The running table is copied in the initializer, before the body installs the new one; taken
  // any later, the copy would hold the test's own table and the destructor would restore nothing.
  explicit CodePageTable(unsigned codePage) : saved(CurrentLeadByteTable()) {
    LeadByteTable table;
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function in a way a
    // constructor does not allow. A failed build is therefore reported, but the table is still
    // installed.
    EXPECT_TRUE(BuildLeadByteTable(codePage, &table));
    SetLeadByteTable(table);
  }
  // The table is process-wide state, so it is put back here, which also covers a test that leaves
  // early through a failed ASSERT.
  ~CodePageTable() { SetLeadByteTable(saved); }

 private:
  LeadByteTable saved;
};

// A name starts after the last '\', '/' or ':', so "C:file" gives "file" and a path ending in a
// separator gives an empty name. Each row runs through the narrow and the wide overload.
TEST(Path, PointToNameAndLastChar) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:file", "file"}, {"C:", ""},          {"dir\\sub/a.txt", "a.txt"},
      {"a.txt", "a.txt"}, {"\\", ""},          {"dir\\", ""},
      {"", ""},           {"x:\\y\\z", "z"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.path);
    EXPECT_STREQ(PointToName(buffer), c.name) << c.path;
    wchar_t wide[64];
    ASSERT_TRUE(AnsiToWide(c.path, wide, 64));
    char back[64];
    // The wide result is converted back to narrow so that one expected string serves both
    // overloads.
    ASSERT_TRUE(WideToAnsi(PointToName(wide), back, 64));
    EXPECT_STREQ(back, c.name) << "wide " << c.path;
  }
  char last[] = "abc";
  EXPECT_EQ(PointToLastChar(last), last + 2);
  char empty[] = "";
  // With no last character to point to, the result is the terminator itself, not a position before
  // the buffer.
  EXPECT_EQ(PointToLastChar(empty), empty);
}

TEST(Path, DoubleByteStepping) {
  // It has to be a named object: a temporary would restore the old table at the end of this
  // statement, and the checks below would run without 936.
  CodePageTable cp936(936);
  // 0x81 0x5C is one character whose trail byte equals '\'.
  char trail[] = "dir\\\x81\x5C" "b";
  // The literals are split before "b" because a \x escape takes in every hex digit after it, and b
  // is one.
  EXPECT_STREQ(PointToName(trail), "\x81\x5C" "b");
  char colon[] = "\x81:x";  // a double-byte character whose second byte is ':'
  EXPECT_EQ(PointToName(colon), colon);
  char lastChar[] = "a\x81\x5C";
  // The last character starts at its lead byte, offset 1, not at the 0x5C in offset 2.
  EXPECT_EQ(PointToLastChar(lastChar), lastChar + 1);
  char dangling[] = "a\x81";  // a lead byte before the terminator counts as one byte
  EXPECT_EQ(NextChar(dangling + 1), dangling + 2);
  // The search starts on the lead byte at offset 4, just after "dir\", and must step over the 0x5C
  // at offset 5.
  EXPECT_EQ(FindCharMb(trail + 4, '\\'), nullptr);
  // Offset 3 is the real separator; a plain byte scan from the end would stop at offset 5.
  EXPECT_EQ(FindLastCharMb(trail, '\\'), trail + 3);
  char ext[] = "\x81." "a\\\x81\x2E";  // no '.' of its own in the name part
  EXPECT_EQ(GetExtension(ext), nullptr);
  char slash[] = "\x81/x/y";
  // The first '/' belongs to the character begun by 0x81 and stays; the second stands alone and is
  // converted.
  EXPECT_STREQ(ToBackslashes(slash, nullptr, 0), "\x81/x\\y");
  char repaired[] = "\x81|a|";
  MakeValidName(repaired);
  EXPECT_STREQ(repaired, "\x81|a_");
}

// An extension starts at the last dot of the name part, so "dir.x\name" has none. GetExtension
// returns it with the dot, while HasExtension takes it without, ignores case and compares it
// whole.
TEST(Path, ExtensionAndWildcards) {
  EXPECT_STREQ(GetExtension("dir.x\\name.tar.gz"), ".gz");
  EXPECT_EQ(GetExtension("dir.x\\name"), nullptr);
  EXPECT_TRUE(HasExtension("SETUP.EXE", "exe"));
  EXPECT_FALSE(HasExtension("setup.exe1", "exe"));
  EXPECT_FALSE(HasExtension("setup", "exe"));
  EXPECT_TRUE(HasWildcards("a*", nullptr));
  EXPECT_TRUE(HasWildcards(nullptr, L"a?"));
  EXPECT_FALSE(HasWildcards("a*", L"plain")) << "a non-empty wide name decides";
  EXPECT_TRUE(HasWildcards("a*", L""));
  EXPECT_FALSE(HasWildcards(nullptr, nullptr));
}

// The folder part keeps its final separator, and a name without a folder gives an empty string.
TEST(Path, DirectoryPartIsBounded) {
  char buffer[8];
  GetDirectoryPart("dir\\sub\\file", buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "dir\\sub");  // 8 characters wanted, cut to 7
  GetDirectoryPart("a\\b", buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "a\\");
  GetDirectoryPart("name", buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
}

// The separator goes away with the name unless it marks the root: "dir\file" leaves "dir", but
// "C:\file" leaves "C:\". A path that is only a root is unchanged.
TEST(Path, RemoveName) {
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {
      {"\\file", "\\"},  {"file", ""},         {"C:\\file", "C:\\"}, {"C:file", "C:"},
      {"dir\\file", "dir"}, {"C:\\dir\\file", "C:\\dir"}, {"\\", "\\"},  {"C:\\", "C:\\"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.path);
    RemoveName(buffer);
    EXPECT_STREQ(buffer, c.result) << c.path;
  }
}

// Drives, shares, leading separators and everything up to the last ".." that a separator follows
// are dropped, so "dir\..\..\x\a.txt" becomes "x\a.txt". A final ".." after ordinary names stays,
// as in "a\b\..". The two forms part on "C:\\srv\sh\x": after the drive, the narrow one drops only
// the separators, the wide one the whole share.
TEST(Path, StripUnsafePrefix) {
  struct Case {
    const char* name;
    const char* narrow;
    const char* wide;
  } cases[] = {
      {"C:\\data\\a.txt", "data\\a.txt", "data\\a.txt"},
      {"\\\\srv\\share\\dir\\a.txt", "dir\\a.txt", "dir\\a.txt"},
      {"..\\..\\a.txt", "a.txt", "a.txt"},
      {"dir\\..\\..\\x\\a.txt", "x\\a.txt", "x\\a.txt"},
      {"/etc/../a", "a", "a"},
      {"C:\\\\srv\\sh\\x", "srv\\sh\\x", "x"},
      {"a\\b\\..", "a\\b\\..", "a\\b\\.."},
      {"..", "", ""},
      {"...", "...", "..."},
      {".\\.\\a", "a", "a"},
      {"\\\\srv", "srv", "srv"},
      {"", "", ""},
      {".hidden", ".hidden", ".hidden"},
      {"C:..\\x", "x", "x"},
      {"/..", "", ""},
      {"a/../b", "b", "b"},
  };
  for (const Case& c : cases) {
    char narrow[64];
    std::strcpy(narrow, c.name);
    EXPECT_STREQ(StripUnsafePrefix(narrow), c.narrow) << c.name;
    char copy[kNameSize];
    // The result is a tail of the input, so its start is the difference in length: "C:\data\a.txt"
    // has 13 characters and "data\a.txt" has 10, which gives offset 3.
    EXPECT_EQ(StripUnsafePrefix(narrow, copy), narrow + (std::strlen(c.name) - std::strlen(c.narrow)));
    EXPECT_STREQ(copy, c.narrow) << c.name;
    wchar_t wide[64];
    ASSERT_TRUE(AnsiToWide(c.name, wide, 64));
    char back[64];
    ASSERT_TRUE(WideToAnsi(StripUnsafePrefix(wide), back, 64));
    EXPECT_STREQ(back, c.wide) << "wide " << c.name;
  }
}

TEST(Path, StripUnsafePrefixInPlaceAndBounded) {
  char name[] = "C:\\dir\\a.txt";
  // Source and destination are the same buffer, so the copy moves the tail down by 3 over its own
  // start and must cope with the overlap.
  StripUnsafePrefix(name, name);
  EXPECT_STREQ(name, "dir\\a.txt");
  std::string longName = "\\\\" + std::string(2000, 'x');
  std::string buffer = longName;
  char out[kNameSize + 16];
  // The pattern fills the 16 spare bytes after kNameSize, so a write past the end would show.
  std::memset(out, 'z', sizeof(out));
  StripUnsafePrefix(&buffer[0], out);
  EXPECT_EQ(std::strlen(out), kNameSize - 1);
  EXPECT_EQ(out[kNameSize], 'z') << "nothing written past the 1024-character buffer";
}

// A colon is accepted only as the second character, and a space only when no separator follows it.
// A repair puts one '_' for each bad character, so the length stays the same; an empty name is
// invalid but has nothing to repair.
TEST(Path, ValidNames) {
  struct Case {
    const char* name;
    bool valid;
    const char* repaired;
  } cases[] = {
      {"ab:d", false, "ab_d"},
      {"a \\b", false, "a_\\b"},
      {"a\tb", false, "a_b"},
      {"x:y", true, "x:y"},
      {"C:\\a b\\d", true, "C:\\a b\\d"},
      {"a?b<d>.txt", false, "a_b_d_.txt"},
      {"C:x", true, "C:x"},
      {"", false, ""},
      {"q\"u|o*te", false, "q_u_o_te"},
      {"end /", false, "end_/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidName(c.name), c.valid) << c.name;
    char buffer[64];
    std::strcpy(buffer, c.name);
    MakeValidName(buffer);
    EXPECT_STREQ(buffer, c.repaired) << c.name;
  }
}

TEST(Path, ToBackslashes) {
  char source[] = "a/b\\c/";
  char out[16];
  EXPECT_EQ(ToBackslashes(source, out, sizeof(out)), out);
  EXPECT_STREQ(out, "a\\b\\c\\");
  EXPECT_STREQ(source, "a/b\\c/") << "the source stays when a destination is given";
  char tooSmall[6];
  std::strcpy(tooSmall, "xxxxx");
  // The six characters need seven bytes with the terminator. A result that does not fit comes back
  // empty rather than cut, and the old "xxxxx" is cleared.
  EXPECT_STREQ(ToBackslashes(source, tooSmall, sizeof(tooSmall)), "");
  // A null destination converts the source itself, so this call has to follow the checks that need
  // the source unchanged.
  EXPECT_EQ(ToBackslashes(source, nullptr, 0), source);
  EXPECT_STREQ(source, "a\\b\\c\\");
}

// A bare drive gains its separator, while a share gets one only if the path has it. A server
// without a share has no root, and the old buffer content must then be cleared.
TEST(Path, RootsAndDrives) {
  struct Case {
    const char* path;
    const char* root;
  } cases[] = {
      {"C:\\dir\\a", "C:\\"},  {"d:", "d:\\"},
      {"\\\\server\\share\\dir\\a", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server", ""},  {"\\dir", ""},  {"dir\\a", ""},  {"1:\\", ""},
  };
  for (const Case& c : cases) {
    char root[64];
    std::strcpy(root, "garbage");
    GetPathRoot(c.path, root, sizeof(root));
    EXPECT_STREQ(root, c.root) << c.path;
  }
  char small[5];
  // Here the root is cut to the buffer: four characters and the terminator.
  GetPathRoot("\\\\server\\share\\x", small, sizeof(small));
  EXPECT_STREQ(small, "\\\\se");
  EXPECT_TRUE(IsDriveLetter("i:"));
  EXPECT_TRUE(IsDriveLetter("Z:\\"));
  EXPECT_FALSE(IsDriveLetter("1:"));
  EXPECT_FALSE(IsDriveLetter("C"));
  EXPECT_FALSE(IsDriveLetter(""));
}

// The position is that of the last digit of the last number in the name part: "setup.part03.kex"
// gives 11, the '3'. Without a digit it is the start of the name part, so "C:\setup.kex" gives 3.
TEST(Path, FindVolumeNumber) {
  struct Case {
    const char* name;
    int offset;  // of the returned position
  } cases[] = {
      {"setup.part03.kex", 11}, {"setup.kex", 0},   {"vol1.kex", 3},
      {"a.r99", 4},             {"name9", 4},       {"", 0},
      {"x.part1.2", 8},
      // The folder part and the drive are never searched.
      {"d2\\setup.kex", 3},  {"C:\\setup.kex", 3}, {"d2\\vol1.kex", 6}, {"v1.5\\x.part3.kex", 11},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.name);
    EXPECT_EQ(FindVolumeNumber(buffer) - buffer, c.offset) << c.name;
  }
}

TEST(Path, SplitVersionSuffix) {
  char name[] = "file.txt;12";
  // The last argument decides whether the name is cut at the ';'.
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, true), 12u);
  EXPECT_STREQ(name, "file.txt");
  char keep[] = "file.txt;7";
  wchar_t wide[] = L"file.txt;8";
  // Both names carry a version; the narrow 7 wins over the wide 8.
  EXPECT_EQ(SplitVersionSuffix(keep, wide, false), 7u);
  EXPECT_STREQ(keep, "file.txt;7");
  char noVersion[] = "a;";
  wchar_t wideVersion[] = L"a;5";
  // "a;" has no digits and counts as 0, so the wide name supplies the 5, and both names are cut.
  EXPECT_EQ(SplitVersionSuffix(noVersion, wideVersion, true), 5u) << "the wide name fills a 0";
  EXPECT_STREQ(noVersion, "a");
  EXPECT_EQ(std::wstring(wideVersion), L"a");
  char none[] = "plain";
  EXPECT_EQ(SplitVersionSuffix(none, nullptr, true), 0u);
}

TEST(Path, GetWideName) {
  wchar_t out[16];
  EXPECT_EQ(std::wstring(GetWideName("narrow", L"wide", out, 16)), L"wide");
  EXPECT_EQ(std::wstring(GetWideName("narrow", L"", out, 16)), L"narrow");
  EXPECT_EQ(std::wstring(GetWideName("narrow", nullptr, out, 16)), L"narrow");
  wchar_t small[4];
  EXPECT_EQ(std::wstring(GetWideName(nullptr, L"toolong", small, 4)), L"too");
}

// Case is ignored and '?' takes exactly one character. "*." means a name without an extension, so
// "readme" and "trail." match and "read.me" does not, while "*.*" also takes a name with no dot.
TEST(Path, WildcardMatch) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.txt", "A.TXT", true},      {"*.txt", "a.b.txt", true},   {"*.", "readme", true},
      {"*.", "read.me", false},      {"*.*", "readme", true},      {"a?e", "ae", false},
      {"a**", "a", false},           {"readme.", "readme", true},  {"readme.*", "readme", true},
      {"*", "", true},               {"?", "", false},             {"a?c", "ABC", true},
      {"*.txt", "a.txt.bak", false}, {"*b*", "abc", true},         {"*.t?t", "x.tat", true},
      {"*.tx", "a.txt", false},      {"", "", true},               {"", "a", false},
      {"data*.kex", "DATA01.KEX", true}, {"*.", "trail.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
  }
}

// A plain mask matches that path and what lies below it, at a separator only, so "docs" leaves out
// "docsx\a". A wildcard mask reaches into subfolders, but "sub\" covers only the files directly
// inside. Names starting with "__KEX_", in either case, are not matched by wildcards.
TEST(Path, MatchPath) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"docs", "docs\\a.txt", true},         {"docs", "docs", true},
      {"DOCS", "docs/x", true},              {"docs", "docsx\\a", false},
      {"*.txt", "sub\\a.txt", true},         {"a.txt", "sub\\a.txt", false},
      {"sub\\*.txt", "sub\\deeper\\b.txt", true}, {"sub\\a.txt", "sub\\a.txt", true},
      {"sub\\", "sub\\a.txt", true},         {"sub\\", "sub\\deeper\\a.txt", false},
      {"*.txt", "__KEX_x.txt", false},       {"sub\\*", "sub\\__kex_data", false},
      {"s*b\\a.txt", "sub\\a.txt", true},    {"other\\*.txt", "sub\\a.txt", false},
      {"*", "a", true},                      {"*.txt", "a.dat", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchPath(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
    // The wide form keeps every rule: the same cases in UTF-16.
    const std::wstring mask(c.mask, c.mask + std::strlen(c.mask)), name(c.name, c.name + std::strlen(c.name));
    // Widening byte by byte is correct here only because the cases are plain ASCII; other text
    // belongs in the wide test below.
    EXPECT_EQ(MatchPath(mask.c_str(), name.c_str()), c.match) << c.mask << " vs " << c.name << " (wide)";
  }
}

// Masks typed outside the ANSI code page match the UTF-16 names: by character, never through a
// "?" that stood for a lost character, and ignoring case beyond ASCII.
TEST(Path, MatchPathWide) {
  // Case folding maps one character to one, so "Straße" does not match "STRASSE", and letters that
  // differ by more than case, such as "ё" and "е", stay different.
  struct Case {
    const wchar_t* mask;
    const wchar_t* name;
    bool match;
  } cases[] = {
      {L"漢字.txt", L"漢字.txt", true},          {L"漢字.txt", L"ab.txt", false},
      {L"??.txt", L"漢字.txt", true},            {L"?.txt", L"漢字.txt", false},
      {L"ПЁТР.TXT", L"Пётр.txt", true},          {L"Пётр.txt", L"Петр.txt", false},
      {L"Ελένη", L"ελένη\\a.txt", true},       {L"ελένη\\*.txt", L"Ελένη\\Пётр.txt", true},
      {L"Ελένη\\*.txt", L"漢字\\Пётр.txt", false}, {L"*.txt", L"__KEX_漢.txt", false},
      {L"*字*", L"漢字.txt", true},              {L"Straße.txt", L"STRASSE.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchPath(c.mask, c.name), c.match) << c.mask << L" vs " << c.name;
  }
}

}  // namespace

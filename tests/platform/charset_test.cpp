// Character sets and strings: the lead-byte table of the running code page, UTF-8 decoding,
// little-endian UTF-16, comparisons, case, numbers, bounded formatting and copies.
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/strings.h"

namespace {

// Feeds literal byte strings and code units to the conversion, comparison, case, number and copy
// helpers and compares what comes back. The tests share no fixture or state; they work on local
// buffers, some prefilled with a marker such as 0x7777, 0xEE or 'q' so that a write past the
// expected end shows. Expectations that depend on the running system branch on AnsiCodePage() or
// skip. Small targets come up repeatedly because the helpers differ there: some fail and leave an
// empty string, others cut the text and still terminate it.
TEST(Charset, LeadByteTableMatchesTheAnsiCodePage) {
  const LeadByteTable& table = CurrentLeadByteTable();
  unsigned codePage = AnsiCodePage();
  int leadCount = 0;
  for (int b = 0; b < 256; b++) leadCount += table.lead[b];
  if (codePage == 936) {
    EXPECT_TRUE(table.multiByte);
    // Both borders count: 0x81 to 0xFE gives 126 lead bytes, while 0x80 and 0xFF stay unmarked.
    for (int b = 0; b < 256; b++) EXPECT_EQ(table.lead[b], b >= 0x81 && b <= 0xFE) << b;
  } else if (codePage == 65001) {
    // UTF-8 is multi-byte and yet marks no lead byte, so an empty table must not be read as a
    // single-byte code page.
    EXPECT_TRUE(table.multiByte);
    EXPECT_EQ(leadCount, 0);
  } else {
    EXPECT_FALSE(table.multiByte) << codePage;
    EXPECT_EQ(leadCount, 0) << codePage;
  }
  LeadByteTable built;
  ASSERT_TRUE(BuildLeadByteTable(936, &built));
  EXPECT_TRUE(built.lead[0x81] && built.lead[0xFE] && !built.lead[0x80] && !built.lead[0xFF]);
  // The struct from the 936 build is used again, so a build has to set multiByte itself and not
  // rely on a fresh object.
  ASSERT_TRUE(BuildLeadByteTable(1252, &built));
  EXPECT_FALSE(built.multiByte);
}

TEST(Charset, DoubleByteAnsiConversionUnder936) {
  // AnsiToWide takes no code page argument, so the GBK bytes below mean these characters only
  // where the system's own page is 936.
  if (AnsiCodePage() != 936) GTEST_SKIP() << "needs the ANSI code page 936";
  wchar_t wide[8];
  ASSERT_TRUE(AnsiToWide("\xD6\xD0\xCE\xC4", wide, 8));  // GBK for U+4E2D U+6587
  EXPECT_EQ(wide[0], 0x4E2D);
  EXPECT_EQ(wide[1], 0x6587);
  EXPECT_EQ(wide[2], 0);
  char back[8];
  ASSERT_TRUE(WideToAnsi(wide, back, sizeof(back)));
  EXPECT_STREQ(back, "\xD6\xD0\xCE\xC4");
  // 0xD6 is a lead byte in 936, so one step covers D6 D0 and lands on CE; a step of one byte would
  // split the character.
  EXPECT_EQ(NextChar(back), back + 2);
}

TEST(Charset, AnsiRoundTripOfAsciiAndFailureWhenTooSmall) {
  wchar_t wide[16];
  ASSERT_TRUE(AnsiToWide("name.txt", wide, 16));
  EXPECT_EQ(std::wstring(wide), L"name.txt");
  char narrow[16];
  ASSERT_TRUE(WideToAnsi(wide, narrow, 16));
  EXPECT_STREQ(narrow, "name.txt");
  char small[4];
  // Eight characters and the terminator need 9 bytes. With 4 the conversion fails and empties the
  // target instead of handing back a cut name.
  EXPECT_FALSE(WideToAnsi(wide, small, sizeof(small)));
  EXPECT_STREQ(small, "");
  wchar_t wideSmall[4];
  EXPECT_FALSE(AnsiToWide("name.txt", wideSmall, 4));
  EXPECT_EQ(wideSmall[0], 0);
}

// Conversions through a named code page, whatever the system's: exact both ways, and strict (no
// "?" and no best fit) where a character has no form in the target.
TEST(Charset, ConversionsThroughANamedCodePage) {
  struct Case {
    unsigned codePage;
    const wchar_t* wide;
    const char* bytes;  // null: the text has no form in the code page
  };
  const Case cases[] = {
      {936, L"\x9519\x8bef", "\xb4\xed\xce\xf3"},                                 // 错误
      {1251, L"\x41e\x448\x438\x431\x43a\x430", "\xce\xf8\xe8\xe1\xea\xe0"},      // Ошибка
      {1252, L"Gr\xfc\xdf" L"e", "Gr\xfc\xdf" "e"},                                // Grüße
      {65001, L"\x41f\x451\x442\x440", "\xd0\x9f\xd1\x91\xd1\x82\xd1\x80"},        // Пётр
      {1252, L"plain", "plain"},
      {1252, L"\x9519", nullptr},
      {1252, L"\x41f\x451\x442\x440", nullptr},
      {1251, L"\x3b1", nullptr},  // α
      {936, L"\U0001F600", nullptr},  // an emoji: a surrogate pair in UTF-16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    char bytes[64] = "x";
    bool converted = WideToCodePage(c.codePage, c.wide, bytes, sizeof bytes);
    EXPECT_EQ(converted, c.bytes != nullptr);
    EXPECT_STREQ(bytes, c.bytes ? c.bytes : "");
    if (!c.bytes) continue;
    wchar_t wide[64] = L"x";
    EXPECT_TRUE(CodePageToWide(c.codePage, c.bytes, wide, 64));
    EXPECT_EQ(std::wstring(wide), c.wide);
    char small[4] = "x";
    EXPECT_EQ(WideToCodePage(c.codePage, c.wide, small, sizeof small), std::strlen(c.bytes) < 4);
  }
  wchar_t wide[8] = L"x";
  EXPECT_FALSE(CodePageToWide(65001, "\xff\xfe", wide, 8)) << "malformed UTF-8";
  EXPECT_EQ(wide[0], 0);
}

TEST(Charset, Utf8ToWide) {
  struct Case {
    const char* bytes;
    // Room in units, with the terminator included: size 2 keeps only 'A' of "AB". With size 3, 'A'
    // and a surrogate pair would need 4 units, so the pair is dropped whole, never halved.
    size_t size;
    // Code points above U+FFFF become pairs: F0 9F 98 80 is U+1F600, less 0x10000 leaves 0xF600,
    // whose upper ten bits 0x3D give D83D and lower ten 0x200 give DE00.
    std::vector<int> units;
  } cases[] = {
      {"\x41\xC3\xA9", 16, {0x41, 0xE9}},
      {"\xF0\x9F\x98\x80", 16, {0xD83D, 0xDE00}},
      {"\x41\x80\x42", 16, {0x41}},
      {"\xC3\x41", 16, {}},
      {"\x41\x42", 2, {0x41}},
      {"\xF4\x90\x80\x80", 16, {}},  // above U+10FFFF
      {"\xE4\xB8\xAD", 16, {0x4E2D}},
      {"\x41\xF0\x9F\x98\x80", 3, {0x41}},  // the pair needs two units
      {"\xC1\x81", 16, {0x41}},              // an overlong form is kept as decoded
      {"\xF8\x88\x80\x80\x80", 16, {}},
      {"", 16, {}},
  };
  for (const Case& c : cases) {
    // The vector has exactly the promised size, and the filler makes a missing terminator show up
    // as extra 0x7777 units in the result.
    std::vector<wchar_t> out(c.size, wchar_t(0x7777));
    Utf8ToWide(c.bytes, out.data(), c.size);
    std::vector<int> got;
    for (size_t i = 0; i < c.size && out[i] != 0; i++) got.push_back(int(out[i]));
    EXPECT_EQ(got, c.units) << "input " << testing::PrintToString(std::string(c.bytes));
  }
}

// The form names reach the front end in: UTF-8 made from the wide name when there is one (a
// narrow name under 1252 or 936 has "?" for Cyrillic), else from the ANSI name; and an answer
// in UTF-8 back into the exact wide name and the ANSI one.
TEST(Charset, NamesToUtf8AndBack) {
  const wchar_t* cyrillic = L"\u041f\u0451\u0442\u0440 \u6587.txt";
  const char* cyrillicUtf8 = "\u041f\u0451\u0442\u0440 \u6587.txt";
  // "café" in the ANSI code page: one byte 0xE9 in 1252, two bytes natively (UTF-8).
  const char* cafeAnsi = AnsiCodePage() == 1252 ? "caf\xE9" : AnsiCodePage() == 65001 ? "caf\u00e9" : nullptr;
  struct Case {
    const char* what;
    const char* narrow;
    const wchar_t* wide;
    const char* utf8;
  } cases[] = {
      {"the wide name wins over the narrow one", "????.txt", cyrillic, cyrillicUtf8},
      {"an empty wide name falls back to the narrow one", "plain.txt", L"", "plain.txt"},
      {"no wide name", "plain.txt", nullptr, "plain.txt"},
      {"the narrow name in the ANSI code page", cafeAnsi, nullptr, cafeAnsi ? "caf\u00e9" : nullptr},
      {"nothing", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.utf8 == nullptr) continue;  // a code page without a known form of the name
    char out[kUtf8NameSize];
    EXPECT_TRUE(NameToUtf8(c.narrow, c.wide, out, sizeof out));
    EXPECT_STREQ(out, c.utf8);
  }
  char small[8];
  EXPECT_FALSE(NameToUtf8(nullptr, cyrillic, small, sizeof small));
  EXPECT_STREQ(small, "");

  char narrow[kNameSize];
  wchar_t wide[kNameSize];
  Utf8ToNames(cyrillicUtf8, narrow, wide);
  EXPECT_EQ(std::wstring(wide), cyrillic);
  char expectedNarrow[kNameSize];
  WideToAnsi(cyrillic, expectedNarrow, sizeof expectedNarrow);
  EXPECT_STREQ(narrow, expectedNarrow);
  if (AnsiCodePage() == 1252) {
    EXPECT_STREQ(narrow, "???? ?.txt");
  }
}

TEST(Charset, LittleEndianUtf16RoundTrip) {
  // The zero at index 4 ends the text although 6 units are asked for, so 0x42 is not copied. Five
  // units make 10 bytes, low byte first: 0x4E2D becomes 2D 4E.
  const wchar_t text[] = {0x41, 0x4E2D, 0xD83D, 0xDE00, 0, 0x42};
  uint8_t bytes[12];
  std::memset(bytes, 0xEE, sizeof(bytes));
  WideToLeBytes(text, bytes, 6);
  const uint8_t expected[] = {0x41, 0, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
  EXPECT_EQ(bytes[10], 0xEE) << "stops after the zero character";
  wchar_t back[6];
  std::fill(back, back + 6, wchar_t(0x7777));
  LeBytesToWide(bytes, back, 6);
  for (int i = 0; i < 5; i++) EXPECT_EQ(back[i], text[i]) << i;
  EXPECT_EQ(back[5], wchar_t(0x7777));
}

// The wide comparisons ignore case beyond ASCII (Latin-1, Greek, Cyrillic; the system's table
// under Wine) and keep the narrow forms' rule for a string shorter than the count.
TEST(Charset, WideComparisons) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    size_t count;  // 0: the whole strings
    int result;
  } cases[] = {
      {L"\u041f\u0451\u0442\u0440", L"\u043f\u0401\u0422\u0420", 0, 0},  // Пётр, пЁТР
      {L"\u0395\u03bb\u03ad\u03bd\u03b7", L"\u03b5\u039b\u03ad\u039d\u0397", 0, 0},  // Ελένη
      {L"\u00e9t\u00e9", L"\u00c9T\u00c9", 0, 0},
      {L"\u0435", L"\u0451", 0, -1},  // е and ё stay apart
      {L"\u6f22\u5b57", L"\u6f22", 0, -1},
      {L"__KEX_\u6f22", L"__kex_", 6, 0},
      {L"__ke", L"__kex_", 6, -1},  // shorter than the count
      {L"ab", L"ab", 6, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.count ? CompareNoCaseN(c.a, c.b, c.count) : CompareNoCase(c.a, c.b), c.result)
        << c.a << L" / " << c.b;
  }
}

TEST(Charset, Comparisons) {
  EXPECT_EQ(CompareNoCase("ABC", "abc"), 0);
  EXPECT_EQ(CompareNoCase("abc", "abd"), -1);
  EXPECT_EQ(CompareNoCase("abd", "ABC"), 1);
  EXPECT_EQ(CompareNoCaseN("__KEX_X", "__kex_", 6), 0);
  EXPECT_NE(CompareNoCaseN("__ke", "__kex_", 6), 0) << "shorter than the count";
  EXPECT_NE(CompareNoCaseN("ab", "ab", 6), 0);
  EXPECT_EQ(CompareBytes("a", "b"), -1);
  // A difference gives -1 in either direction, so CompareBytes tells equal from unequal but cannot
  // be used for sorting. CompareNoCase does order its arguments.
  EXPECT_EQ(CompareBytes("b", "a"), -1);
  EXPECT_EQ(CompareBytes("same", "same"), 0);
  EXPECT_EQ(CompareBytesN("abcX", "abcY", 3), 0);
  // Unlike CompareNoCaseN, which wants the full count of characters present, this one accepts two
  // equal strings that end before the count.
  EXPECT_EQ(CompareBytesN("ab", "ab", 10), 0);
  EXPECT_EQ(CompareBytesN("ab", "ac", 10), -1);
  EXPECT_EQ(CompareMemory("a\0b", "a\0c", 3), -1);
  EXPECT_EQ(CompareMemory("a\0b", "a\0b", 3), 0);
  EXPECT_EQ(CompareBytes(L"x", L"x"), 0);
  EXPECT_EQ(CompareBytes(L"x", L"y"), -1);
}

TEST(Charset, CaseAndNumbers) {
  // The capital of 'i' depends on the language, Turkish having a dotted one; a drive letter has to
  // give plain 'I'.
  EXPECT_EQ(ToUpperForDrive('i'), 'I');
  EXPECT_EQ(ToUpperForDrive('c'), 'C');
  EXPECT_EQ(ToUpperOem('z'), 'Z');
  EXPECT_EQ(ToUpperOem('5'), '5');
  EXPECT_EQ(ToUpperAnsi('q'), 'Q');
  EXPECT_EQ(ToUpperAnsi('/'), '/');
  EXPECT_EQ(ParseDecimal("12;3"), 12u);
  // Without a leading digit the result is 0, so a caller cannot tell a missing number from a real
  // zero.
  EXPECT_EQ(ParseDecimal("x1"), 0u);
  EXPECT_EQ(ParseDecimal("-4"), 0u);
  EXPECT_EQ(ParseDecimal(L"120*90"), 120u);
  EXPECT_TRUE(IsPrintableAscii("plain ~ name"));
  EXPECT_TRUE(IsPrintableAscii(""));
  EXPECT_FALSE(IsPrintableAscii("tab\t"));
  EXPECT_FALSE(IsPrintableAscii("\xC3\xA9"));
  EXPECT_FALSE(IsPrintableAscii(L"caf\u00e9"));
  EXPECT_TRUE(IsPrintableAscii(L"cafe"));
}

TEST(Charset, OemAsciiIsUnchangedAndConversionIsBounded) {
  char buffer[16];
  OemToAnsi("README.TXT", buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "README.TXT");
  AnsiToOem(buffer, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "README.TXT");
  char small[5];
  OemToAnsi("abcdefgh", small, sizeof(small));
  EXPECT_STREQ(small, "abcd");
  EXPECT_STREQ(OemToAnsiStatic("x\\y"), "x\\y");
  // In place, as the extractor converts entry names, it gives what a conversion into another
  // buffer gives: for ASCII only, and for a name whose first high byte comes late.
  for (const char* name : {"dir\\file.txt", "docs\\longer\\caf\x82.txt"}) {
    char apart[64], inPlace[64];
    OemToAnsi(name, apart, sizeof(apart));
    std::strcpy(inPlace, name);
    OemToAnsi(inPlace, inPlace, sizeof(inPlace));
    EXPECT_STREQ(inPlace, apart) << name;
  }
}

TEST(Strings, BoundedCopiesAndFormatting) {
  char one[1] = {'x'};
  CopyBounded(one, "abc", 1);
  EXPECT_EQ(one[0], 0);
  char four[4];
  EXPECT_STREQ(CopyBounded(four, "abcdef"), "abc");
  AppendBounded(four, "zz", sizeof(four));
  EXPECT_STREQ(four, "abc");
  char six[6] = "ab";
  // The size is that of the whole buffer, not the room left: 6 less the terminator and "ab" leaves
  // space for "cde".
  AppendBounded(six, "cdefg", sizeof(six));
  EXPECT_STREQ(six, "abcde");
  char n[6] = "zzzzz";
  CopyN(n, "abcdef", 3);
  EXPECT_STREQ(n, "abczz") << "no terminator when the count runs out";
  CopyN(n, "x", 3);
  EXPECT_EQ(std::memcmp(n, "x\0czz", 6), 0) << "stops after the copied terminator";
  wchar_t wide[3];
  CopyBounded(wide, L"wide", 3);
  EXPECT_EQ(std::wstring(wide), L"wi");

  char text[8];
  EXPECT_EQ(FormatText(text, sizeof(text), "%s-%d", "ab", 42), 5);
  EXPECT_STREQ(text, "ab-42");
  // Returns the characters stored, 7, and not the 13 the full text would need as snprintf does, so
  // a cut cannot be seen from the result alone.
  EXPECT_EQ(FormatText(text, sizeof(text), "%s", "much too long"), 7);
  EXPECT_STREQ(text, "much to");
  std::string huge(3000, 'h');
  std::vector<char> big(4000, 'q');
  int length = FormatText(big.data(), big.size(), "%s", huge.c_str());
  EXPECT_LE(length, 1023) << "never more than the 1024-character limit";
  EXPECT_EQ(std::strlen(big.data()), size_t(length));
  // The buffer has room for all 3000 characters, so an untouched 'q' at 1500 shows that the limit
  // holds whatever size is passed.
  EXPECT_EQ(big[1500], 'q');
}

TEST(Strings, WideSearches) {
  const wchar_t text[] = L"a;b;c";
  EXPECT_EQ(FindWideChar(text, L';'), text + 1);
  EXPECT_EQ(FindLastWideChar(text, L';'), text + 3);
  EXPECT_EQ(FindWideChar(text, L'x'), nullptr);
  EXPECT_EQ(WideLength(text), 5u);
}

}  // namespace

// Build-time script checks: each mistake found on its own line with its reason, sound scripts
// (the demo's, remarks, text blocks holding "=") without a word; a licence file made into a
// License block that the installer reads back as the same text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pack/script_check.h"
#include "sfx/script.h"

namespace {

// Runs literal scripts through CheckScript and compares the warnings, which Lines joins into one
// "line: text" string, so a missing, extra or misplaced warning fails the comparison. The licence
// tests go the other way: AddLicense changes a script in place, BlockOf fetches the block with the
// installer's own NextScriptLine and ReadTextBlock, and CheckScript then has to accept the result.
// A refused licence must give its reason and leave the script as it was.
std::string Lines(const std::vector<ScriptWarning>& warnings) {
  std::string all;
  for (const ScriptWarning& w : warnings) all += std::to_string(w.line) + ": " + w.text + "\n";
  return all;
}

TEST(ScriptCheck, SoundScriptsGiveNoWarnings) {
  // Between them these use CR LF, LF and lone CR as line ends. The Note: line has an = but must
  // still pass as a remark, and the = signs inside the License block must not be taken for
  // commands.
  const char* const scripts[] = {
      "Title=Kexpad demo installer\r\nText\r\n{\r\nThis installs the files.\r\n\r\nPress Install.\r\n}\r\n"
      "Path=KexpadDemo\r\nLicense=Licence agreement\r\n{\r\nUse freely: a=b, x = y.\r\n}\r\n",
      "; remarks are ignored\nNote: this is a remark = fine\n\npath=C:\\Tools\nSILENT\nSilent=1\nOverwrite=2\n"
      "Update=u\nUpdate=F\nText=one line\nTempMode=Continue?@Setup\nSavePath\nSetup=app.exe /S\n",
      "Shortcut=D,app.exe,,Example,Example\rDelete=*.tmp\r",
      "Text\n{\n}\n",          // an empty block
      "License\nno brace first\n}\n",  // a block may start without "{"
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_EQ(Lines(CheckScript(script)), "");
  }
}

TEST(ScriptCheck, EachMistakeOnItsLine) {
  struct Case {
    std::string script;
    std::string expected;  // "line: text" lines
  };
  const Case cases[] = {
      {"Title=A\r\nTitel=Demo\r\n", "2: unknown command Titel (Title?) is ignored\n"},
      {"Pth=X\nSilentt=1\nFoo=bar\n",
       "1: unknown command Pth (Path?) is ignored\n2: unknown command Silentt (Silent?) is ignored\n"
       "3: unknown command Foo is ignored\n"},
      {"Path =C:\\X\n", "1: \"Path \" is no command: spaces before = are part of the name\n"},
      {"Silent=yes\nSilent=3\n",
       "1: Silent=yes: the silent mode is 0, 1 or 2 (nothing means 2)\n"
       "2: Silent=3: the silent mode is 0, 1 or 2 (nothing means 2)\n"},
      {"Overwrite=5\nOverwrite=1x\n",
       "1: Overwrite=5: 0 asks, 1 replaces, 2 skips; this value changes nothing\n"
       "2: Overwrite=1x: 0 asks, 1 replaces, 2 skips; only the first character counts\n"},
      {"Update=X\nUpdate=Freshen\n",
       "1: Update=X: U updates, F freshens; this value clears both\n"
       "2: Update=Freshen: only U or F is taken, by its first character\n"},
      {"Setup=\nPresetup= \nDelete=\nShortcut=D\n",
       "1: Setup without a command starts nothing\n2: Presetup without a command starts nothing\n"
       "3: Delete without a mask\n4: Shortcut needs at least where (D, P, S or T) and the target\n"},
      {"Path=" + std::string(1030, 'a') + "\n", "1: the Path value has 1030 characters; one of 1024 or more is ignored\n"},
      {"Text\n{\nHello\n", "1: the text block of Text is not closed by a line beginning with }: it takes the rest of the script\n"},
      {"Title=A\nLicense=L\n{\nText\nSilent=1\n}\nTitel=B\n",
       "5: Silent= inside the text block of License (line 2) also acts as a command\n"
       "7: unknown command Titel (Title?) is ignored\n"},
      {"Title=" + std::string(5000, 't') + "\nTitel=x\n",
       "1: the line is longer than 4095 characters; the rest is read as a line of its own\n"
       "2: unknown command Titel (Title?) is ignored\n"},
      {"Title=A\rDelete=*.tmp\r\rTitel=B\r\nPth=x", "4: unknown command Titel (Title?) is ignored\n"
                                                     "5: unknown command Pth (Path?) is ignored\n"},  // CR, CR LF
  };
  for (const Case& c : cases) {
    // Cut to 60 characters so that the cases with 1030 and 5000 filler characters don't flood a
    // failure message.
    SCOPED_TRACE(c.script.substr(0, 60));
    EXPECT_EQ(Lines(CheckScript(c.script)), c.expected);
  }
  std::string big = "License=L\n{\n";
  for (int i = 0; i < 20; ++i) big += std::string(4000, 'x') + "\n";
  big += "}\n";
  EXPECT_EQ(Lines(CheckScript(big)), "19: the text block of License (line 1) passes 65,531 bytes here and is cut\n");
}

// The script's text block read back as the installer reads it.
std::string BlockOf(const std::string& script) {
  const char* cursor = script.c_str();
  char name[kScriptLineSize], value[kScriptLineSize];
  bool tooLong = false, hasValue = false;
  // The cursor points into the script's own buffer and moves past one line per call, so when the
  // License line matches it already stands where the block begins.
  while ((cursor = NextScriptLine(cursor, name, value, kScriptLineSize, tooLong, hasValue)) != nullptr) {
    if (std::string(name) == "License") {
      char* text = ReadTextBlock(cursor);
      // Copied before FreeScriptText releases the buffer. A null result reads as an empty block,
      // which stays distinct from the text returned when no License line is found.
      std::string block = text ? text : "";
      FreeScriptText(text);
      return block;
    }
  }
  return "(no License line)";
}

TEST(LicenseFile, BecomesTheLicenseBlockWithItsParagraphs) {
  struct Case {
    const char* what;
    std::string script, licence;
    std::string block;  // as the installer reads it
  };
  // Trailing spaces and closing blank lines go, blank lines between paragraphs stay, and line ends
  // become CR LF, even after a last line that had none. A line that begins with a brace or with a
  // command name and = gets a leading space. "The Path=stays" is left alone, because what stands
  // before its = is no command.
  const Case cases[] = {
      {"paragraphs", "Title=A", "First paragraph,\nits second line.\n\nSecond paragraph.\n",
       "First paragraph,\r\nits second line.\r\n\r\nSecond paragraph.\r\n"},
      {"CR LF, trailing spaces and blank lines at the end", "Title=A\r\n", "One.  \r\n\r\nTwo.\r\n\r\n\r\n",
       "One.\r\n\r\nTwo.\r\n"},
      {"no script", "", "Text only", "Text only\r\n"},
      {"lines the installer would take as commands or as the end", "Title=A\n",
       "{ first\n}brace\nSilent=1\npath=C:\\x\nThe Path=stays\n",
       " { first\r\n }brace\r\n Silent=1\r\n path=C:\\x\r\nThe Path=stays\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = c.script, error;
    ASSERT_TRUE(AddLicense(&script, c.licence, &error)) << error;
    // The block goes after the existing text. "Title=A" has no line end, so one has to be added
    // first, or License would become part of the title and BlockOf would not find it.
    EXPECT_EQ(script.compare(0, c.script.size(), c.script), 0);
    EXPECT_EQ(BlockOf(script), c.block);
    // This also proves that the leading spaces work: a bare Silent=1 inside the block would bring
    // the warning that it acts as a command.
    EXPECT_EQ(Lines(CheckScript(script)), "") << "the made block is sound";
  }
}

TEST(LicenseFile, RefusedWithTheScriptUnchanged) {
  struct Case {
    std::string script, licence;
    const char* reason;
  };
  // An existing License counts in lower case and without a value. The last two cases separate the
  // limits: one line of 70,000 characters, then lines of 4,000 that are short enough singly but
  // reach 17 * 4,000 = 68,000 characters together, over the 65,531 a block holds.
  const Case cases[] = {
      {"Title=A\nlicense=Mine\n{\nx\n}\n", "text", "has a License of its own (line 2)"},
      {"License\n{\n}\n", "text", "has a License of its own (line 1)"},
      {"", std::string(70000, 'a'), "a line of the licence has 70000 characters"},
      {"", std::string(17, '\n') + [] { std::string s; for (int i = 0; i < 17; ++i) s += std::string(4000, 'b') + "\n"; return s; }(),
       "bytes; a text block holds 65,531"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string script = c.script, error;
    EXPECT_FALSE(AddLicense(&script, c.licence, &error));
    // Only part of the message is compared, so the byte count in front of the last reason is not
    // pinned.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(script, c.script);
  }
}

}  // namespace

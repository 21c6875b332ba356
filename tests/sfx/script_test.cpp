// The script interpreter: line syntax, parameters, text blocks, and the commands in their phases,
// against a host that records what the commands ask of the system.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sfx/script.h"

namespace {

// Runs script texts through RunScript in one phase and compares the calls the host recorded, in
// order, and the fields of the global sfxState; a few tests call the line, block and parameter
// readers directly. The fixture resets that state and installs its host before a test, then frees
// the texts and takes the host away. Cases of one table share a fixture, so their loops clear what
// the case before could leave behind. The host keeps environment, folders and random bytes in
// memory, which makes even random folder names predictable.
SfxHandle const kDialog = reinterpret_cast<SfxHandle>(0x100);

// Requests that ask or change something are logged in calls; lookups (environment, folders, random
// bytes, saved path) answer from the fields below and leave no entry, so expected lists don't
// mention them.
class RecordingHost : public ScriptHost {
 public:
  std::vector<std::string> calls;  // every call, as "Name(args)"
  std::map<std::string, std::string> env{{"TEMP", "C:\\Temp"}, {"NAME", "tool"}};
  std::string programFiles = "C:\\Program Files";
  // Names CreateNewFolder treats as taken. It adds the folders it makes, so a loop that expects
  // the same name twice must reset the set.
  std::set<std::string> existing;
  bool answerYes = true;
  std::string destination;  // last SetDestination

  void SetWindowText(SfxHandle window, const char* text) override {
    calls.push_back("SetWindowText(" + std::string(text) + ")");
  }
  void SetDestination(SfxHandle dialog, const char* text) override {
    destination = text;
    calls.push_back("SetDestination(" + destination + ")");
  }
  void AddDestinationChoice(SfxHandle dialog, const char* text) override {
    calls.push_back("AddChoice(" + std::string(text) + ")");
  }
  // A percent sign opens a name only if a later one closes it and env has the name; otherwise it
  // is copied as an ordinary character and the scan moves on by one. So %NOPE%TEMP% gives
  // %NOPEC:\Temp: the second sign, refused as an end, still serves as a start.
  bool ExpandEnvironment(const char* text, char* out, int size) override {
    std::string result;
    for (const char* p = text; *p;) {
      const char* end = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
      auto found = end ? env.find(std::string(p + 1, end)) : env.end();
      if (found != env.end()) {
        result += found->second;
        p = end + 1;
      } else {
        result += *p++;
      }
    }
    // The terminating zero needs room too, so a result of exactly size characters is refused.
    // Nothing has been written to out at that point.
    if (result.size() >= size_t(size)) return false;
    std::strcpy(out, result.c_str());
    return true;
  }
  void GetProgramFilesDir(char* out, int size) override { CopyBounded(out, programFiles.c_str(), size); }
  void GetTempFolder(char* out, int size) override { CopyBounded(out, "C:\\Temp", size); }
  bool CreateNewFolder(const char* name) override {
    calls.push_back("Create(" + std::string(name) + ")");
    // insert reports false for a name already in the set, so a taken name fails and is not reused.
    // The attempt was logged before this, so failed tries show in calls as well.
    return existing.insert(name).second;
  }
  // Byte i of draw n is n * 16 + i; no draws left: no randomness.
  bool RandomBytes(unsigned char out[8]) override {
    if (draws == 0) return false;
    --draws;
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(drawn * 16 + i);
    ++drawn;
    return true;
  }
  // Draws left to give; drawn counts those given and picks the pattern. Draw 1 is 10, 11 up to 17
  // in hex. Draw 16 would repeat draw 0, because the cast keeps only the low eight bits.
  int draws = 1000;
  int drawn = 0;
  bool AskYesNo(SfxHandle owner, const char* question, const char* caption) override {
    calls.push_back("Ask(" + std::string(question) + "|" + caption + ")");
    return answerYes;
  }
  void EndDialog(SfxHandle dialog, int result) override {
    calls.push_back("EndDialog(" + std::to_string(result) + ")");
  }
  void DeleteMatching(const char* mask) override { calls.push_back("Delete(" + std::string(mask) + ")"); }
  void LaunchProgram(const char* command, bool presetup) override {
    calls.push_back(std::string(presetup ? "Presetup(" : "Setup(") + command + ")");
  }
  // Joins all parameters with bars, empty ones included, so a missing parameter is visible by its
  // position. No entry may be null, since each is appended to a std::string.
  void MakeShortcut(const char* const params[kScriptParameters]) override {
    std::string s = "Shortcut(";
    for (int i = 0; i < kScriptParameters; ++i) s += std::string(i ? "|" : "") + params[i];
    calls.push_back(s + ")");
  }
  // Leaves path as the caller filled it unless sfxState.savePath is set and the test gave a saved
  // path.
  void LoadSavedPath(char* path) override {
    if (sfxState.savePath && !saved.empty()) CopyBounded(path, saved.c_str(), kSfxNameSize);
  }
  std::string saved;
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSfxState();
    SetScriptHost(&host);
  }
  // The texts are freed while sfxState still points at them, before the reset. The host pointer is
  // cleared because the host is a member of the fixture and dies with it.
  void TearDown() override {
    FreeScriptText(sfxState.textHtml);
    FreeScriptText(sfxState.licenseText);
    SetScriptHost(nullptr);
    ResetSfxState();
  }
  void Run(const std::string& script, ScriptPhase phase) { RunScript(kDialog, script.c_str(), phase); }
  RecordingHost host;
};

using Calls = std::vector<std::string>;

// Uses the dialog phase because Title and Path both leave a call there. Command names match in any
// case, as path= and TITLE= show, and a name without "=" acts with an empty value.
TEST_F(ScriptTest, LineSyntax) {
  struct Case {
    const char* script;
    Calls calls;
  };
  const Case cases[] = {
      {"path=C:\\Tools", {"SetDestination(C:\\Tools)", "AddChoice(C:\\Tools)"}},
      {"Path =C:\\Tools", {}},                               // the space belongs to the name
      {"TITLE=My setup\r\nTitle", {"SetWindowText(My setup)", "SetWindowText()"}},
      {"Title=a=b", {"SetWindowText(a=b)"}},                 // only the first "=" splits
      {"; remark\n\nTitle=%NAME% in %TEMP%\rTitle=x",  // a lone CR ends a line too
       {"SetWindowText(tool in C:\\Temp)", "SetWindowText(x)"}},
      // CR-only line ends lose no letter of the lines after the first.
      {"Title=a\rPath=C:\\X\rTitle=b\r",
       {"SetWindowText(a)", "SetDestination(C:\\X)", "AddChoice(C:\\X)", "SetWindowText(b)"}},
      // A CR pairs only with the LF right after it: CR CR LF is a line end and an empty line.
      {"Title=a\r\r\nTitle=b\n\rTitle=c", {"SetWindowText(a)", "SetWindowText(b)", "SetWindowText(c)"}},
      {"Title=%NOPE%", {"SetWindowText(%NOPE%)"}},
      {"Title=x\r", {"SetWindowText(x)"}},
      {"Unknown=1\r\n{\r\n}\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    host.calls.clear();
    Run(c.script, DialogPhase);
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST(ScriptNamesCommand, FindsTheCommandsOfAList) {
  const char* const folderCommands[] = {"Setup", "Delete", nullptr};
  struct Case {
    const char* script;
    bool found;
  } cases[] = {
      {"Title=x\r\nsetup=a.exe\r\n", true},  // case ignored
      {"Title=x\nSilent=1\nDELETE=*.tmp", true},
      {"Title=Setup\nText\n{\nSetup is easy\n}", false},  // a value or a text line that is no command
      {"Title=x\nSetupx=1\n; Setup=a.exe", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptNamesCommand(c.script, folderCommands), c.found) << c.script;
  EXPECT_FALSE(ScriptNamesCommand(nullptr, folderCommands));
}

// The same block with CR LF, lone CR and lone LF must give the same text: line ends come out as CR
// LF, and neither the brace lines nor what follows the closing one belong to it.
TEST_F(ScriptTest, TextBlocksWithEveryLineEnd) {
  for (const char* script : {"{\r\nOne line\r\nTwo\r\n}\r\nAfter", "{\rOne line\rTwo\r}\rAfter",
                             "{\nOne line\nTwo\n}\nAfter"}) {
    SCOPED_TRACE(script);
    char* block = ReadTextBlock(script);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "One line\r\nTwo\r\n");
    // The block belongs to the caller, so each round must free its own.
    FreeScriptText(block);
  }
}

// The buffer size includes the terminating zero, so 4095 characters are the most a line can hold.
// Of 4096, the first 4095 come back with tooLong set and the one left over is returned as a line
// of its own. Null means the script has ended.
TEST_F(ScriptTest, LinesOf4095And4096Characters) {
  std::string exact(4095, 'a');
  std::string over(4096, 'b');
  char name[kScriptLineSize];
  bool tooLong, hasValue;
  std::string script = exact + "\r\n" + over;
  const char* p = NextScriptLine(script.c_str(), name, nullptr, kScriptLineSize, tooLong, hasValue);
  EXPECT_EQ(std::string(name), exact);
  EXPECT_FALSE(tooLong);
  p = NextScriptLine(p, name, nullptr, kScriptLineSize, tooLong, hasValue);
  EXPECT_EQ(std::string(name).size(), 4095u);
  EXPECT_TRUE(tooLong);
  p = NextScriptLine(p, name, nullptr, kScriptLineSize, tooLong, hasValue);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(NextScriptLine(p, name, nullptr, kScriptLineSize, tooLong, hasValue), nullptr);
}

// The 5000 characters of BIG exceed the buffer, so the host's ExpandEnvironment returns false. The
// value must then survive as written, neither cut nor emptied, and still count as present.
TEST_F(ScriptTest, ValueThatDoesNotFitAfterExpansionStaysUnexpanded) {
  host.env["BIG"] = std::string(5000, 'x');
  char name[kScriptLineSize], value[kScriptLineSize];
  bool tooLong, hasValue;
  NextScriptLine("Title=%BIG%", name, value, kScriptLineSize, tooLong, hasValue);
  EXPECT_TRUE(hasValue);
  EXPECT_STREQ(name, "Title");
  EXPECT_STREQ(value, "%BIG%");
}

// NextParameter returns where to go on, or null when nothing is left, so an empty value gives no
// parameter while "" before a comma gives an empty one. Spaces depend on what came before: the one
// after the quoted b,z and its comma is dropped, but " a " keeps both of its own.
TEST_F(ScriptTest, Parameters) {
  struct Case {
    const char* value;
    Calls params;
  };
  const Case cases[] = {
      {"a,\"b,z\", d", {"a", "b,z", "d"}},
      {"\"\",x", {"", "x"}},
      {"\"\"x", {"\"x"}},
      {"say \"hi", {"say \"hi"}},             // no later quotation mark: an ordinary one
      {" a ,b", {" a ", "b"}},                 // leading and trailing spaces are kept
      {"a,\"\"\"q\"\"\",b", {"a", "\"q\"", "b"}},  // doubled marks inside quotes
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Calls got;
    char out[kScriptLineSize];
    const char* p = c.value;
    while ((p = NextParameter(p, out)) != nullptr) got.push_back(out);
    EXPECT_EQ(got, c.params);
  }
}

// The first line has five parameters, so the sixth arrives as an empty string and its entry ends
// in a bar. In the second line the quoted comma does not split, which leaves extra as the seventh.
TEST_F(ScriptTest, ShortcutGetsSixParametersAndDropsTheSeventh) {
  Run("Shortcut=D,app.exe,,My tool,Tool\nShortcut=P,\"a,b\",F,D,N,I,extra", ShortcutPhase);
  EXPECT_EQ(host.calls, (Calls{"Shortcut(D|app.exe||My tool|Tool|)", "Shortcut(P|a,b|F|D|N|I)"}));
}

// Spaces at the end of a block line are removed, while indentation and empty lines stay. The brace
// closes the block even with "tail" behind it.
TEST_F(ScriptTest, TextBlocks) {
  Run("Text\r\n{\r\nline one   \r\n  indented\r\n\r\nTitle=not a title here\r\n} tail\r\nafter",
      DialogPhase);
  ASSERT_NE(sfxState.textHtml, nullptr);
  EXPECT_STREQ(sfxState.textHtml, "line one\r\n  indented\r\n\r\nTitle=not a title here\r\n");
  // Block lines are read again as script lines: the Title line acts too.
  EXPECT_EQ(host.calls, (Calls{"SetWindowText(not a title here)"}));
}

// A break follows each value that has text; the empty third line adds neither text nor break.
TEST_F(ScriptTest, TextLinesAreJoinedWithBreaks) {
  Run("Text=A\nText=B\nText=", DialogPhase);
  EXPECT_STREQ(sfxState.textHtml, "A<br>B<br>");
}

// The text is cut between lines, never inside one: 16 lines take 64,032 characters and a 17th
// would make 68,034. The block has no closing brace, so the limit alone ends it.
TEST_F(ScriptTest, TextBlockStopsBeforeItsLimit) {
  std::string script = "Text\n{\n";
  for (int i = 0; i < 20; ++i) script += std::string(4000, char('a' + i)) + "\n";
  Run(script, DialogPhase);
  ASSERT_NE(sfxState.textHtml, nullptr);
  // 16 lines of 4000 characters and CR LF fit in 65,531; the 17th does not.
  EXPECT_EQ(std::strlen(sfxState.textHtml), 16u * 4002u);
}

TEST_F(ScriptTest, PathForms) {
  struct Case {
    const char* line;
    const char* programFiles;
    const char* destination;
  };
  const Case cases[] = {
      {"Path=Tools", "C:\\Program Files", "C:\\Program Files\\Tools"},
      {"Path=Tools", "C:\\Program Files\\", "C:\\Program Files\\Tools"},
      {"Path=Tools", "", "Tools"},
      {"Path=.\\Tools", "C:\\Program Files", "Tools"},
      {"Path=\\\\server\\share", "C:\\PF", "\\\\server\\share"},
      {"Path=\"D:\\My Apps\"", "C:\\PF", "D:\\My Apps"},
      {"Path=%TEMP%\\x", "C:\\PF", "C:\\Temp\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    host.programFiles = c.programFiles;
    host.destination.clear();
    Run(c.line, DialogPhase);
    EXPECT_EQ(host.destination, c.destination);
    EXPECT_STREQ(sfxState.scriptPath, c.destination);
  }
}

TEST_F(ScriptTest, PathIsIgnoredWithDestinationSwitchOrWhenTooLong) {
  CopyBounded(sfxState.switchDestination, "E:\\", kSfxNameSize);
  Run("Path=C:\\x", DialogPhase);
  sfxState.switchDestination[0] = 0;
  Run("Path=C:\\" + std::string(1021, 'l'), DialogPhase);
  EXPECT_TRUE(host.calls.empty());
}

// The saved path becomes the destination, while both paths are offered as choices, the script's
// first. The init run leaves no call, so the list shows the dialog run alone.
TEST_F(ScriptTest, PathOffersTheRememberedDestinationAndTheScriptOne) {
  host.saved = "D:\\Other";
  Run("SavePath\nPath=E:\\Tools", InitPhase);
  Run("SavePath\nPath=E:\\Tools", DialogPhase);
  EXPECT_TRUE(sfxState.savePath);
  EXPECT_EQ(host.calls, (Calls{"SetDestination(D:\\Other)", "AddChoice(E:\\Tools)", "AddChoice(D:\\Other)"}));
}

// Mode 1 is final, whether it was there at the start or came from Silent=1, so Silent=2 after it
// changes nothing; mode 2 can still be turned off. A missing or unknown Silent value means 2. For
// Overwrite the last known value wins and 5 is passed over. Update=F and Update=U add up until
// another letter clears both.
TEST_F(ScriptTest, SilentOverwriteUpdateRules) {
  struct Case {
    const char* script;
    int initialSilent;
    int silent;
    bool replaceAll, skipAll, freshen, update;
  };
  const Case cases[] = {
      {"Silent", 0, 2, false, false, false, false},
      {"Silent=1\nSilent=2", 0, 1, false, false, false, false},
      {"Silent=0", 2, 0, false, false, false, false},
      {"Silent=0", 1, 1, false, false, false, false},  // -s: every Silent line is ignored
      {"Silent=x", 0, 2, false, false, false, false},
      {"Overwrite", 0, 0, true, false, false, false},
      {"Overwrite=2", 0, 0, false, true, false, false},
      {"Overwrite=2\nOverwrite=5", 0, 0, false, true, false, false},
      {"Overwrite=1\nOverwrite=0", 0, 0, false, false, false, false},
      {"Update=u", 0, 0, false, false, false, true},
      {"Update=F\nUpdate=U", 0, 0, false, false, true, true},
      {"Update=F\nUpdate=U\nUpdate=X", 0, 0, false, false, false, false},
      {"Update", 0, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The Update flags add up, so those of one case would leak into the next without this. The
    // starting mode is set after the reset, which would wipe it.
    ResetSfxState();
    sfxState.silentMode = c.initialSilent;
    Run(c.script, SetupPhase);  // these three act in every phase
    EXPECT_EQ(sfxState.silentMode, c.silent);
    EXPECT_EQ(sfxState.replaceAll, c.replaceAll);
    EXPECT_EQ(sfxState.skipAll, c.skipAll);
    EXPECT_EQ(sfxState.freshenOnly, c.freshen);
    EXPECT_EQ(sfxState.updateOnly, c.update);
  }
}

// One script holds the commands of several phases, so each row shows both what acts and what stays
// quiet. Title and License both set the window text, but never in the same phase. SavePath changes
// only state, which is why the init row is empty.
TEST_F(ScriptTest, CommandsActOnlyInTheirPhase) {
  const std::string script =
      "Delete=*.tmp\nTitle=T\nSetup=setup.exe /S\nPresetup=pre.exe\nShortcut=D,a.exe\n"
      "License=L\n{\nok\n}\nSavePath\n";
  struct Case {
    ScriptPhase phase;
    Calls calls;
  };
  const Case cases[] = {
      {InitPhase, {}},
      {DialogPhase, {"SetWindowText(T)"}},
      {LicensePhase, {"SetWindowText(L)"}},
      {TempPhase, {}},
      {PresetupPhase, {"Presetup(pre.exe)"}},
      {DeletePhase, {"Delete(*.tmp)"}},
      {ShortcutPhase, {"Shortcut(D|a.exe||||)"}},
      {SetupPhase, {"Setup(setup.exe /S)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.phase));
    host.calls.clear();
    Run(script, c.phase);
    EXPECT_EQ(host.calls, c.calls);
  }
  // Checked after the loop on purpose: the licence text read in its own phase must outlast the
  // runs of the later phases.
  EXPECT_STREQ(sfxState.licenseText, "ok\r\n");
}

// The TempMode folder is made at once (before the question is shown) under a random name; a
// name taken in the meantime, by a planted link too, is never used: another is drawn. When no
// folder can be made the destination is empty, which the Install step refuses.
TEST_F(ScriptTest, TempModeMakesAnUnforeseeableFolderAtOnce) {
  Run("TempMode", InitPhase);
  EXPECT_TRUE(sfxState.tempMode);
  EXPECT_EQ(sfxState.silentMode, 2);
  // The name is KexSFX and the eight drawn bytes as two hex digits each, so first comes from draw
  // 0 and second from draw 1.
  const std::string first = "C:\\Temp\\KexSFX0001020304050607";
  const std::string second = "C:\\Temp\\KexSFX1011121314151617";
  struct Case {
    std::set<std::string> existing;  // names taken before the folder is made
    int draws;                       // random draws the system gives
    Calls calls;
    std::string folder;
  };
  // In the third case the only draw gives a taken name, so one Create fails and nothing is left to
  // try. In the fourth there is no draw at all, and no folder may be attempted under a guessable
  // name.
  const Case cases[] = {
      {{}, 1000, {"Create(" + first + ")", "SetDestination(" + first + ")"}, first},
      {{first}, 1000, {"Create(" + first + ")", "Create(" + second + ")", "SetDestination(" + second + ")"}, second},
      {{first}, 1, {"Create(" + first + ")", "SetDestination()"}, ""},
      {{}, 0, {"SetDestination()"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " draws " + std::to_string(c.draws));
    host.existing = c.existing;
    host.draws = c.draws;
    host.drawn = 0;
    host.calls.clear();
    Run("TempMode=Go on?@Temp", TempPhase);
    // The question comes after the folder calls, so only the leading ones are compared. This check
    // must stop the test first, or the range below could run past the end of calls.
    ASSERT_GE(host.calls.size(), c.calls.size());
    EXPECT_EQ(Calls(host.calls.begin(), host.calls.begin() + long(c.calls.size())), c.calls);
    EXPECT_STREQ(sfxState.tempFolder, c.folder.c_str());  // the one folder it may remove
    EXPECT_EQ(host.existing.count(c.folder), c.folder.empty() ? 0u : 1u);
  }
  // Sixteen names taken: no more draws after them.
  host.existing.clear();
  // Takes the names of draws 0 to 15, the last one ending in F7. The format must match the
  // interpreter's own, or a draw would find a free name.
  for (int n = 0; n < 16; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "C:\\Temp\\KexSFX%02X%02X%02X%02X%02X%02X%02X%02X", n * 16, n * 16 + 1,
                  n * 16 + 2, n * 16 + 3, n * 16 + 4, n * 16 + 5, n * 16 + 6, n * 16 + 7);
    host.existing.insert(name);
  }
  // Far more draws are offered than needed, so only the interpreter's own limit can stop it at 16.
  host.draws = 1000;
  host.drawn = 0;
  host.calls.clear();
  Run("TempMode", TempPhase);
  EXPECT_EQ(host.drawn, 16);
  EXPECT_STREQ(sfxState.tempFolder, "");
}

// The caption follows an at sign or a comma; when both occur, as in Go@on?,Setup, the comma
// splits. With silentSwitch nothing is asked and the run goes on as after a yes. A no closes the
// dialog with result 1.
TEST_F(ScriptTest, TempModeQuestions) {
  struct Case {
    const char* line;
    bool silentSwitch;
    bool yes;
    Calls calls;
  };
  const Case cases[] = {
      {"TempMode=Continue?@Setup", false, true, {"Ask(Continue?|Setup)"}},
      {"TempMode=Continue?,Setup", false, true, {"Ask(Continue?|Setup)"}},
      {"TempMode=Go@on?,Setup", false, true, {"Ask(Go@on?|Setup)"}},
      // An empty caption after the at sign: the whole value is the question.
      {"TempMode=Line\\none \\\\ok@", false, true, {"Ask(Line\none \\ok@|)"}},
      {"TempMode=Continue?@Setup", true, true, {}},
      {"TempMode=Continue?@Setup", false, false, {"Ask(Continue?|Setup)", "EndDialog(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetSfxState();
    sfxState.silentSwitch = c.silentSwitch;
    host.answerYes = c.yes;
    host.calls.clear();
    // Both resets belong together: with drawn alone at 0, the name made by the case before would
    // be taken, and a second Create would shift the calls compared below.
    host.existing.clear();
    host.drawn = 0;
    Run(c.line, TempPhase);
    // Create and SetDestination fill places 0 and 1 in every case, so the question, if there is
    // one, starts at 2.
    ASSERT_GE(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1], "SetDestination(C:\\Temp\\KexSFX0001020304050607)");
    EXPECT_EQ(Calls(host.calls.begin() + 2, host.calls.end()), c.calls);
    EXPECT_EQ(sfxState.cancelState, c.yes ? 0 : 1);
    EXPECT_EQ(sfxState.keepCurrentFolder, !c.yes);
  }
}

// The text is changed in place. Only a doubled backslash and \n are converted; \t and a lone
// backslash at the end stay as they are.
TEST_F(ScriptTest, UnescapeText) {
  char text[] = "a\\\\b\\nc\\t\\";
  UnescapeText(text);
  EXPECT_STREQ(text, "a\\b\nc\\t\\");
}

TEST_F(ScriptTest, NoScriptOrNoHostDoesNothing) {
  // Calls RunScript directly, because Run takes a std::string and that cannot be made from null.
  RunScript(kDialog, nullptr, DialogPhase);
  SetScriptHost(nullptr);
  RunScript(kDialog, "Title=x", DialogPhase);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace

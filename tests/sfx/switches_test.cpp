// ParseSwitches and NextArgument: the quoting rules and the switch table, as tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfx/switches.h"

namespace {

struct SwitchCase {
  const char* commandLine;
  const char* destination;
  const char* password;
  const char* setupParams;
  int silentMode;
  bool silentSwitch;
  bool elevated;
};

const SwitchCase kSwitchCases[] = {
    // Destination quoted around the folder, and the whole argument quoted after a hyphen.
    {"sfx.exe /D\"C:\\Program Files\\Tool\"", "C:\\Program Files\\Tool", "", "", 0, false, false},
    {"sfx.exe \"-dC:\\Program Files\\Tool\"", "C:\\Program Files\\Tool", "", "", 0, false, false},
    // Silent forms: only the third character counts.
    {"sfx.exe -S", "", "", "", 1, true, false},
    {"sfx.exe -s1", "", "", "", 1, true, false},
    {"sfx.exe -s1x", "", "", "", 1, true, false},
    {"sfx.exe /s2", "", "", "", 2, true, false},
    {"sfx.exe -s2q", "", "", "", 2, true, false},
    {"sfx.exe -s3", "", "", "", 0, false, false},
    {"sfx.exe -sq", "", "", "", 0, false, false},
    {"sfx.exe -SP/quiet", "", "", "/quiet", 0, false, false},
    {"sfx.exe \"-sp/S /D=x\"", "", "", "/S /D=x", 0, false, false},
    // Elevated relaunch: nothing may follow the letters.
    {"sfx.exe -el", "", "", "", 0, false, true},
    {"sfx.exe /EL", "", "", "", 0, false, true},
    {"sfx.exe -elx", "", "", "", 0, false, false},
    // A quotation mark inside a password is written twice.
    {"sfx.exe \"-pa\"\"b\"", "", "a\"b", "", 0, false, false},
    {"sfx.exe -p", "", "", "", 0, false, false},
    {"sfx.exe -psecret -pother", "", "other", "", 0, false, false},
    // The program's path is never a switch.
    {"-s2 -dX", "X", "", "", 0, false, false},
    {"\"-s\"", "", "", "", 0, false, false},
    // Unknown switches and plain arguments are ignored; blanks and tabs separate.
    {"sfx.exe  \t -x file -d\tC:\\A", "", "", "", 0, false, false},
    {"sfx.exe -el -s2 \"-dC:\\Dest\" \"-p\" \"-sp\"", "C:\\Dest", "", "", 2, true, true},
    {"", "", "", "", 0, false, false},
};

TEST(ParseSwitches, TableOfCommandLines) {
  for (const SwitchCase& c : kSwitchCases) {
    SCOPED_TRACE(c.commandLine);
    SfxState state{};
    ParseSwitches(c.commandLine, state);
    EXPECT_STREQ(state.switchDestination, c.destination);
    EXPECT_STREQ(state.switchPassword, c.password);
    EXPECT_STREQ(state.switchSetupParams, c.setupParams);
    EXPECT_EQ(state.silentMode, c.silentMode);
    EXPECT_EQ(state.silentSwitch, c.silentSwitch);
    EXPECT_EQ(state.elevatedRun, c.elevated);
  }
}

TEST(ParseSwitches, PasswordKeepsAtMost127Characters) {
  SfxState state{};
  std::string line = "sfx.exe -p" + std::string(200, 'k');
  ParseSwitches(line.c_str(), state);
  EXPECT_EQ(std::string(state.switchPassword), std::string(127, 'k'));
}

TEST(ParseSwitches, NullCommandLineReadsNothing) {
  SfxState state{};
  ParseSwitches(nullptr, state);
  EXPECT_EQ(state.silentMode, 0);
}

// The switches of unattended runs: /D= and /S as other installers spell them, -q, -log and the
// hand-over pipe of the elevated copy.
struct UnattendedCase {
  const char* commandLine;
  const char* destination;
  int silentMode;
  bool quiet;
  bool log;
  const char* logFile;
  const char* pipe;
};

const UnattendedCase kUnattendedCases[] = {
    {"sfx.exe /D=C:\\X", "C:\\X", 0, false, false, "", ""},
    {"sfx.exe \"/D=C:\\Program Files\\X\"", "C:\\Program Files\\X", 0, false, false, "", ""},
    {"sfx.exe -d=C:\\X", "C:\\X", 0, false, false, "", ""},
    {"sfx.exe -dC:\\A=B", "C:\\A=B", 0, false, false, "", ""},  // "=" inside a name stays
    {"sfx.exe /S", "", 1, false, false, "", ""},
    // -q alone is silent too: a quiet run never waits for Install. It keeps -s2.
    {"sfx.exe -q", "", 1, true, false, "", ""},
    {"sfx.exe /Q -s2", "", 2, true, false, "", ""},
    {"sfx.exe -s2 -q", "", 2, true, false, "", ""},
    {"sfx.exe -qx", "", 0, false, false, "", ""},
    {"sfx.exe -log", "", 0, false, true, "", ""},
    {"sfx.exe -LOG=C:\\logs\\run.log", "", 0, false, true, "C:\\logs\\run.log", ""},
    {"sfx.exe \"-log=C:\\my logs\\a.log\" -log", "", 0, false, true, "", ""},
    {"sfx.exe -log=", "", 0, false, false, "", ""},
    {"sfx.exe -logx -lo", "", 0, false, false, "", ""},
    {"sfx.exe -el -ch=kexsfx-0123abcd", "", 0, false, false, "", "kexsfx-0123abcd"},
    {"sfx.exe -ch", "", 0, false, false, "", ""},
};

TEST(ParseSwitches, UnattendedSwitches) {
  for (const UnattendedCase& c : kUnattendedCases) {
    SCOPED_TRACE(c.commandLine);
    SfxState state{};
    ParseSwitches(c.commandLine, state);
    EXPECT_STREQ(state.switchDestination, c.destination);
    EXPECT_EQ(state.silentMode, c.silentMode);
    EXPECT_EQ(state.silentSwitch, c.silentMode != 0);
    EXPECT_EQ(state.quietMode, c.quiet);
    EXPECT_EQ(state.logRequested, c.log);
    EXPECT_STREQ(state.logSwitchFile, c.logFile);
    EXPECT_STREQ(state.handOverPipe, c.pipe);
  }
}

struct ArgumentCase {
  const char* line;
  std::vector<std::string> arguments;
};

TEST(NextArgument, QuotingRules) {
  const ArgumentCase cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"  \"a b\"c d", {"a bc", "d"}},
      {"x\"\"y", {"x\"y"}},                  // two quotes give one, outside quotes
      {"\"x\"\"y\"", {"x\"y"}},              // and inside
      {"\"\"\"q\"\"\" r", {"\"q\"", "r"}},   // three outside: open, then a literal
      {"a\"\"\"b c\"", {"a\"b c"}},          // three in the middle: literal, then open
      {"\"unterminated arg", {"unterminated arg"}},
      {"\"\"", {"\""}},                      // two marks alone are one literal
      {"   ", {}},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> got;
    char arg[kArgumentSize];
    for (const char* p = NextArgument(c.line, arg); p; p = NextArgument(p, arg)) got.push_back(arg);
    EXPECT_EQ(got, c.arguments);
  }
}

TEST(NextArgument, LongArgumentIsCutAt1023AndGoesOn) {
  std::string line = "prog " + std::string(1500, 'z');
  char arg[kArgumentSize];
  const char* p = NextArgument(line.c_str(), arg);
  p = NextArgument(p, arg);
  EXPECT_EQ(std::string(arg).size(), 1023u);
  p = NextArgument(p, arg);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(arg).size(), 477u);
  EXPECT_EQ(NextArgument(p, arg), nullptr);
}

TEST(ParseSwitches, LongDestinationArgumentRestIsAnotherArgument) {
  // The 1023 kept characters set the destination; the rest, starting with -s2, is a switch.
  std::string line = "prog -d" + std::string(1021, 'D') + "-s2";
  SfxState state{};
  ParseSwitches(line.c_str(), state);
  EXPECT_EQ(std::string(state.switchDestination), std::string(1021, 'D'));
  EXPECT_EQ(state.silentMode, 2);
}

}  // namespace

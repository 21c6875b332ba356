// ParseSwitches and NextArgument: the quoting rules and the switch table, as tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfx/switches.h"

namespace {

// What ParseSwitches set, as one line: the fields that differ from a fresh state, in the order
// of SfxState, separated by '|' (a text field as name=value, a flag by its name).
std::string Parsed(const SfxState& s) {
  std::string out;
  auto add = [&out](const std::string& item) { out += (out.empty() ? "" : "|") + item; };
  if (*s.switchDestination) add(std::string("dest=") + s.switchDestination);
  if (*s.switchPassword) add(std::string("password=") + s.switchPassword);
  if (*s.switchSetupParams) add(std::string("setup=") + s.switchSetupParams);
  if (s.silentMode) add("silent=" + std::to_string(s.silentMode));
  if (s.silentSwitch) add("silent-switch");
  if (s.elevatedRun) add("elevated");
  if (s.quietMode) add("quiet");
  if (s.logRequested) add("log");
  if (*s.logSwitchFile) add(std::string("log=") + s.logSwitchFile);
  if (*s.handOverPipe) add(std::string("pipe=") + s.handOverPipe);
  return out;
}

struct SwitchCase {
  std::string commandLine;
  std::string parsed;  // Parsed() of the state afterwards; "" leaves every field as it was
};

const std::vector<SwitchCase>& SwitchCases() {
  static const std::vector<SwitchCase> cases = {
      // Destination quoted around the folder, and the whole argument quoted after a hyphen.
      {"sfx.exe /D\"C:\\Program Files\\Tool\"", "dest=C:\\Program Files\\Tool"},
      {"sfx.exe \"-dC:\\Program Files\\Tool\"", "dest=C:\\Program Files\\Tool"},
      // Silent forms: only the third character counts.
      {"sfx.exe -S", "silent=1|silent-switch"},
      {"sfx.exe -s1", "silent=1|silent-switch"},
      {"sfx.exe -s1x", "silent=1|silent-switch"},
      {"sfx.exe /s2", "silent=2|silent-switch"},
      {"sfx.exe -s2q", "silent=2|silent-switch"},
      {"sfx.exe -s3", ""},
      {"sfx.exe -sq", ""},
      {"sfx.exe -SP/quiet", "setup=/quiet"},
      {"sfx.exe \"-sp/S /D=x\"", "setup=/S /D=x"},
      // Elevated relaunch: nothing may follow the letters.
      {"sfx.exe -el", "elevated"},
      {"sfx.exe /EL", "elevated"},
      {"sfx.exe -elx", ""},
      // A quotation mark inside a password is written twice; the last -p wins; at most 127
      // characters are kept.
      {"sfx.exe \"-pa\"\"b\"", "password=a\"b"},
      {"sfx.exe -p", ""},
      {"sfx.exe -psecret -pother", "password=other"},
      {"sfx.exe -p" + std::string(200, 'k'), "password=" + std::string(127, 'k')},
      // The program's path is never a switch.
      {"-s2 -dX", "dest=X"},
      {"\"-s\"", ""},
      // Unknown switches and plain arguments are ignored; blanks and tabs separate.
      {"sfx.exe  \t -x file -d\tC:\\A", ""},
      {"sfx.exe -el -s2 \"-dC:\\Dest\" \"-p\" \"-sp\"", "dest=C:\\Dest|silent=2|silent-switch|elevated"},
      {"", ""},
      // An argument is cut at 1023 characters: the kept ones set the destination, and the rest,
      // starting with -s2, is a switch of its own.
      {"prog -d" + std::string(1021, 'D') + "-s2", "dest=" + std::string(1021, 'D') + "|silent=2|silent-switch"},
      // The switches of unattended runs: /D= and /S as other installers spell them, -q, -log and
      // the hand-over pipe of the elevated copy.
      {"sfx.exe /D=C:\\X", "dest=C:\\X"},
      {"sfx.exe \"/D=C:\\Program Files\\X\"", "dest=C:\\Program Files\\X"},
      {"sfx.exe -d=C:\\X", "dest=C:\\X"},
      {"sfx.exe -dC:\\A=B", "dest=C:\\A=B"},  // "=" inside a name stays
      {"sfx.exe /S", "silent=1|silent-switch"},
      // -q alone is silent too: a quiet run never waits for Install. It keeps -s2.
      {"sfx.exe -q", "silent=1|silent-switch|quiet"},
      {"sfx.exe /Q -s2", "silent=2|silent-switch|quiet"},
      {"sfx.exe -s2 -q", "silent=2|silent-switch|quiet"},
      {"sfx.exe -qx", ""},
      {"sfx.exe -log", "log"},
      {"sfx.exe -LOG=C:\\logs\\run.log", "log|log=C:\\logs\\run.log"},
      {"sfx.exe \"-log=C:\\my logs\\a.log\" -log", "log"},
      {"sfx.exe -log=", ""},
      {"sfx.exe -logx -lo", ""},
      {"sfx.exe -el -ch=kexsfx-0123abcd", "elevated|pipe=kexsfx-0123abcd"},
      {"sfx.exe -ch", ""},
  };
  return cases;
}

TEST(ParseSwitches, TableOfCommandLines) {
  for (const SwitchCase& c : SwitchCases()) {
    SCOPED_TRACE(c.commandLine);
    SfxState state{};
    ParseSwitches(c.commandLine.c_str(), state);
    EXPECT_EQ(Parsed(state), c.parsed);
  }
}

TEST(ParseSwitches, NullCommandLineReadsNothing) {
  SfxState state{};
  ParseSwitches(nullptr, state);
  EXPECT_EQ(Parsed(state), "");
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

}  // namespace

// BuildElevatedParameters and ToUniversalPath: what the elevated copy is told, read back through
// the module's own switch parser, with a stand-in for the network-drive lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/charset.h"
#include "sfx/elevation.h"
#include "sfx/switches.h"

namespace {

std::vector<std::wstring> asked;  // paths handed to the resolver

// Drive M: is mapped to \\server\share; every other drive is local.
bool FakeResolver(const wchar_t* path, wchar_t* out, int size) {
  // Recorded before the drive is checked, so a lookup that is declined, as for c:\data, counts as
  // well.
  asked.push_back(path);
  if (path[0] != L'M' && path[0] != L'm') return false;
  // Skipping two characters drops the drive letter and colon: M:\data becomes \\server\share\data.
  std::wstring unc = std::wstring(L"\\\\server\\share") + (path + 2);
  // The size counts characters and includes the terminator, which is copied along with the text.
  if (int(unc.size()) + 1 > size) return false;
  std::copy(unc.c_str(), unc.c_str() + unc.size() + 1, out);
  return true;
}

std::string Narrow(const wchar_t* wide) {
  char out[4096];
  EXPECT_TRUE(WideToAnsi(wide, out, sizeof out));
  return out;
}

// The rows pin down that the last field selects "-s -q" over "-s2", that quotes inside a value are
// doubled, that "-sp" is present even without parameters, and that a null or empty log or pipe
// name adds no switch. Destination and log path both go through the resolver.
TEST(BuildElevatedParameters, LinesForTheElevatedCopy) {
  const struct {
    ElevatedLaunch launch;
    const wchar_t* parameters;
  } cases[] = {
      {{L"C:\\Dest", L"", nullptr, nullptr, false}, L"-el -s2 \"-dC:\\Dest\" \"-sp\""},
      {{L"M:\\apps\\tool", L"/S", L"m:\\logs\\run.log", L"kexsfx-00ff", true},
       L"-el -s -q \"-d\\\\server\\share\\apps\\tool\" \"-sp/S\" \"-log=\\\\server\\share\\logs\\run.log\" -ch=kexsfx-00ff"},
      {{L"C:\\say \"hi\"", L"a \"b\"", L"", L"", false}, L"-el -s2 \"-dC:\\say \"\"hi\"\"\" \"-spa \"\"b\"\"\""},
  };
  for (const auto& c : cases) {
    wchar_t out[2048];
    ASSERT_TRUE(BuildElevatedParameters(c.launch, FakeResolver, out, 2048));
    EXPECT_EQ(std::wstring(out), c.parameters);
  }
}

// Checks builder and parser against each other: a destination with spaces and quotes must come
// back unchanged apart from its mapped drive, and the parameters must stay one value despite their
// space.
TEST(BuildElevatedParameters, TheCopyReadsBackWhatItIsGiven) {
  ElevatedLaunch launch{L"M:\\Program Files\\Tool \"x\"", L"/quiet /norestart", L"C:\\Temp\\setup.log",
                        L"kexsfx-0123456789abcdef", true};
  wchar_t out[2048];
  ASSERT_TRUE(BuildElevatedParameters(launch, FakeResolver, out, 2048));
  SfxState state{};
  // "setup.exe " takes the place of the program name that starts a real command line.
  ParseSwitches(("setup.exe " + Narrow(out)).c_str(), state);
  EXPECT_TRUE(state.elevatedRun);
  EXPECT_TRUE(state.quietMode);
  EXPECT_EQ(state.silentMode, 1);
  EXPECT_STREQ(state.switchDestination, "\\\\server\\share\\Program Files\\Tool \"x\"");
  EXPECT_STREQ(state.switchSetupParams, "/quiet /norestart");
  EXPECT_TRUE(state.logRequested);
  EXPECT_STREQ(state.logSwitchFile, "C:\\Temp\\setup.log");
  EXPECT_STREQ(state.handOverPipe, "kexsfx-0123456789abcdef");
  // The launch carries the name of a pipe but no password, so parsing must leave the password
  // empty.
  EXPECT_STREQ(state.switchPassword, "");
}

// The folder alone has 303 characters, more than the first buffer holds. The whole line comes to
// 321 and a terminator, which fits in 512.
TEST(BuildElevatedParameters, TooLongForTheBufferFails) {
  std::wstring folder = L"C:\\" + std::wstring(300, L'f');
  ElevatedLaunch launch{folder.c_str(), L"", nullptr, nullptr, false};
  wchar_t out[256];
  EXPECT_FALSE(BuildElevatedParameters(launch, FakeResolver, out, 256));
  wchar_t enough[512];
  EXPECT_TRUE(BuildElevatedParameters(launch, FakeResolver, enough, 512));
}

// A drive letter leads to exactly one lookup, and when that fails the path is kept as it is.
// Network, relative and empty paths must be copied through without asking the resolver.
TEST(ToUniversalPath, OnlyDriveLetterPathsAreLookedUp) {
  const struct {
    const wchar_t* path;
    const wchar_t* result;
    bool lookedUp;
  } cases[] = {
      {L"M:\\data", L"\\\\server\\share\\data", true},
      {L"c:\\data", L"c:\\data", true},
      {L"\\\\host\\s\\data", L"\\\\host\\s\\data", false},
      {L"relative\\data", L"relative\\data", false},
      {L"", L"", false},
  };
  for (const auto& c : cases) {
    // Emptied for each row, since the list is shared by all tests here and the size check below
    // must count this path's lookups alone.
    asked.clear();
    wchar_t out[256];
    ToUniversalPath(c.path, FakeResolver, out, 256);
    EXPECT_EQ(std::wstring(out), c.result);
    EXPECT_EQ(asked.size(), c.lookedUp ? 1u : 0u);
  }
}

}  // namespace

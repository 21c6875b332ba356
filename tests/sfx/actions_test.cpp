// The installer actions' portable rules: Setup/Presetup command splitting (with -sp and the
// switch written right after the file name), the waits, the TempMode and Delete guards, the
// shortcut's target split and link path, and registry value names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sfx/actions.h"

namespace {

// Checks how the installer's text commands are taken apart and which folders its delete rules
// accept, without starting a program or touching the disk. Tables of cases pass strings to the
// functions, which answer with a yes or no, a number, or text written into fixed-size output
// buffers. File existence, needed to split a shortcut target, comes from a callback that looks in
// a set of names. The length limits of the launch command and the link path are tested on their
// own, since too long an input has to be refused.
struct LaunchCase {
  const char* command;
  const char* setupParams;
  const char* file;
  const char* retryFile;
  const char* parameters;
};

// Non-empty setupParams replace the command's own parameters. For a quoted command, retryFile
// keeps the opening quotation mark and file does not. The parameters then start with a space,
// because the closing mark, not the space after it, ended the file.
TEST(LaunchCommand, SplitsFileAndParameters) {
  const LaunchCase cases[] = {
      {"setup.exe /S", "", "setup.exe", "setup.exe", "/S"},
      {"setup.exe /S", "/quiet", "setup.exe", "setup.exe", "/quiet"},
      {"setup.exe", "", "setup.exe", "setup.exe", ""},
      // The closing quotation mark becomes the space that ends the file.
      {"\"C:\\My App\\setup.exe\" /x y", "", "C:\\My App\\setup.exe", "\"C:\\My App\\setup.exe", " /x y"},
      {"\"C:\\My App\\setup.exe\"", "", "C:\\My App\\setup.exe", "\"C:\\My App\\setup.exe", ""},
      // A switch written right after the file name: the file is cut before it.
      {"setup.exe/S", "", "setup.exe", "setup.exe", "/S"},
      {"setup.exe/S /v", "-x", "setup.exe", "setup.exe", "-x"},
      // A quotation mark without a closing one leaves the rest as the file.
      {"\"odd name.exe", "", "odd name.exe", "\"odd name.exe", ""},
      {"readme.txt", "", "readme.txt", "readme.txt", ""},
      // A leading "/" is the first character, never a switch after a file.
      {"/weird", "", "/weird", "/weird", ""},
  };
  for (const LaunchCase& c : cases) {
    LaunchCommand out;
    ASSERT_TRUE(SplitLaunchCommand(c.command, c.setupParams, out)) << c.command;
    EXPECT_STREQ(out.file, c.file) << c.command;
    EXPECT_STREQ(out.retryFile, c.retryFile) << c.command;
    EXPECT_STREQ(out.parameters, c.parameters) << c.command;
  }
}

// The limit includes the terminator, so a command of exactly kLaunchCommandLimit characters is
// refused.
TEST(LaunchCommand, TooLongIsNotRun) {
  LaunchCommand out;
  EXPECT_TRUE(SplitLaunchCommand(std::string(kLaunchCommandLimit - 1, 'a').c_str(), "", out));
  EXPECT_FALSE(SplitLaunchCommand(std::string(kLaunchCommandLimit, 'a').c_str(), "", out));
}

// The extension decides first: an .exe in any case waits 0. For other files presetup gives 200
// even in temp mode; without it temp mode gives 7000 and the rest 1000.
TEST(LaunchCommand, VerbAndWaits) {
  EXPECT_TRUE(IsInfFile("C:\\x\\install.INF"));
  EXPECT_FALSE(IsInfFile("install.inf.txt"));
  EXPECT_FALSE(IsInfFile("inf"));
  struct {
    const char* file;
    bool tempMode, presetup;
    int wait;
  } const cases[] = {
      {"setup.exe", false, false, 0},     {"SETUP.EXE", true, false, 0},
      {"readme.txt", false, false, 1000}, {"readme.txt", true, false, 7000},
      {"readme.txt", false, true, 200},   {"readme.txt", true, true, 200},
      {"install.inf", false, false, 1000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DocumentWait(c.file, c.tempMode, c.presetup), c.wait) << c.file << c.tempMode << c.presetup;
}

// Only the last part of the path counts, and it must begin with "KexSFX" in any case, with or
// without more after it. A matching folder higher up does not qualify what lies inside it.
TEST(TempFolder, OnlyKexSfxFoldersAreRemoved) {
  EXPECT_TRUE(IsTempFolderName("C:\\Temp\\KexSFX0"));
  EXPECT_TRUE(IsTempFolderName("C:\\Temp\\kexsfx12"));
  EXPECT_TRUE(IsTempFolderName("KexSFX"));
  EXPECT_FALSE(IsTempFolderName("C:\\Temp\\KexSF"));
  EXPECT_FALSE(IsTempFolderName("C:\\KexSFX0\\Program"));
  EXPECT_FALSE(IsTempFolderName("C:\\Users\\me\\Downloads"));
  EXPECT_FALSE(IsTempFolderName("C:\\"));
}

// It takes both a root and a wildcard to stop: "old" may be deleted from "D:\" and "*" may run in
// "D:\App". A drive or share counts as a root with or without its closing backslash.
TEST(DeleteMatching, StopsAtRootsForWildcardMasks) {
  struct {
    const char* folder;
    const char* mask;
    bool stops;
  } const cases[] = {
      {"D:\\", "*", true},           {"D:\\", "*.tmp", true},        {"D:\\", "old", false},
      {"D:\\App", "*", false},       {"D:\\App", "*.tmp", false},    {"D:", "*", true},
      {"\\\\server\\share\\", "*", true}, {"\\\\server\\share\\dir", "*", false},
      {"\\\\server\\share", "*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(DeleteStopsAtRoot(c.folder, c.mask), c.stops) << c.folder << " " << c.mask;
}

// Each colon, slash and backslash becomes one "%", so the name has the same length as the path:
// ":\" gives "%%".
TEST(SavedPath, ValueNames) {
  char out[kSfxNameSize];
  PathValueName("E:\\Tools", out, kSfxNameSize);
  EXPECT_STREQ(out, "E%%Tools");
  PathValueName("\\\\srv/a:b", out, kSfxNameSize);
  EXPECT_STREQ(out, "%%srv%a%b");
  PathValueName("", out, kSfxNameSize);
  EXPECT_STREQ(out, "");
}

// The first letter decides, in either case. An empty or unknown one gets the same folder as "D".
TEST(Shortcut, FolderIds) {
  EXPECT_EQ(ShortcutFolderId("P"), 2);
  EXPECT_EQ(ShortcutFolderId("programs"), 2);
  EXPECT_EQ(ShortcutFolderId("s"), 11);
  EXPECT_EQ(ShortcutFolderId("T"), 7);
  EXPECT_EQ(ShortcutFolderId("D"), 16);
  EXPECT_EQ(ShortcutFolderId(""), 16);
  EXPECT_EQ(ShortcutFolderId("x"), 16);
}

// Stands in for the existence check. The context pointer must be the set itself, and a name has to
// match a whole entry, case included.
bool InSet(const char* name, void* context) {
  return static_cast<std::set<std::string>*>(context)->count(name) != 0;
}

TEST(Shortcut, TargetSplit) {
  // The entry that ends in " /a" makes a file name which looks like a file with a switch, so a
  // split at the first space would be wrong.
  std::set<std::string> existing = {"app.exe", "My Tool\\run.exe", "My Tool\\run.exe /a"};
  struct {
    const char* target;
    const char* file;
    const char* arguments;
  } const cases[] = {
      {"app.exe", "app.exe", ""},
      {"app.exe /x", "app.exe", "/x"},
      {"app.exe    -v  -q", "app.exe", "-v  -q"},
      {"app.exe/x", "app.exe", "/x"},
      {"\"C:\\a b\\tool.exe\" -z", "C:\\a b\\tool.exe", " -z"},
      {"\"unclosed.exe -z", "unclosed.exe -z", ""},
      // The longest existing beginning wins.
      {"My Tool\\run.exe /a /b", "My Tool\\run.exe /a", "/b"},
      {"missing.exe /x", "missing.exe /x", ""},
  };
  for (const auto& c : cases) {
    char file[kSfxNameSize], arguments[kSfxNameSize];
    // A quoted target is split at its closing mark without a lookup, so its file need not be in
    // the set. Otherwise the beginning has to exist, or the whole text stays the file. The spaces
    // between file and arguments are dropped, but those inside the arguments stay.
    SplitShortcutTarget(c.target, InSet, &existing, file, arguments);
    EXPECT_STREQ(file, c.file) << c.target;
    EXPECT_STREQ(arguments, c.arguments) << c.target;
  }
}

// An empty name is replaced by the name part of the target, and folders in a given name are
// dropped, so "sub\Named" becomes "Named.lnk". The extension is added unless it is there in any
// case. Just one backslash joins the parts, whether or not the special folder ends with one.
TEST(Shortcut, LinkPaths) {
  struct {
    const char* special;
    const char* folder;
    const char* name;
    const char* target;
    const char* link;
    const char* folderPath;
  } const cases[] = {
      {"C:\\Desk", "", "Tool", "app.exe", "C:\\Desk\\Tool.lnk", "C:\\Desk\\"},
      {"C:\\Desk\\", "", "", "app.exe", "C:\\Desk\\app.exe.lnk", "C:\\Desk\\"},
      // The name part of the target as written: a "/" separates like "\\", so the link's name
      // never holds a character that Windows reads as a folder separator.
      {"C:\\Progs", "Tools", "", "app.exe /x", "C:\\Progs\\Tools\\x.lnk", "C:\\Progs\\Tools\\"},
      {"C:\\Progs", "", "Run.LNK", "x", "C:\\Progs\\Run.LNK", "C:\\Progs\\"},
      {"C:\\Progs", "", "sub\\Named", "x", "C:\\Progs\\Named.lnk", "C:\\Progs\\"},
      {"", "", "Tool", "x", "\\Tool.lnk", ""},
  };
  for (const auto& c : cases) {
    char link[kSfxNameSize], folderPath[kSfxNameSize];
    ASSERT_TRUE(ShortcutLinkPath(c.special, c.folder, c.name, c.target, link, folderPath)) << c.target;
    EXPECT_STREQ(link, c.link);
    EXPECT_STREQ(folderPath, c.folderPath);
  }
  char link[kSfxNameSize], folderPath[kSfxNameSize];
  // This folder alone fills the buffer and leaves no room for the terminator, so the call has to
  // fail instead of giving a cut path.
  std::string longFolder(kSfxNameSize, 'f');
  EXPECT_FALSE(ShortcutLinkPath("C:\\D", longFolder.c_str(), "n", "t", link, folderPath));
}

}  // namespace

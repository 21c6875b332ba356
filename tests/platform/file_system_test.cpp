// File-system services on a scratch folder: DirScanner masks and the entries it never returns,
// FastFind, wide names of non-ASCII entries, MakeDir results, CreatePath's walk, folder times,
// attributes, deletion and full path names.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "platform/file.h"
#include "platform/path.h"
#include "support/scratch_dir.h"

namespace {

class FileSystemTest : public testing::Test {
 protected:
  // `leaf` inside the scratch folder, joined with '\' as the system builds paths.
  std::string In(const std::string& leaf) { return dir.Root() + "\\" + leaf; }

  // Runs a whole search and returns the leaf names, with "/" added to folders. A set is used
  // because the order in which the system lists entries is not part of the contract.
  std::set<std::string> Scan(const std::string& mask) {
    DirScanner scanner;
    scanner.SetMask(mask.c_str());
    std::set<std::string> names;
    // PointToName points into the mask at its last component, so the difference is the length of
    // the folder part with its separator: "C:\t\*.txt" gives "C:\t\". Each returned name must
    // begin with that same text.
    std::string folder = mask.substr(0, size_t(PointToName(mask.c_str()) - mask.c_str()));
    FindData data;
    while (scanner.Next(&data)) {
      EXPECT_EQ(std::string(data.Name).substr(0, folder.size()), folder) << data.Name;
      names.insert(std::string(PointToName(data.Name)) + (data.IsDirectory ? "/" : ""));
    }
    return names;
  }

  ScratchDir dir;
};

// "*.*" also has to match "sub", which has no dot, and "*.txt" has to match "b.TXT", as case does
// not count.
TEST_F(FileSystemTest, DirScannerMasks) {
  dir.Write("a.txt", "aaa");
  dir.Write("b.TXT", "b");
  dir.Write("c.dat", "c");
  ASSERT_EQ(MakeDir(In("sub").c_str(), nullptr, 0), 0);
  EXPECT_EQ(Scan(In("*")), (std::set<std::string>{"a.txt", "b.TXT", "c.dat", "sub/"}));
  EXPECT_EQ(Scan(In("*.*")), (std::set<std::string>{"a.txt", "b.TXT", "c.dat", "sub/"}));
  EXPECT_EQ(Scan(In("*.txt")), (std::set<std::string>{"a.txt", "b.TXT"}));
  EXPECT_EQ(Scan(In("?.dat")), (std::set<std::string>{"c.dat"}));
  EXPECT_TRUE(Scan(In("*.none")).empty());
  EXPECT_TRUE(Scan(In("sub\\*")).empty()) << "an empty folder: no . and ..";
}

TEST_F(FileSystemTest, DirScannerEmptyMaskAndRestart) {
  DirScanner scanner;
  FindData data;
  // No mask has been set yet, so the search ends at once instead of listing some default folder.
  EXPECT_FALSE(scanner.Next(&data));
  dir.Write("one", "1");
  // A mask without wildcards finds its one entry and then ends; the scanner is left exhausted for
  // the restart below.
  scanner.SetMask(In("one").c_str());
  EXPECT_TRUE(scanner.Next(&data));
  EXPECT_FALSE(scanner.Next(&data));
  scanner.SetMask(In("o*").c_str());
  EXPECT_TRUE(scanner.Next(&data)) << "a new mask starts a new search";
  EXPECT_STREQ(PointToName(data.Name), "one");
  EXPECT_EQ(data.Size, 1u);
}

TEST_F(FileSystemTest, DirScannerOnTheOtherFamilyUsesTheNarrowMask) {
  dir.Write("n1.txt", "1");
  dir.Write("n2.txt", "22");
  // The override is global, so results are only collected while it is active and it is lifted
  // before the ASSERT, which could otherwise leave the test with the override still set.
  SetNtMajorVersionForTest(0);
  std::set<std::string> names = Scan(In("n*.txt"));
  FindData data;
  bool found = DirScanner::FastFind(In("n2.txt").c_str(), nullptr, &data);
  SetNtMajorVersionForTest(-1);
  EXPECT_EQ(names, (std::set<std::string>{"n1.txt", "n2.txt"}));
  ASSERT_TRUE(found);
  EXPECT_EQ(data.Size, 2u);
  EXPECT_EQ(std::string(data.Name), In("n2.txt"));
}

TEST_F(FileSystemTest, FastFind) {
  dir.Write("file.bin", "12345");
  FindData data;
  // A mask is refused even though it would match file.bin: FastFind looks up one exact name.
  EXPECT_FALSE(DirScanner::FastFind(In("*.bin").c_str(), nullptr, &data)) << "wildcards";
  EXPECT_FALSE(DirScanner::FastFind(In("missing").c_str(), nullptr, &data));
  ASSERT_TRUE(DirScanner::FastFind(In("file.bin").c_str(), nullptr, &data));
  EXPECT_EQ(data.Size, 5u);
  EXPECT_FALSE(data.IsDirectory);
  EXPECT_EQ(data.WideName[0], 0) << "a printable ASCII name travels narrow only";
  EXPECT_EQ(std::string(data.Name), In("file.bin"));
  FileTime now;
  now.SetNow();
  // Allows a difference of one year, so a run that crosses New Year still passes.
  EXPECT_LE(std::abs(int(now.Year) - int(data.ModificationTime.Year)), 1);
  EXPECT_EQ(data.DosTime, data.ModificationTime.ToDos());
  ASSERT_TRUE(DirScanner::FastFind(dir.Root().c_str(), nullptr, &data));
  EXPECT_TRUE(data.IsDirectory);
}

// Found by a walk and by FastFind, a name that is not plain ASCII keeps its wide form; also one
// whose narrow form is all "?" and so looks like ASCII (Cyrillic under 1252).
TEST_F(FileSystemTest, NonAsciiNamesKeepTheirWideName) {
  wchar_t wideRoot[kNameSize];
  ASSERT_TRUE(AnsiToWide(dir.Root().c_str(), wideRoot, kNameSize));
  const std::wstring root = wideRoot;
  for (const wchar_t* leaf : {L"caf\u00e9\u4e2d.txt", L"\u041f\u0451\u0442\u0440.txt"}) {
    std::wstring name = root + L"\\" + leaf;
    // Reports the leaf's length instead of its text, which may not be printable. The 1 is for the
    // backslash: the first leaf gives 9 units, the second 8.
    SCOPED_TRACE(testing::Message() << "leaf of " << name.size() - root.size() - 1 << " units");
    {
      File out;
      ASSERT_TRUE(out.Create(nullptr, name.c_str()));
      out.Write("x", 1);
      ASSERT_TRUE(out.Close());
    }
    EXPECT_TRUE(FileExists(nullptr, name.c_str()));
    DirScanner scanner;
    std::wstring mask = root + L"\\*.txt";
    char narrowMask[kNameSize];
    ASSERT_TRUE(WideToAnsi(mask.c_str(), narrowMask, kNameSize));
    scanner.SetMask(narrowMask, mask.c_str());
    FindData data;
    ASSERT_TRUE(scanner.Next(&data));
    EXPECT_EQ(std::wstring(data.WideName), name);
    // Holds because each round deletes its file at the end; a leftover from the first leaf would
    // match "*.txt" here too.
    EXPECT_FALSE(scanner.Next(&data));
    char narrow[kNameSize];
    // The narrow form may have lost characters to the code page, so the lookup below has to find
    // the file by the wide name passed with it.
    WideToAnsi(name.c_str(), narrow, kNameSize);
    ASSERT_TRUE(DirScanner::FastFind(narrow, name.c_str(), &data));
    EXPECT_EQ(std::wstring(data.WideName), name);
    EXPECT_TRUE(DeleteFileByName(nullptr, name.c_str()));
    EXPECT_FALSE(FileExists(nullptr, name.c_str()));
  }
}

// The three results are distinct: 0 when the folder was made, 1 when it already exists, 2 when its
// parent is missing.
TEST_F(FileSystemTest, MakeDirResults) {
  EXPECT_EQ(MakeDir(In("new").c_str(), nullptr, 0), 0);
  EXPECT_EQ(MakeDir(In("new").c_str(), nullptr, 0), 1) << "exists";
  EXPECT_EQ(MakeDir(In("missing\\below").c_str(), nullptr, 0), 2);
  EXPECT_TRUE(IsDirAttr(GetFileAttr(In("new").c_str(), nullptr)));
  // IsDirAttr has to reject the failure value, because callers pass it GetFileAttr's result
  // without checking, as the CreatePath tests do.
  EXPECT_FALSE(IsDirAttr(kInvalidAttributes));
  EXPECT_EQ(GetFileAttr(In("absent").c_str(), nullptr), kInvalidAttributes);
}

// skipLast leaves out the last component, as for a path that ends in a file name. With a trailing
// separator there is no last name to leave out, so "x\y\" makes both x and x\y.
TEST_F(FileSystemTest, CreatePathWalk) {
  struct Case {
    const char* path;
    bool skipLast;
    std::set<std::string> folders;
  } cases[] = {
      {"x\\y\\z", false, {"x", "x\\y", "x\\y\\z"}},
      {"x\\y\\z", true, {"x", "x\\y"}},
      {"x\\y\\", false, {"x", "x\\y"}},
  };
  const char* all[] = {"x", "x\\y", "x\\y\\z"};
  for (const Case& c : cases) {
    // A new scratch folder for each row, otherwise the x\y\z made by the first row would make the
    // others see folders they did not create.
    ScratchDir fresh;
    std::string base = fresh.Root() + "\\";
    CreatePath((base + c.path).c_str(), nullptr, c.skipLast);
    for (const char* folder : all) {
      bool exists = IsDirAttr(GetFileAttr((base + folder).c_str(), nullptr));
      EXPECT_EQ(exists, c.folders.count(folder) == 1) << c.path << " " << folder;
    }
  }
}

TEST_F(FileSystemTest, CreatePathWithAWidePath) {
  wchar_t wide[kNameSize];
  std::string base = dir.Root();
  ASSERT_TRUE(AnsiToWide(base.c_str(), wide, kNameSize));
  std::wstring widePath = std::wstring(wide) + L"\\w1\\\u4e2d\\w3";
  char narrow[kNameSize];
  ASSERT_TRUE(WideToAnsi(widePath.c_str(), narrow, kNameSize));
  // False: the prefixes that already exist (the scratch folder and above) fail MakeDir.
  EXPECT_FALSE(CreatePath(narrow, widePath.c_str(), false));
  // Checked by the wide name, since the middle folder's character may have no narrow form. The
  // result above cannot tell whether the folders were made, so the attributes decide.
  EXPECT_TRUE(IsDirAttr(GetFileAttr(nullptr, widePath.c_str())));
}

TEST_F(FileSystemTest, FolderTimesAndAttributes) {
  ASSERT_EQ(MakeDir(In("timed").c_str(), nullptr, 0), 0);
  FileTime when;
  when.SetFromDos(0x39307236);
  FileTime unset;
  // A FileTime that was never set and a null pointer are both accepted for the times that should
  // not be changed.
  EXPECT_TRUE(SetDirTime(In("timed").c_str(), nullptr, &when, &unset, nullptr));
  FindData data;
  ASSERT_TRUE(DirScanner::FastFind(In("timed").c_str(), nullptr, &data));
  EXPECT_EQ(data.DosTime, 0x39307236u);

  std::string file = dir.Write("ro.txt", "r");
  // Being read-only must neither stop the time from being set nor be lost by it, so the attribute
  // is checked again after the call.
  EXPECT_TRUE(SetFileAttr(file.c_str(), nullptr, kAttrReadOnly));
  when.SetFromDos(0x39307236 + 1);  // two seconds later
  EXPECT_TRUE(SetDirTime(file.c_str(), nullptr, &when, nullptr, nullptr));
  EXPECT_NE(GetFileAttr(file.c_str(), nullptr) & kAttrReadOnly, 0u) << "read-only restored";
  ASSERT_TRUE(DirScanner::FastFind(file.c_str(), nullptr, &data));
  EXPECT_EQ(data.DosTime, 0x39307237u);
  // Windows refuses to delete a read-only file, so the attribute has to go first. The second
  // deletion fails because the name is gone.
  EXPECT_TRUE(ClearFileAttr(file.c_str(), nullptr));
  EXPECT_TRUE(DeleteFileByName(file.c_str(), nullptr));
  EXPECT_FALSE(DeleteFileByName(file.c_str(), nullptr));
}

TEST_F(FileSystemTest, SetDirTimeDoesNothingOnTheOtherFamily) {
  ASSERT_EQ(MakeDir(In("old").c_str(), nullptr, 0), 0);
  FileTime when;
  when.SetFromDos(0x39307236);
  SetNtMajorVersionForTest(0);
  bool result = SetDirTime(In("old").c_str(), nullptr, &when, nullptr, nullptr);
  SetNtMajorVersionForTest(-1);
  EXPECT_FALSE(result);
}

TEST_F(FileSystemTest, FullPathName) {
  char full[kNameSize];
  FullPathName("sub\\..\\name.txt", full);
  EXPECT_STREQ(PointToName(full), "name.txt");
  EXPECT_EQ(std::string(full).find(".."), std::string::npos) << full;
  EXPECT_TRUE(IsPathSeparator(full[0]) || IsDriveLetter(full)) << full;
  char same[kNameSize] = "a.txt";
  // Source and destination are the same buffer, which FullPathName has to support. A result longer
  // than the 5 characters of "a.txt" shows that a folder was put in front.
  FullPathName(same, same);
  EXPECT_STREQ(PointToName(same), "a.txt");
  EXPECT_GT(std::strlen(same), 5u);
  // The 1100 characters must exceed what the buffer holds, so this length has to grow if kNameSize
  // is ever raised above it.
  std::string tooLong(1100, 'l');
  char kept[kNameSize] = "unchanged";
  FullPathName(tooLong.c_str(), kept);
  EXPECT_EQ(std::strlen(kept), kNameSize - 1) << "the source, cut to the buffer";
  EXPECT_EQ(WideOrEmpty(nullptr)[0], 0);
}

}  // namespace

// ArchiveBuilder (the engine of `kex a`) against the archive reader: a folder tree stored and
// read back with names, sizes, data, times and attributes; recursion; the comment file; the
// archive never adding itself; stored-name cleaning and the comment encoding choice.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_fixture.h"
#include "pack/archive_builder.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace {

// Files from a temporary tree are packed through ArchiveBuilder with the store encoder, then read
// back through Archive and compared with what was written. BuildAndRead carries most of that path:
// it creates, fills and finishes the archive, reopens it, walks it block by block and returns a
// map from stored name to ReadEntry, leaving the comment in commentRead. The expected entry counts
// depend on the tree SetUp writes, so a file added there changes them. StoredName and CommentBytes
// are checked on their own with small tables.
std::u16string ToU16(const wchar_t* w) {
  std::u16string s;
  for (; *w; ++w) s += char16_t(*w);
  return s;
}

struct ReadEntry {
  bool folder;
  uint64_t size;
  Bytes data;
  FileTime modified;
  uint32_t attributes;
};

class ArchiveBuilderTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    // The process id keeps apart runs that share the temporary folder (the shards of the suite
    // run side by side and start within the same second, which gave them the same random seed).
    root = fs::temp_directory_path() / ("kex_builder_" + std::to_string(ProcessId()));
    fs::remove_all(root);
    fs::create_directories(root / "tree" / "sub" / "deeper");
    Write(root / "tree" / "a.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    Bytes big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13);
    Write(root / "tree" / "sub" / "b.bin", big);
    Write(root / "tree" / "sub" / "deeper" / "c.txt", Bytes{'c'});
    Write(root / "tree" / fs::path(u"\u00FCber \u4E2D.txt"), Bytes{'u'});
    Write(root / "tree" / "empty.dat", {});
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
    ArchiveTest::TearDown();
  }
  static void Write(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }

  // Builds `archiveName` from `path` and reads every entry back, keyed by its wide name (or
  // its ANSI name when it has none).
  std::map<std::u16string, ReadEntry> BuildAndRead(const fs::path& archiveName, const fs::path& path, bool recurse,
                                                   const Bytes& comment = {}) {
    StoreEncoder store;
    ArchiveBuilder builder(store);
    // EXPECT rather than ASSERT, here and below: a failed ASSERT returns without a value, which
    // does not compile in a function that returns the map.
    EXPECT_TRUE(builder.Create(archiveName.string().c_str(), comment));
    builder.AddPath(path.string().c_str(), recurse);
    EXPECT_TRUE(builder.Finish());
    std::map<std::u16string, ReadEntry> entries;
    Archive a;
    EXPECT_TRUE(a.OpenArchive(archiveName.string().c_str(), nullptr));
    ByteArray text;
    if (a.LoadComment(text)) commentRead.assign(text.Data(), text.Data() + text.Size());
    while (a.ReadBlockHeader() != 0 && a.currentType != BlockType::EndOfArchive) {
      if (a.currentType == BlockType::FileEntry) {
        const EntryHeader& h = a.fileHeader;
        EXPECT_FALSE(a.damagedHeader);
        std::u16string key;
        if (h.Has(EntryFlag::UnicodeName)) {
          key = ToU16(h.wideName);
        } else {
          // Without the cast a signed char above 0x7F would be sign-extended: 0xE9 has to become
          // 0x00E9, not 0xFFE9.
          for (const char* p = h.name; *p; ++p) key += char16_t(uint8_t(*p));
        }
        ReadEntry e{a.EntryIsFolder(), h.unpackedSize64, {}, h.modified, h.attributes};
        e.data.resize(size_t(h.unpackedSize64));
        PackedDataIO io;
        io.packedLeft = int64_t(h.packedSize64);
        io.AttachFiles(&a, nullptr);
        io.SetMemoryOutput(e.data.data(), uint32_t(e.data.size()));
        CopyStoredData(io, int64_t(h.unpackedSize64));
        EXPECT_EQ(~io.outputCrc, h.dataCrc);
        EXPECT_EQ(h.method, kMethodStore);
        entries[key] = e;
      }
      // Runs for each block type, after any data has been read, so that the next ReadBlockHeader
      // starts at a header.
      a.SkipToNextBlock();
    }
    return entries;
  }

  fs::path root;
  Bytes commentRead;
};

TEST_F(ArchiveBuilderTest, TreeStoredAndReadBack) {
  auto entries = BuildAndRead(root / "out.kex", root / "tree", true);
  // The temporary folder differs between machines, so the expected prefix is computed:
  // /tmp/kex_builder_0/tree gives tmp\kex_builder_0\tree.
  std::u16string base = ToU16(fs::path(StoredName((root / "tree").string().c_str())).wstring().c_str());
  auto at = [&](const std::u16string& rel) -> const ReadEntry* {
    auto it = entries.find(base + (rel.empty() ? u"" : u"\\" + rel));
    return it == entries.end() ? nullptr : &it->second;
  };
  // Three folders (tree, sub, deeper) and five files.
  ASSERT_EQ(entries.size(), 8u);
  ASSERT_TRUE(at(u""));
  EXPECT_TRUE(at(u"")->folder);
  ASSERT_TRUE(at(u"sub\\deeper"));
  EXPECT_TRUE(at(u"sub\\deeper")->folder);
  ASSERT_TRUE(at(u"sub\\b.bin"));
  EXPECT_EQ(at(u"sub\\b.bin")->size, 70000u);
  EXPECT_EQ(at(u"sub\\b.bin")->data[69999], uint8_t(69999 * 13));
  ASSERT_TRUE(at(u"a.txt"));
  EXPECT_EQ(at(u"a.txt")->data, (Bytes{'h', 'e', 'l', 'l', 'o'}));
  ASSERT_TRUE(at(u"empty.dat"));
  EXPECT_EQ(at(u"empty.dat")->size, 0u);
  ASSERT_TRUE(at(u"\u00FCber \u4E2D.txt"));
  EXPECT_EQ(at(u"\u00FCber \u4E2D.txt")->data, Bytes{'u'});

  FindData found;
  std::string aName = (root / "tree" / "a.txt").string();
  // The expected time and attributes are taken from the file on disk, so the check does not depend
  // on the clock or on default attributes.
  ASSERT_TRUE(DirScanner::FastFind(aName.c_str(), nullptr, &found));
  EXPECT_EQ(at(u"a.txt")->modified, found.ModificationTime);
  EXPECT_EQ(at(u"a.txt")->attributes, found.Attributes);
  EXPECT_TRUE(frontEnd.reports.empty());
}

// A folder's contents come out files first, by extension and then name without case, then the
// subfolders by name, each followed by its own contents; whatever order the system lists them in.
TEST_F(ArchiveBuilderTest, FolderContentsComeByKindThenName) {
  const fs::path mixed = root / "mixed";
  fs::create_directories(mixed / "zsub");
  fs::create_directories(mixed / "Asub");
  for (const char* name : {"b.txt", "c.dll", "Readme", "A.txt", "a.DLL", ".profile", "zsub/x.txt", "b.dll.txt"})
    Write(mixed / name, Bytes{'x'});
  StoreEncoder store;
  ArchiveBuilder builder(store);
  const std::string archiveName = (root / "order.kex").string();
  ASSERT_TRUE(builder.Create(archiveName.c_str(), {}));
  builder.AddPath(mixed.string().c_str(), true);
  ASSERT_TRUE(builder.Finish());
  Archive a;
  ASSERT_TRUE(a.OpenArchive(archiveName.c_str(), nullptr));
  std::vector<std::string> names;
  const std::string base = StoredName(mixed.string().c_str()) + "\\";
  while (a.ReadBlockHeader() != 0 && a.currentType != BlockType::EndOfArchive) {
    const std::string name = a.fileHeader.name;
    if (a.currentType == BlockType::FileEntry && name.compare(0, base.size(), base) == 0)
      names.push_back(name.substr(base.size()));
    a.SkipToNextBlock();
  }
  const std::vector<std::string> expected = {".profile", "Readme", "a.DLL", "c.dll", "A.txt", "b.dll.txt",
                                             "b.txt", "Asub", "zsub", "zsub\\x.txt"};
  EXPECT_EQ(names, expected);
}

TEST_F(ArchiveBuilderTest, WithoutRecursionSubfoldersStayEmpty) {
  auto entries = BuildAndRead(root / "out.kex", root / "tree", false);
  size_t folders = 0, files = 0;
  for (auto& [name, e] : entries) (e.folder ? folders : files)++;
  EXPECT_EQ(folders, 2u);  // the tree and sub, not sub\deeper
  EXPECT_EQ(files, 3u);    // a.txt, empty.dat and the Unicode name; nothing from sub
}

TEST_F(ArchiveBuilderTest, CommentFileBecomesAUnicodeComment) {
  std::string utf8 = Utf16ToUtf8(u"Title=\u5B89\u88C5\nSilent=1\n");
  BuildAndRead(root / "out.kex", root / "tree" / "a.txt", false, Bytes(utf8.begin(), utf8.end()));
  wchar_t wide[64];
  const char16_t* text = u"Title=\u5B89\u88C5\nSilent=1\n";
  size_t n = 0;
  for (; text[n]; ++n) wide[n] = wchar_t(text[n]);
  wide[n] = 0;
  char ansi[256];
  ASSERT_TRUE(WideToAnsi(wide, ansi, sizeof ansi));
  EXPECT_EQ(std::string(commentRead.begin(), commentRead.end()), std::string(ansi));
}

TEST_F(ArchiveBuilderTest, TheArchiveIsNotAddedToItself) {
  auto entries = BuildAndRead(root / "tree" / "inside.kex", root / "tree", false);
  for (auto& [name, e] : entries) EXPECT_EQ(name.find(u"inside.kex"), std::u16string::npos);
  // The tree folder, sub, a.txt, empty.dat and the Unicode name.
  EXPECT_EQ(entries.size(), 5u);
}

// The files never to add are kept out by what they are, not by the name they are met by: an
// older archive outside the tree, named with "..", is met in the tree under a second name (a
// hard link); a name that names no file keeps nothing out. (The archive being written is kept out
// the same way; a link to it is not tried here: before, it was packed into itself without end.)
TEST_F(ArchiveBuilderTest, KeptOutFilesAreKnownByIdentity) {
  const fs::path out = root / "out.kex";
  Write(root / "old.kex", Bytes{'o', 'l', 'd'});
  std::error_code error;
  fs::create_hard_link(root / "old.kex", root / "tree" / "alias.kex", error);
  ASSERT_FALSE(error) << error.message();
  StoreEncoder store;
  ArchiveBuilder builder(store);
  builder.NeverAdd((root / "tree" / ".." / "old.kex").string().c_str());
  builder.NeverAdd((root / "tree" / "a.txt.kex").string().c_str());
  ASSERT_TRUE(builder.Create(out.string().c_str(), {}));
  builder.AddPath((root / "tree").string().c_str(), true);
  EXPECT_TRUE(builder.Finish());
  Archive a;
  ASSERT_TRUE(a.OpenArchive(out.string().c_str(), nullptr));
  std::vector<std::string> names;
  while (a.ReadBlockHeader() != 0 && a.currentType != BlockType::EndOfArchive) {
    if (a.currentType == BlockType::FileEntry && !a.EntryIsFolder()) names.push_back(a.fileHeader.name);
    a.SkipToNextBlock();
  }
  for (const std::string& name : names) {
    EXPECT_EQ(name.find("alias.kex"), std::string::npos);
  }
  EXPECT_EQ(names.size(), 5u);  // a.txt, b.bin, c.txt, empty.dat and the Unicode name
  EXPECT_EQ(builder.files, 5u);
}

// A folder named "." is walked from that name (on Windows the search lists the
// folder by its own name, and "." added nothing), and wildcards in the last part, which cmd.exe
// hands over as typed, add what they match, stored under the name as given.
TEST_F(ArchiveBuilderTest, DotsAndWildcardsNameWhatTheySay) {
  const std::vector<std::u16string> whole = {u"a.txt", u"empty.dat", u"sub", u"sub\\b.bin", u"sub\\deeper",
                                             u"sub\\deeper\\c.txt", u"\u00FCber \u4E2D.txt"};
  const struct {
    const char* path;
    std::vector<std::u16string> names;
  } cases[] = {
      {".", whole},
      {"./.", whole},
      {"*", whole},
      {"*.txt", {u"a.txt", u"\u00FCber \u4E2D.txt"}},
      {"sub/*", {u"sub\\b.bin", u"sub\\deeper", u"sub\\deeper\\c.txt"}},
      {"sub/de?per", {u"sub\\deeper", u"sub\\deeper\\c.txt"}},
  };
  const fs::path before = fs::current_path();
  fs::current_path(root / "tree");
  for (const auto& c : cases) {
    std::vector<std::u16string> names;
    for (auto& [name, e] : BuildAndRead(root / "out.kex", c.path, true)) names.push_back(name);
    std::vector<std::u16string> expected = c.names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.path;
  }
  fs::current_path(before);
  EXPECT_TRUE(frontEnd.reports.empty());
}

TEST_F(ArchiveBuilderTest, MissingPathIsAWarning) {
  for (const char* leaf : {"nothing-here", "nothing*"}) {
    StoreEncoder store;
    ArchiveBuilder builder(store);
    ASSERT_TRUE(builder.Create((root / "out.kex").string().c_str(), {}));
    std::string missing = (root / leaf).string();
    builder.AddPath(missing.c_str(), true);
    EXPECT_TRUE(builder.Finish());
    EXPECT_EQ(CountReports(109, missing.c_str()), 1) << leaf;
    EXPECT_EQ(ErrorState::ExitCode(), 1) << leaf;
    EXPECT_EQ(builder.files + builder.folders, 0u) << leaf;
  }
}

// A ".." part is dropped without taking its parent along, so "./a/../b" gives a\b and not b.
// Server and share names stay as ordinary parts, and a path with nothing but "." leaves an empty
// name.
TEST(StoredName, DropsRootsDrivesAndDotParts) {
  struct Case {
    const char* path;
    const char* stored;
  } cases[] = {{"a/b/c.txt", "a\\b\\c.txt"}, {"/abs/x", "abs\\x"},      {"C:\\d\\e", "d\\e"},
               {"./a/../b", "a\\b"},         {"a//b/", "a\\b"},         {".", ""},
               {"\\\\server\\share\\f", "server\\share\\f"}};
  for (auto& c : cases) EXPECT_EQ(StoredName(c.path), c.stored) << c.path;
}

TEST(CommentBytes, UnicodeOnlyForUtf8BeyondAscii) {
  bool unicode = true;
  EXPECT_EQ(CommentBytes(Bytes{'a', 'b'}, &unicode), (Bytes{'a', 'b'}));
  EXPECT_FALSE(unicode);
  // C3 A9 is the UTF-8 form of U+00E9; each character becomes two bytes, low byte first, so 'a' is
  // 61 00 and U+00E9 is E9 00.
  EXPECT_EQ(CommentBytes(Bytes{'a', 0xC3, 0xA9}, &unicode), (Bytes{'a', 0, 0xE9, 0}));
  EXPECT_TRUE(unicode);
  // E9 would open a three-byte sequence, but 'b' cannot continue it, so the bytes are kept
  // unchanged.
  EXPECT_EQ(CommentBytes(Bytes{'a', 0xE9, 'b'}, &unicode), (Bytes{'a', 0xE9, 'b'}));  // not UTF-8
  EXPECT_FALSE(unicode);
}

}  // namespace

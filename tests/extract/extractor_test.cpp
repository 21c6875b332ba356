// The extraction driver on archives made by the block writer: folders and files with their
// times and attributes, the replace answers, update and freshen, CRC failures, signature and
// "AV" blocks, labels, versioned entries, and the exit codes of what happened.
#include <gtest/gtest.h>

#include "extract_fixture.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "texts/load_message.h"

namespace {

// Runs whole extractions of small archives and judges them by the files left on disk, the exit
// code and what the recording front end saw. A test first puts any existing files in the output
// folder and queues answers for the prompts, because both are consulted while Extract runs. Packed
// DOS times go into the entries and are turned into FileTime values to compare with the disk. The
// parameterised suites run one test body over a table of answers, file ages or block kinds.
constexpr uint32_t kDos2008 = 0x39307236;  // 2008-09-16 14:17:44
// The high half is the date: 0x2A2F holds year 21 counted from 1980, month 1, day 15. The low half
// is the time: 0x6000 holds hour 12 with no minutes or seconds.
constexpr uint32_t kDos2001 = 0x2A2F6000;  // 2001-01-15 12:00:00
constexpr uint32_t kDos2020 = 0x50516000;  // 2020-02-17 12:00:00

FileTime FromDos(uint32_t dos) {
  FileTime t;
  t.SetFromDos(dos);
  return t;
}

// Stops at seconds because a DOS time holds nothing finer; it counts in steps of two seconds.
void ExpectSameSecond(const FileTime& a, const FileTime& b, const char* what) {
  EXPECT_EQ(a.Year, b.Year) << what;
  EXPECT_EQ(a.Month, b.Month) << what;
  EXPECT_EQ(a.Day, b.Day) << what;
  EXPECT_EQ(a.Hour, b.Hour) << what;
  EXPECT_EQ(a.Minute, b.Minute) << what;
  EXPECT_EQ(a.Second, b.Second) << what;
}

// A failed lookup is recorded and the test goes on with zeroed data, so its later checks do not
// read indeterminate values.
FindData Find(const std::string& path) {
  FindData found{};
  EXPECT_TRUE(DirScanner::FastFind(path.c_str(), nullptr, &found)) << path;
  return found;
}

TEST_F(ExtractTest, NestedFoldersAndFilesWithTimes) {
  TestArchive b;
  EntrySpec timed = FileSpec("docs\\sub\\a.txt", kDos2008);
  // No slot is filled for the modification time, which is expected to come from the entry's own
  // DOS time.
  ExtendedTimes times;
  times.slot[2].present = true;  // accessed
  times.slot[2].dosTime = kDos2001;
  times.slot[1].present = true;  // created: set where the file system keeps it, not checked
  times.slot[1].dosTime = kDos2020;
  timed.times = times;
  b.Folder("docs").Folder("docs\\sub").File(timed, "alpha").File("top.bin", std::string(70000, 'x'));
  b.writer.WriteEntry(FolderSpec("docs\\empty", kDos2001), {});
  EXPECT_EQ(Extract(b.Finish()), 0);

  // Looked up before reading: a read may move the access time.
  FindData file = Find(OutPath("docs/sub/a.txt"));
  ExpectSameSecond(file.ModificationTime, FromDos(kDos2008), "file modified");
  ExpectSameSecond(file.AccessTime, FromDos(kDos2001), "file accessed");
  FindData folder = Find(OutPath("docs/empty"));
  EXPECT_TRUE(folder.IsDirectory);
  ExpectSameSecond(folder.ModificationTime, FromDos(kDos2001), "folder modified");
  EXPECT_EQ(ReadOut("docs/sub/a.txt"), "alpha");
  EXPECT_EQ(ReadOut("top.bin"), std::string(70000, 'x'));
  // Folders are announced as well: three folders and two files.
  EXPECT_EQ(frontEnd.announced.size(), 5u);
}

// A folder entry comes before its contents: its times and attributes must be set after them,
// or writing the contents moves the modification time (and a read-only folder refuses them).
TEST_F(ExtractTest, FolderStampsSetAfterTheirContents) {
  struct Case {
    const char* folder;
    uint32_t dosTime;
    uint32_t attributes;
  };
  // Each folder has a different time and receives something after its own entry, so a stamp set
  // too early, or given to the wrong folder, would show.
  const Case cases[] = {
      {"top", kDos2001, kEntryAttrDirectory},
      {"top\\mid", kDos2020, kEntryAttrDirectory},
      {"top\\mid\\ro", kDos2008, kEntryAttrDirectory | kAttrReadOnly},
  };
  TestArchive b;
  for (const Case& c : cases) {
    EntrySpec folder = FolderSpec(c.folder, c.dosTime);
    // Replaces what FolderSpec set, which is why the table repeats the directory bit.
    folder.attributes = c.attributes;
    b.writer.WriteEntry(folder, {});
  }
  b.File("top\\a.txt", "a").File("top\\mid\\b.txt", "b").File("top\\mid\\ro\\c.txt", "c");
  b.writer.WriteEntry(FileSpec("top\\mid\\ro\\d.txt"), ToBytes(std::string(300000, 'd')));
  EXPECT_EQ(Extract(b.Finish()), 0);
  for (const Case& c : cases) {
    std::string path = c.folder;
    // Archive names separate folders with a backslash, while the paths checked on disk use a
    // slash.
    for (char& ch : path) ch = ch == '\\' ? '/' : ch;
    FindData found = Find(OutPath(path));
    EXPECT_TRUE(found.IsDirectory) << path;
    ExpectSameSecond(found.ModificationTime, FromDos(c.dosTime), path.c_str());
#ifndef _WIN32  // Wine keeps no read-only attribute on folders; the POSIX backend keeps it as the mode
    EXPECT_EQ(found.Attributes & kAttrReadOnly, c.attributes & kAttrReadOnly) << path;
#endif
  }
  EXPECT_EQ(ReadOut("top/mid/ro/c.txt"), "c");
  EXPECT_EQ(ReadOut("top/mid/ro/d.txt").size(), 300000u);
  SetFileAttr(OutPath("top/mid/ro").c_str(), nullptr, kAttrDirectory);  // lets the scratch folder go
}

#ifdef _WIN32
TEST_F(ExtractTest, AttributesRestored) {
  TestArchive b;
  EntrySpec hidden = FileSpec("hidden.txt");
  // Two attributes together show that the whole value is applied; the check below masks out other
  // bits the file system may set.
  hidden.attributes = kAttrHidden | kAttrArchive;
  b.File(hidden, "h");
  EXPECT_EQ(Extract(b.Finish()), 0);
  EXPECT_EQ(GetFileAttr(OutPath("hidden.txt").c_str(), nullptr) & (kAttrHidden | kAttrArchive),
            kAttrHidden | kAttrArchive);
}
#endif

struct ReplaceCase {
  // The first letter is the choice. After "R" comes the new name, with backslashes between folders
  // as in the archive.
  const char* answer;         // scripted answer of the replace prompt
  const char* expectOld;      // content of old.txt afterwards
  const char* renamedTo;      // where the new data went for "R", else null
  int code;
};

class ReplaceTest : public ExtractTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceTest, ExistingFile) {
  const ReplaceCase& c = GetParam();
  WriteOut("sub/old.txt", "old data");
  frontEnd.replaceAnswers.push_back(c.answer);
  EXPECT_EQ(Extract(TestArchive().File("sub\\old.txt", "new data").Finish()), c.code);
  ASSERT_EQ(frontEnd.replacePrompts.size(), 1u);
  EXPECT_EQ(ReadOut("sub/old.txt"), c.expectOld);
  if (c.renamedTo) {
    EXPECT_EQ(ReadOut(c.renamedTo), "new data");
  }
  // The streamed element is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(frontEnd.reports.empty()) << frontEnd.reports[0];
}

// A bare new name stays in the entry's folder, so "Rrenamed.txt" gives sub/renamed.txt. A name
// with a folder replaces the whole path, so "Rother\\moved.txt" lands in other and not in
// sub/other.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReplaceTest,
    testing::Values(ReplaceCase{"Y", "new data", nullptr, 0},
                    // Keeping the only file means nothing was extracted.
                    ReplaceCase{"N", "old data", nullptr, 1},
                    ReplaceCase{"Rrenamed.txt", "old data", "sub/renamed.txt", 0},
                    ReplaceCase{"Rother\\moved.txt", "old data", "other/moved.txt", 0}));

TEST_F(ExtractTest, RenameToAnExistingNameAsksAgain) {
  WriteOut("old.txt", "old");
  WriteOut("taken.txt", "taken");
  // The new name is checked against the disk like the first one: taken.txt exists, so a second
  // prompt comes and uses the second answer.
  frontEnd.replaceAnswers = {"Rtaken.txt", "Rfree.txt"};
  EXPECT_EQ(Extract(TestArchive().File("old.txt", "new").Finish()), 0);
  EXPECT_EQ(frontEnd.replacePrompts.size(), 2u);
  EXPECT_EQ(ReadOut("taken.txt"), "taken");
  EXPECT_EQ(ReadOut("free.txt"), "new");
}

TEST_F(ExtractTest, CancelAtReplaceEndsWithUserBreak) {
  WriteOut("old.txt", "old");
  frontEnd.replaceAnswers.push_back("C");
  Bytes archive = TestArchive().File("first.txt", "1").File("old.txt", "new").Finish();
  // Cancelling ends the process, so the extraction runs in the child of a death test. What the
  // front end records there does not reach this process.
  EXPECT_EXIT(Extract(archive), testing::ExitedWithCode(255), "");
}

TEST_F(ExtractTest, FolderWhereAFileStands) {
  WriteOut("dir", "a file");
  // The answer lets the file give way to the folder; otherwise dir\in.txt would have nowhere to
  // go.
  frontEnd.replaceAnswers.push_back("Y");
  EXPECT_EQ(Extract(TestArchive().Folder("dir").File("dir\\in.txt", "in").Finish()), 0);
  EXPECT_EQ(ReadOut("dir/in.txt"), "in");
}

TEST_F(ExtractTest, FolderWhereAFileStandsKept) {
  WriteOut("dir", "a file");
  frontEnd.replaceAnswers.push_back("N");
  // Keeping the file makes the folder impossible to create, so this is a create error with a
  // report, unlike a kept file under a file entry, which gives only code 1.
  EXPECT_EQ(Extract(TestArchive().Folder("dir").Finish()), kExitCreate);
  EXPECT_EQ(ReadOut("dir"), "a file");
  ASSERT_EQ(frontEnd.reports.size(), 1u);
}

struct UpdateCase {
  const char* name;
  bool freshen;          // freshenOnly, else updateOnly
  // -1 cannot clash with the times used here, which are positive as an int; DOS times from 2044 on
  // would set the top bit and turn negative.
  int existing;          // -1 none, else the DOS time of the file on disk
  bool replaced;         // the archived data is on disk afterwards
};

class UpdateTest : public ExtractTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateTest, ReplacesOnlyOlderFiles) {
  const UpdateCase& c = GetParam();
  if (c.existing != -1) {
    WriteOut("f.txt", "disk");
    // Set after the content is written, because writing stamps the file with the present time.
    FileTime t = FromDos(static_cast<uint32_t>(c.existing));
    File f;
    ASSERT_TRUE(f.Open(OutPath("f.txt").c_str(), nullptr, true));
    ASSERT_TRUE(f.SetTimes(&t, nullptr, nullptr));
    f.Close();
  }
  // Queued for every case, though only those that reach an existing older file have something to
  // replace.
  frontEnd.replaceAnswers.push_back("Y");
  // The exit code is not checked; these cases are judged only by what is on disk.
  Extract(TestArchive().File(FileSpec("f.txt", kDos2008), "archived").Finish(), {},
          [&](ExtractOptions& o) { (c.freshen ? o.freshenOnly : o.updateOnly) = true; });
  if (c.replaced)
    EXPECT_EQ(ReadOut("f.txt"), "archived");
  else if (c.existing != -1)
    EXPECT_EQ(ReadOut("f.txt"), "disk");
  else
    EXPECT_FALSE(OutExists("f.txt"));
}

// "UpdateSame" marks the border: an equal time does not count as older, so the disk file stays.
// The two modes part at a missing file, which update creates and freshen passes over.
INSTANTIATE_TEST_SUITE_P(
    Modes, UpdateTest,
    testing::Values(UpdateCase{"UpdateMissing", false, -1, true},
                    UpdateCase{"UpdateOlder", false, static_cast<int>(kDos2001), true},
                    UpdateCase{"UpdateSame", false, static_cast<int>(kDos2008), false},
                    UpdateCase{"UpdateNewer", false, static_cast<int>(kDos2020), false},
                    UpdateCase{"FreshenMissing", true, -1, false},
                    UpdateCase{"FreshenOlder", true, static_cast<int>(kDos2001), true},
                    UpdateCase{"FreshenNewer", true, static_cast<int>(kDos2020), false}),
    [](const testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST_F(ExtractTest, CrcFailureDeletesOutput) {
  EntrySpec bad = FileSpec("bad.txt");
  bad.dataCrc = 0x12345678;
  EXPECT_EQ(Extract(TestArchive().File(bad, "payload").File("good.txt", "ok").Finish()),
            kExitCrc);
  EXPECT_FALSE(OutExists("bad.txt"));
  EXPECT_EQ(ReadOut("good.txt"), "ok");
  char expected[1024];
  FormatText(expected, sizeof expected, SeamFormat(kMsgCrcFailed), "bad.txt");
  ASSERT_EQ(frontEnd.reports.size(), 1u);
  EXPECT_EQ(frontEnd.reports[0], expected);
}

TEST_F(ExtractTest, FolderClaimingDataIsPassedOver) {
  // A damaged folder entry with data: the data is not read as the next header.
  TestArchive b;
  b.writer.WriteEntry(FolderSpec("dir"), ToBytes("not a header at all, just bytes"));
  b.File("dir\\next.txt", "next");
  EXPECT_EQ(Extract(b.Finish()), 0);
  // The file is found only if reading resumed after the folder's 31 bytes of data.
  EXPECT_EQ(ReadOut("dir/next.txt"), "next");
}

TEST_F(ExtractTest, ZeroByteStoredEntry) {
  EXPECT_EQ(Extract(TestArchive().File("empty.txt", "").Finish()), 0);
  // The file must be created even though there is no data to write.
  EXPECT_TRUE(OutExists("empty.txt"));
  EXPECT_EQ(ReadOut("empty.txt"), "");
}

struct StopCase {
  const char* name;
  // Takes the writer itself, so that a case can add either a plain block or a named subheader.
  std::function<void(BlockWriter&)> block;  // written between the two entries
};

class StopBlockTest : public ExtractTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopBlockTest, NoEntryAfterIt) {
  TestArchive b;
  b.File("before.txt", "b");
  GetParam().block(b.writer);
  b.writer.WriteSubheader("RR", ToBytes("recovery"));  // still processed, and harmless
  b.File("after.txt", "a");
  // Stopping there is not an error: the code stays 0 and the entry already extracted is kept.
  EXPECT_EQ(Extract(b.Finish()), 0);
  EXPECT_EQ(ReadOut("before.txt"), "b");
  EXPECT_FALSE(OutExists("after.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, StopBlockTest,
    testing::Values(
        StopCase{"Signature76", [](BlockWriter& w) { w.WriteGeneric(BlockType::SignatureA, 0); }},
        StopCase{"Signature79", [](BlockWriter& w) { w.WriteGeneric(BlockType::SignatureB, 0); }},
        StopCase{"AuthenticitySubheader",
                 [](BlockWriter& w) { w.WriteSubheader(kSubAuthenticity, ToBytes("sig")); }}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(ExtractTest, LabelIsSkipped) {
  EntrySpec label = FileSpec("VOLUME");
  // The label attribute is recognised under host system 0 here and under 1 in the next test.
  label.hostSystem = 0;
  label.attributes = kEntryAttrLabel;
  EXPECT_EQ(Extract(TestArchive().File(label, "").File("real.txt", "r").Finish()), 0);
  EXPECT_FALSE(OutExists("VOLUME"));
  EXPECT_EQ(ReadOut("real.txt"), "r");
}

TEST_F(ExtractTest, OnlyALabelExtractsNothing) {
  EntrySpec label = FileSpec("VOLUME");
  label.hostSystem = 1;
  label.attributes = kEntryAttrLabel;
  // A skipped label does not count as an extracted entry, so the run ends as if nothing had been
  // selected.
  EXPECT_EQ(Extract(TestArchive().File(label, "").Finish()), kExitWarning);
}

TEST_F(ExtractTest, VersionedEntryNeedsAnExactMask) {
  EntrySpec old = FileSpec("v.txt;2");
  old.flags = EntryFlag::Versioned;
  Bytes archive = TestArchive().File(old, "old version").File("v.txt", "current").Finish();
  // No mask is given, so the fixture uses "*". It would match "v.txt;2" as plain text, but a
  // versioned entry is not taken by a wildcard.
  EXPECT_EQ(Extract(archive), 0);
  EXPECT_FALSE(OutExists("v.txt;2"));
  EXPECT_EQ(ReadOut("v.txt"), "current");

  // Emptied so that whatever is found next comes from the second run alone.
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  EXPECT_EQ(Extract(archive, {"v.txt;2"}), 0);
  EXPECT_EQ(ReadOut("v.txt;2"), "old version");
}

TEST_F(ExtractTest, MasksSelectEntries) {
  Bytes archive = TestArchive()
                      .File("docs\\a.txt", "a")
                      .File("docs\\b.bin", "b")
                      .File("c.txt", "c")
                      .Finish();
  // A mask without a folder applies at any depth, so it selects docs\a.txt as well as c.txt.
  EXPECT_EQ(Extract(archive, {"*.txt"}), 0);
  EXPECT_TRUE(OutExists("docs/a.txt"));
  EXPECT_FALSE(OutExists("docs/b.bin"));
  EXPECT_TRUE(OutExists("c.txt"));
  // A non-solid archive passes unselected entries over without a notice.
  EXPECT_TRUE(frontEnd.skipped.empty());
}

// A name kept in UTF-16 with a placeholder OEM form ("_.txt") is selected by a mask that names
// its wide form; the OEM form and wildcards still select as before.
TEST_F(ExtractTest, MasksMatchTheWideName) {
  EntrySpec wide = FileSpec("_.txt");
  wide.nameForm = NameForm::PackedWide;
  wide.wideName = u"\u00e9t\u00e9.txt";
  char wideMask[64];
  // Masks are narrow strings, so the wide name can be asked for only where the ANSI code page
  // holds its letters.
  if (!WideToAnsi(L"\u00e9t\u00e9.txt", wideMask, sizeof wideMask)) GTEST_SKIP() << "not in this code page";
  // The archive holds the wide-named entry and plain.txt, so "*.txt" announces two, either form of
  // the wide name one, and "other.txt" none, with a warning.
  const struct {
    const char* mask;
    int code;
    size_t announced;
  } cases[] = {{wideMask, 0, 1}, {"_.txt", 0, 1}, {"*.txt", 0, 2}, {"other.txt", kExitWarning, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // The cases share one fixture, so the exit code and the announcements of the case before have
    // to be cleared.
    ErrorState::Reset();
    frontEnd.announced.clear();
    // Assigned, not appended, so answers left over from the case before are dropped.
    frontEnd.replaceAnswers = {"Y", "Y"};  // the files of the case before
    Bytes archive = TestArchive().File(wide, "wide").File("plain.txt", "plain").Finish();
    EXPECT_EQ(Extract(archive, {c.mask}), c.code);
    EXPECT_EQ(frontEnd.announced.size(), c.announced);
  }
}

TEST_F(ExtractTest, NothingSelectedIsAWarning) {
  EXPECT_EQ(Extract(TestArchive().File("a.txt", "a").Finish(), {"*.none"}), kExitWarning);
}

TEST_F(ExtractTest, UnknownMethodSkipsEntry) {
  EntrySpec odd = FileSpec("odd.txt");
  odd.unpackVersion = 20;
  odd.method = 0x33;
  // The entry's data is passed over, so the next header is still found, and the skipped entry
  // costs a warning while the rest is extracted.
  EXPECT_EQ(Extract(TestArchive().File(odd, "xx").File("ok.txt", "ok").Finish()), kExitWarning);
  EXPECT_FALSE(OutExists("odd.txt"));
  EXPECT_EQ(ReadOut("ok.txt"), "ok");
}

TEST_F(ExtractTest, MissingArchiveIsAnOpenError) {
  // Calls the extractor directly, because the fixture's Extract would first write an archive.
  ExtractOptions options;
  std::string missing = scratch.Path("missing.kex");
  options.archiveNames.Append(missing.c_str());
  options.fileMasks.Append("*");
  {
    Extractor extractor;
    extractor.Run(options);
  }
  EXPECT_EQ(ErrorState::ExitCode(), kExitOpen);
}

TEST_F(ExtractTest, TestModeWritesNothing) {
  EntrySpec bad = FileSpec("bad.txt");
  bad.dataCrc = 1;
  Bytes archive = TestArchive().Folder("d").File("d\\ok.txt", "ok").File(bad, "x").Finish();
  // The checksum error proves that the data was read and checked in test mode, and the empty
  // folder below shows that not even folder "d" was made.
  EXPECT_EQ(Extract(archive, {}, [](ExtractOptions& o) { o.command = 'T'; }), kExitCrc);
  EXPECT_TRUE(std::filesystem::is_empty(out));
}

// Names outside the ANSI code page (Cyrillic, Greek, CJK under 1252; Greek under 936) reach the
// front end whole: each notice, the CRC report and the replace prompt carry the UTF-8 form of
// the wide name, and a new name typed in the prompt is created as typed.
struct WideEntryName {
  std::u16string archived;  // the packed UTF-16 name in the header
  const wchar_t* wide;      // the same name for the file calls
  const char* utf8;         // and as the front end gets it
};

const WideEntryName kCyrillic{u"\u041f\u0451\u0442\u0440.txt", L"\u041f\u0451\u0442\u0440.txt",
                              "\u041f\u0451\u0442\u0440.txt"};
const WideEntryName kGreek{u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt",
                           L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt",
                           "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1.txt"};
const WideEntryName kCjk{u"\u6587\u4ef6.txt", L"\u6587\u4ef6.txt", "\u6587\u4ef6.txt"};

EntrySpec WideSpec(const WideEntryName& name, const char* oemName) {
  EntrySpec desc = FileSpec(oemName);
  desc.nameForm = NameForm::PackedWide;
  desc.wideName = name.archived;
  return desc;
}

class WideNamesTest : public ExtractTest {
 protected:
  std::wstring OutWide(const wchar_t* leaf) const {
    wchar_t folder[kNameSize];
    EXPECT_TRUE(AnsiToWide(out.c_str(), folder, kNameSize));
    return std::wstring(folder) + L"/" + leaf;
  }
  // The whole file under the wide name; "<missing>" when it cannot be opened.
  std::string ReadWide(const wchar_t* leaf) const {
    File f;
    if (!f.Open(nullptr, OutWide(leaf).c_str())) return "<missing>";
    std::string data;
    char buffer[256];
    for (int32_t n; (n = f.Read(buffer, sizeof buffer)) > 0;) data.append(buffer, size_t(n));
    return data;
  }
  void WriteWide(const wchar_t* leaf, const std::string& data) {
    File f;
    ASSERT_TRUE(f.Create(nullptr, OutWide(leaf).c_str()));
    f.Write(data.data(), uint32_t(data.size()));
    ASSERT_TRUE(f.Close());
  }
};

TEST_F(WideNamesTest, NoticesAndTheCrcReportCarryTheWideNames) {
  EntrySpec broken = WideSpec(kCjk, "_3.txt");
  broken.dataCrc = 0x12345678;
  Bytes archive = TestArchive()
                      .File(WideSpec(kCyrillic, "_1.txt"), "cyrillic")
                      .File(WideSpec(kGreek, "_2.txt"), "greek")
                      .File(broken, "cjk")
                      .Finish();
  EXPECT_EQ(Extract(archive), kExitCrc);
  EXPECT_EQ(frontEnd.announced,
            (std::vector<std::string>{kCyrillic.utf8, kGreek.utf8, kCjk.utf8}));
  char crcReport[1024];
  FormatText(crcReport, sizeof crcReport, SeamFormat(kMsgCrcFailed), kCjk.utf8);
  EXPECT_EQ(frontEnd.reports, std::vector<std::string>{crcReport});
  EXPECT_EQ(ReadWide(kCyrillic.wide), "cyrillic");
  EXPECT_EQ(ReadWide(kGreek.wide), "greek");
  EXPECT_EQ(ReadWide(kCjk.wide), "<missing>");  // a broken entry leaves no output
}

// A mask typed outside the ANSI code page comes with its UTF-16 form (kex.exe's command line)
// and selects by the UTF-16 names, by character: its ANSI form ("?" for each lost character)
// would select every name of that length. An entry without a UTF-16 name is matched by its
// ANSI name converted.
TEST_F(WideNamesTest, WideMasksSelectByTheWideNames) {
  struct Case {
    const char* narrow;   // the mask in the ANSI code page, as 1252 would give it
    const wchar_t* wide;  // as typed
    std::vector<std::string> announced;
  } cases[] = {
      {"??.txt", L"\u6587\u4ef6.txt", {kCjk.utf8}},
      {"????.TXT", L"\u043f\u0451\u0442\u0440.TXT", {kCyrillic.utf8}},  // case ignored beyond ASCII
      {"??????.txt", L"\u03b5\u03bb\u03bb\u03ac\u03b4\u03b1.txt", {kGreek.utf8}},
      {"?b.txt", L"?b.txt", {"ab.txt"}},
      {"*.txt", L"*.txt", {kCyrillic.utf8, kGreek.utf8, kCjk.utf8, "ab.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    ErrorState::Reset();
    frontEnd.announced.clear();
    Bytes archive = TestArchive()
                        .File(WideSpec(kCyrillic, "_1.txt"), "cyrillic")
                        .File(WideSpec(kGreek, "_2.txt"), "greek")
                        .File(WideSpec(kCjk, "_3.txt"), "cjk")
                        .File("ab.txt", "ab")
                        .Finish();
    EXPECT_EQ(Extract(archive, {}, [&](ExtractOptions& o) {
                o.fileMasks.Clear();
                o.fileMasks.Append(c.narrow, c.wide);
              }),
              0);
    EXPECT_EQ(frontEnd.announced, c.announced);
  }
}

TEST_F(WideNamesTest, ReplacePromptAndRenameKeepTheWideNames) {
  struct Case {
    const char* what;
    std::string answer;         // "R" and the new name in UTF-8
    std::wstring renamedTo;     // where the new data goes, below the output folder
  } cases[] = {
      {"a bare new name", std::string("R") + kGreek.utf8, kGreek.wide},
      {"a new name with a folder", std::string("R") + "\u6587\\" + kCjk.utf8,
       std::wstring(L"\u6587/") + kCjk.wide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    frontEnd.replacePrompts.clear();
    frontEnd.reports.clear();
    ErrorState::Reset();
    WriteWide(kCyrillic.wide, "old");
    frontEnd.replaceAnswers = {c.answer};
    EXPECT_EQ(Extract(TestArchive().File(WideSpec(kCyrillic, "_1.txt"), "new").Finish()), 0);
    EXPECT_EQ(frontEnd.replacePrompts, std::vector<std::string>{kCyrillic.utf8});
    EXPECT_EQ(ReadWide(kCyrillic.wide), "old");
    EXPECT_EQ(ReadWide(c.renamedTo.c_str()), "new");
    EXPECT_TRUE(frontEnd.reports.empty()) << frontEnd.reports[0];
  }
}

}  // namespace

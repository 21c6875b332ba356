// File: names, CloseCount, the open-file table, deletion of created files, seek rules, reads,
// writes and sizes, on real files in a scratch folder.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/scratch_dir.h"

namespace {

// The extra element is for the terminating zero. The check is an EXPECT because gtest's ASSERT
// macros need a function that returns void.
std::wstring Widen(const std::string& s) {
  std::vector<wchar_t> wide(s.size() + 1);
  EXPECT_TRUE(AnsiToWide(s.c_str(), wide.data(), wide.size()));
  return std::wstring(wide.data());
}

// Walks the whole table rather than stopping at the first null, since closing a file can leave a
// gap between registered ones.
int CountRegistered() {
  int count = 0;
  for (int i = 0; i < kOpenFileTableSize; i++) count += File::RegisteredFile(i) != nullptr;
  return count;
}

class FileTest : public testing::Test {
 protected:
  ScratchDir dir;
};

// The count goes up on calls that have nothing to close as well: 1 before the open, 2 for the real
// close, 3 for the repeated one.
TEST_F(FileTest, CloseCountsEveryCallAlsoWhenNothingIsOpen) {
  File file;
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.CloseCount, 1);
  ASSERT_TRUE(file.Open(dir.Write("a", "x").c_str(), nullptr));
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.CloseCount, 3);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, OpenKeepsNamesAndRegistersWhileOpen) {
  std::string name = dir.Write("data.bin", "0123456789");
  // Registration is measured against this starting count, so the test does not depend on the table
  // being empty.
  int before = CountRegistered();
  {
    File file;
    ASSERT_TRUE(file.Open(name.c_str(), nullptr));
    EXPECT_STREQ(file.Name, name.c_str());
    EXPECT_EQ(file.WideName[0], 0);
    EXPECT_FALSE(file.NewFile);
    EXPECT_EQ(CountRegistered(), before + 1);
    file.Close();
    EXPECT_EQ(CountRegistered(), before);
  }
  EXPECT_TRUE(dir.Exists("data.bin"));
}

TEST_F(FileTest, OpenWithOnlyAWideNameStoresItsAnsiForm) {
  std::string name = dir.Write("wide.bin", "abc");
  std::wstring wide = Widen(name);
  File file;
  ASSERT_TRUE(file.Open(nullptr, wide.c_str()));
  EXPECT_STREQ(file.Name, name.c_str());
  EXPECT_EQ(std::wstring(file.WideName), wide);
}

TEST_F(FileTest, FailedOpenLeavesTheObjectAsItWas) {
  File file;
  EXPECT_FALSE(file.Open(dir.Path("missing").c_str(), nullptr));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_STREQ(file.Name, "");
}

// Unlike a failed Open, which leaves Name empty, a failed Create has already stored both names and
// set NewFile. Code that runs after the failure can therefore still name the file.
TEST_F(FileTest, FailedCreateStillKeepsTheRequestedNames) {
  std::string name = dir.Path("no-such-folder/out.bin");
  std::wstring wide = Widen(name);
  File file;
  EXPECT_FALSE(file.Create(name.c_str(), wide.c_str()));
  EXPECT_STREQ(file.Name, name.c_str());
  EXPECT_EQ(std::wstring(file.WideName), wide);
  EXPECT_TRUE(file.NewFile);
}

// The two names lead to different files with contents of different length, so the result shows
// which name was used: 4 bytes for the wide one, 6 for the narrow one.
TEST_F(FileTest, NarrowNameIsUsedWhenNtMajorVersionIsZero) {
  std::string narrow = dir.Write("narrow.txt", "narrow");
  std::wstring wide = Widen(dir.Write("wide.txt", "wide"));
  char buffer[16] = {};
  {
    File file;
    ASSERT_TRUE(file.Open(narrow.c_str(), wide.c_str()));
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 4);
    EXPECT_STREQ(buffer, "wide");
  }
  SetNtMajorVersionForTest(0);
  // Clears the text of the first read; the zeros also terminate what the next read puts in the
  // buffer, as Read adds no terminator of its own.
  std::memset(buffer, 0, sizeof(buffer));
  File file;
  bool opened = file.Open(narrow.c_str(), wide.c_str());
  int32_t read = opened ? file.Read(buffer, sizeof(buffer)) : -1;
  // Restored before the ASSERT, so that a failed open cannot leave the override active for later
  // tests.
  SetNtMajorVersionForTest(-1);
  ASSERT_TRUE(opened);
  EXPECT_EQ(read, 6);
  EXPECT_STREQ(buffer, "narrow");
}

// Close is what marks a created file as finished. One that is still open when its object is
// destroyed counts as partial and is removed, so a writer that returns early leaves no broken
// output.
TEST_F(FileTest, CreatedFileStillOpenAtDestructionIsDeleted) {
  {
    File file;
    ASSERT_TRUE(file.Create(dir.Path("partial").c_str(), nullptr));
    file.Write("abc", 3);
  }
  EXPECT_FALSE(dir.Exists("partial"));
  {
    File file;
    ASSERT_TRUE(file.Create(dir.Path("done").c_str(), nullptr));
    file.Write("abc", 3);
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(dir.Read("done"), "abc");
}

TEST_F(FileTest, CreateNewTakesOnlyAFreeName) {
  std::string taken = dir.Write("taken", "old");
  {
    File file;
    EXPECT_FALSE(file.CreateNew(taken.c_str(), nullptr));
    EXPECT_FALSE(file.IsOpen());
    // CreatedNew stays false after the refusal, and the destructor must leave the existing file
    // alone: its content is checked right after the block.
    EXPECT_FALSE(file.CreatedNew);
  }  // nothing was made, so nothing is deleted
  EXPECT_EQ(dir.Read("taken"), "old");
  {
    File file;
    ASSERT_TRUE(file.CreateNew(dir.Path("partial").c_str(), nullptr));
    EXPECT_TRUE(file.CreatedNew);
    file.Write("abc", 3);
  }
  EXPECT_FALSE(dir.Exists("partial"));  // like Create: an unfinished file goes
  File file;
  ASSERT_TRUE(file.CreateNew(dir.Path("fresh").c_str(), nullptr));
  file.Write("abc", 3);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(dir.Read("fresh"), "abc");
}

// SetAttributes may skip its call after CreateNew: the file must end as if it had been made.
TEST_F(FileTest, AttributesAfterCreateNewMatchAttributesAfterCreate) {
  // Create serves as the yardstick: whatever attributes its file ends with, the CreateNew file
  // must end with the same, with and without the read-only bit.
  for (uint32_t attributes : {kAttrArchive, kAttrArchive | kAttrReadOnly, kAttrReadOnly}) {
    SCOPED_TRACE(attributes);
    File made, fresh;
    ASSERT_TRUE(made.Create(dir.Path("made").c_str(), nullptr));
    ASSERT_TRUE(fresh.CreateNew(dir.Path("fresh").c_str(), nullptr));
    EXPECT_TRUE(made.Close());
    EXPECT_TRUE(fresh.Close());
    // Both files are closed by now, so SetAttributes has to work from the stored name and not from
    // an open handle.
    EXPECT_TRUE(made.SetAttributes(attributes));
    EXPECT_TRUE(fresh.SetAttributes(attributes));
    EXPECT_EQ(GetFileAttr(fresh.Name, nullptr), GetFileAttr(made.Name, nullptr));
    EXPECT_EQ((GetFileAttr(fresh.Name, nullptr) & kAttrReadOnly) != 0,
              (attributes & kAttrReadOnly) != 0);
    // The next round uses the same names, and CreateNew would fail if "fresh" were still there.
    // Read-only has to be cleared first or the deletion would be refused.
    EXPECT_TRUE(ClearFileAttr(made.Name, nullptr));
    EXPECT_TRUE(ClearFileAttr(fresh.Name, nullptr));
    EXPECT_TRUE(DeleteFileByName(made.Name, nullptr));
    EXPECT_TRUE(DeleteFileByName(fresh.Name, nullptr));
  }
}

TEST_F(FileTest, OpenedFileIsNeverDeleted) {
  std::string name = dir.Write("keep", "data");
  {
    File file;
    ASSERT_TRUE(file.Open(name.c_str(), nullptr));
  }
  EXPECT_EQ(dir.Read("keep"), "data");
}

// CloseAll works on the files that are registered at that moment. `closedEarlier` left the table
// when it was closed, so it keeps both its file and its HandleErrors setting, while the two open
// objects have theirs switched off.
TEST_F(FileTest, CloseAllClosesOpenedAndDeletesCreatedFiles) {
  std::string kept = dir.Write("kept", "k");
  File opened, created, closedEarlier;
  ASSERT_TRUE(opened.Open(kept.c_str(), nullptr));
  ASSERT_TRUE(created.Create(dir.Path("created").c_str(), nullptr));
  ASSERT_TRUE(closedEarlier.Create(dir.Path("finished").c_str(), nullptr));
  closedEarlier.Close();
  EXPECT_TRUE(File::CloseAll());
  EXPECT_FALSE(opened.IsOpen());
  EXPECT_FALSE(created.IsOpen());
  EXPECT_FALSE(opened.HandleErrors);
  EXPECT_TRUE(closedEarlier.HandleErrors);
  EXPECT_TRUE(dir.Exists("kept"));
  EXPECT_FALSE(dir.Exists("created"));
  EXPECT_TRUE(dir.Exists("finished"));
  EXPECT_EQ(CountRegistered(), 0);
}

TEST_F(FileTest, TableHolds256FilesAndAFurtherOneIsNotRegistered) {
  std::string name = dir.Write("shared", "s");
  // The loop below needs every slot, so a file left registered by another test would make the
  // counts wrong.
  ASSERT_EQ(CountRegistered(), 0);
  std::vector<std::unique_ptr<File>> files;
  for (int i = 0; i < kOpenFileTableSize; i++) {
    files.push_back(std::make_unique<File>());
    ASSERT_TRUE(files.back()->Open(name.c_str(), nullptr)) << i;
  }
  EXPECT_EQ(CountRegistered(), kOpenFileTableSize);
  // A full table does not make creating fail; the file works but is simply not tracked, which is
  // why CloseAll passes it by further down.
  File extra;
  ASSERT_TRUE(extra.Create(dir.Path("unregistered").c_str(), nullptr));
  for (int i = 0; i < kOpenFileTableSize; i++) EXPECT_NE(File::RegisteredFile(i), &extra);
  // A freed slot is taken by the next open: the first free one.
  files[7]->Close();
  File late;
  ASSERT_TRUE(late.Open(name.c_str(), nullptr));
  // Slot 7 is the only gap in the full table, so the next open must land there.
  EXPECT_EQ(File::RegisteredFile(7), &late);
  File::CloseAll();
  EXPECT_TRUE(extra.IsOpen());
  // The explicit Close keeps the file. Left to its destructor, this created file would be deleted
  // and the check below would fail.
  EXPECT_TRUE(extra.Close());
  EXPECT_TRUE(dir.Exists("unregistered"));
}

TEST_F(FileTest, SeekRules) {
  std::string name = dir.Write("hundred", std::string(100, 'x'));
  File file;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr));
  // A refused seek is part of the table, so error handling is off and the failure comes back as a
  // plain false.
  file.HandleErrors = false;
  struct Case {
    int64_t position;
    SeekMethod method;
    bool ok;
    int64_t after;
  } cases[] = {
      {-10, kSeekEnd, true, 90},    // made absolute from the length
      {5, kSeekBegin, true, 5},
      {-3, kSeekCurrent, true, 2},  // made absolute from the position
      {-10, kSeekBegin, false, 2},  // a negative absolute position fails, position kept
      {0, kSeekEnd, true, 100},
      {250, kSeekBegin, true, 250},  // beyond the end is allowed
  };
  // The rows share one open file and each starts where the previous one ended, so their order
  // matters: 90, 5, then 5 - 3 = 2, still 2 after the refused seek, 100, and 250.
  for (const Case& c : cases) {
    EXPECT_EQ(file.SeekRaw(c.position, c.method), c.ok) << c.position << " " << c.method;
    EXPECT_EQ(file.Tell(), c.after) << c.position << " " << c.method;
  }
  EXPECT_EQ(file.Length(), 100);
  EXPECT_EQ(file.Tell(), 250) << "Length leaves the position as it was";
}

// Seeking without an open file reports success and does nothing, whereas Tell gives -1 in that
// state. A true result is therefore no proof that a file is open.
TEST_F(FileTest, SeekOnAClosedFileSucceeds) {
  File file;
  EXPECT_TRUE(file.SeekRaw(10, kSeekBegin));
  EXPECT_TRUE(file.Seek(-5, kSeekEnd));
}

TEST_F(FileTest, ReadWriteAndSizes) {
  File out;
  ASSERT_TRUE(out.Create(dir.Path("rw").c_str(), nullptr));
  out.Write("hello world", 11);
  // An empty write is allowed and leaves the position at 11.
  out.Write("", 0);
  EXPECT_EQ(out.Tell(), 11);
  EXPECT_TRUE(out.Seek(5, kSeekBegin));
  // Truncate cuts at the current position, so the seek to 5 decides the new length and leaves
  // "hello".
  EXPECT_TRUE(out.Truncate());
  EXPECT_EQ(out.Length(), 5);
  EXPECT_TRUE(out.Preallocate(4096));
  EXPECT_EQ(out.Length(), 4096);
  // Preallocate moves the position back to the start, so the read below begins at the first byte
  // without a seek.
  EXPECT_EQ(out.Tell(), 0);
  char buffer[8] = {};
  EXPECT_EQ(out.Read(buffer, 5), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(out.ReadByte(), 0) << "preallocated bytes read as zero";
  EXPECT_TRUE(out.Seek(0, kSeekEnd));
  EXPECT_EQ(out.Read(buffer, 8), 0) << "0 at the end";
  // ReadByte gives 0 at the end as well as for a real zero byte, so the end can only be recognised
  // from Read's count.
  EXPECT_EQ(out.ReadByte(), 0);
  EXPECT_FALSE(out.IsDevice());
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(dir.Read("rw").size(), 4096u);
}

TEST_F(FileTest, ReadFailureWithoutErrorHandlingGivesMinusOne) {
  File file;
  file.HandleErrors = false;
  char buffer[4];
  // With HandleErrors off a failed read returns -1, which keeps it apart from the 0 that means the
  // end of the file.
  EXPECT_EQ(file.Read(buffer, 4), -1) << "no file open";
  EXPECT_EQ(file.ReadOnce(buffer, 4), -1);
  EXPECT_EQ(file.Tell(), -1);
}

TEST_F(FileTest, WriteFailureWithoutErrorHandlingIsIgnored) {
  std::string name = dir.Write("readonly", "r");
  File file;
  ASSERT_TRUE(file.Open(name.c_str(), nullptr));  // not for update: writing fails
  file.HandleErrors = false;
  file.Write("abc", 3);
  // The failed write gives the caller no sign at all, so the unchanged content is the only thing
  // left to check.
  EXPECT_EQ(dir.Read("readonly"), "r");
}

TEST_F(FileTest, SetTimesAndAttributes) {
  File out;
  ASSERT_TRUE(out.Create(dir.Path("timed").c_str(), nullptr));
  FileTime modification;
  modification.SetFromDos(0x39307236);  // 2008-09-16 14:17:44
  // A time that was never set is accepted like a null pointer, and the modification time must
  // still be written.
  FileTime unset;
  EXPECT_TRUE(out.SetTimes(&modification, &unset, nullptr));
  EXPECT_TRUE(out.Close());
  FindData data;
  // The time is read back after Close, so closing must not replace it with the current time. Name
  // stays usable on the closed object.
  ASSERT_TRUE(DirScanner::FastFind(out.Name, nullptr, &data));
  EXPECT_EQ(data.DosTime, 0x39307236u);
  EXPECT_TRUE(out.SetAttributes(kAttrReadOnly));
  EXPECT_NE(GetFileAttr(out.Name, nullptr) & kAttrReadOnly, 0u);
  EXPECT_TRUE(ClearFileAttr(out.Name, nullptr));
  EXPECT_EQ(GetFileAttr(out.Name, nullptr) & kAttrReadOnly, 0u);
}

}  // namespace

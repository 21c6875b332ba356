// PackedDataIO over a real archive file: reads bounded by the packed size, the CRC of split
// parts, the volume switch at the end of a part, memory and file output, test mode, progress
// reports and the user-break check after reads.
#include <cstring>

#include "archive/archive.h"
#include "archive/archive_fixture.h"
#include "archive/volume.h"
#include "crypt/crc32.h"
#include "platform/process.h"
#include "texts/message_ids.h"

namespace {

// Each test drives a PackedDataIO by hand, without the extraction code around it. Tests of reading
// call OpenEntry first, which writes a one-entry archive to disk, walks the Archive to the entry's
// data and attaches it to `io`; ReadPacked then draws from that file and its reports collect in
// `frontEnd.progress`. Tests of output, decryption and Reset need no archive and work on a
// PackedDataIO with no source. Expected file positions come from `entry`, the offsets BlockWriter
// noted while writing.
class PackedDataIOTest : public ArchiveTest {
 protected:
  // An archive with one stored entry holding `data`; the archive is left at the entry's data.
  void OpenEntry(const Bytes& data, uint16_t flags = 0) {
    entryData = data;
    EntrySpec desc;
    desc.name = "entry.bin";
    desc.flags = flags;
    // Differs from the packed sizes in use, so a progress report that shows 5000 must have taken
    // it from the header's unpacked size.
    desc.unpackedSize = 5000;
    Bytes bytes = MakeArchive([&](BlockWriter& w) { entry = w.WriteEntry(desc, data); });
    fileSize = bytes.size();
    // A failing ASSERT returns from OpenEntry only; the calling test runs on.
    ASSERT_TRUE(archive.OpenArchive(WriteFile(bytes).c_str(), nullptr));
    ASSERT_NE(archive.ReadBlockHeader(), 0u);
    // The block ends where its data ends, so going back by the packed size gives the first data
    // byte: with data from offset 60 to 160, 160 - 100 = 60.
    ASSERT_TRUE(archive.Seek(archive.nextBlockStart - int64_t(archive.fileHeader.packedSize64), kSeekBegin));
    // Attaching the files does not set the limits for reading, so they are filled in here;
    // `packedLeft` is what bounds ReadPacked.
    io.packedLeft = int64_t(data.size());
    io.volumeSize = fileSize;
    io.AttachFiles(&archive, nullptr);
  }

  Bytes Pattern(size_t n) {
    Bytes b(n);
    // 31 is odd, so the byte values repeat only after 256 positions (7, 38, 69, ...): data shifted
    // by fewer bytes than that cannot compare equal.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + 7);
    return b;
  }

  Archive archive;
  PackedDataIO io;
  WrittenBlock entry;
  Bytes entryData;
  size_t fileSize = 0;
};

TEST_F(PackedDataIOTest, ReadsStopAtThePackedSize) {
  OpenEntry(Pattern(100));
  uint8_t buffer[256];
  EXPECT_EQ(io.ReadPacked(buffer, 64), 64);
  EXPECT_EQ(io.ReadPacked(buffer + 64, 64), 36);
  // The end of an entry that does not continue is 0, not the -1 of a failed read.
  EXPECT_EQ(io.ReadPacked(buffer + 100, 64), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 100), entryData);
  EXPECT_EQ(io.packedReadCount, 100u);
  EXPECT_EQ(io.packedLeft, 0);
  EXPECT_EQ(archive.Tell(), int64_t(entry.end));  // nothing of the end block was read
  // The read that returned 0 reported as well.
  ASSERT_EQ(frontEnd.progress.size(), 3u);
  EXPECT_EQ(frontEnd.progress[0].size, fileSize);
  // The position is the start of the block plus the data bytes read; the size of the header is not
  // in it.
  EXPECT_EQ(frontEnd.progress[0].position, entry.start + 64);
  EXPECT_EQ(frontEnd.progress[1].position, entry.start + 100);
  EXPECT_EQ(frontEnd.progress[0].entrySize, 5000u);
}

TEST_F(PackedDataIOTest, CountZeroStillReportsProgress) {
  OpenEntry(Pattern(10));
  uint8_t buffer[16];
  EXPECT_EQ(io.ReadPacked(buffer, 0), 0);
  EXPECT_EQ(frontEnd.progress.size(), 1u);
  io.showProgress = false;
  EXPECT_EQ(io.ReadPacked(buffer, 16), 10);
  EXPECT_EQ(frontEnd.progress.size(), 1u);
}

TEST_F(PackedDataIOTest, ClosedOrMissingSourceFails) {
  OpenEntry(Pattern(10));
  uint8_t buffer[16];
  archive.Close();
  // Ten packed bytes are still due, so -1 tells a lost source from the end of the data.
  EXPECT_EQ(io.ReadPacked(buffer, 16), -1);
  PackedDataIO none;
  EXPECT_EQ(none.ReadPacked(buffer, 16), -1);
  EXPECT_TRUE(frontEnd.progress.empty());
}

TEST_F(PackedDataIOTest, PackedCrcOnlyForPartsThatContinue) {
  // Both rounds share `archive` and `io`; the Close at the end of a round frees the archive for
  // the next OpenEntry.
  for (bool continues : {false, true}) {
    SCOPED_TRACE(continues);
    OpenEntry(Pattern(300), continues ? EntryFlag::ContinuesInNext : 0);
    uint8_t buffer[512];
    io.packedCrc = 0xFFFFFFFFu;
    EXPECT_EQ(io.ReadPacked(buffer, 200), 200);
    EXPECT_EQ(io.ReadPacked(buffer + 200, 200), 100);
    // Without the flag the sum must still be the start value set above.
    EXPECT_EQ(io.packedCrc, continues ? Crc32(0xFFFFFFFFu, entryData.data(), 300) : 0xFFFFFFFFu);
    archive.Close();
  }
}

TEST_F(PackedDataIOTest, EndOfAPartThatContinuesAsksForTheNextVolume) {
  OpenEntry(Pattern(50), EntryFlag::ContinuesInNext);
  // The header flag alone does not start the volume switch: the test above reads such an entry to
  // its end without one.
  io.continuesInNextVolume = true;
  uint8_t buffer[64];
  // The 50 bytes present are not returned as a short read; the missing volume makes the whole call
  // fail.
  EXPECT_EQ(io.ReadPacked(buffer, 64), -1);
  EXPECT_TRUE(io.nextVolumeMissing);
  // The volume is named, and with nobody to ask the code is that of an archive not opened.
  char next[kNameSize];
  wchar_t wideNext[kNameSize] = {};
  std::snprintf(next, sizeof next, "%s", archive.Name);
  // The last argument selects the old naming scheme, used when the main header lacks
  // NewVolumeNaming.
  MakeNextVolumeName(next, wideNext, kNameSize, (archive.mainHeader.flags & MainFlag::NewVolumeNaming) == 0);
  EXPECT_EQ(CountReports(kMsgVolumeNamedMissing, next), 1);
  EXPECT_EQ(ErrorState::ExitCode(), kExitOpen);
  EXPECT_TRUE(archive.IsOpen());
  EXPECT_EQ(archive.Tell(), int64_t(entry.end));
}

TEST_F(PackedDataIOTest, MemoryOutputDropsBlocksThatDoNotFit) {
  uint8_t memory[10] = {};
  io.SetMemoryOutput(memory, sizeof memory);
  const uint8_t a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {7, 8, 9, 10, 11, 12};
  io.WriteUnpacked(a, 6);
  io.WriteUnpacked(b, 6);  // 4 bytes of room left: dropped whole
  io.WriteUnpacked(b, 4);
  EXPECT_EQ(Bytes(memory, memory + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The dropped block counts too, 6 + 6 + 4, and the CRC below covers it as well.
  EXPECT_EQ(io.unpackedWriteCount, 16u);
  uint32_t crc = Crc32(Crc32(Crc32(0xFFFFFFFFu, a, 6), b, 6), b, 4);
  EXPECT_EQ(io.outputCrc, crc);
}

TEST_F(PackedDataIOTest, TestModeCountsAndSumsWithoutWriting) {
  std::string name = WriteFile({});
  Bytes data = Pattern(1000);
  uint32_t crc[2];
  for (int testMode = 0; testMode < 2; ++testMode) {
    File out;
    // Create empties the file the first round left with 1000 bytes, otherwise the length of 0
    // expected in test mode could not hold.
    ASSERT_TRUE(out.Create(name.c_str(), nullptr));
    PackedDataIO local;
    local.AttachFiles(nullptr, &out);
    local.testMode = testMode == 1;
    local.WriteUnpacked(data.data(), 600);
    local.WriteUnpacked(data.data() + 600, 400);
    EXPECT_EQ(local.unpackedWriteCount, 1000u);
    crc[testMode] = local.outputCrc;
    EXPECT_EQ(out.Length(), testMode ? 0 : 1000);
    out.Close();
  }
  EXPECT_EQ(crc[0], crc[1]);
  EXPECT_EQ(crc[0], Crc32(0xFFFFFFFFu, data.data(), 1000));

  PackedDataIO skip;
  skip.skipChecksum = true;
  skip.testMode = true;
  skip.WriteUnpacked(data.data(), 1000);
  EXPECT_EQ(skip.outputCrc, 0xFFFFFFFFu);
  EXPECT_EQ(skip.unpackedWriteCount, 1000u);
}

TEST_F(PackedDataIOTest, DecryptionNeedsAPassword) {
  PackedDataIO local;
  local.SetDecryption(29, "", nullptr, false);
  EXPECT_EQ(local.decryptMethod, 0);
  const uint8_t salt[8] = {1};
  local.SetDecryption(36, "secret", salt, true);
  EXPECT_EQ(local.decryptMethod, 36);
  local.Reset();
  EXPECT_EQ(local.decryptMethod, 0);
}

TEST_F(PackedDataIOTest, ProgressOverTheWholeVolumeSet) {
  OpenEntry(Pattern(40));
  // A total other than zero takes the place of `volumeSize` in the reports, and the finished
  // volumes are added to the position.
  io.allVolumesSize = 100000;
  io.doneVolumesSize = 30000;
  uint8_t buffer[64];
  ASSERT_EQ(io.ReadPacked(buffer, 64), 40);
  ASSERT_EQ(frontEnd.progress.size(), 1u);
  EXPECT_EQ(frontEnd.progress[0].size, 100000u);
  EXPECT_EQ(frontEnd.progress[0].position, 30000u + entry.start + 40);
}

TEST_F(PackedDataIOTest, ResetKeepsOnlyTheVolumeSize) {
  io.volumeSize = 1234;
  io.packedLeft = 5;
  io.testMode = true;
  io.outputCrc = 1;
  io.allVolumesSize = 9;
  io.commandLetter = 'X';
  io.Reset();
  EXPECT_EQ(io.volumeSize, 1234u);
  EXPECT_EQ(io.packedLeft, 0);
  EXPECT_FALSE(io.testMode);
  EXPECT_TRUE(io.showProgress);
  EXPECT_EQ(io.outputCrc, 0xFFFFFFFFu);
  EXPECT_EQ(io.allVolumesSize, 0u);
  EXPECT_EQ(io.commandLetter, 0);
  EXPECT_EQ(io.sourceArchive, nullptr);
}

TEST_F(PackedDataIOTest, CopyStoredDataCutsToTheSize) {
  Bytes data = Pattern(200000);
  OpenEntry(data);
  uint8_t* memory = new uint8_t[200000];
  // Room for all the data, so the cut at 150000 comes from CopyStoredData and not from the memory
  // limit.
  io.SetMemoryOutput(memory, 200000);
  CopyStoredData(io, 150000);
  EXPECT_EQ(io.unpackedWriteCount, 150000u);
  EXPECT_EQ(io.packedReadCount, 200000u);  // the packed data is read to its end
  EXPECT_EQ(std::memcmp(memory, data.data(), 150000), 0);
  EXPECT_EQ(io.outputCrc, Crc32(0xFFFFFFFFu, data.data(), 150000));
  delete[] memory;
}

uint32_t fakeTicks = 0;
// Time moves a second per call, not with the clock: 1000, then 2000.
uint32_t FakeTicks() { return fakeTicks += 1000; }

TEST_F(PackedDataIOTest, CancelIsSeenAfterARead) {
  OpenEntry(Pattern(10));
  // The block runs in a child process, so the tick source and cancel state set there do not reach
  // other tests. The second read finds no data left, yet still makes the check.
  EXPECT_EXIT(
      {
        ResetUserBreakCheck();
        SetTickSource(FakeTicks);
        frontEnd.cancelState = 1;
        uint8_t buffer[16];
        io.ReadPacked(buffer, 16);  // first check starts the clock
        io.ReadPacked(buffer, 16);  // a second later: the cancel ends the run
      },
      testing::ExitedWithCode(255), "");
}

}  // namespace

// Multi-volume sets made by the splitter from writer-made archives: entries split over three
// volumes (stored and packed, solid and not), one ReadPacked call across all of them, missing
// and damaged volumes, progress over the whole set, and a typed password retried for an entry
// that spans the set.
#include <gtest/gtest.h>

#include <random>

#include "archive/archive.h"
#include "archive/packed_data_io.h"
#include "archive/volume.h"
#include "extract/space_check.h"
#include "extract_fixture.h"
#include "pack/encryption.h"
#include "pack/lz_encoder.h"
#include "pack/volume_splitter.h"
#include "platform/charset.h"
#include "texts/load_message.h"

namespace {

// A volume size of 0 asks for a third of the archive (plus room for the headers): the set then
// has three volumes and big.bin runs through all of them.
constexpr uint64_t kVolumeSize = 0;

// The fixed seed gives the same bytes on each run. Only 64 byte values occur, six bits of
// information out of eight, so 150000 bytes stay above 110000 when packed and still run through
// three volumes.
std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(size, 0);
  for (char& c : s) c = char(random() & 0x3F);  // packs to roughly 3/4 of its size
  return s;
}

// Packed entries: one LZ stream per entry, or one solid chain.
class CollectSink : public PackedOutput {
 public:
  // Chunks gather in `current` until EndPacked, so it makes no difference how many calls the
  // encoder uses for one entry.
  void WritePacked(const uint8_t* data, size_t count) override {
    current.insert(current.end(), data, data + count);
  }
  // MakeSet takes done[i] as the packed form of contents[i], so this must come exactly once per
  // entry, in entry order.
  void EndPacked() override {
    done.push_back(current);
    current.clear();
  }
  std::vector<Bytes> done;
  Bytes current;
};

struct SetCase {
  const char* name;
  bool packed;
  bool solid;
  bool oldNaming;
  const char* password = nullptr;  // big.bin is encrypted with it
};

class VolumeSetTest : public ExtractTest, public testing::WithParamInterface<SetCase> {
 protected:
  // Entries a.txt (small), big.bin (spans three volumes), c.txt; split at `volumeSize`.
  std::vector<std::string> MakeSet(const SetCase& c, uint64_t volumeSize) {
    contents = {"first entry\n", Noise(150000, 7), "after the split\n"};
    const char* names[] = {"a.txt", "big.bin", "c.txt"};
    TestArchive b(c.solid ? MainFlag::SolidArchive : 0);
    std::vector<Bytes> packed;
    if (c.packed) {
      CollectSink sink;
      LzEncoder encoder(&sink);
      LzEncoderOptions options;
      EXPECT_TRUE(encoder.Init(options));
      for (size_t i = 0; i < contents.size(); ++i) {
        encoder.BeginEntry(c.solid && i > 0);
        encoder.Write(reinterpret_cast<const uint8_t*>(contents[i].data()), contents[i].size());
        encoder.EndEntry();
      }
      packed = sink.done;
    }
    for (size_t i = 0; i < contents.size(); ++i) {
      EntrySpec desc = FileSpec(names[i]);
      if (c.packed) {
        desc.method = 0x33;
        desc.unpackedSize = contents[i].size();
        desc.dataCrc = ~Crc32(0xFFFFFFFF, contents[i].data(), contents[i].size());
        if (c.solid && i > 0) desc.flags |= EntryFlag::SolidEntry;
      }
      Bytes data = c.packed ? packed[i] : ToBytes(contents[i]);
      if (c.password && i == 1) {
        EXPECT_TRUE(EncryptEntry(c.password, Salt{9, 8, 7, 6, 5, 4, 3, 2}, desc, data));
      }
      b.writer.WriteEntry(desc, data);
    }
    Bytes whole = b.Finish();
    std::string source = scratch.Write("whole.kex", std::string(whole.begin(), whole.end()));
    if (volumeSize == 0) volumeSize = whole.size() / 3 + 100;
    std::vector<std::string> volumes;
    const std::string first = FirstVolumeName(scratch.Path("set.kex"), c.oldNaming);
    EXPECT_TRUE(SplitIntoVolumes(source.c_str(), nullptr, first.c_str(), nullptr, volumeSize, c.oldNaming, &volumes));
    return volumes;
  }
  std::vector<std::string> contents;
};

// The first volume's name from a UTF-8 name, also while the ANSI lead-byte table is 936's: the
// last byte of a character there may look like a lead byte and hide the dot after it (漢 is
// E6 BC A2).
TEST(FirstVolumeNameTest, NumberGoesBeforeTheExtensionOfTheLastPart) {
  const LeadByteTable saved = CurrentLeadByteTable();
  LeadByteTable table;
  ASSERT_TRUE(BuildLeadByteTable(936, &table));
  SetLeadByteTable(table);
  const struct {
    const char* name;
    const char* first;
  } cases[] = {
      {"setup.kex", "setup.part1.kex"},   {"漢.kex", "漢.part1.kex"},
      {"Архив.exe", "Архив.part1.exe"},   {"目标/漢字", "目标/漢字.part1.kex"},
      {"a.b\\漢", "a.b\\漢.part1.kex"}, {"dir.v2/set.up.kex", "dir.v2/set.up.part1.kex"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstVolumeName(c.name, false), c.first) << c.name;
    EXPECT_EQ(FirstVolumeName(c.name, true), c.name) << c.name;
  }
  SetLeadByteTable(saved);
}

TEST_P(VolumeSetTest, SplitEntryExtracts) {
  std::vector<std::string> volumes = MakeSet(GetParam(), kVolumeSize);
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(ExtractPath(volumes[0]), 0) << (frontEnd.reports.empty() ? "" : frontEnd.reports[0]);
  EXPECT_EQ(ReadOut("a.txt"), contents[0]);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 150000 bytes.
  EXPECT_TRUE(ReadOut("big.bin") == contents[1]);
  EXPECT_EQ(ReadOut("c.txt"), contents[2]);
  // The front end hears of each volume after the first, so three volumes give two notices.
  EXPECT_EQ(frontEnd.volumes.size(), volumes.size() - 1);
  EXPECT_TRUE(frontEnd.volumePrompts.empty());
}

TEST_P(VolumeSetTest, SpaceCheckCountsTheSplitEntryOnce) {
  std::vector<std::string> volumes = MakeSet(GetParam(), kVolumeSize);
  uint64_t total = 0;
  ASSERT_TRUE(SumUnpackedSizes(volumes[0].c_str(), nullptr, &total));
  EXPECT_EQ(total, contents[0].size() + contents[1].size() + contents[2].size());
  // Without the last volume the walk ends where the set ends on disk, asking nothing.
  std::filesystem::remove(volumes[2]);
  // `total` still holds 150028 from the first call, so the 150012 expected next also shows that
  // the call sets the value and does not add to it.
  ASSERT_TRUE(SumUnpackedSizes(volumes[0].c_str(), nullptr, &total));
  EXPECT_EQ(total, contents[0].size() + contents[1].size());
  EXPECT_TRUE(frontEnd.volumePrompts.empty());
}

TEST_P(VolumeSetTest, ProgressRunsOnceOverTheSet) {
  std::vector<std::string> volumes = MakeSet(GetParam(), kVolumeSize);
  uint64_t total = 0;
  // The expected size is that of the volume files themselves, headers included, not the sum of the
  // unpacked sizes.
  for (const std::string& v : volumes) total += std::filesystem::file_size(v);
  ASSERT_EQ(ExtractPath(volumes[0]), 0);
  ASSERT_FALSE(frontEnd.progress.empty());
  uint64_t last = 0;
  for (const RecordingFrontEnd::Progress& p : frontEnd.progress) {
    EXPECT_EQ(p.size, total);
    EXPECT_GE(p.position, last);
    last = p.position;
  }
  // The last report lies in the last volume, within its final blocks.
  EXPECT_GT(last, total - std::filesystem::file_size(volumes.back()));
  EXPECT_LE(last, total);
}

// The fields after the name are packed, solid and oldNaming. The name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VolumeSetTest,
    testing::Values(SetCase{"Stored", false, false, false}, SetCase{"StoredSolid", false, true, false},
                    SetCase{"Packed", true, false, false}, SetCase{"PackedSolid", true, true, false},
                    SetCase{"StoredOldNames", false, false, true},
                    SetCase{"PackedOldNames", true, false, true}),
    [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

// These tests use TEST_F and have no parameter: each passes its own SetCase to MakeSet, and
// GetParam must not be called here.
class VolumeFailureTest : public VolumeSetTest {};

TEST_F(VolumeFailureTest, OneReadSpansThreeVolumes) {
  std::vector<std::string> volumes = MakeSet(SetCase{"", false, false, false}, kVolumeSize);
  ASSERT_EQ(volumes.size(), 3u);
  Archive archive;
  ASSERT_TRUE(archive.OpenArchive(volumes[0].c_str(), nullptr));
  ASSERT_GT(archive.FindBlockOfType(BlockType::FileEntry), 0u);  // a.txt
  // Without this step past a.txt, the next search would not start beyond the entry just found.
  archive.SkipToNextBlock();
  ASSERT_GT(archive.FindBlockOfType(BlockType::FileEntry), 0u);  // big.bin, first part
  ASSERT_TRUE(archive.fileHeader.Has(EntryFlag::ContinuesInNext));
  PackedDataIO io;
  // This is the size of the first part only. The flag on the next line is what lets the read go on
  // into the following volumes.
  io.packedLeft = int64_t(archive.fileHeader.packedSize64);
  io.continuesInNextVolume = true;
  io.commandLetter = 'X';
  io.AttachFiles(&archive, nullptr);
  // The packed data ends where the next block starts, so going back by its size gives its first
  // byte.
  archive.Seek(archive.nextBlockStart - int64_t(archive.fileHeader.packedSize64), kSeekBegin);
  // The 100 spare bytes show that the read stops at the end of the entry: 150100 are asked for and
  // 150000 must come back.
  std::string data(contents[1].size() + 100, 0);
  int got = io.ReadPacked(reinterpret_cast<uint8_t*>(&data[0]), int(data.size()));
  ASSERT_EQ(got, int(contents[1].size()));
  data.resize(size_t(got));
  EXPECT_TRUE(data == contents[1]);
  EXPECT_GE(frontEnd.volumes.size(), 2u);
}

TEST_F(VolumeFailureTest, OldSchemeNameIsTriedBeforeAsking) {
  std::vector<std::string> volumes = MakeSet(SetCase{"", false, false, false}, kVolumeSize);
  // The third volume under the old-scheme name formed from the second one.
  std::string oldName = scratch.Path("set.part2.k00");
  std::filesystem::rename(volumes[2], oldName);
  // The third volume no longer exists under its regular name, so success without a prompt means
  // that the other name was found.
  EXPECT_EQ(ExtractPath(volumes[0]), 0);
  EXPECT_TRUE(ReadOut("big.bin") == contents[1]);
  EXPECT_EQ(ReadOut("c.txt"), contents[2]);
  EXPECT_TRUE(frontEnd.volumePrompts.empty());
}

// A missing volume, within an entry and between entries: the prompt cancelled is a user break,
// a volume nobody could be asked for an archive that could not be opened. Either way the
// volume is named, and an entry cut by it is removed without being called a CRC error.
TEST_F(VolumeFailureTest, MissingVolume) {
  struct Case {
    const char* name;
    bool withinEntry;  // big.bin runs into the missing volume; else it ends between entries
    int unanswered;    // the prompt's answer
    int code;
  } cases[] = {
      {"within an entry, cancelled", true, 0, kExitUserBreak},
      {"within an entry, nobody to ask", true, -1, kExitOpen},
      {"between entries, cancelled", false, 0, kExitUserBreak},
      {"between entries, nobody to ask", false, -1, kExitOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A volume size of 100 ends the first volume after a.txt, which alone fits.
    std::vector<std::string> volumes =
        MakeSet(SetCase{"", false, false, false}, c.withinEntry ? kVolumeSize : 100);
    ASSERT_GE(volumes.size(), 3u);
    size_t missingVolume = c.withinEntry ? 2 : 1;
    std::filesystem::remove(volumes[missingVolume]);
    ErrorState::Reset();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    frontEnd.reports.clear();
    frontEnd.volumePrompts.clear();
    frontEnd.volumeUnanswered = c.unanswered;
    EXPECT_EQ(ExtractPath(volumes[0]), c.code);
    ASSERT_EQ(frontEnd.volumePrompts.size(), 1u);
    EXPECT_EQ(frontEnd.volumePrompts[0], volumes[missingVolume]);
    char missing[1024], entryCrc[1024];
    FormatText(missing, sizeof missing, SeamFormat(kMsgVolumeNamedMissing), volumes[missingVolume].c_str());
    FormatText(entryCrc, sizeof entryCrc, SeamFormat(kMsgCrcFailed), "big.bin");
    EXPECT_NE(std::find(frontEnd.reports.begin(), frontEnd.reports.end(), missing),
              frontEnd.reports.end());
    EXPECT_EQ(std::find(frontEnd.reports.begin(), frontEnd.reports.end(), entryCrc),
              frontEnd.reports.end());
    EXPECT_EQ(ReadOut("a.txt"), contents[0]);
    EXPECT_FALSE(OutExists("big.bin"));
    EXPECT_FALSE(OutExists("c.txt"));
  }
}

// A wrong typed password for big.bin, which runs through all three volumes: the prompt comes
// back, and with the right password the set is read again from its first volume, a.txt passed
// over (decoded without output where solid), big.bin written once; the progress stays where it
// was until the second reading passes it.
TEST_F(VolumeFailureTest, PasswordRetriedAcrossTheSet) {
  for (SetCase c : {SetCase{"stored", false, false, false}, SetCase{"packed", true, false, false},
                    SetCase{"packed solid", true, true, false}}) {
    SCOPED_TRACE(c.name);
    c.password = "right";
    std::vector<std::string> volumes = MakeSet(c, kVolumeSize);
    ASSERT_EQ(volumes.size(), 3u);
    ErrorState::Reset();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    frontEnd.announced.clear();
    frontEnd.passwordPrompts.clear();
    frontEnd.passwordAgainPrompts.clear();
    frontEnd.passwords = {"wrong", "right"};
    frontEnd.progress.clear();
    EXPECT_EQ(ExtractPath(volumes[0]), 0);
    // The progress over the set only goes forward, also while the set is read again.
    ASSERT_FALSE(frontEnd.progress.empty());
    for (size_t i = 1; i < frontEnd.progress.size(); ++i)
      EXPECT_GE(frontEnd.progress[i].position, frontEnd.progress[i - 1].position) << "report " << i;
    EXPECT_EQ(frontEnd.passwordPrompts.size(), 1u);
    ASSERT_EQ(frontEnd.passwordAgainPrompts.size(), 1u);
    EXPECT_EQ(frontEnd.passwordAgainPrompts[0], "big.bin");
    EXPECT_EQ(ReadOut("a.txt"), contents[0]);
    EXPECT_TRUE(ReadOut("big.bin") == contents[1]);
    EXPECT_EQ(ReadOut("c.txt"), contents[2]);
    EXPECT_EQ(std::count(frontEnd.announced.begin(), frontEnd.announced.end(), "a.txt"), 1);
    EXPECT_TRUE(frontEnd.reports.empty()) << frontEnd.reports[0];
  }
}

// A set whose file names are outside the ANSI code page (Cyrillic): the next-volume prompt and
// the volume notices name the volumes whole, in UTF-8, and an answer naming another such file
// opens it.
// The file-system path of a name given in both forms (UTF-16 on Win32, UTF-8 natively).
std::filesystem::path NativePath(const std::wstring& wide, const std::string& utf8) {
#ifdef _WIN32
  (void)utf8;
  return std::filesystem::path(wide);
#else
  (void)wide;
  return std::filesystem::path(utf8);
#endif
}

TEST_F(VolumeFailureTest, VolumeNamesOutsideTheCodePage) {
  std::vector<std::string> volumes = MakeSet(SetCase{"", false, false, false}, kVolumeSize);
  ASSERT_EQ(volumes.size(), 3u);
  wchar_t folder[kNameSize];
  ASSERT_TRUE(AnsiToWide(scratch.Path("").c_str(), folder, kNameSize));
  const std::wstring base = L"\u0422\u043e\u043c";  // the leaf "set" becomes this
  const std::string baseUtf8 = "\u0422\u043e\u043c";
  std::vector<std::wstring> wide;
  std::vector<std::string> utf8;
  for (const std::string& volume : volumes) {
    std::string leaf = std::filesystem::path(volume).filename().string();
    ASSERT_EQ(leaf.compare(0, 3, "set"), 0) << leaf;
    wchar_t rest[kNameSize];
    ASSERT_TRUE(AnsiToWide(leaf.c_str() + 3, rest, kNameSize));
    wide.push_back(std::wstring(folder) + base + rest);
    utf8.push_back(scratch.Path("") + baseUtf8 + (leaf.c_str() + 3));
    std::filesystem::rename(volume, NativePath(wide.back(), utf8.back()));
  }
  // The third volume is missing under its name and is found elsewhere by the answer.
  const std::wstring moved = std::wstring(folder) + L"\u0434\u0440\u0443\u0433\u043e\u0439.kex";
  const std::string movedUtf8 = scratch.Path("") + "\u0434\u0440\u0443\u0433\u043e\u0439.kex";
  std::filesystem::rename(NativePath(wide[2], utf8[2]), NativePath(moved, movedUtf8));
  frontEnd.nextVolumeAnswers.push_back(movedUtf8);

  char narrow[kNameSize];
  WideToAnsi(wide[0].c_str(), narrow, sizeof narrow);  // "?" where the code page lacks a letter
  ExtractOptions options;
  options.archiveNames.Append(narrow, wide[0].c_str());
  options.fileMasks.Append("*");
  std::filesystem::current_path(out);
  {
    Extractor extractor;
    extractor.Run(options);
  }
  std::filesystem::current_path(saved);
  EXPECT_EQ(ErrorState::ExitCode(), 0) << (frontEnd.reports.empty() ? "" : frontEnd.reports[0]);
  EXPECT_EQ(frontEnd.volumePrompts, std::vector<std::string>{utf8[2]});
  ASSERT_EQ(frontEnd.volumes.size(), 2u);
  EXPECT_EQ(frontEnd.volumes[0], utf8[1]);
  EXPECT_EQ(frontEnd.volumes[1], movedUtf8);
  EXPECT_TRUE(ReadOut("big.bin") == contents[1]);
  EXPECT_EQ(ReadOut("c.txt"), contents[2]);
}

TEST_F(VolumeFailureTest, PromptAnswerWithAnotherPath) {
  std::vector<std::string> volumes = MakeSet(SetCase{"", false, false, false}, kVolumeSize);
  std::string moved = scratch.Path("elsewhere.kex");
  std::filesystem::rename(volumes[2], moved);
  // The answer has to be queued beforehand, since the prompt comes up inside ExtractPath. The new
  // name fits neither naming scheme, so the volume cannot be found without asking.
  frontEnd.nextVolumeAnswers.push_back(moved);
  EXPECT_EQ(ExtractPath(volumes[0]), 0);
  ASSERT_EQ(frontEnd.volumePrompts.size(), 1u);
  EXPECT_EQ(frontEnd.volumePrompts[0], volumes[2]);
  EXPECT_TRUE(ReadOut("big.bin") == contents[1]);
  EXPECT_EQ(ReadOut("c.txt"), contents[2]);
}

TEST_F(VolumeFailureTest, DamagedPartIsReported) {
  std::vector<std::string> volumes = MakeSet(SetCase{"", false, false, false}, kVolumeSize);
  {
    std::fstream f(volumes[1], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(30000);
    char c;
    f.read(&c, 1);
    c ^= 0x40;
    f.seekp(30000);
    f.write(&c, 1);
  }
  EXPECT_EQ(ExtractPath(volumes[0]), kExitCrc);
  char packedCrc[1024], entryCrc[1024];
  FormatText(packedCrc, sizeof packedCrc, SeamFormat(kMsgPackedCrcFailed), "big.bin");
  FormatText(entryCrc, sizeof entryCrc, SeamFormat(kMsgCrcFailed), "big.bin");
  EXPECT_NE(std::find(frontEnd.reports.begin(), frontEnd.reports.end(), packedCrc),
            frontEnd.reports.end());
  EXPECT_NE(std::find(frontEnd.reports.begin(), frontEnd.reports.end(), entryCrc),
            frontEnd.reports.end());
  EXPECT_FALSE(OutExists("big.bin"));
  EXPECT_EQ(ReadOut("c.txt"), contents[2]);
}

}  // namespace

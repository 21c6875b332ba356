// The per-file choice of `kex a -mt=auto`, the one-entry PPM packer behind `-mt=ppm`, and large
// files packed a piece at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pack/ppm_entry_encoder.h"
#include "platform/file.h"
#include "tests/pack/ppm_test_data.h"
#include "support/scratch_dir.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(PpmEntryEncoder, LooksLikeText) {
  std::vector<uint8_t> utf8 = Bytes("Grüße, 你好\r\n\tindented\f");
  std::vector<uint8_t> zeros(1000, 'a');
  zeros[10] = 0;  // one zero in a thousand is still text
  std::vector<uint8_t> moreZeros = zeros;
  moreZeros[20] = 0;
  std::vector<uint8_t> controls(100, 'a');
  controls[1] = 0x1B;
  controls[2] = 0x07;
  controls[3] = 0x08;  // three control characters in a hundred
  const struct { const char* what; std::vector<uint8_t> data; bool text; } cases[] = {
      {"empty", {}, true},
      {"utf-8 with tabs, line ends, form feed", utf8, true},
      {"generated text", MakeTestData(TestData::kText, 5000, 1), true},
      {"one zero per thousand", zeros, true},
      {"two zeros per thousand", moreZeros, false},
      {"control characters", controls, false},
      {"x86-like records", MakeTestData(TestData::kBinary, 5000, 2), false},
      {"random bytes", MakeTestData(TestData::kRandom, 5000, 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeText(c.data.data(), c.data.size()), c.text) << c.what;
}

// -mt=auto takes PPM only for text of 64 KB or more where it saves a byte in 20 against LZ (at
// -m5 one in 40).
TEST(PpmEntryEncoder, PpmOnlyWhereItPaysOff) {
  // Word salad: LZ finds few long matches, PPM predicts the words' letters.
  const std::vector<uint8_t> salad = MakeTestData(TestData::kText, 120000, 5);
  // The same 4 KB of salad again and again: both coders pack it to almost nothing.
  std::vector<uint8_t> repeated;
  const std::vector<uint8_t> block = MakeTestData(TestData::kText, 4096, 6);
  while (repeated.size() < 120000) repeated.insert(repeated.end(), block.begin(), block.end());
  const std::vector<uint8_t> smallSalad(salad.begin(), salad.begin() + 60000);
  const struct { const char* what; const std::vector<uint8_t>& data; int level; bool ppm; } cases[] = {
      // PPM packs it into 11,250 bytes, LZ into 24,199 / 21,665 / 17,027 / 16,946 at levels 1 /
      // 3 / 4 / 5: against level 4 it saves 5,777, below the 6,000 (one in 20) it must; against
      // level 5 5,696, above the 3,000 (one in 40) of -m5.
      {"word salad, level 1", salad, 1, true},
      {"word salad, level 3", salad, 3, true},
      {"word salad, level 4", salad, 4, false},
      {"word salad, level 5", salad, 5, true},
      {"word salad below 64 KB", smallSalad, 3, false},
      {"repeated text", repeated, 3, false},
      {"x86-like records", MakeTestData(TestData::kBinary, 100000, 7), 3, false},
  };
  for (const auto& c : cases) {
    PpmEntrySettings settings;
    settings.lzLevel = c.level;
    EXPECT_EQ(PpmPaysOff(c.data.data(), c.data.size(), settings), c.ppm) << c.what;
  }
}

// The order a header can carry: 2..16 as they are, then 19..64 in steps of 3, rounded down.
TEST(PpmEntryEncoder, OrdersRoundDownToWhatAHeaderCarries) {
  const struct { int asked, got; } cases[] = {{1, 2}, {2, 2}, {16, 16}, {17, 16}, {18, 16}, {19, 19},
                                              {21, 19}, {22, 22}, {63, 61}, {64, 64}, {99, 64}};
  for (const auto& c : cases) EXPECT_EQ(PpmEncoder::NearestOrder(c.asked), c.got) << c.asked;
  std::vector<uint8_t> packed;
  const std::vector<uint8_t> text = MakeTestData(TestData::kText, 100, 4);
  ASSERT_TRUE(PpmPackBuffer(text.data(), text.size(), PpmEncoderSettings{40, 3, true}, &packed));
  EXPECT_EQ(packed[0], 0x80 | 0x20 | 0x40 | (15 + (40 - 16) / 3)) << "marker, new parameters, escape, order 40";
  EXPECT_EQ(packed[1], 2) << "3 MB";
}

}  // namespace

// The choice in a solid stream goes by runs of text or non-text entries: a text run where PPM
// saves enough on its bytes end to end gets PPM, a run of another kind, a text run that LZ packs
// as well (repeats) and a text run too short to start a model get LZ.
TEST(SolidRunChooser, ChoosesPerRunOfLikeEntries) {
  const std::vector<uint8_t> salad = MakeTestData(TestData::kText, 120000, 5);
  const std::vector<uint8_t> saladA(salad.begin(), salad.begin() + 50000);
  const std::vector<uint8_t> saladB(salad.begin() + 50000, salad.end());
  std::vector<uint8_t> repeated;
  const std::vector<uint8_t> block = MakeTestData(TestData::kText, 4096, 6);
  while (repeated.size() < 120000) repeated.insert(repeated.end(), block.begin(), block.end());
  const std::vector<uint8_t> records = MakeTestData(TestData::kBinary, 100000, 7);
  const std::vector<uint8_t> note(salad.begin(), salad.begin() + 5000);
  const struct { const char* what; const std::vector<uint8_t>& data; bool ppm; } stream[] = {
      // Each salad entry is below 64 KB, the two are one run of 120 KB.
      {"salad, first part", saladA, true},
      {"empty entry inside the text run", {}, true},
      {"salad, second part", saladB, true},
      {"x86-like records", records, false},
      {"repeated text", repeated, false},
      {"records again", records, false},
      {"a short note between records", note, false},
      {"records once more", records, false},
  };
  PpmEntrySettings settings;
  settings.lzLevel = 5;
  settings.solid = true;
  SolidRunChooser chooser(settings);
  for (const auto& entry : stream) chooser.Add(entry.data);
  chooser.Finish();
  for (const auto& entry : stream) {
    std::vector<uint8_t> data;
    bool ppm = false;
    ASSERT_TRUE(chooser.Next(&data, &ppm)) << entry.what;
    EXPECT_EQ(data, entry.data) << entry.what;
    EXPECT_EQ(ppm, entry.ppm) << entry.what;
  }
  std::vector<uint8_t> data;
  bool ppm = false;
  EXPECT_FALSE(chooser.Next(&data, &ppm));
}

// Below -m5 PPM must save a byte in 20, at -m5 one in 40: the salad of 120 KB saves one in 20.8
// against LZ at level 4 and one in 21.1 at level 5, so it gets PPM at -m5 and not at -m4; at
// level 3 it saves one in 11.5.
TEST(SolidRunChooser, TheBarDependsOnTheLevel) {
  const std::vector<uint8_t> salad = MakeTestData(TestData::kText, 120000, 5);
  const struct { int level; size_t bar; bool ppm; } cases[] = {{3, 20, true}, {4, 20, false}, {5, 40, true}};
  for (const auto& c : cases) {
    PpmEntrySettings settings;
    settings.lzLevel = c.level;
    EXPECT_EQ(BytesPerByteSaved(c.level), c.bar) << c.level;
    EXPECT_EQ(PpmPaysOffForRun(salad.data(), salad.size(), settings), c.ppm) << "level " << c.level;
  }
}

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The entries as the encoder sends them (a solid stream) or as it writes them to the sink.
struct Collect : PackedOutput {
  void WritePacked(const uint8_t* data, size_t count) override { current.append(data, data + count); }
  void EndPacked() override { entries.push_back(std::move(current)); current.clear(); }
  std::string current;
  std::vector<std::string> entries;
};

// Packs the files in order with the settings and returns each entry's packed data and CRC;
// `ppmEntries` gets how many went PPM.
std::vector<std::string> PackFiles(const ScratchDir& dir, const std::vector<std::string>& files,
                                   const PpmEntrySettings& settings, unsigned* ppmEntries) {
  PpmEntryEncoder encoder(settings);
  Collect out;
  encoder.SetDeferredOutput(&out);
  std::vector<uint32_t> crcs;
  for (const std::string& leaf : files) {
    File source;
    EXPECT_TRUE(source.Open(dir.Path(leaf).c_str(), nullptr)) << leaf;
    EntrySource input(source);
    input.name = leaf.c_str();
    input.expectedSize = static_cast<uint64_t>(source.Length());
    File packed;
    EXPECT_TRUE(packed.Create(dir.Path("entry.bin").c_str(), nullptr));
    PackedSink sink(packed);
    encoder.Encode(input, sink);
    packed.Close();
    if (!settings.solid) out.entries.push_back(dir.Read("entry.bin"));
    crcs.push_back(input.crc);
    EXPECT_EQ(input.size, input.expectedSize) << leaf << ": read once, to its end";
  }
  encoder.Flush();
  *ppmEntries = encoder.ppmEntries;
  for (size_t i = 0; i < out.entries.size() && i < crcs.size(); ++i) out.entries[i] += std::to_string(crcs[i]);
  return out.entries;
}

}  // namespace

// Files longer than what is read whole are chosen for on their first bytes and packed a piece at
// a time: the entries come out the same bytes as with the files read whole, solid or not. The
// large text repeats itself from 3.6 MB back, across the moves of the window that a PPM entry of
// its own is coded over; small files come before it (the chooser holds them when it arrives)
// and after it.
TEST(PpmEntryEncoder, LargeFilesPackedAPieceAtATimeAsWhole) {
  ScratchDir dir;
  std::vector<uint8_t> large = MakeTestData(TestData::kText, size_t{8} << 20, 11);
  // Every 512 KB a block of 1,000 random letters, signs and digits, found again 3.6 MB later.
  std::mt19937 rng(16);
  const size_t kDistance = (size_t{29} << 20) / 8;
  for (size_t at = size_t{1} << 18; at + kDistance + 1000 < large.size(); at += size_t{1} << 19) {
    for (size_t i = 0; i < 1000; ++i) large[at + i] = static_cast<uint8_t>(0x21 + rng() % 94);
    std::copy(large.begin() + static_cast<ptrdiff_t>(at), large.begin() + static_cast<ptrdiff_t>(at + 1000),
              large.begin() + static_cast<ptrdiff_t>(at + kDistance));
  }
  // Its rarest byte, the escape symbol, is 200 in its first MB and 0 in the whole of it.
  for (int b = 0; b < 256; ++b)
    if (b != 200) large[1000 + static_cast<size_t>(b)] = static_cast<uint8_t>(b);
  for (size_t i = 0; i < 5; ++i) large[(size_t{2} << 20) + i * 100000] = 200;
  dir.Write("a.txt", Text(MakeTestData(TestData::kText, 200000, 12)));
  dir.Write("b.txt", Text(large));
  dir.Write("c.txt", Text(MakeTestData(TestData::kText, 50000, 13)));
  dir.Write("d.zbin", Text(MakeTestData(TestData::kBinary, size_t{3} << 20, 14)));
  dir.Write("e.zbin", Text(MakeTestData(TestData::kBinary, 100000, 15)));
  const std::vector<std::string> files = {"a.txt", "b.txt", "c.txt", "d.zbin", "e.zbin"};
  // Auto sends the large text to PPM and the large binary file to LZ (-mt=ppm takes the same
  // paths for its PPM files).
  const struct { const char* what; bool solid; int threads; } cases[] = {
      {"-mt=auto -s on 2 threads", true, 2},
      {"-mt=auto", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PpmEntrySettings settings;
    settings.method = PackMethod::kAuto;
    settings.lzLevel = 3;
    settings.solid = c.solid;
    settings.threads = c.threads;
    unsigned wholePpm = 0, piecesPpm = 0;
    const std::vector<std::string> whole = PackFiles(dir, files, settings, &wholePpm);
    settings.wholeEntryBytes = 1;  // at least the chooser's run: 1 MB
    const std::vector<std::string> pieces = PackFiles(dir, files, settings, &piecesPpm);
    EXPECT_EQ(piecesPpm, wholePpm);
    EXPECT_GE(wholePpm, 1u) << "the large text goes PPM";
    EXPECT_LT(wholePpm, files.size()) << "the large binary file goes LZ";
    ASSERT_EQ(whole.size(), files.size());
    ASSERT_EQ(pieces.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      size_t same = 0;
      while (same < whole[i].size() && same < pieces[i].size() && pieces[i][same] == whole[i][same]) ++same;
      EXPECT_TRUE(pieces[i] == whole[i]) << files[i] << ": " << pieces[i].size() << " bytes against "
                                         << whole[i].size() << ", the same up to " << same;
    }
  }
}

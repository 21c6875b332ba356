// The per-file choice of `kex a -mt=auto` and the one-entry PPM packer behind `-mt=ppm`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/ppm_entry_encoder.h"
#include "tests/pack/ppm_test_data.h"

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

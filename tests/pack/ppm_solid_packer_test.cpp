// Solid streams whose entries switch between LZ and PPM blocks, packed by PpmSolidPacker (the
// LZ encoder and the PPM encoder taking turns) and decoded entry by entry by one Unpacker.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pack/ppm_solid_packer.h"
#include "tests/pack/ppm_test_data.h"
#include "unpack/lz_test_stream.h"
#include "unpack/unpacker.h"

namespace {

struct Piece {
  TestData kind;
  size_t size;
  bool ppm;
};

// Decodes the entries in order with one Unpacker and compares each with its input.
void DecodeAll(const std::vector<std::vector<uint8_t>>& entries, const std::vector<std::vector<uint8_t>>& inputs,
               const std::vector<Piece>& pieces) {
  lztest::MemoryStream io;
  auto unpacker = std::make_unique<Unpacker>(io);
  ASSERT_TRUE(unpacker->Init());
  for (size_t i = 0; i < pieces.size(); ++i) {
    io.SetInput(entries[i]);
    io.output.clear();
    unpacker->SetExpectedSize(int64_t(inputs[i].size()));
    unpacker->Run(29, i > 0);
    size_t same = 0;
    while (same < io.output.size() && same < inputs[i].size() && io.output[same] == inputs[i][same]) ++same;
    ASSERT_EQ(io.output, inputs[i]) << "entry " << i << (pieces[i].ppm ? " (PPM)" : " (LZ)") << ": the first "
                                    << same << " of " << inputs[i].size() << " bytes match";
  }
}

// Packs the pieces as one solid stream and decodes them back in order.
void RoundTrip(const std::vector<Piece>& pieces, uint32_t seed, int lzLevel) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<std::vector<uint8_t>> inputs;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::vector<uint8_t> d = MakeTestData(pieces[i].kind, pieces[i].size, seed + uint32_t(i));
    // Repeats of the entry before, so that matches reach across the coders' boundary.
    if (i > 0 && !inputs.back().empty()) {
      const std::vector<uint8_t>& prev = inputs.back();
      d.insert(d.begin(), prev.end() - std::min<size_t>(prev.size(), 3000), prev.end());
    }
    inputs.push_back(d);
  }
  LzEncoderOptions lz;
  lz.level = lzLevel;
  PpmSolidPacker packer(PpmEncoderSettings{6, 4, true}, lz);
  for (size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_TRUE(packer.AddEntry(inputs[i].data(), inputs[i].size(), pieces[i].ppm)) << "entry " << i;
  }
  packer.Finish();
  ASSERT_EQ(packer.Entries().size(), pieces.size());

  // The stream means the same whether or not the decoder keeps the table set read before an
  // in-entry switch to a PPM block.
  for (bool clears : {false, true}) {
    SCOPED_TRACE(clears ? "the switch clears the table set" : "the switch keeps the table set");
    Unpacker::SetSwitchClearsTables(clears);
    DecodeAll(packer.Entries(), inputs, pieces);
    Unpacker::SetSwitchClearsTables(false);
  }
}

TEST(PpmSolidPacker, EntriesSwitchBetweenLzAndPpm) {
  RoundTrip({{TestData::kText, 40000, true},
             {TestData::kBinary, 60000, false},
             {TestData::kText, 30000, true},
             {TestData::kRepeats, 50000, false},
             {TestData::kEscapeRich, 20000, true},
             {TestData::kRandom, 10000, false}},
            100, 3);
}

TEST(PpmSolidPacker, StartsWithLzAndUsesTheBestLevel) {
  RoundTrip({{TestData::kBinary, 50000, false},
             {TestData::kBinary, 20000, false},
             {TestData::kText, 50000, true},
             {TestData::kText, 50000, true},
             {TestData::kRuns, 80000, false}},
            200, 5);
}

TEST(PpmSolidPacker, EmptyAndTinyEntries) {
  RoundTrip({{TestData::kText, 0, true},
             {TestData::kText, 1, false},
             {TestData::kText, 5, true},
             {TestData::kBinary, 0, false},
             {TestData::kText, 2, true}},
            300, 1);
}

// More than the 4 MB window in one stream, with both coders.
TEST(PpmSolidPacker, StreamLongerThanTheWindow) {
  RoundTrip({{TestData::kRuns, 2500000, true}, {TestData::kBinary, 1500000, false}, {TestData::kRuns, 1500000, true},
             {TestData::kBinary, 300000, false}},
            400, 2);
  // The LZ encoder completes entries late: an LZ entry long enough to be sent in pieces.
  RoundTrip({{TestData::kRuns, 2500000, false}, {TestData::kBinary, 1500000, false}, {TestData::kText, 20000, true}},
            500, 3);
}

}  // namespace

// Solid streams whose entries switch between LZ and PPM blocks, packed by PpmSolidPacker (the
// LZ encoder and the PPM encoder taking turns) and decoded entry by entry by one Unpacker.
#include <gtest/gtest.h>

#include <algorithm>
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

// The entries as the packer sends them.
struct Collect : PackedOutput {
  void WritePacked(const uint8_t* data, size_t count) override { current.insert(current.end(), data, data + count); }
  void EndPacked() override { entries.push_back(std::move(current)); current.clear(); }
  std::vector<uint8_t> current;
  std::vector<std::vector<uint8_t>> entries;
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

// Packs the entries as one solid stream on one thread and on three, and decodes both back in
// order. Without LZ entries the two streams must be the same bytes (on threads the LZ entries
// are parsed in segments, which finds other matches). `pieceBytes` small makes the PPM entries
// fall into several pieces, each with a fresh model.
void PackTwiceAndDecode(const std::vector<std::vector<uint8_t>>& inputs, const std::vector<Piece>& pieces, int lzLevel,
                        size_t pieceBytes) {
  LzEncoderOptions lz;
  lz.level = lzLevel;
  const bool allPpm = std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.ppm; });
  std::vector<std::vector<uint8_t>> oneThread;
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    PpmSolidPacker packer(PpmEncoderSettings{6, 4, true}, lz, threads, pieceBytes);
    Collect out;
    packer.SetOutput(&out);
    for (size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_TRUE(packer.AddEntry(inputs[i].data(), inputs[i].size(), pieces[i].ppm)) << "entry " << i;
      // An archive writer completes an entry's header only after AddEntry.
      ASSERT_LE(out.entries.size(), i) << "entry " << i << " was sent before AddEntry returned";
    }
    ASSERT_TRUE(packer.Finish());
    ASSERT_EQ(out.entries.size(), pieces.size());
    ASSERT_TRUE(out.current.empty());
    // Given a piece at a time (pieces of 1 byte to 1 MB, across the cuts between parts), the
    // entries come out the same bytes: on threads, where pieces are still being packed while
    // the entries after them come.
    if (threads > 1) {
      PpmSolidPacker streamed(PpmEncoderSettings{6, 4, true}, lz, threads, pieceBytes);
      Collect pieceOut;
      streamed.SetOutput(&pieceOut);
      static const size_t kPieceSizes[] = {1, 3, 1000, 65536, 7, 300001, size_t{1} << 20};
      size_t next = 0;
      for (size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<uint8_t>& in = inputs[i];
        const int escape = pieces[i].ppm ? PpmEncoder::RarestByte(in.data(), in.size()) : 0;
        ASSERT_TRUE(streamed.BeginEntry(pieces[i].ppm, in.size(), escape)) << "entry " << i;
        for (size_t at = 0; at < in.size();) {
          const size_t n = std::min(in.size() - at, kPieceSizes[next++ % 7]);
          ASSERT_TRUE(streamed.Write(in.data() + at, n)) << "entry " << i;
          at += n;
        }
        ASSERT_TRUE(streamed.EndEntry()) << "entry " << i;
        ASSERT_LE(pieceOut.entries.size(), i) << "entry " << i << " was sent before EndEntry returned";
      }
      ASSERT_TRUE(streamed.Finish());
      ASSERT_EQ(pieceOut.entries.size(), pieces.size());
      for (size_t i = 0; i < pieces.size(); ++i)
        ASSERT_EQ(pieceOut.entries[i], out.entries[i]) << "entry " << i << " given a piece at a time";
    }
    if (threads == 1) oneThread = out.entries;
    if (threads > 1 && allPpm) {
      for (size_t i = 0; i < pieces.size(); ++i) ASSERT_EQ(out.entries[i], oneThread[i]) << "entry " << i;
    }
    // The stream means the same whether or not the decoder keeps the table set read before an
    // in-entry switch to a PPM block.
    for (bool clears : {false, true}) {
      SCOPED_TRACE(clears ? "the switch clears the table set" : "the switch keeps the table set");
      Unpacker::SetSwitchClearsTables(clears);
      DecodeAll(out.entries, inputs, pieces);
      Unpacker::SetSwitchClearsTables(false);
    }
  }
}

void RoundTrip(const std::vector<Piece>& pieces, uint32_t seed, int lzLevel,
               size_t pieceBytes = PpmSolidPacker::kPieceBytes) {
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
  PackTwiceAndDecode(inputs, pieces, lzLevel, pieceBytes);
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

// A PPM entry longer than the history the packer keeps between entries (4 to 8 MB), after
// more than that of other entries.
TEST(PpmSolidPacker, EntryLongerThanTheKeptHistory) {
  RoundTrip({{TestData::kRandom, 4700000, false}, {TestData::kRuns, 5200000, true}, {TestData::kText, 30000, true}},
            600, 1);
  // Cut into pieces of 2 MB: the later pieces match into the entry's bytes before them, the
  // last piece's 4 MB all from the entry.
  RoundTrip({{TestData::kRandom, 4700000, false}, {TestData::kRepeats, 5000000, true}, {TestData::kText, 30000, true}},
            650, 1, size_t{2} << 20);
}

// Pieces of about 60 KB: each starts a fresh model (and so a header with new parameters) at an
// entry boundary, also where the entry before was LZ and the new piece begins inside an LZ table
// set; LZ entries inside a piece; entries longer than a piece, cut at its end (also where they
// begin with an LZ switch); the pieces still match into the bytes before them.
TEST(PpmSolidPacker, PiecesWithFreshModels) {
  RoundTrip({{TestData::kText, 20000, true},
             {TestData::kBinary, 20000, false},
             {TestData::kText, 20000, true},
             {TestData::kEscapeRich, 30000, true},
             {TestData::kBinary, 20000, false},
             {TestData::kText, 50000, true},
             {TestData::kText, 70000, true},
             {TestData::kRepeats, 40000, false},
             {TestData::kText, 30000, true},
             {TestData::kEscapeRich, 90000, true},
             {TestData::kText, 0, true},
             {TestData::kText, 20000, true},
             {TestData::kBinary, 20000, false},
             {TestData::kRepeats, 200000, true},
             {TestData::kEscapeRich, 130000, true}},
            700, 3, 60000);
  // PPM entries alone, in pieces of their own, and entries longer than a piece cut into parts.
  RoundTrip({{TestData::kText, 40000, true},
             {TestData::kEscapeRich, 30000, true},
             {TestData::kRepeats, 70000, true},
             {TestData::kText, 50000, true},
             {TestData::kText, 150000, true},
             {TestData::kRuns, 10000, true}},
            750, 3, 60000);
  // A piece is closed after 4 MB of LZ entries without a PPM entry: its next PPM entry could
  // reach none of the piece's earlier bytes.
  RoundTrip({{TestData::kText, 30000, true},
             {TestData::kRandom, 2500000, false},
             {TestData::kRandom, 2500000, false},
             {TestData::kText, 30000, true},
             {TestData::kText, 30000, true}},
            800, 1, size_t{1} << 20);
}


// A piece's first block names its escape symbol unless the decoder already holds it: the one
// the piece before left (0 here, the rarest byte of plain text), not the default 2 (the rarest
// byte of the second entry, which holds 0 and 1 but no 2).
TEST(PpmSolidPacker, PieceStartsWithTheEscapeTheDecoderHolds) {
  std::vector<uint8_t> first = MakeTestData(TestData::kText, 40000, 900);
  std::vector<uint8_t> second = MakeTestData(TestData::kText, 40000, 901);
  for (size_t i = 0; i < second.size(); i += 50) second[i] = static_cast<uint8_t>(i / 50 % 2);
  ASSERT_EQ(PpmEncoder::RarestByte(first.data(), first.size()), 0);
  ASSERT_EQ(PpmEncoder::RarestByte(second.data(), second.size()), 2);
  PackTwiceAndDecode({first, second}, {{TestData::kText, 40000, true}, {TestData::kText, 40000, true}}, 3, 30000);
}

}  // namespace

// PPM blocks through the Unpacker: round trips from our PpmEncoder (orders, areas, data kinds,
// the escape symbol and the match escapes), solid chains that switch between LZ and PPM blocks,
// failing headers, corrupt data and the order-2 model left after it, output limits, wrapping.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lz_test_stream.h"
#include "pack/filter_programs.h"
#include "pack/ppm_encoder.h"
#include "tests/pack/ppm_test_data.h"
#include "unpack/unpacker.h"

namespace {

using lztest::BitWriter;
using lztest::MemoryStream;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// One Unpacker over a sequence of entries of one stream.
class EntryRunner {
 public:
  EntryRunner() : unpacker(new Unpacker(io)) { EXPECT_TRUE(unpacker->Init()); }
  std::vector<uint8_t> Run(const std::vector<uint8_t>& packed, int64_t expectedSize, bool solid) {
    io.SetInput(packed);
    io.output.clear();
    unpacker->SetExpectedSize(expectedSize);
    unpacker->Run(29, solid);
    return io.output;
  }
  MemoryStream io;
  std::unique_ptr<Unpacker> unpacker;
};

// LZ pieces in the uniform table set (a main symbol s is s in 9 bits).
void PutLzTables(BitWriter& w) { lztest::PutTableSet(w, lztest::UniformLengths()); }
void PutLzLiterals(BitWriter& w, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) w.Put(b, 9);
}
// Symbol 256, bit 15 set: a new block follows in this entry (here: a PPM block).
void PutLzSwitch(BitWriter& w) {
  w.Put(kSymBlockEnd, 9);
  w.Put(1, 1);
  w.AlignToByte();
}
void PutLzEnd(BitWriter& w, bool newTablesNext) {
  w.Put(kSymBlockEnd, 9);
  w.Put(0, 1);
  w.Put(newTablesNext, 1);
  w.AlignToByte();
}
void Append(std::vector<uint8_t>& out, const BitWriter& w) {
  out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
}

std::vector<uint8_t> PackPpm(const std::vector<uint8_t>& data, const PpmEncoderSettings& settings, int escape,
                             PpmEncoder* enc) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(enc->BeginBlock(&out, true, escape));
  EXPECT_TRUE(enc->Encode(data.data(), 0, data.size()));
  EXPECT_TRUE(enc->EndBlock(PpmEncoder::kEndOfEntry));
  return out;
}

struct RoundTripCase {
  int order;
  int megabytes;
  TestData kind;
  size_t size;
  bool useMatches;
};

class PpmUnpackerRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PpmUnpackerRoundTrip, DecodesWhatWasEncoded) {
  const RoundTripCase& c = GetParam();
  const uint32_t seed = 77u + static_cast<uint32_t>(c.size) + static_cast<uint32_t>(c.order);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::vector<uint8_t> data = MakeTestData(c.kind, c.size, seed);
  PpmEncoderSettings settings{c.order, c.megabytes, c.useMatches};
  PpmEncoder enc(settings);
  // Escape-rich data keeps the default escape symbol 2, its most frequent byte.
  const int escape = c.kind == TestData::kEscapeRich ? 2 : PpmEncoder::RarestByte(data.data(), data.size());
  const std::vector<uint8_t> packed = PackPpm(data, settings, escape, &enc);
  EntryRunner r;
  EXPECT_EQ(r.Run(packed, static_cast<int64_t>(data.size()), false), data);
  if (c.useMatches && c.kind == TestData::kRuns) {
    EXPECT_GT(enc.RunsCoded(), 0u);
  }
  if (c.useMatches && c.kind == TestData::kRepeats && c.size > 0) {
    EXPECT_GT(enc.MatchesCoded(), 0u);
  }
  if (c.kind == TestData::kEscapeRich) {
    EXPECT_GT(enc.EscapedLiterals(), 0u);
  }
}

std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  const TestData kinds[] = {TestData::kText,       TestData::kRandom,  TestData::kRuns,
                            TestData::kBinary,     TestData::kEscapeRich, TestData::kRepeats};
  for (TestData kind : kinds) {
    cases.push_back({6, 8, kind, 100000, true});
    cases.push_back({2, 1, kind, 100000, true});
    cases.push_back({64, 1, kind, 100000, true});
  }
  for (int order : {3, 16, 19, 40}) cases.push_back({order, 2, TestData::kRepeats, 60000, true});
  cases.push_back({8, 256, TestData::kText, 20000, false});
  cases.push_back({8, 1, TestData::kRuns, 50000, false});
  cases.push_back({4, 1, TestData::kText, 0, true});
  // More than the 4 MB window: positions and matches wrap around it.
  cases.push_back({3, 4, TestData::kRuns, 4500000, true});
  return cases;
}

std::string RoundTripName(const ::testing::TestParamInfo<RoundTripCase>& info) {
  const RoundTripCase& c = info.param;
  return "o" + std::to_string(c.order) + "_" + std::to_string(c.megabytes) + "mb_" + TestDataName(c.kind) + "_" +
         std::to_string(c.size) + (c.useMatches ? "" : "_nomatch");
}

INSTANTIATE_TEST_SUITE_P(All, PpmUnpackerRoundTrip, ::testing::ValuesIn(RoundTripCases()), RoundTripName);

// One solid stream: LZ -> PPM -> LZ inside entry 1; entry 2 a PPM block that keeps the model;
// entry 3 LZ after a PPM entry; entry 4 continues LZ without tables; entry 5 PPM again with a
// match that reaches back into entry 1 and a new escape symbol.
TEST(PpmUnpacker, SolidChainMixesLzAndPpm) {
  const std::vector<uint8_t> lz1 = Bytes("LZ literals first, ");
  const std::vector<uint8_t> text1 = MakeTestData(TestData::kText, 5000, 11);
  const std::vector<uint8_t> lz2 = Bytes(" and LZ again.");
  const std::vector<uint8_t> text2 = MakeTestData(TestData::kText, 3000, 12);
  const std::vector<uint8_t> lz3 = Bytes("entry three");
  const std::vector<uint8_t> lz4 = Bytes("entry four");
  std::vector<uint8_t> text5 = Bytes("entry five: ");
  text5.insert(text5.end(), text1.begin() + 1000, text1.begin() + 1250);
  text5.insert(text5.end(), {'e', 'n', 'd', 2, 2, 'e'});

  // The whole solid stream as the decoder's window sees it, for the encoder's matches.
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>* part : std::initializer_list<const std::vector<uint8_t>*>{&lz1, &text1, &lz2, &text2, &lz3, &lz4, &text5}) all.insert(all.end(), part->begin(), part->end());
  const size_t text1At = lz1.size(), text2At = text1At + text1.size() + lz2.size();
  const size_t text5At = all.size() - text5.size();

  PpmEncoder enc(PpmEncoderSettings{6, 2, true});
  std::vector<uint8_t> e1, e2, e3, e4, e5;
  BitWriter w1;
  PutLzTables(w1);
  PutLzLiterals(w1, lz1);
  PutLzSwitch(w1);
  Append(e1, w1);
  ASSERT_TRUE(enc.BeginBlock(&e1, true, -1));
  ASSERT_TRUE(enc.Encode(all.data(), text1At, text1At + text1.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kNextBlock));
  BitWriter w2;
  PutLzTables(w2);
  PutLzLiterals(w2, lz2);
  PutLzEnd(w2, true);
  Append(e1, w2);

  ASSERT_TRUE(enc.BeginBlock(&e2, false, -1));
  ASSERT_TRUE(enc.Encode(all.data(), text2At, text2At + text2.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));

  BitWriter w3;
  PutLzTables(w3);
  PutLzLiterals(w3, lz3);
  PutLzEnd(w3, false);  // the tables stay valid for entry 4
  Append(e3, w3);
  BitWriter w4;
  PutLzLiterals(w4, lz4);
  PutLzEnd(w4, true);
  Append(e4, w4);

  ASSERT_TRUE(enc.BeginBlock(&e5, false, 'e'));
  ASSERT_TRUE(enc.Encode(all.data(), text5At, all.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
  EXPECT_EQ(enc.MatchesCoded(), 1u);
  EXPECT_GE(enc.EscapedLiterals(), 4u);  // every 'e' outside the match

  std::vector<uint8_t> want1 = lz1;
  want1.insert(want1.end(), text1.begin(), text1.end());
  want1.insert(want1.end(), lz2.begin(), lz2.end());
  EntryRunner r;
  EXPECT_EQ(r.Run(e1, static_cast<int64_t>(want1.size()), false), want1);
  EXPECT_EQ(r.Run(e2, static_cast<int64_t>(text2.size()), true), text2);
  EXPECT_EQ(r.Run(e3, static_cast<int64_t>(lz3.size()), true), lz3);
  EXPECT_EQ(r.Run(e4, static_cast<int64_t>(lz4.size()), true), lz4);
  EXPECT_EQ(r.Run(e5, static_cast<int64_t>(text5.size()), true), text5);
}

// Within one entry: a second PPM block that keeps the model and changes the escape symbol.
TEST(PpmUnpacker, NextPpmBlockChangesEscapeSymbol) {
  const std::vector<uint8_t> a = Bytes("first block with 2 and \x02 bytes, ");
  const std::vector<uint8_t> b = Bytes("second block: escape is now '~': ~~ \x02 ~");
  PpmEncoder enc(PpmEncoderSettings{4, 1, true});
  std::vector<uint8_t> packed;
  ASSERT_TRUE(enc.BeginBlock(&packed, true, 2));
  ASSERT_TRUE(enc.Encode(a.data(), 0, a.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kNextBlock));
  ASSERT_TRUE(enc.BeginBlock(&packed, false, '~'));
  ASSERT_TRUE(enc.Encode(b.data(), 0, b.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
  std::vector<uint8_t> want = a;
  want.insert(want.end(), b.begin(), b.end());
  EntryRunner r;
  EXPECT_EQ(r.Run(packed, static_cast<int64_t>(want.size()), false), want);
}

TEST(PpmUnpacker, HeadersThatFailTheBlock) {
  const struct { const char* what; std::vector<uint8_t> packed; } cases[] = {
      {"order 1", {0xA0, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"no new parameters while no area is open", {0x80, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    EntryRunner r;
    EXPECT_TRUE(r.Run(c.packed, 100, false).empty()) << c.what;
  }
  // After an order-1 header the area is closed: a later block without new parameters fails.
  EntryRunner r;
  const std::vector<uint8_t> text = Bytes("some text to decode");
  PpmEncoder enc(PpmEncoderSettings{5, 1, true});
  const std::vector<uint8_t> good = PackPpm(text, PpmEncoderSettings{5, 1, true}, -1, &enc);
  EXPECT_EQ(r.Run(good, static_cast<int64_t>(text.size()), false), text);
  EXPECT_TRUE(r.Run({0xA0, 0x00, 0, 0, 0, 0}, 10, true).empty());
  std::vector<uint8_t> resumed;
  ASSERT_TRUE(enc.BeginBlock(&resumed, false, -1));
  ASSERT_TRUE(enc.Encode(text.data(), 0, text.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
  EXPECT_TRUE(r.Run(resumed, static_cast<int64_t>(text.size()), true).empty());
}

// Corrupt PPM data resets the model to order 2 in 1 MB: a following solid entry whose block
// carries no new parameters decodes against exactly that model.
TEST(PpmUnpacker, FailureLeavesUsableOrderTwoModel) {
  std::vector<uint8_t> broken = {0xA7, 0x03};  // order 8, 4 MB
  broken.insert(broken.end(), 2000, 0xFF);
  EntryRunner r;
  r.Run(broken, 100000, false);

  const std::vector<uint8_t> text = MakeTestData(TestData::kText, 20000, 5);
  PpmEncoder enc(PpmEncoderSettings{2, 1, true});
  std::vector<uint8_t> scratch, packed;
  ASSERT_TRUE(enc.BeginBlock(&scratch, true, -1));  // a fresh order-2, 1 MB model
  ASSERT_TRUE(enc.BeginBlock(&packed, false, -1));
  ASSERT_TRUE(enc.Encode(text.data(), 0, text.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
  ASSERT_EQ(packed[0], 0x80);
  EXPECT_EQ(r.Run(packed, static_cast<int64_t>(text.size()), true), text);
}

TEST(PpmUnpacker, OutputStopsAtExpectedSize) {
  const std::vector<uint8_t> text = MakeTestData(TestData::kText, 50000, 9);
  PpmEncoder enc(PpmEncoderSettings{6, 4, true});
  const std::vector<uint8_t> packed = PackPpm(text, PpmEncoderSettings{6, 4, true}, -1, &enc);
  EntryRunner r;
  const std::vector<uint8_t> out = r.Run(packed, 1234, false);
  EXPECT_EQ(out, std::vector<uint8_t>(text.begin(), text.begin() + 1234));
}

// A PPM repeat may be 287 bytes long, 27 more than an LZ match: the window has to be flushed
// while that many bytes are free ahead, or a repeat runs over output not yet written out (and
// the next flush comes a whole window late). After `period` literals and then repeats of 287
// bytes from `period` back, the room ahead comes down to (4 MB - period) mod 287 bytes: 286,
// 270 and 261 for these periods, 210 for the last (where even an LZ-sized guard holds).
TEST(PpmUnpacker, LongestRepeatsNearTheUnwrittenBytes) {
  for (const size_t period : {948u, 964u, 973u, 1024u}) {
    SCOPED_TRACE("period " + std::to_string(period));
    const std::vector<uint8_t> pattern = MakeTestData(TestData::kRandom, period, 31);
    std::vector<uint8_t> data(period + 287 * 15000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = pattern[i % period];
    PpmEncoder enc(PpmEncoderSettings{6, 4, false});
    std::vector<uint8_t> packed;
    ASSERT_TRUE(enc.BeginBlock(&packed, true, -1));
    ASSERT_TRUE(enc.Encode(data.data(), 0, period));
    for (size_t pos = period; pos < data.size(); pos += 287) ASSERT_TRUE(enc.Repeat(period, 287));
    ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
    EntryRunner r;
    const std::vector<uint8_t> out = r.Run(packed, static_cast<int64_t>(data.size()), false);
    EXPECT_EQ(out.size(), data.size());
    if (out.size() != data.size()) continue;
    size_t first = 0;
    while (first < out.size() && out[first] == data[first]) ++first;
    EXPECT_EQ(first, data.size()) << "the output differs from byte " << first;
  }
}

// A stream cut short keeps what was decoded before the input ran out.
TEST(PpmUnpacker, CutStreamKeepsDecodedPrefix) {
  const std::vector<uint8_t> text = MakeTestData(TestData::kText, 30000, 21);
  PpmEncoder enc(PpmEncoderSettings{6, 4, true});
  std::vector<uint8_t> packed = PackPpm(text, PpmEncoderSettings{6, 4, true}, -1, &enc);
  packed.resize(packed.size() / 2);
  EntryRunner r;
  const std::vector<uint8_t> out = r.Run(packed, static_cast<int64_t>(text.size()), false);
  ASSERT_GT(out.size(), text.size() / 3);
  const size_t sure = out.size() - 64;  // the last symbols may draw on bytes past the end
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + sure), std::vector<uint8_t>(text.begin(), text.begin() + sure));
}

// A filter record in PPM symbols (escape 3) that the parser rejects ends the entry's decoding;
// everything before it is written.
TEST(PpmUnpacker, RejectedFilterRecordEndsEntry) {
  const std::vector<uint8_t> before = Bytes("decoded before the record, ");
  const std::vector<uint8_t> after = Bytes("never reached");
  PpmEncoder enc(PpmEncoderSettings{4, 1, true});
  std::vector<uint8_t> packed;
  ASSERT_TRUE(enc.BeginBlock(&packed, true, 2));
  ASSERT_TRUE(enc.Encode(before.data(), 0, before.size()));
  // first = 0x80 (a filter number follows) and one byte: too short to define a filter.
  const uint8_t record[] = {0x00};
  ASSERT_TRUE(enc.WriteFilterRecord(0x80, record, 1));
  ASSERT_TRUE(enc.Encode(after.data(), 0, after.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
  EntryRunner r;
  EXPECT_EQ(r.Run(packed, 1000, false), before);
}

// Writes a record made for the LZ stream (8-bit framing) as PPM symbols.
bool WritePpmRecord(PpmEncoder& enc, const FilterRecordFields& fields) {
  std::vector<uint8_t> framed;
  if (!BuildFilterRecord(fields, &framed)) return false;
  const uint8_t first = framed[0];
  size_t size = (first & 7) + 1, body = 1;
  if (size == 7) {
    size = framed[1] + 7u;
    body = 2;
  } else if (size == 8) {
    size = size_t(framed[1]) << 8 | framed[2];
    body = 3;
  }
  if (framed.size() != body + size) return false;
  return enc.WriteFilterRecord(first & 0xF8, framed.data() + body, size);
}

// Filter records in PPM mode: an x86 filter defined in one block and used again with a size
// framed in two symbols; the decoder undoes the forward transform of both ranges.
TEST(PpmUnpacker, FilterRecordsInPpmSymbols) {
  const std::vector<uint8_t> a = MakeTestData(TestData::kBinary, 30000, 31);
  const std::vector<uint8_t> b = MakeTestData(TestData::kBinary, 300, 32);
  std::vector<uint8_t> ta = a, tb = b;
  ASSERT_TRUE(EncodeX86Block(ta.data(), uint32_t(ta.size()), 0, false));
  ASSERT_TRUE(EncodeX86Block(tb.data(), uint32_t(tb.size()), uint32_t(a.size()), false));
  ASSERT_NE(ta, a) << "the data has calls to transform";

  PpmEncoder enc(PpmEncoderSettings{6, 4, true});
  std::vector<uint8_t> packed;
  ASSERT_TRUE(enc.BeginBlock(&packed, true, 2));
  FilterRecordFields define;
  define.filterNumber = 0;
  define.blockLength = uint32_t(a.size());
  define.code = PackFilterCode(PackFilter::kX86Call);
  ASSERT_TRUE(WritePpmRecord(enc, define));
  ASSERT_TRUE(enc.Encode(ta.data(), 0, ta.size()));
  FilterRecordFields reuse;
  reuse.filterNumber = 0;
  reuse.blockLength = uint32_t(b.size());
  reuse.data.assign(300, 0x55);  // global data: a record longer than 262 bytes, size in two symbols
  ASSERT_TRUE(WritePpmRecord(enc, reuse));
  ASSERT_TRUE(enc.Encode(tb.data(), 0, tb.size()));
  ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));

  std::vector<uint8_t> want = a;
  want.insert(want.end(), b.begin(), b.end());
  EntryRunner r;
  EXPECT_EQ(r.Run(packed, int64_t(want.size()), false), want);
}

// Sets the decoder's reading of an in-entry block switch for the scope (see
// Unpacker::SetSwitchClearsTables); restores the format's reading after.
class SwitchReading {
 public:
  explicit SwitchReading(bool clears) { Unpacker::SetSwitchClearsTables(clears); }
  ~SwitchReading() { Unpacker::SetSwitchClearsTables(false); }
};

// Two solid entries, the first in each order of LZ and PPM blocks, the second starting the way
// the first leaves the decoder. A block switch (symbol 256 with bit 15) keeps the table set read
// before it: an entry that switched to PPM and ended there leaves it valid, so the next entry
// continues the PPM block and its LZ header is read as PPM data. Every other order decodes the
// same whether or not the switch clears the table set.
TEST(PpmUnpacker, EntryOrdersAroundBlockSwitches) {
  enum class Next { kLzHeader, kPpmHeader, kLzNoHeader };
  const struct {
    const char* what;
    bool startPpm;       // entry 1 starts with a PPM header (else LZ tables and literals)
    bool switchToPpm;    // an LZ entry 1 switches to a PPM block
    bool backToLz;       // ... and comes back with a new LZ table set
    bool newTablesNext;  // the LZ end code of entry 1 announces a header for entry 2
    Next next;
    bool nextDecodesWhenKept;     // entry 2 comes out right with the format's reading
    bool nextDecodesWhenCleared;  // ... and with a switch that clears the table set
  } cases[] = {
      {"LZ end announcing tables, then a PPM header", false, false, false, true, Next::kPpmHeader, true, true},
      {"LZ end keeping tables, then LZ symbols", false, false, false, false, Next::kLzNoHeader, true, true},
      {"PPM from the stream start, then an LZ header", true, false, false, false, Next::kLzHeader, true, true},
      {"PPM from the stream start, then a PPM header", true, false, false, false, Next::kPpmHeader, true, true},
      {"switch to PPM and back, end announcing tables, then an LZ header", false, true, true, true, Next::kLzHeader,
       true, true},
      {"switch to PPM and back, end keeping tables, then LZ symbols", false, true, true, false, Next::kLzNoHeader,
       true, true},
      {"switch to PPM ending in PPM, then an LZ header", false, true, false, false, Next::kLzHeader, false, true},
  };
  const std::vector<uint8_t> lz1 = Bytes("LZ literals of entry one, ");
  const std::vector<uint8_t> text1 = MakeTestData(TestData::kText, 4000, 31);
  const std::vector<uint8_t> lz2 = Bytes(" back in LZ");
  const std::vector<uint8_t> text2 = MakeTestData(TestData::kText, 2500, 32);
  const std::vector<uint8_t> lz3 = Bytes("entry two in LZ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PpmEncoder enc(PpmEncoderSettings{6, 2, true});
    std::vector<uint8_t> e1, want1;
    const bool hadPpm = c.startPpm || c.switchToPpm;
    bool endsInLz = !c.startPpm;
    if (c.startPpm) {
      ASSERT_TRUE(enc.BeginBlock(&e1, true, -1));
      ASSERT_TRUE(enc.Encode(text1.data(), 0, text1.size()));
      ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
      want1 = text1;
    } else {
      BitWriter w;
      PutLzTables(w);
      PutLzLiterals(w, lz1);
      want1 = lz1;
      if (c.switchToPpm) {
        PutLzSwitch(w);
        Append(e1, w);
        ASSERT_TRUE(enc.BeginBlock(&e1, true, -1));
        ASSERT_TRUE(enc.Encode(text1.data(), 0, text1.size()));
        ASSERT_TRUE(enc.EndBlock(c.backToLz ? PpmEncoder::kNextBlock : PpmEncoder::kEndOfEntry));
        want1.insert(want1.end(), text1.begin(), text1.end());
        endsInLz = c.backToLz;
        w = BitWriter();
        if (c.backToLz) {
          PutLzTables(w);
          PutLzLiterals(w, lz2);
          want1.insert(want1.end(), lz2.begin(), lz2.end());
        }
      }
      if (endsInLz) PutLzEnd(w, c.newTablesNext);
      Append(e1, w);
    }

    std::vector<uint8_t> e2, want2 = lz3;
    if (c.next == Next::kPpmHeader) {
      ASSERT_TRUE(enc.BeginBlock(&e2, !hadPpm, -1));
      ASSERT_TRUE(enc.Encode(text2.data(), 0, text2.size()));
      ASSERT_TRUE(enc.EndBlock(PpmEncoder::kEndOfEntry));
      want2 = text2;
    } else {
      BitWriter w;
      if (c.next == Next::kLzHeader) PutLzTables(w);
      PutLzLiterals(w, lz3);
      PutLzEnd(w, true);
      Append(e2, w);
    }

    for (bool clears : {false, true}) {
      SCOPED_TRACE(clears ? "the switch clears the table set" : "the switch keeps the table set");
      SwitchReading reading(clears);
      EntryRunner r;
      EXPECT_EQ(r.Run(e1, static_cast<int64_t>(want1.size()), false), want1);
      const std::vector<uint8_t> out2 = r.Run(e2, static_cast<int64_t>(want2.size()), true);
      if (clears ? c.nextDecodesWhenCleared : c.nextDecodesWhenKept) {
        EXPECT_EQ(out2, want2);
      } else {
        EXPECT_NE(out2, want2) << "entry 2 was read with a block header";
      }
    }
  }
}

}  // namespace

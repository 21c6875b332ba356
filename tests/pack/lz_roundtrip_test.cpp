// The LZ encoder's output decoded by our Unpacker, byte for byte and by CRC-32: text, x86 code
// (mingw runtime DLLs when installed, generated x86-like code otherwise), random data, long
// runs, empty and one-byte inputs, inputs past the 4 MB window, solid chains of many small
// entries, at every level. Inputs are fed in random pieces; seeds are in every failure message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypt/crc32.h"
#include "pack/lz_encoder.h"
#include "tests/pack/lz_test_inputs.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects each entry's packed bytes as the encoder completes them.
class EntrySink : public PackedOutput {
 public:
  void WritePacked(const uint8_t* data, size_t count) override { current.insert(current.end(), data, data + count); }
  void EndPacked() override {
    entries.push_back(std::move(current));
    current.clear();
  }
  std::vector<Bytes> entries;
  bool Clean() const { return current.empty(); }

 private:
  Bytes current;
};

// Serves one entry's packed bytes in pieces of at most `piece` bytes; collects the output.
class EntryStream : public PackedStream {
 public:
  void Start(const Bytes* packed, int piece) {
    this->packed = packed;
    pos = 0;
    this->piece = piece;
    out.clear();
  }
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(piece), packed->size() - pos});
    std::memcpy(buffer, packed->data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override { out.insert(out.end(), buffer, buffer + count); }
  Bytes out;

 private:
  const Bytes* packed = nullptr;
  size_t pos = 0;
  int piece = 1 << 30;
};

struct Packed {
  std::vector<Bytes> entries;
  size_t total = 0;
};

// Packs `inputs` as one solid stream (or as separate streams), writing each in random pieces.
// With `hintPercent`, each entry's size is told in advance, as that share of its real size.
Packed PackWith(const std::vector<Bytes>& inputs, const LzEncoderOptions& options, bool solid, uint32_t seed,
                int hintPercent = 0) {
  EntrySink sink;
  LzEncoder encoder(&sink);
  EXPECT_TRUE(encoder.Init(options));
  std::mt19937 rng(seed);
  for (size_t i = 0; i < inputs.size(); ++i) {
    encoder.BeginEntry(solid);
    if (hintPercent) encoder.ExpectEntryBytes(inputs[i].size() * static_cast<uint64_t>(hintPercent) / 100);
    size_t pos = 0;
    while (pos < inputs[i].size()) {
      size_t n = std::min<size_t>(inputs[i].size() - pos, 1 + rng() % 200000);
      encoder.Write(inputs[i].data() + pos, n);
      pos += n;
    }
    encoder.EndEntry();
    if (options.deferEntries) {
      EXPECT_LE(sink.entries.size(), i + 1) << "an entry completed before its end";
    } else {
      EXPECT_EQ(sink.entries.size(), i + 1) << "entry " << i << " not complete at its end";
    }
  }
  encoder.Flush();
  EXPECT_EQ(sink.entries.size(), inputs.size()) << "entries not complete after Flush";
  EXPECT_TRUE(sink.Clean());
  Packed p;
  p.entries = std::move(sink.entries);
  for (const Bytes& e : p.entries) p.total += e.size();
  return p;
}

Packed Pack(const std::vector<Bytes>& inputs, int level, bool solid, bool filters, uint32_t seed) {
  LzEncoderOptions options;
  options.level = level;
  options.filters = filters;
  return PackWith(inputs, options, solid, seed);
}

// Decodes the entries in order with one Unpacker and compares each with its input.
void ExpectDecodes(const Packed& packed, const std::vector<Bytes>& inputs, bool solid, int piece) {
  ASSERT_EQ(packed.entries.size(), inputs.size());
  EntryStream stream;
  auto unpacker = std::make_unique<Unpacker>(stream);
  ASSERT_TRUE(unpacker->Init());
  for (size_t i = 0; i < inputs.size(); ++i) {
    stream.Start(&packed.entries[i], piece);
    unpacker->SetExpectedSize(static_cast<int64_t>(inputs[i].size()));
    unpacker->Run(29, solid && i > 0);
    ASSERT_EQ(stream.out.size(), inputs[i].size()) << "entry " << i;
    ASSERT_EQ(Crc32(0xFFFFFFFF, stream.out.data(), stream.out.size()),
              Crc32(0xFFFFFFFF, inputs[i].data(), inputs[i].size()))
        << "entry " << i;
    ASSERT_TRUE(stream.out == inputs[i]) << "entry " << i;
  }
}

struct RoundTripCase {
  InputKind kind;
  size_t size;
};

class LzRoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, int>> {};

TEST_P(LzRoundTrip, DecodesToTheInput) {
  const RoundTripCase& c = std::get<0>(GetParam());
  const int level = std::get<1>(GetParam());
  const uint32_t seed = 7001u + static_cast<uint32_t>(c.size) * 13u + static_cast<uint32_t>(level);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<Bytes> inputs{MakeInput(c.kind, c.size, seed)};
  Packed packed = Pack(inputs, level, false, true, seed);
  ExpectDecodes(packed, inputs, false, 32768);
  if (c.kind != InputKind::kRandom && c.size >= 4096) {
    EXPECT_LT(packed.total, inputs[0].size()) << "compressible input did not shrink";
  }
}

std::string RoundTripName(const ::testing::TestParamInfo<std::tuple<RoundTripCase, int>>& info) {
  const RoundTripCase& c = std::get<0>(info.param);
  return std::string(InputKindName(c.kind)) + "_" + std::to_string(c.size) + "_m" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    LzEncoder, LzRoundTrip,
    ::testing::Combine(::testing::Values(RoundTripCase{InputKind::kText, 300000},
                                         RoundTripCase{InputKind::kX86, 400000},
                                         RoundTripCase{InputKind::kRandom, 70000},
                                         RoundTripCase{InputKind::kRuns, 250000},
                                         RoundTripCase{InputKind::kStructured, 200000},
                                         RoundTripCase{InputKind::kMixed, 1 << 20},
                                         RoundTripCase{InputKind::kText, 0},
                                         RoundTripCase{InputKind::kText, 1},
                                         RoundTripCase{InputKind::kRuns, 2},
                                         RoundTripCase{InputKind::kRandom, 3},
                                         RoundTripCase{InputKind::kText, 300}),
                       ::testing::Values(1, 2, 3, 4, 5)),
    RoundTripName);

// Past the window: a stream of 9.5 MB whose repeats reach back nearly 4 MB, so matches cross
// the window's wrap point in the decoder and the encoder's buffer slides several times.
TEST(LzEncoder, InputLargerThanTheWindow) {
  const uint32_t seed = 4242;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<Bytes> inputs{MakeFarRepeats(9500000, seed)};
  for (int level : {1, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Packed packed = Pack(inputs, level, false, true, seed);
    ExpectDecodes(packed, inputs, false, 32768);
    EXPECT_LT(packed.total, inputs[0].size() / 2);
  }
}

// Solid chains: many small entries (and some empty ones) in one stream, each decoded on its
// own with the state of the ones before.
TEST(LzEncoder, SolidChainOfSmallEntries) {
  const uint32_t seed = 515;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<Bytes> inputs;
  for (int i = 0; i < 300; ++i) {
    InputKind kind = static_cast<InputKind>(rng() % 5);
    size_t size = i % 37 == 5 ? 0 : rng() % 3 == 0 ? rng() % 40 : rng() % 9000;
    inputs.push_back(MakeInput(kind, size, seed + static_cast<uint32_t>(i)));
  }
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Packed solid = Pack(inputs, level, true, true, seed);
    ExpectDecodes(solid, inputs, true, 4096);
    Packed separate = Pack(inputs, level, false, true, seed);
    ExpectDecodes(separate, inputs, false, 4096);
    EXPECT_LT(solid.total, separate.total);
  }
}

// Many similar texts in one stream: each entry's last bytes are matched before the next entry's
// bytes exist, and the next entries match into them (the finder must not take those positions
// with a shortened length: a tree that did reported matches longer than the bytes agree).
TEST(LzEncoder, SolidChainOfSimilarTexts) {
  const uint32_t seed = 9317;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<Bytes> inputs;
  for (int i = 0; i < 160; ++i) inputs.push_back(MakeInput(InputKind::kText, rng() % 3000, seed + i));
  for (int level : {3, 4, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    ExpectDecodes(Pack(inputs, level, true, true, seed), inputs, true, 32768);
  }
}

// A solid chain whose entries are larger than a chunk and the window, mixing kinds, decoded
// with input served a few bytes at a time.
TEST(LzEncoder, SolidChainOfLargeEntries) {
  const uint32_t seed = 8080;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<Bytes> inputs{MakeInput(InputKind::kText, 1500000, seed),
                            MakeInput(InputKind::kX86, 2500000, seed + 1),
                            MakeInput(InputKind::kText, 0, seed + 2),
                            MakeInput(InputKind::kMixed, 1800000, seed + 3),
                            MakeInput(InputKind::kRandom, 100000, seed + 4)};
  for (int level : {2, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Packed packed = Pack(inputs, level, true, true, seed);
    ExpectDecodes(packed, inputs, true, 777);
  }
}

// Threads: segments parsed side by side must decode like one thread's stream. Small segments
// and warm-ups make many batches out of small inputs: whole batches inside an entry, an entry's
// rest shared out or left to the serial finder, filter records at segment edges, and, in solid
// chains, entries too small to share between large ones (the serial finder restarts behind them).
struct ThreadCase {
  const char* name;
  int level;
  int threads;
  uint32_t segment;
  uint32_t warmup;
  bool solid;
  bool defer;        // solid entries wait for the batches
  int slackPercent;  // size allowed beyond one thread's
  std::vector<std::pair<InputKind, size_t>> entries;
  int hintPercent = 0;  // each entry's size told in advance as this share of it (0: not told)
};

// `count` entries of a few KB of every kind, every 17th empty.
std::vector<std::pair<InputKind, size_t>> SmallEntries(int count) {
  std::vector<std::pair<InputKind, size_t>> out;
  for (int i = 0; i < count; ++i)
    out.push_back({static_cast<InputKind>(i % 6), i % 17 == 3 ? 0 : size_t(500 + (i * 7919) % 6000)});
  return out;
}

const ThreadCase kThreadCases[] = {
    {"x86 in batches, lazy", 3, 4, 64u << 10, 64u << 10, false, false, 5, {{InputKind::kX86, 600000}}},
    {"mixed, greedy, rest shared", 1, 3, 100u << 10, 64u << 10, false, false, 5, {{InputKind::kMixed, 800000}}},
    {"records, optimal", 4, 2, 100u << 10, 64u << 10, false, false, 5, {{InputKind::kStructured, 300000}}},
    {"text, optimal, warm-up of the whole window", 4, 3, 64u << 10, 4u << 20, false, false, 5, {{InputKind::kText, 200000}}},
    // The last entry repeats code of the first, 700 KB back: beyond a 64 KB warm-up.
    {"solid chain, small between large", 2, 3, 64u << 10, 64u << 10, true, false, 25,
     {{InputKind::kX86, 300000}, {InputKind::kText, 3000}, {InputKind::kRuns, 0}, {InputKind::kText, 40000},
      {InputKind::kMixed, 350000}, {InputKind::kRandom, 50000}, {InputKind::kX86, 250000}}},
    {"separate streams", 2, 4, 64u << 10, 64u << 10, false, false, 5,
     {{InputKind::kText, 400000}, {InputKind::kX86, 300000}, {InputKind::kText, 5}}},
    // Deferred: small entries share the batches; empty ones at a batch's start, its end and
    // after the last byte.
    {"deferred solid chain", 2, 3, 64u << 10, 64u << 10, true, true, 25,
     {{InputKind::kRuns, 0}, {InputKind::kX86, 300000}, {InputKind::kText, 3000}, {InputKind::kRuns, 0},
      {InputKind::kText, 40000}, {InputKind::kMixed, 350000}, {InputKind::kRandom, 50000},
      {InputKind::kX86, 250000}, {InputKind::kText, 0}}},
    {"deferred optimal, many small", 4, 4, 64u << 10, 64u << 10, true, true, 5, SmallEntries(70)},
    // The optimal levels share a chunk's blocks among the entries in it: filter records, ends
    // within a block (empty entries too) and low distance bits near them.
    // One thread defers too: its one parser goes on over several batches.
    {"deferred on one thread", 4, 1, 64u << 10, 64u << 10, true, true, 1,
     {{InputKind::kText, 0}, {InputKind::kX86, 250000}, {InputKind::kText, 2000}, {InputKind::kRuns, 0},
      {InputKind::kMixed, 300000}, {InputKind::kStructured, 700}}},
    {"deferred optimal, entries within blocks", 5, 2, 256u << 10, 4u << 20, true, true, 5,
     {{InputKind::kX86, 200000}, {InputKind::kText, 3000}, {InputKind::kRuns, 0}, {InputKind::kStructured, 150000},
      {InputKind::kStructured, 900}, {InputKind::kText, 0}, {InputKind::kX86, 60000}, {InputKind::kMixed, 4000}}},
    {"deferred, rest in one segment", 3, 2, 256u << 10, 128u << 10, true, true, 5,
     {{InputKind::kText, 90000}, {InputKind::kX86, 20000}, {InputKind::kText, 0}}},
    // Two segments of 3 MB do not fit beside the window in one thread's buffer: it grows (else
    // the second batch never comes).
    {"buffer grown for a batch", 1, 2, 3u << 20, 256u << 10, false, false, 5, {{InputKind::kRuns, 12000000}}},
    // Sizes told in advance: equal segments in three batches; segments twice the usual size
    // in a buffer grown for them; a size told too small (more batches come) and too large (the
    // rest at the end is shared out as it is).
    {"size told, three batches", 5, 3, 64u << 10, 64u << 10, false, false, 5, {{InputKind::kX86, 1000000}}, 100},
    {"size told, buffer grown", 1, 2, 3u << 20, 256u << 10, false, false, 5, {{InputKind::kRuns, 12000000}}, 100},
    {"size told too small", 3, 3, 64u << 10, 64u << 10, false, false, 5,
     {{InputKind::kMixed, 700000}, {InputKind::kText, 300000}}, 30},
    {"size told too large", 4, 4, 64u << 10, 64u << 10, true, false, 5,
     {{InputKind::kText, 500000}, {InputKind::kX86, 400000}}, 400},
};

class LzThreads : public ::testing::TestWithParam<size_t> {};

TEST_P(LzThreads, SegmentsDecodeToTheInput) {
  const ThreadCase& c = kThreadCases[GetParam()];
  {
    const uint32_t seed = 6100 + static_cast<uint32_t>(GetParam());
    SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
    std::vector<Bytes> inputs;
    for (size_t i = 0; i < c.entries.size(); ++i)
      inputs.push_back(MakeInput(c.entries[i].first, c.entries[i].second, seed + static_cast<uint32_t>(i)));
    LzEncoderOptions options;
    options.level = c.level;
    options.threads = c.threads;
    options.segmentBytes = c.segment;
    options.warmupBytes = c.warmup;
    options.deferEntries = c.defer;
    Packed threaded = PackWith(inputs, options, c.solid, seed, c.hintPercent);
    ExpectDecodes(threaded, inputs, c.solid, 4096);
    options.threads = 1;
    Packed alone = PackWith(inputs, options, c.solid, seed);
    // Segments this small lose the matches behind their warm-up; the default ones stay within 0.5 %.
    EXPECT_LT(threaded.total, alone.total + alone.total * c.slackPercent / 100 + 64);
  }
}

INSTANTIATE_TEST_SUITE_P(LzEncoder, LzThreads, ::testing::Range(size_t{0}, std::size(kThreadCases)));

}  // namespace

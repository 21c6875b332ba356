// LZ decoder edge cases on streams built field by field: block headers and table sets, every
// main symbol, the distance rules, output limits, cut streams and solid continuation. Most
// streams use the uniform table set of lz_test_stream.h, where a main symbol s is sent as s in
// 9 bits, a distance slot in 6, a low-distance symbol in 5 and a repeat length in 5.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lz_test_stream.h"
#include "unpack/unpacker.h"

namespace lztest {
namespace {

// Reference semantics of a match: byte-wise copy, zeros before the first byte.
void CopyRef(std::vector<uint8_t>& out, uint32_t length, uint32_t distance) {
  for (uint32_t i = 0; i < length; ++i) {
    size_t at = out.size();
    out.push_back(at >= distance ? out[at - distance] : 0);
  }
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct Decoded {
  std::vector<uint8_t> output;
  int64_t produced;
};

Decoded Decode(const std::vector<uint8_t>& packed, int64_t expectedSize, int version = 29,
               size_t maxRead = SIZE_MAX) {
  MemoryStream io(packed);
  io.maxRead = maxRead;
  auto unpacker = std::make_unique<Unpacker>(io);
  EXPECT_TRUE(unpacker->Init());
  unpacker->SetExpectedSize(expectedSize);
  unpacker->Run(version, false);
  return {io.output, unpacker->ProducedSize()};
}

// Symbol 256 with bit 15 clear: the end of the entry's data; bit 14: new tables next entry.
void PutEndOfData(BitWriter& w, bool newTablesNext = false) {
  w.Put(kSymBlockEnd, 9);     // main: block end
  w.Put(0, 1);                // bit 15: no table set follows in this entry
  w.Put(newTablesNext, 1);    // bit 14: the next solid entry begins with a table set
}

void PutLiterals(BitWriter& w, std::vector<uint8_t>& expected, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    w.Put(b, 9);  // main: literal
    expected.push_back(b);
  }
}

std::vector<uint8_t> PseudoRandom(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

// A long match of length code 0 (3 bytes before the distance bonus) at `distance`, the low 4
// bits (slots 10 and up) sent as low-distance symbol `lowSymbol` (-1: their own value, -2: none,
// because a low-bits repeat is running).
void PutLongMatch(BitWriter& w, uint32_t distance, int lowSymbol = -1) {
  DistanceFields d = SplitDistance(distance);
  w.Put(kSymLongFirst + 0, 9);  // main: long match, length code 0: length 3, no extra bits
  w.Put(d.slot, 6);             // distance slot
  if (d.slot < kFirstLowDistSlot) {
    w.Put(d.extra, d.extraBits);  // extra bits of the distance, all of them here
    return;
  }
  w.Put(d.extra >> 4, d.extraBits - 4);  // high extra bits of the distance
  if (lowSymbol == -1) w.Put(d.extra & 15, 5);  // low-distance symbol: the low 4 bits
  if (lowSymbol >= 0) w.Put(lowSymbol, 5);      // low-distance symbol as given (16: repeat)
}

TEST(LzDecoder, LiteralsAndEndOfData) {
  BitWriter w;
  std::vector<uint8_t> expected;
  PutTableSet(w, UniformLengths());
  PutLiterals(w, expected, Bytes("hello"));
  PutEndOfData(w);
  Decoded d = Decode(w.Bytes(), 5);
  EXPECT_EQ(d.output, Bytes("hello"));
  EXPECT_EQ(d.produced, 5);
}

TEST(LzDecoder, RepeatLastMatchBeforeAnyMatchDoesNothing) {
  BitWriter w;
  PutTableSet(w, UniformLengths());
  w.Put(kSymRepeatLast, 9);  // main: repeat the last match, none yet
  w.Put('x', 9);             // main: literal 'x'
  w.Put(kSymRepeatLast, 9);  // main: still no match
  PutEndOfData(w);
  EXPECT_EQ(Decode(w.Bytes(), 100).output, Bytes("x"));
}

TEST(LzDecoder, VersionsOtherThan29And36WriteNothing) {
  BitWriter w;
  std::vector<uint8_t> expected;
  PutTableSet(w, UniformLengths());
  PutLiterals(w, expected, Bytes("abc"));
  PutEndOfData(w);
  for (int version : {29, 36}) EXPECT_EQ(Decode(w.Bytes(), 3, version).output, expected);
  for (int version : {0, 15, 20, 26, 28, 30, 35, 37}) {
    EXPECT_TRUE(Decode(w.Bytes(), 3, version).output.empty()) << "version " << version;
  }
}

// Distances from 0x2000 make a long match one byte longer, from 0x40000 two bytes.
TEST(LzDecoder, LongMatchLengthGrowsWithDistance) {
  struct Case {
    uint32_t distance;
    uint32_t length;
  } cases[] = {{1, 3},      {0x1FFF, 3},  {0x2000, 4},        {0x2001, 4},
               {0x3FFFF, 4}, {0x40000, 5}, {0x40001, 5}, {kWindowSize, 5}};
  BitWriter prefix;
  std::vector<uint8_t> history;
  PutTableSet(prefix, UniformLengths());
  PutLiterals(prefix, history, PseudoRandom(0x40010, 7));
  for (const Case& c : cases) {
    BitWriter w = prefix;
    std::vector<uint8_t> expected = history;
    PutLongMatch(w, c.distance);
    CopyRef(expected, c.length, c.distance);
    w.Put('!', 9);  // main: literal after the match
    expected.push_back('!');
    PutEndOfData(w);
    Decoded d = Decode(w.Bytes(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(d.output.size(), history.size() + c.length + 1) << "distance " << c.distance;
    EXPECT_TRUE(d.output == expected) << "distance " << c.distance;
  }
}

// Once the window has wrapped, a distance close to 4 MB takes its source from the oldest bytes,
// just ahead of the decode position in the window: they are read before they are overwritten.
TEST(LzDecoder, DistancesNearTheWholeWindow) {
  BitWriter w;
  std::vector<uint8_t> expected;
  PutTableSet(w, UniformLengths());
  PutLiterals(w, expected, PseudoRandom(kWindowSize + 50, 13));
  for (uint32_t back : {0u, 1u, 3u, 5u, 7u, 8u, 9u, 15u, 16u, 1000u}) {
    // A near match first: the far one then reads the window bytes just past its end, which a
    // chunked copy must leave as they were.
    PutLongMatch(w, 100);
    CopyRef(expected, 3, 100);
    uint32_t distance = kWindowSize - back;
    DistanceFields d = SplitDistance(distance);
    w.Put(kSymLongFirst + 17, 9);  // main: long match, length code 17: base 40 + 3, 3 bits
    w.Put(5, 3);                   // extra: 48 bytes, + 2 for the distance: 50
    w.Put(d.slot, 6);              // distance slot
    w.Put(d.extra >> 4, d.extraBits - 4);  // high extra bits
    w.Put(d.extra & 15, 5);                // low-distance symbol
    CopyRef(expected, 50, distance);
    w.Put(kSymLongFirst + 6, 9);   // main: long match, length code 6: 9 bytes + 2 = 11
    w.Put(d.slot, 6);
    w.Put(d.extra >> 4, d.extraBits - 4);
    w.Put(d.extra & 15, 5);
    CopyRef(expected, 11, distance);
  }
  PutEndOfData(w);
  Decoded out = Decode(w.Bytes(), static_cast<int64_t>(expected.size()));
  ASSERT_EQ(out.output.size(), expected.size());
  EXPECT_TRUE(out.output == expected);
}

// Low-distance symbol 16 makes this long distance and the next 15 of slots 10 and up take the
// last explicit low bits; slots below 10 neither use nor count the repeat.
TEST(LzDecoder, LowDistanceSymbol16RepeatsLowBits) {
  BitWriter w;
  std::vector<uint8_t> expected;
  PutTableSet(w, UniformLengths());
  PutLiterals(w, expected, PseudoRandom(5000, 3));

  // Slot bases from 10 on are multiples of 16, so a distance 16 x h + 6 has the low bits 5.
  PutLongMatch(w, 998);  // slot 16 (base 256): explicit low bits 5 -> lastLowBits
  CopyRef(expected, 3, 998);
  // The distances below are sent with their high bits only; their low 4 bits must become 5.
  const uint32_t highParts[16] = {0x100, 0x200, 0x300, 0x0A0, 0x110, 0x0F0, 0x120, 0x130,
                                  0x140, 0x150, 0x160, 0x170, 0x180, 0x190, 0x1A0, 0x1B0};
  for (int i = 0; i < 16; ++i) {
    uint32_t distance = highParts[i] + 6;
    PutLongMatch(w, distance, i == 0 ? 16 : -2);  // the first sends symbol 16, then none
    CopyRef(expected, 3, distance);
    if (i == 7) {
      PutLongMatch(w, 20);  // slot 8: 3 direct extra bits, outside the repeat
      CopyRef(expected, 3, 20);
    }
  }
  PutLongMatch(w, 0x12A);  // the repeat is used up: explicit low bits (9) again
  CopyRef(expected, 3, 0x12A);
  PutEndOfData(w);

  Decoded d = Decode(w.Bytes(), static_cast<int64_t>(expected.size()));
  EXPECT_TRUE(d.output == expected);
}

TEST(LzDecoder, ShortAndRecentDistanceMatches) {
  BitWriter w;
  std::vector<uint8_t> expected;
  PutTableSet(w, UniformLengths());
  PutLiterals(w, expected, PseudoRandom(300, 11));
  w.Put(kSymShortFirst + 7, 9);  // main: short match, code 7: base 192, 6 extra bits
  w.Put(63, 6);                  // extra: distance 192 + 1 + 63 = 256
  CopyRef(expected, 2, 256);
  w.Put(kSymShortFirst + 0, 9);  // main: short match, code 0: base 0, 2 extra bits
  w.Put(2, 2);                   // extra: distance 3
  CopyRef(expected, 2, 3);
  PutLongMatch(w, 100);          // recent: 100, 3, 256
  CopyRef(expected, 3, 100);
  w.Put(kSymRecentFirst + 2, 9); // main: match at recentDists[2] = 256, which moves to the front
  w.Put(8, 5);                   // repeat length code 8: base 8 + 2, 1 extra bit
  w.Put(1, 1);                   // extra: length 11
  CopyRef(expected, 11, 256);
  w.Put(kSymRecentFirst + 1, 9); // main: recentDists[1] is now 100
  w.Put(0, 5);                   // repeat length code 0: length 2
  CopyRef(expected, 2, 100);
  w.Put(kSymRepeatLast, 9);      // main: repeat the last match (2 at 100)
  CopyRef(expected, 2, 100);
  w.Put(kSymRecentFirst + 3, 9); // main: recentDists[3] was never set: distance 0 keeps the bytes
  w.Put(1, 5);                   // repeat length code 1: length 3
  for (int i = 0; i < 3; ++i) expected.push_back(0);  // the window there still holds zeros
  PutEndOfData(w);
  EXPECT_TRUE(Decode(w.Bytes(), static_cast<int64_t>(expected.size())).output == expected);
}

// The bit-length code's zero runs stop at index 19 however long they say they are.
TEST(LzDecoder, BitLengthZeroRunStopsAtIndex19) {
  for (int runStart : {16, 17, 18, 19}) {
    BitWriter w;
    w.Put(0, 1);  // bit 15: LZ block
    w.Put(0, 1);  // bit 14: absolute lengths
    for (int i = 0; i < 16; ++i) w.Put(4, 4);        // symbols 0..15: length 4
    for (int i = 16; i < runStart; ++i) w.Put(0, 4);  // explicit zero lengths up to the run
    w.Put(15, 4);                                     // 15: a zero run or the length 15
    w.Put(13, 4);                                     // z = 13: 15 zeros, cut at index 19
    // The 404 lengths, each a 4-bit code of symbols 0..15.
    std::vector<uint8_t> lengths = UniformLengths();
    for (uint8_t len : lengths) w.Put(len, 4);
    std::vector<uint8_t> expected;
    PutLiterals(w, expected, Bytes("zero run"));
    PutEndOfData(w);
    EXPECT_EQ(Decode(w.Bytes(), 8).output, expected) << "run from " << runStart;
  }
}

// A table set with bit 14 set adds its values to the previous lengths modulo 16.
TEST(LzDecoder, DeltaTableSetAddsModulo16) {
  BitWriter w;
  std::vector<uint8_t> expected;
  std::vector<uint8_t> first = UniformLengths();
  PutTableSet(w, first);
  PutLiterals(w, expected, Bytes("ab"));
  w.Put(kSymBlockEnd, 9);  // main: block end
  w.Put(1, 1);             // bit 15: a new table set follows in this entry

  // Main code of 3-bit lengths for a, b, c, d and the block end; every other main length 0.
  // From 9, 3 is +10 (wrapping past 16) and 0 is +7.
  std::vector<uint8_t> second = first;
  for (int s = 0; s < kMainSymbols; ++s) second[s] = 0;
  for (int s : {int('a'), int('b'), int('c'), int('d'), int(kSymBlockEnd)}) second[s] = 3;
  PutTableSet(w, second, &first);
  CanonicalCode main(std::vector<uint8_t>(second.begin(), second.begin() + kMainSymbols));
  for (char c : std::string("dcba")) {
    main.Put(w, static_cast<uint8_t>(c));  // main: literal in the new 3-bit code
    expected.push_back(static_cast<uint8_t>(c));
  }
  main.Put(w, kSymBlockEnd);  // main: block end
  w.Put(0, 2);                // bits 15, 14: end of data
  EXPECT_EQ(Decode(w.Bytes(), 6).output, expected);
}

// A repeat code as the very first of the 404 lengths has nothing to repeat: the table set is
// rejected and nothing is decoded. A zero run in the same place is fine.
TEST(LzDecoder, FirstLengthRepeatCodeRejectsTableSet) {
  struct Case {
    uint32_t symbol;
    bool accepted;
  } cases[] = {{16, false}, {17, false}, {18, true}, {19, true}};
  for (const Case& c : cases) {
    BitWriter w;
    w.Put(0, 2);                                      // bits 15, 14: LZ block, absolute
    for (int i = 0; i < kLengthsSymbols; ++i) w.Put(5, 4);  // bit-length code: 20 x length 5
    w.Put(c.symbol, 5);                               // first length symbol: repeat or zeros
    w.Put(0, c.symbol % 2 ? 7 : 3);                   // its count: 3 or 11 lengths
    int done = c.symbol % 2 ? 11 : 3;
    std::vector<uint8_t> lengths = UniformLengths();
    for (int s = 0; s < done; ++s) lengths[s] = 0;  // literals 0.. have no code then
    for (int i = done; i < kTableLengths; ++i) w.Put(lengths[i], 5);  // the remaining lengths
    CanonicalCode main(std::vector<uint8_t>(lengths.begin(), lengths.begin() + kMainSymbols));
    main.Put(w, 'q');           // main: literal (the codes moved down by the zero lengths)
    main.Put(w, kSymBlockEnd);  // main: block end
    w.Put(0, 2);                // bits 15, 14: end of data
    Decoded d = Decode(w.Bytes(), 1);
    EXPECT_EQ(d.output, c.accepted ? Bytes("q") : Bytes("")) << "symbol " << c.symbol;
  }
}

// Bytes beyond the expected size are decoded but not written, and the decoding stops at the
// first flush that finds the produced count past the expected size.
TEST(LzDecoder, OutputPastExpectedSize) {
  BitWriter w;
  std::vector<uint8_t> expected;
  PutTableSet(w, UniformLengths());
  PutLiterals(w, expected, Bytes("r"));
  w.Put(kSymLongFirst + 27, 9);  // main: long match, length code 27: base 224 + 3, 5 bits
  w.Put(31, 5);                  // extra: length 258
  w.Put(0, 6);                   // distance slot 0: distance 1
  CopyRef(expected, 258, 1);
  for (int i = 0; i < 20000; ++i) {  // 20,000 x 258 bytes: past the 4 MB window
    w.Put(kSymRepeatLast, 9);        // main: repeat the last match
    CopyRef(expected, 258, 1);
  }
  PutLiterals(w, expected, Bytes("end"));
  PutEndOfData(w);

  Decoded full = Decode(w.Bytes(), static_cast<int64_t>(expected.size()));
  EXPECT_TRUE(full.output == expected);
  EXPECT_EQ(full.produced, static_cast<int64_t>(expected.size()));

  Decoded cut = Decode(w.Bytes(), 100);
  EXPECT_EQ(cut.output.size(), 100u);
  EXPECT_TRUE(std::equal(cut.output.begin(), cut.output.end(), expected.begin()));
  // One flush, when fewer than 260 bytes were free, and no more.
  EXPECT_GT(cut.produced, static_cast<int64_t>(kWindowSize - 520));
  EXPECT_LT(cut.produced, static_cast<int64_t>(kWindowSize));

  // An empty entry stops at the same flush: the bytes past it are counted as well.
  Decoded empty = Decode(w.Bytes(), 0);
  EXPECT_TRUE(empty.output.empty());
  EXPECT_EQ(empty.produced, cut.produced);
}

// A stream that stops without an end code still delivers what was decoded before the input ran
// out, however the input arrives; a failing read ends the entry the same way.
TEST(LzDecoder, StreamCutShortKeepsDecodedBytes) {
  BitWriter w;
  std::vector<uint8_t> literals;
  PutTableSet(w, UniformLengths());
  size_t headerBits = w.BitCount();
  PutLiterals(w, literals, PseudoRandom(40000, 5));
  const std::vector<uint8_t>& full = w.Bytes();
  // Cut inside the table set: nothing can be decoded.
  std::vector<uint8_t> header(full.begin(), full.begin() + 200);
  EXPECT_TRUE(Decode(header, 1 << 20).output.empty());
  for (size_t cutAt : {size_t(1000), size_t(33000), full.size() - 1}) {
    for (size_t maxRead : {size_t(16), size_t(4096), SIZE_MAX}) {
      std::vector<uint8_t> packed(full.begin(), full.begin() + cutAt);
      size_t whole = (cutAt * 8 - headerBits) / 9;  // literals whose code lies inside the cut
      Decoded d = Decode(packed, 1 << 20, 29, maxRead);
      ASSERT_GE(d.output.size(), whole) << "cut " << cutAt << " read " << maxRead;
      EXPECT_TRUE(std::equal(literals.begin(), literals.begin() + whole, d.output.begin()));
      // Past the data the decoder reads zero bits (literal 0 here) for at most two bytes.
      EXPECT_LE(d.output.size(), whole + 2);
    }
  }
  // A failing read ends the entry at the next refill, 30 bytes before the data delivered ends.
  MemoryStream io(full);
  io.maxRead = 512;
  io.failAfter = 2048;
  Unpacker unpacker(io);
  ASSERT_TRUE(unpacker.Init());
  unpacker.SetExpectedSize(1 << 20);
  unpacker.Run(29, false);
  size_t least = ((2048 - 31) * 8 - headerBits) / 9;
  ASSERT_GE(io.output.size(), least);
  EXPECT_LE(io.output.size(), (2048 * 8 - headerBits) / 9);
  EXPECT_TRUE(std::equal(io.output.begin(), io.output.end(), literals.begin()));
}

// A solid entry goes on with the window, the tables and the distances of the previous one; the
// previous entry's end code says whether it begins with a table set.
TEST(LzDecoder, SolidContinuation) {
  for (bool newTables : {false, true}) {
    BitWriter first;
    std::vector<uint8_t> out1;
    PutTableSet(first, UniformLengths());
    PutLiterals(first, out1, Bytes("solid stream, "));
    PutLongMatch(first, 7);        // 3 bytes from 7 back: "str"
    CopyRef(out1, 3, 7);
    PutEndOfData(first, newTables);

    BitWriter second;
    std::vector<uint8_t> out2;
    if (newTables) PutTableSet(second, UniformLengths());
    std::vector<uint8_t> all = out1;
    second.Put(kSymRepeatLast, 9);  // main: repeat the last match of the first entry
    CopyRef(all, 3, 7);
    second.Put(kSymRecentFirst, 9); // main: match at recentDists[0] = 7
    second.Put(2, 5);               // repeat length code 2: length 4
    CopyRef(all, 4, 7);
    second.Put(kSymShortFirst + 1, 9);  // main: short match, code 1: base 4, 2 extra bits
    second.Put(3, 2);                   // extra: distance 8
    CopyRef(all, 2, 8);
    PutEndOfData(second);
    out2.assign(all.begin() + out1.size(), all.end());

    MemoryStream io(first.Bytes());
    Unpacker unpacker(io);
    ASSERT_TRUE(unpacker.Init());
    unpacker.SetExpectedSize(static_cast<int64_t>(out1.size()));
    unpacker.Run(36, false);
    EXPECT_EQ(io.output, out1);
    io.output.clear();
    io.SetInput(second.Bytes());
    unpacker.SetExpectedSize(static_cast<int64_t>(out2.size()));
    unpacker.Run(36, true);
    EXPECT_EQ(io.output, out2) << "new tables " << newTables;

    // The same second entry without the solid flag starts from nothing.
    io.output.clear();
    io.SetInput(second.Bytes());
    unpacker.Run(36, false);
    EXPECT_NE(io.output, out2);
  }
}

// The longest match (260 bytes) that ends exactly where the window's unwritten bytes begin
// (here the second entry's first byte, a window turn on) must have them written out first: the
// decode position would otherwise come to stand on the flush position, which reads as "all
// written", and the rest of the entry would overwrite a whole window of unwritten output.
// Ending one or two bytes short of it is the near miss on either side.
TEST(LzDecoder, LongestMatchEndingAtTheUnwrittenBytes) {
  BitWriter first;
  std::vector<uint8_t> out1;
  PutTableSet(first, UniformLengths());
  PutLiterals(first, out1, Bytes("ten bytes."));
  PutEndOfData(first);

  const std::vector<uint8_t> filler = PseudoRandom(kWindowSize, 21);
  const uint32_t distance = 0x40000;  // from here on a long match is 2 bytes longer
  DistanceFields d = SplitDistance(distance);
  BitWriter prefix;
  std::vector<uint8_t> history = out1;
  PutLiterals(prefix, history, std::vector<uint8_t>(filler.begin(), filler.end() - 262 - 300));
  for (uint32_t shortOf : {2u, 1u, 0u}) {
    SCOPED_TRACE("the match ends " + std::to_string(shortOf) + " bytes before the entry's start");
    BitWriter second = prefix;
    std::vector<uint8_t> all = history;
    const auto from = filler.end() - 262 - 300;
    PutLiterals(second, all, std::vector<uint8_t>(from, filler.end() - 260 - shortOf));
    ASSERT_EQ(all.size() - out1.size() + 260 + shortOf, kWindowSize);
    second.Put(kSymLongFirst + 27, 9);  // main: long match, length code 27: 224 + 3, 5 bits
    second.Put(31, 5);                  // extra: 31, + 2 for the distance: 260
    second.Put(d.slot, 6);
    second.Put(d.extra >> 4, d.extraBits - 4);
    second.Put(d.extra & 15, 5);
    CopyRef(all, 260, distance);
    PutLiterals(second, all, PseudoRandom(300, 22));
    PutEndOfData(second);
    const std::vector<uint8_t> out2(all.begin() + out1.size(), all.end());

    MemoryStream io(first.Bytes());
    Unpacker unpacker(io);
    ASSERT_TRUE(unpacker.Init());
    unpacker.SetExpectedSize(static_cast<int64_t>(out1.size()));
    unpacker.Run(29, false);
    ASSERT_EQ(io.output, out1);
    io.output.clear();
    io.SetInput(second.Bytes());
    unpacker.SetExpectedSize(static_cast<int64_t>(out2.size()));
    unpacker.Run(29, true);
    ASSERT_EQ(io.output.size(), out2.size());
    EXPECT_TRUE(io.output == out2);
  }
}

// A match that reaches before an entry's first byte copies zeros, also when an earlier entry
// of the same run filled the window: every non-solid entry starts on a zeroed window.
TEST(LzDecoder, NonSolidEntryStartsOnZeroedWindow) {
  BitWriter first;
  std::vector<uint8_t> out1;
  PutTableSet(first, UniformLengths());
  PutLiterals(first, out1, PseudoRandom(3000, 9));
  PutEndOfData(first);

  BitWriter second;
  PutTableSet(second, UniformLengths());
  second.Put('a', 9);   // main: literal
  PutLongMatch(second, 2000);  // 3 bytes from before the entry's start
  PutEndOfData(second);
  const std::vector<uint8_t> expected = {'a', 0, 0, 0};

  MemoryStream io(first.Bytes());
  Unpacker unpacker(io);
  ASSERT_TRUE(unpacker.Init());
  unpacker.SetExpectedSize(3000);
  unpacker.Run(29, false);
  ASSERT_EQ(io.output, out1);
  io.output.clear();
  io.SetInput(second.Bytes());
  unpacker.SetExpectedSize(4);
  unpacker.Run(29, false);
  EXPECT_EQ(io.output, expected);
}

// A PPM block that cannot start (its header asks to go on with a model that was never set up)
// ends the entry; what the LZ blocks before it decoded is written.
TEST(LzDecoder, PpmBlockThatCannotStartEndsEntry) {
  BitWriter w;
  std::vector<uint8_t> expected;
  PutTableSet(w, UniformLengths());
  PutLiterals(w, expected, Bytes("before ppm"));
  w.Put(kSymBlockEnd, 9);  // main: block end
  w.Put(1, 1);             // bit 15: a new block follows in this entry
  w.AlignToByte();
  w.Put(0x80, 8);          // PPM block flags: marker bit 7, no model parameters (bit 5 clear)
  w.Put(0, 8);
  w.Put(0, 8);
  EXPECT_EQ(Decode(w.Bytes(), 100).output, expected);
}

}  // namespace
}  // namespace lztest

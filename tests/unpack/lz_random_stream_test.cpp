// Random valid LZ streams with known answers: a small test encoder picks random table sets
// (absolute and delta, with repeat and zero runs) and random symbols of every kind, keeps the
// decoder's state alongside (recent distances, low-bit repeats, last match) and computes the
// expected bytes with a plain byte-wise reference. Seeds are printed on failure.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "lz_test_stream.h"
#include "unpack/unpacker.h"

namespace lztest {
namespace {

// Code lengths for `count` symbols: each used with probability `usedShare`, lengths drawn up
// to a random maximum, then lengthened until the prefix condition holds.
std::vector<uint8_t> RandomCodeLengths(std::mt19937& rng, int count, double usedShare,
                                       const std::vector<int>& mustHave) {
  std::vector<uint8_t> lengths(count, 0);
  const int maxLens[] = {4, 8, 10, 12, 15};
  int maxLen = maxLens[rng() % 5];
  std::uniform_real_distribution<double> share(0, 1);
  for (int s = 0; s < count; ++s) {
    if (share(rng) < usedShare) lengths[s] = static_cast<uint8_t>(1 + rng() % maxLen);
  }
  for (int s : mustHave) {
    if (lengths[s] == 0) lengths[s] = static_cast<uint8_t>(1 + rng() % maxLen);
  }
  uint32_t kraft = 0;  // code space taken, in units of 2^-15
  for (uint8_t l : lengths) kraft += l ? 1u << (15 - l) : 0;
  while (kraft > (1u << 15)) {
    int s = static_cast<int>(rng() % count);
    if (lengths[s] != 0 && lengths[s] < 15) {
      kraft -= 1u << (15 - lengths[s]);
      ++lengths[s];
      kraft += 1u << (15 - lengths[s]);
    }
  }
  return lengths;
}

class RandomLzEncoder {
 public:
  explicit RandomLzEncoder(uint32_t seed) : rng(seed), codes(std::vector<uint8_t>(kTableLengths, 0)) {}

  // Starts an entry; a non-solid one starts from the reset state.
  void BeginEntry(bool solid) {
    w = BitWriter();
    entryStart = out.size();
    if (!solid) {
      std::fill(std::begin(recent), std::end(recent), 0);
      lastDist = lastLen = 0;
      previous.assign(kTableLengths, 0);
      out.clear();
      entryStart = 0;
      haveTables = false;
    }
    if (!haveTables) PutTables();
  }

  // One random step of the main symbol stream.
  void Step(int bigMatches) {
    uint32_t pick = rng() % 100;
    if (static_cast<int>(pick) < 40 - bigMatches) return Literal();
    if (pick < 65) return LongMatch(bigMatches > 0);
    if (pick < 75) return ShortMatch();
    if (pick < 90) return RecentMatch();
    if (pick < 99) return RepeatLast();
    // A new table set within the entry.
    Put(codes.main, kSymBlockEnd);
    w.Put(1, 1);  // bit 15: new tables follow
    PutTables();
  }

  // Ends the entry; returns its packed bytes.
  std::vector<uint8_t> EndEntry() {
    bool newTablesNext = rng() % 3 == 0;
    Put(codes.main, kSymBlockEnd);
    w.Put(0, 1);
    w.Put(newTablesNext, 1);
    haveTables = !newTablesNext;
    return w.Bytes();
  }

  std::vector<uint8_t> EntryOutput() const {
    return std::vector<uint8_t>(out.begin() + static_cast<long>(entryStart), out.end());
  }
  size_t TotalOutput() const { return out.size(); }

 private:
  void Put(const CanonicalCode& code, uint32_t symbol) { code.Put(w, symbol); }

  // A random coded symbol of `code` within [from, to).
  uint32_t Pick(const CanonicalCode& code, uint32_t from, uint32_t to) {
    for (;;) {
      uint32_t s = from + rng() % (to - from);
      if (code.Length(s) != 0) return s;
    }
  }
  bool HasCode(const CanonicalCode& code, uint32_t from, uint32_t to) {
    for (uint32_t s = from; s < to; ++s) {
      if (code.Length(s) != 0) return true;
    }
    return false;
  }

  void Copy(uint32_t length, uint32_t distance) {
    uint64_t d = distance == 0 ? kWindowSize : distance;  // 0 copies a byte onto itself
    for (uint32_t i = 0; i < length; ++i) {
      size_t at = out.size();
      out.push_back(at >= d ? out[at - d] : 0);
    }
  }
  void Push(uint32_t distance) {
    recent[3] = recent[2];
    recent[2] = recent[1];
    recent[1] = recent[0];
    recent[0] = distance;
  }

  void Literal() {
    uint32_t s = Pick(codes.main, 0, 256);
    Put(codes.main, s);
    out.push_back(static_cast<uint8_t>(s));
  }

  void LongMatch(bool big) {
    if (!HasCode(codes.main, kSymLongFirst, kMainSymbols)) return Literal();
    uint32_t sym = big ? kMainSymbols - 1 : Pick(codes.main, kSymLongFirst, kMainSymbols);
    if (codes.main.Length(sym) == 0) sym = Pick(codes.main, kSymLongFirst, kMainSymbols);
    uint32_t k = sym - kSymLongFirst;
    uint32_t extra = kLengthBits[k] ? rng() % (1u << kLengthBits[k]) : 0;
    uint32_t length = kLengthBase[k] + 3 + extra;
    // Slots mostly within the history, sometimes anywhere.
    uint32_t slot;
    for (int tries = 0;; ++tries) {
      slot = Pick(codes.dist, 0, kDistSymbols);
      if (tries > 50 || kDistSlots.base[slot] < out.size() + 64 || rng() % 8 == 0) break;
    }
    uint32_t bits = kDistSlots.bits[slot];
    uint32_t distance = kDistSlots.base[slot] + 1;
    Put(codes.main, sym);
    if (kLengthBits[k]) w.Put(extra, kLengthBits[k]);
    Put(codes.dist, slot);
    if (slot < static_cast<uint32_t>(kFirstLowDistSlot)) {
      uint32_t e = bits ? rng() % (1u << bits) : 0;
      if (bits) w.Put(e, static_cast<int>(bits));
      distance += e;
    } else {
      if (bits > 4) {
        uint32_t high = rng() % (1u << (bits - 4));
        w.Put(high, static_cast<int>(bits - 4));
        distance += high << 4;
      }
      if (lowRepeat > 0) {
        --lowRepeat;
        distance += lastLowBits;
      } else {
        uint32_t low = Pick(codes.lowDist, 0, kLowDistSymbols);
        Put(codes.lowDist, low);
        if (low == 16) {
          lowRepeat = 15;
          distance += lastLowBits;
        } else {
          distance += low;
          lastLowBits = low;
        }
      }
    }
    if (distance >= 0x2000) ++length;
    if (distance >= 0x40000) ++length;
    Push(distance);
    lastDist = distance;
    lastLen = length;
    Copy(length, distance);
  }

  void ShortMatch() {
    if (!HasCode(codes.main, kSymShortFirst, kSymLongFirst)) return Literal();
    uint32_t sym = Pick(codes.main, kSymShortFirst, kSymLongFirst);
    uint32_t k = sym - kSymShortFirst;
    uint32_t extra = rng() % (1u << kShortBits[k]);
    Put(codes.main, sym);
    w.Put(extra, kShortBits[k]);
    uint32_t distance = kShortBase[k] + 1 + extra;
    Push(distance);
    lastDist = distance;
    lastLen = 2;
    Copy(2, distance);
  }

  void RecentMatch() {
    if (!HasCode(codes.main, kSymRecentFirst, kSymShortFirst)) return Literal();
    uint32_t sym = Pick(codes.main, kSymRecentFirst, kSymShortFirst);
    uint32_t k = sym - kSymRecentFirst;
    uint32_t distance = recent[k];
    for (; k > 0; --k) recent[k] = recent[k - 1];
    recent[0] = distance;
    uint32_t r = Pick(codes.repLen, 0, kRepLenSymbols);
    uint32_t extra = kLengthBits[r] ? rng() % (1u << kLengthBits[r]) : 0;
    Put(codes.main, sym);
    Put(codes.repLen, r);
    if (kLengthBits[r]) w.Put(extra, kLengthBits[r]);
    uint32_t length = kLengthBase[r] + 2 + extra;
    lastDist = distance;
    lastLen = length;
    Copy(length, distance);
  }

  void RepeatLast() {
    if (codes.main.Length(kSymRepeatLast) == 0) return Literal();
    Put(codes.main, kSymRepeatLast);
    if (lastLen != 0) Copy(lastLen, lastDist);
  }

  // The 20 lengths of the bit-length code, with zero runs and the escaped length 15.
  void PutBitLengths(const std::vector<uint8_t>& bl) {
    for (size_t i = 0; i < bl.size();) {
      size_t run = 0;
      while (i + run < bl.size() && bl[i + run] == 0) ++run;
      if (run >= 3) {
        // A run may claim more zeros than are left: it stops at index 19.
        uint32_t z = i + run == bl.size() && rng() % 2 ? 15 : static_cast<uint32_t>(std::min<size_t>(run, 17) - 2);
        w.Put(15, 4);
        w.Put(z, 4);
        i += std::min<size_t>(z + 2, bl.size() - i);
      } else if (bl[i] == 15) {
        w.Put(15, 4);
        w.Put(0, 4);
        ++i;
      } else {
        w.Put(bl[i], 4);
        ++i;
      }
    }
  }

  void PutTables() {
    std::vector<int> mainMust = {int(kSymBlockEnd), int(rng() % 256)};
    std::vector<uint8_t> all;
    auto add = [&](int count, double used, std::vector<int> must) {
      std::vector<uint8_t> l = RandomCodeLengths(rng, count, used, must);
      all.insert(all.end(), l.begin(), l.end());
    };
    double used = rng() % 4 == 0 ? 0.3 : 0.95;
    add(kMainSymbols, used, mainMust);
    add(kDistSymbols, used, {0});
    add(kLowDistSymbols, used, {0});
    add(kRepLenSymbols, used, {0});

    bool delta = rng() % 2 == 0;
    w.AlignToByte();
    w.Put(0, 1);      // LZ block
    w.Put(delta, 1);  // changes to the previous set
    if (!delta) previous.assign(kTableLengths, 0);
    std::vector<int> blMust;
    for (int s = 0; s < 16; ++s) blMust.push_back(s);
    std::vector<uint8_t> bl = RandomCodeLengths(rng, kLengthsSymbols, 0.5, blMust);
    PutBitLengths(bl);
    CanonicalCode lengthsCode(bl);
    for (int i = 0; i < kTableLengths;) {
      int same = 1;
      while (i + same < kTableLengths && all[i + same] == all[i]) ++same;
      int repeat = 0;  // run of the length before
      while (i > 0 && i + repeat < kTableLengths && all[i + repeat] == all[i - 1]) ++repeat;
      if (repeat >= 3 && bl[16 + (repeat >= 11)] && rng() % 2) {
        bool longRun = repeat >= 11;
        int n = std::min(repeat, longRun ? 138 : 10);
        lengthsCode.Put(w, longRun ? 17 : 16);
        w.Put(n - (longRun ? 11 : 3), longRun ? 7 : 3);
        i += n;
      } else if (all[i] == 0 && same >= 3 && bl[18 + (same >= 11)] && rng() % 2) {
        bool longRun = same >= 11;
        int n = std::min(same, longRun ? 138 : 10);
        lengthsCode.Put(w, longRun ? 19 : 18);
        w.Put(n - (longRun ? 11 : 3), longRun ? 7 : 3);
        i += n;
      } else {
        lengthsCode.Put(w, (all[i] - previous[i]) & 15);
        ++i;
      }
    }
    previous = all;
    codes = LzCodes(all);
    lowRepeat = 0;
    lastLowBits = 0;
    haveTables = true;
  }

  std::mt19937 rng;
  BitWriter w;
  LzCodes codes;
  std::vector<uint8_t> previous = std::vector<uint8_t>(kTableLengths, 0);
  std::vector<uint8_t> out;  // reference output of the whole solid chain
  size_t entryStart = 0;
  uint32_t recent[4] = {};
  uint32_t lastDist = 0, lastLen = 0, lastLowBits = 0;
  int lowRepeat = 0;
  bool haveTables = false;
};

struct ChainCase {
  int entries;
  int stepsPerEntry;
  int bigMatches;  // shifts the mix toward long matches of 258+ bytes (fills the window fast)
};

void RunChain(uint32_t seed, const ChainCase& c) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  RandomLzEncoder enc(seed);
  std::mt19937 rng(seed ^ 0x9E3779B9u);
  MemoryStream io;
  auto unpacker = std::make_unique<Unpacker>(io);
  ASSERT_TRUE(unpacker->Init());
  for (int e = 0; e < c.entries; ++e) {
    bool solid = e > 0;
    enc.BeginEntry(solid);
    int steps = 1 + static_cast<int>(rng() % c.stepsPerEntry);
    for (int s = 0; s < steps; ++s) enc.Step(c.bigMatches);
    io.SetInput(enc.EndEntry());
    const size_t reads[] = {16, 48, 4096, SIZE_MAX};
    io.maxRead = reads[rng() % 4];
    io.output.clear();
    std::vector<uint8_t> expected = enc.EntryOutput();
    unpacker->SetExpectedSize(static_cast<int64_t>(expected.size()));
    unpacker->Run(rng() % 2 ? 29 : 36, solid);
    ASSERT_EQ(io.output.size(), expected.size()) << "entry " << e;
    ASSERT_TRUE(io.output == expected) << "entry " << e;
  }
}

// Each case runs through both copies of the symbol loop where the host has two (the one built
// for BMI2 and the one built for the target).
class LzRandomStream : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Unpacker::SetLzLoopBmi2(GetParam()); }
  void TearDown() override { Unpacker::SetLzLoopBmi2(true); }
};

TEST_P(LzRandomStream, SingleEntriesDecodeToReference) {
  for (uint32_t seed = 1; seed <= 150; ++seed) RunChain(seed, {1, 3000, 0});
}

TEST_P(LzRandomStream, SolidChainsDecodeToReference) {
  for (uint32_t seed = 1000; seed <= 1040; ++seed) RunChain(seed, {8, 2000, 0});
}

// Long chains of long matches wrap the 4 MB window several times.
TEST_P(LzRandomStream, WindowWrapsInSolidChain) {
  for (uint32_t seed = 5000; seed <= 5002; ++seed) RunChain(seed, {4, 20000, 30});
}

INSTANTIATE_TEST_SUITE_P(Loops, LzRandomStream, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Bmi2Allowed" : "TargetOnly");
                         });

}  // namespace
}  // namespace lztest

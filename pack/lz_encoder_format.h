// The LZ bit stream as the encoder sees it: symbol ranges of the main code, the length and
// distance slot tables, and `LzToken`, the unit that the parsers hand to the block coder.
// Everything here mirrors the decoder's grammar; a change on one side breaks the other.
#ifndef KEX_PACK_LZ_ENCODER_FORMAT_H
#define KEX_PACK_LZ_ENCODER_FORMAT_H

#include <cstdint>

namespace lzenc {

// Alphabet sizes of the five codes; a table set sends the first four as one list of lengths.
constexpr int kMainSymbols = 299;    // 256 literals, 256..258 control, 4 recent, 8 short, 28 long
constexpr int kDistSymbols = 60;     // distance slots
constexpr int kLowDistSymbols = 17;  // low 4 bits of long distances, 16 = "repeat the last 16 times"
constexpr int kRepLenSymbols = 28;   // length slots of matches at a recent distance
constexpr int kLengthsSymbols = 20;  // the code that sends the other four codes' lengths
constexpr int kTableLengths = kMainSymbols + kDistSymbols + kLowDistSymbols + kRepLenSymbols;
static_assert(kTableLengths == 404, "299 + 60 + 17 + 28 code lengths per table set");
constexpr int kMaxCodeLength = 15;   // the decoder's limits[] stop at 15 bits

// Offsets of the four codes inside a table set's 404 lengths.
constexpr int kDistOffset = kMainSymbols;
constexpr int kLowDistOffset = kDistOffset + kDistSymbols;
constexpr int kRepLenOffset = kLowDistOffset + kLowDistSymbols;

// Main-code symbols.
constexpr int kSymBlockEnd = 256;    // end of the entry, or a new table set follows
constexpr int kSymFilter = 257;      // a filter record follows
constexpr int kSymRepeatLast = 258;  // the last match again (same length, same distance)
constexpr int kSymRepFirst = 259;    // 259..262: match at recent distance 0..3
constexpr int kSymShortFirst = 263;  // 263..270: length 2, distance 1..256
constexpr int kSymLongFirst = 271;   // 271..298: long match, length slot 0..27
constexpr int kLowDistRepeat = 16;   // low-distance symbol: reuse the last low bits 16 times

// Window and match limits. The decoder's window is 4 MB; the finders keep one cyclic slot per
// window position, so the largest distance they can report is one short of the window.
constexpr uint32_t kWindowSize = 1u << 22;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kMaxDistance = kWindowSize - 1;
constexpr int kMinMatch = 2;
constexpr int kMaxRepMatch = 257;    // LengthBase[27] + 31 + 2
constexpr int kMaxLongCoded = 258;   // LengthBase[27] + 31 + 3, before the distance bonus
constexpr int kMaxMatch = 260;       // a long match at 0x40000 or more gets 2 bytes more
constexpr uint32_t kBonusDist1 = 0x2000;   // from this distance a long match is 1 longer
constexpr uint32_t kBonusDist2 = 0x40000;  // and from this one 1 longer again
constexpr int kNumRecent = 4;

constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: bit count b contributes kSlotsPerBits[b] slots; each slot's base is the sum of
// the ranges of all earlier slots. Slots 0..3 take no extra bits, 48..59 take 18.
constexpr uint8_t kSlotsPerBits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};

struct DistSlotTables {
  uint32_t base[kDistSymbols];
  uint8_t bits[kDistSymbols];
};

constexpr DistSlotTables MakeDistSlotTables() {
  DistSlotTables t{};
  int slot = 0;
  uint32_t base = 0;
  for (int b = 0; b < 19; ++b) {
    for (int i = 0; i < kSlotsPerBits[b]; ++i) {
      t.base[slot] = base;
      t.bits[slot] = static_cast<uint8_t>(b);
      base += 1u << b;
      ++slot;
    }
  }
  return t;
}
constexpr DistSlotTables kDistSlots = MakeDistSlotTables();
static_assert(kDistSlots.base[59] + (1u << 18) == kWindowSize, "the slots cover the window");
static_assert(kDistSlots.base[10] == 32 && kDistSlots.bits[10] == 4, "slot 10 starts the low bits");

// Slot of a long-match distance: `d1` is the distance minus 1 (0 .. 4 MB - 1).
inline int DistSlot(uint32_t d1) {
  if (d1 < 4) return static_cast<int>(d1);
  if (d1 < 131072) {
    int lg = 31 - __builtin_clz(d1);
    return 2 * lg + static_cast<int>((d1 >> (lg - 1)) & 1);
  }
  if (d1 < 1048576) return 34 + static_cast<int>((d1 - 131072) >> 16);
  return 48 + static_cast<int>((d1 - 1048576) >> 18);
}

// Slot of a coded length `v` (0 .. 255) in LengthBase/LengthBits.
inline int LengthSlot(uint32_t v) {
  if (v < 8) return static_cast<int>(v);
  int lg = 31 - __builtin_clz(v);  // 3..7
  return 4 * lg - 4 + static_cast<int>((v >> (lg - 2)) & 3);
}

// Slot of a short-match distance `d1` = distance - 1 (0 .. 255).
inline int ShortSlot(uint32_t d1) {
  if (d1 < 8) return static_cast<int>(d1 >> 2);
  if (d1 < 128) return 31 - __builtin_clz(d1) - 1;
  return 6 + (d1 >= 192 ? 1 : 0);
}

// Extra length a long match gets for free at its distance.
inline int LongBonus(uint32_t dist) { return (dist >= kBonusDist1 ? 1 : 0) + (dist >= kBonusDist2 ? 1 : 0); }

// Shortest long match that can be coded at `dist`.
inline int MinLongLength(uint32_t dist) { return 3 + LongBonus(dist); }

// Longest match a token can carry at `dist` (long or short form).
inline int MaxLongLength(uint32_t dist) { return kMaxLongCoded + LongBonus(dist); }

enum class TokenKind : uint8_t {
  kLiteral,     // `lit`
  kMatch,       // `len` at `dist`: length 2 goes out as a short match, longer ones as long matches
  kRecent,      // `len` at recent distance `lit` (0..3); `dist` holds that distance
  kRepeatLast,  // the last match again; `len`/`dist` hold it
  kFilter,      // filter record number `dist` of the encoder's list
  kEntryEnd,    // end of an entry's data
};

struct LzToken {
  uint32_t dist;   // match distance, or the filter record number
  uint16_t len;    // match length in bytes (0 for non-matches)
  TokenKind kind;
  uint8_t lit;     // literal byte, or the recent-distance index
};

// Bytes of input a token covers.
inline uint32_t TokenBytes(const LzToken& t) {
  switch (t.kind) {
    case TokenKind::kLiteral: return 1;
    case TokenKind::kMatch:
    case TokenKind::kRecent:
    case TokenKind::kRepeatLast: return t.len;
    default: return 0;
  }
}

// The decoder's distance history: four recent distances (newest first) and the last match.
struct RecentState {
  uint32_t dists[kNumRecent] = {0, 0, 0, 0};
  uint32_t lastDist = 0;
  uint32_t lastLen = 0;

  void Push(uint32_t dist) {
    dists[3] = dists[2];
    dists[2] = dists[1];
    dists[1] = dists[0];
    dists[0] = dist;
  }
  void MoveToFront(int k) {
    uint32_t d = dists[k];
    for (int i = k; i > 0; --i) dists[i] = dists[i - 1];
    dists[0] = d;
  }
  // State change of one token, exactly as the decoder applies it.
  void Apply(const LzToken& t) {
    switch (t.kind) {
      case TokenKind::kMatch:
        Push(t.dist);
        lastDist = t.dist;
        lastLen = t.len;
        break;
      case TokenKind::kRecent:
        MoveToFront(t.lit);
        lastDist = t.dist;
        lastLen = t.len;
        break;
      default:
        break;
    }
  }
};

}  // namespace lzenc

#endif

// The LZ bit stream as the encoder sees it: symbol ranges of the main code, the length and
// distance slot tables, and `LzToken`, the unit that the parsers hand to the block coder.
// The fixed tables are the decoder's own (unpack/lz_tables.h).
#ifndef KEX_PACK_LZ_ENCODER_FORMAT_H
#define KEX_PACK_LZ_ENCODER_FORMAT_H

#include <cstdint>

#include "unpack/lz_tables.h"

namespace lzenc {

// The grammar's sizes and tables come from the decoder's header, so the two sides cannot drift.
using ::kDistSlots;
using ::kDistSymbols;
using ::kLengthBase;
using ::kLengthBits;
using ::kLengthsSymbols;
using ::kLowDistSymbols;
using ::kMainSymbols;
using ::kMaxCodeLength;
using ::kRepLenSymbols;
using ::kShortBase;
using ::kShortBits;
using ::kTableLengths;
using ::kWindowMask;
using ::kWindowSize;

// Offsets of the four codes inside a table set's 404 lengths.
constexpr int kDistOffset = kMainSymbols;
constexpr int kLowDistOffset = kDistOffset + kDistSymbols;
constexpr int kRepLenOffset = kLowDistOffset + kLowDistSymbols;

// Main-code symbols as ints: the parsers index price arrays with them.
constexpr int kSymBlockEnd = static_cast<int>(::kSymBlockEnd);      // end of the entry, or new tables
constexpr int kSymFilter = static_cast<int>(::kSymFilter);          // a filter record follows
constexpr int kSymRepeatLast = static_cast<int>(::kSymRepeatLast);  // the last match again
constexpr int kSymRepFirst = static_cast<int>(::kSymRecentFirst);   // 259..262: recent distance 0..3
constexpr int kSymShortFirst = static_cast<int>(::kSymShortFirst);  // 263..270: length 2, distance 1..256
constexpr int kSymLongFirst = static_cast<int>(::kSymLongFirst);    // 271..298: long match, slot 0..27
constexpr int kLowDistRepeat = 16;  // low-distance symbol: reuse the last low bits 16 times

// Match limits. The finders keep one cyclic slot per window position, so the largest distance
// they can report is one short of the window.
constexpr uint32_t kMaxDistance = kWindowSize - 1;
constexpr int kMinMatch = 2;
constexpr int kMaxRepMatch = 257;    // LengthBase[27] + 31 + 2
constexpr int kMaxLongCoded = 258;   // LengthBase[27] + 31 + 3, before the distance bonus
constexpr int kMaxMatch = 260;       // a long match at 0x40000 or more gets 2 bytes more
static_assert(kMaxMatch == static_cast<int>(::kMaxLzMatch), "the decoder's longest match");
constexpr uint32_t kBonusDist1 = 0x2000;   // from this distance a long match is 1 longer
constexpr uint32_t kBonusDist2 = 0x40000;  // and from this one 1 longer again
constexpr int kNumRecent = 4;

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

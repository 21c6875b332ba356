// Fixed tables and sizes of the LZ block grammar: the window, the five code alphabets, the
// length and short-distance tables and the 60 distance slots. Shared by the decoder and the
// packer; everything here is computed at compile time.
#ifndef KEX_UNPACK_LZ_TABLES_H
#define KEX_UNPACK_LZ_TABLES_H

#include <cstdint>

constexpr uint32_t kWindowSize = 0x400000;         // 4 MB circular window
constexpr uint32_t kWindowMask = kWindowSize - 1;  // positions are taken modulo the window

// Alphabets of the five codes of a block.
constexpr int kMainSymbols = 299;     // 256 literals, 256..258 control, 259..298 matches
constexpr int kDistSymbols = 60;      // distance slots
constexpr int kLowDistSymbols = 17;   // low 4 bits of long distances, 16 = repeat the last
constexpr int kRepLenSymbols = 28;    // lengths of matches at a recent distance
constexpr int kLengthsSymbols = 20;   // the code the other four codes' lengths are sent in
// One table set sends the lengths of the four main codes back to back.
constexpr int kTableLengths = kMainSymbols + kDistSymbols + kLowDistSymbols + kRepLenSymbols;
static_assert(kTableLengths == 404, "299 + 60 + 17 + 28 code lengths per table set");

constexpr int kMaxCodeLength = 15;

// Main symbols.
constexpr uint32_t kSymBlockEnd = 256;
constexpr uint32_t kSymFilter = 257;
constexpr uint32_t kSymRepeatLast = 258;
constexpr uint32_t kSymRecentFirst = 259;  // 259..262: recentDists[0..3]
constexpr uint32_t kSymShortFirst = 263;   // 263..270: short matches of length 2
constexpr uint32_t kSymLongFirst = 271;    // 271..298: long matches
static_assert(kSymLongFirst + kRepLenSymbols == kMainSymbols, "28 long length codes end the alphabet");

constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// The longest match of an LZ block: LengthBase[27] + 3 + 31 extra + 2 for a distance of at
// least 0x40000. The decoder keeps this much room ahead of the decode position before a symbol.
constexpr uint32_t kMaxLzMatch = 224 + 3 + 31 + 2;
static_assert(kMaxLzMatch == 260, "a long match is at most 260 bytes");
// The longest repeat of a PPM block: a length symbol + 32.
constexpr uint32_t kMaxPpmMatch = 255 + 32;

// Distance slots: bit counts 0..18 contribute this many slots each; each slot's base is the sum
// of the ranges (2^bits) of all earlier slots.
constexpr uint8_t kSlotsPerBitCount[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};

struct DistanceSlots {
  uint32_t base[kDistSymbols];  // DistBase: smallest distance - 1 of the slot
  uint8_t bits[kDistSymbols];   // DistBits: extra bits after the slot symbol
};

constexpr DistanceSlots MakeDistanceSlots() {
  DistanceSlots t{};
  int slot = 0;
  uint32_t base = 0;
  for (int b = 0; b < 19; ++b) {
    for (int i = 0; i < kSlotsPerBitCount[b]; ++i) {
      t.base[slot] = base;
      t.bits[slot] = static_cast<uint8_t>(b);
      base += 1u << b;
      ++slot;
    }
  }
  return t;
}

inline constexpr DistanceSlots kDistSlots = MakeDistanceSlots();
static_assert(kDistSlots.base[4] == 4 && kDistSlots.base[6] == 8 && kDistSlots.bits[6] == 2,
              "slots 4 and 5 have 1 bit, 6 and 7 have 2");
static_assert(kDistSlots.base[32] == 65536 && kDistSlots.base[33] == 98304 && kDistSlots.bits[33] == 15,
              "slots 32 and 33 have 15 bits");
static_assert(kDistSlots.base[34] == 131072 && kDistSlots.base[47] == 983040 && kDistSlots.bits[47] == 16,
              "slots 34..47 have 16 bits");
static_assert(kDistSlots.base[48] == 1048576 && kDistSlots.base[59] == 3932160 && kDistSlots.bits[59] == 18,
              "slots 48..59 have 18 bits");
static_assert(kDistSlots.base[59] + (1u << 18) == kWindowSize, "the last slot reaches the whole window");

// Slots 0..9 carry their extra bits directly; from slot 10 on the low 4 bits come from the
// low-distance code.
constexpr int kFirstLowDistSlot = 10;
static_assert(kDistSlots.bits[kFirstLowDistSlot] == 4, "slot 10 is the first with 4 extra bits");

// The fields that follow a symbol's code directly, per alphabet, for decode tables that take
// a symbol and its field in one step: the length bits of long matches and of matches at a
// recent distance, the distance bits of short matches, and the direct distance bits of a slot
// (below slot 10 all of them, from there the high ones; the low 4 come from their own code).
struct ExtraBitTables {
  uint8_t main[kMainSymbols];
  uint8_t dist[kDistSymbols];
  uint8_t repLen[kRepLenSymbols];
};

constexpr ExtraBitTables MakeExtraBitTables() {
  ExtraBitTables t{};
  for (int i = 0; i < 8; ++i) t.main[kSymShortFirst + i] = kShortBits[i];
  for (int i = 0; i < kRepLenSymbols; ++i) {
    t.main[kSymLongFirst + i] = kLengthBits[i];
    t.repLen[i] = kLengthBits[i];
  }
  for (int i = 0; i < kDistSymbols; ++i) {
    t.dist[i] = static_cast<uint8_t>(i < kFirstLowDistSlot ? kDistSlots.bits[i] : kDistSlots.bits[i] - 4);
  }
  return t;
}

inline constexpr ExtraBitTables kExtraBits = MakeExtraBitTables();

#endif

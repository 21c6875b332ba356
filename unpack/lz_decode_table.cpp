// Building canonical Huffman decode tables and the slow path for codes longer than the fast
// table covers. The fast table is filled by the same limit search as the slow path, so both
// decode every input exactly alike, also for incomplete and over-subscribed length sets.
#include "unpack/lz_decode_table.h"

#include <cstring>

namespace {

// Index of the code of length `length` that `v` (16 bits, bit 0 clear) starts with.
inline uint32_t SymbolAt(const DecodeTable& table, uint32_t v, uint32_t length) {
  uint32_t n = table.firstIndex[length] + ((v - table.limits[length - 1]) >> (16 - length));
  if (n >= table.symbolCount) n = 0;
  return table.symbols[n];
}

inline uint32_t MakeEntry(const DecodeTable& table, uint32_t symbol, uint32_t length) {
  uint32_t extra = table.extraBits != nullptr ? table.extraBits[symbol] : 0;
  return symbol << kEntrySymbolShift | extra << kEntryExtraShift | (length + extra);
}

// Fills the fast table by the limit search. The limits of lengths up to kFastBits are multiples
// of 2^(16 - kFastBits) (or the cap 0xFFFF, which no 16-bit value with bit 0 clear reaches), so
// for those lengths the top kFastBits bits alone decide the length and the symbol. The limits
// grow with the length, so the length found grows with the prefix and one walk suffices.
void FillFastTableBySearch(DecodeTable& table) {
  uint32_t length = 1;
  for (uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
    uint32_t v = prefix << (16 - kFastBits);
    while (length <= kFastBits && v >= table.limits[length]) ++length;
    if (length <= kFastBits) {
      table.fast[prefix] = MakeEntry(table, SymbolAt(table, v, length), length);
    } else {
      table.fast[prefix] = 0;
    }
  }
}

// The same table for a length set that satisfies the prefix condition (Kraft sum at most 1):
// each code of up to kFastBits bits covers a run of 2^(kFastBits - length) entries, in code
// order; the entries past the last short code take the long-code path. The limit search would
// find exactly these entries, in fewer stores.
// A run starts at a multiple of its length, so runs of 4 and more entries are stored 4 at a
// time (16 bytes), runs of 2 two at a time.
void FillFastTableByCodes(DecodeTable& table, const uint32_t* lengthCount) {
  uint32_t at = 0;
  uint32_t index = 0;
  uint8_t* fast = reinterpret_cast<uint8_t*>(table.fast);
  for (uint32_t len = 1; len <= kFastBits; ++len) {
    const uint32_t run = 1u << (kFastBits - len);
    for (uint32_t c = 0; c < lengthCount[len]; ++c) {
      const uint32_t entry = MakeEntry(table, table.symbols[index++], len);
      if (run >= 4) {
        const uint32_t four[4] = {entry, entry, entry, entry};
        for (uint32_t i = 0; i < run; i += 4) std::memcpy(fast + 4 * (at + i), four, 16);
      } else if (run == 2) {
        const uint32_t two[2] = {entry, entry};
        std::memcpy(fast + 4 * at, two, 8);
      } else {
        table.fast[at] = entry;
      }
      at += run;
    }
  }
  std::memset(fast + 4 * at, 0, 4 * ((1u << kFastBits) - at));
}

}  // namespace

void BuildDecodeTable(const uint8_t* lengths, int count, DecodeTable& table,
                      const uint8_t* extraBits) {
  table.extraBits = extraBits;
  // Counted in two halves: neighbours often have the same length, and one counter taking
  // both would wait for its own increment.
  uint32_t lengthCount[16] = {};
  uint32_t evenCount[16] = {};
  int i = 0;
  for (; i + 1 < count; i += 2) {
    ++evenCount[lengths[i] & 15];
    ++lengthCount[lengths[i + 1] & 15];
  }
  if (i < count) ++evenCount[lengths[i] & 15];
  for (int len = 1; len <= kMaxCodeLength; ++len) lengthCount[len] += evenCount[len];
  lengthCount[0] = 0;

  table.limits[0] = 0;
  table.firstIndex[0] = 0;
  uint32_t n = 0;
  for (int len = 1; len <= kMaxCodeLength; ++len) {
    n = 2 * (n + lengthCount[len]);
    uint32_t limit = n << (15 - len);
    table.limits[len] = limit > 0xFFFF ? 0xFFFF : limit;
    table.firstIndex[len] = table.firstIndex[len - 1] + lengthCount[len - 1];
  }

  // Unused symbols (length 0) are put aside in `unused` rather than skipped: which ones they
  // are follows no pattern, and a test for them would be a guess per symbol.
  uint32_t next[16];
  std::memcpy(next, table.firstIndex, sizeof(next));
  next[0] = 0;
  std::memset(table.symbols, 0, sizeof(table.symbols));
  uint16_t unused[kMainSymbols];
  for (int symbol = 0; symbol < count; ++symbol) {
    const uint32_t len = lengths[symbol] & 15;
    uint16_t* const to = len != 0 ? table.symbols : unused;
    to[next[len]++] = static_cast<uint16_t>(symbol);
  }
  table.symbolCount = static_cast<uint32_t>(count);
  uint32_t kraft = 0;  // code space taken, in units of 2^-15
  for (int len = 1; len <= kMaxCodeLength; ++len) kraft += lengthCount[len] << (15 - len);
  if (kraft <= (1u << 15)) {
    FillFastTableByCodes(table, lengthCount);
  } else {
    FillFastTableBySearch(table);
  }
}

void ClearDecodeTable(DecodeTable& table) {
  std::memset(&table, 0, sizeof(table));
}

uint32_t DecodeLongCode(const DecodeTable& table, uint32_t v) {
  uint32_t len = kFastBits + 1;
  while (len < kMaxCodeLength && v >= table.limits[len]) ++len;
  return MakeEntry(table, SymbolAt(table, v, len), len);
}

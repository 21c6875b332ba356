// Canonical Huffman decode tables of the LZ blocks: shorter codes first, and within one length
// the lower symbol gets the lower code. A code is looked up from the next 16 input bits (most
// significant first); codes of up to kFastBits bits resolve with one table load.
#ifndef KEX_UNPACK_LZ_DECODE_TABLE_H
#define KEX_UNPACK_LZ_DECODE_TABLE_H

#include <cstdint>

#include "platform/le_bytes.h"
#include "unpack/lz_tables.h"

// 10 bits cover nearly every code of real data while the table (4 KB) stays in L1 next to the
// other four.
constexpr int kFastBits = 10;
// A table entry: in bits 0..4 the code length plus the extra bits that follow the code (what
// the symbol and its extra field take from the input together; 0: a code longer than
// kFastBits), bits 5..7 clear, the extra bits in 8..11 and the symbol from bit 16 on. With the
// count in the low bits and nothing above it below bit 8, the entry itself is the shift count
// of the bit buffer (a shift takes its count modulo the word's width), one step less between
// one code's lookup and the next.
constexpr uint32_t kEntryTotalMask = 0x1F;
constexpr uint32_t kEntryExtraShift = 8;
constexpr uint32_t kEntrySymbolShift = 16;
static_assert(kMaxCodeLength + 15 <= kEntryTotalMask, "a code and its field fit the count bits");

struct DecodeTable {
  uint32_t symbolCount;     // alphabet size; an index at or above it decodes as symbols[0]
  uint32_t limits[16];      // limits[L]: first 16-bit value past the codes of length <= L (<= 0xFFFF)
  uint32_t firstIndex[16];  // firstIndex[L]: index in `symbols` of the first code of length L
  const uint8_t* extraBits; // per symbol: extra bits after its code (at most 15), or null: none
  uint16_t symbols[kMainSymbols];  // symbols in code order
  uint32_t fast[1 << kFastBits];   // entries by the top kFastBits input bits
};

// Builds `table` from `count` code lengths (low 4 bits of each entry; 0 = symbol unused).
// Incomplete and over-subscribed length sets are accepted and decode as the limits say.
// `extraBits` (or null) gives each symbol's extra field, which the entries carry; symbol 0 of
// every alphabet has none, so a cleared table needs no such array.
void BuildDecodeTable(const uint8_t* lengths, int count, DecodeTable& table,
                      const uint8_t* extraBits = nullptr);

// Resets `table` to the cleared state: every input decodes to symbol 0 with 15 bits.
void ClearDecodeTable(DecodeTable& table);

// Codes longer than kFastBits: the limit search from kFastBits + 1 on. `v` has bit 0 clear.
// Returns an entry like the fast table's.
uint32_t DecodeLongCode(const DecodeTable& table, uint32_t v);

inline uint32_t EntrySymbol(uint32_t entry) { return entry >> kEntrySymbolShift; }
inline uint32_t EntryExtra(uint32_t entry) { return (entry >> kEntryExtraShift) & 15; }
inline uint32_t EntryTotal(uint32_t entry) { return entry & kEntryTotalMask; }

// Decodes one symbol from the next 16 input bits `peek16`; stores the code length in `length`
// (the caller skips that many bits; the symbol's extra field is not read).
inline uint32_t DecodeFromPeek(const DecodeTable& table, uint32_t peek16, uint32_t* length) {
  uint32_t entry = table.fast[peek16 >> (16 - kFastBits)];
  if (KEX_UNLIKELY(EntryTotal(entry) == 0)) entry = DecodeLongCode(table, peek16 & 0xFFFE);
  *length = EntryTotal(entry) - EntryExtra(entry);
  return EntrySymbol(entry);
}

#endif

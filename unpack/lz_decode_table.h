// Canonical Huffman decode tables of the LZ blocks: shorter codes first, and within one length
// the lower symbol gets the lower code. A code is looked up from the next 16 input bits (most
// significant first); codes of up to kFastBits bits resolve with one table load.
#ifndef KEX_UNPACK_LZ_DECODE_TABLE_H
#define KEX_UNPACK_LZ_DECODE_TABLE_H

#include <cstdint>

#include "unpack/lz_tables.h"

#if defined(__GNUC__)
#define KEX_LIKELY(x) __builtin_expect(!!(x), 1)
#define KEX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define KEX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KEX_LIKELY(x) (x)
#define KEX_UNLIKELY(x) (x)
#define KEX_ALWAYS_INLINE inline
#endif

// 10 bits cover nearly every code of real data while the table (2 KB) stays in L1 next to the
// other four.
constexpr int kFastBits = 10;
constexpr uint32_t kFastLengthShift = 12;  // fast entry = symbol | length << 12; length 0: longer code
static_assert(kMainSymbols <= (1 << kFastLengthShift), "a symbol fits below the length field");

struct DecodeTable {
  uint32_t symbolCount;     // alphabet size; an index at or above it decodes as symbols[0]
  uint32_t limits[16];      // limits[L]: first 16-bit value past the codes of length <= L (<= 0xFFFF)
  uint32_t firstIndex[16];  // firstIndex[L]: index in `symbols` of the first code of length L
  uint16_t symbols[kMainSymbols];  // symbols in code order
  uint16_t fast[1 << kFastBits];   // by the top kFastBits input bits: symbol | length << 12
};

// Builds `table` from `count` code lengths (low 4 bits of each entry; 0 = symbol unused).
// Incomplete and over-subscribed length sets are accepted and decode as the limits say.
void BuildDecodeTable(const uint8_t* lengths, int count, DecodeTable& table);

// Resets `table` to the cleared state: every input decodes to symbol 0 with 15 bits.
void ClearDecodeTable(DecodeTable& table);

// Codes longer than kFastBits: the limit search from kFastBits + 1 on. `v` has bit 0 clear.
// Returns an entry like the fast table's: symbol | length << kFastLengthShift.
uint32_t DecodeLongCode(const DecodeTable& table, uint32_t v);

// Decodes one symbol from the next 16 input bits `peek16`; stores the code length in `length`
// (the caller skips that many bits).
inline uint32_t DecodeFromPeek(const DecodeTable& table, uint32_t peek16, uint32_t* length) {
  uint32_t entry = table.fast[peek16 >> (16 - kFastBits)];
  if (KEX_LIKELY(entry >> kFastLengthShift)) {
    *length = entry >> kFastLengthShift;
    return entry & ((1u << kFastLengthShift) - 1);
  }
  entry = DecodeLongCode(table, peek16 & 0xFFFE);
  *length = entry >> kFastLengthShift;
  return entry & ((1u << kFastLengthShift) - 1);
}

#endif

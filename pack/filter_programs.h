// The packer's own filter programs (x86 call, x86 call/jump, byte-channel delta), the forward
// transforms applied to data before compression, and the filter record that carries a program
// and its parameters. Decoders recognise our programs by length and CRC-32 and run natively.
#ifndef KEX_PACK_FILTER_PROGRAMS_H
#define KEX_PACK_FILTER_PROGRAMS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/std_filters.h"

enum class PackFilter {
  kX86Call,      // operands of 0xE8 (call) from relative to absolute
  kX86CallJump,  // operands of 0xE8 and 0xE9 (call, jmp)
  kDelta,        // byte channels (R0 = channel count, e.g. 2 for 16-bit samples) as differences
};

// Our program for `filter`, assembled once. Never empty.
const std::vector<uint8_t>& PackFilterCode(PackFilter filter);
// Assembles the program afresh (the tests compare it with the recognition table). Static data,
// which the programs never read, makes a copy that no decoder recognises: it is interpreted.
bool AssemblePackFilter(PackFilter filter, std::vector<uint8_t>* code,
                        const std::vector<uint8_t>& unusedStaticData = {});
// The native routine that a decoder runs for the program (the program computes the same).
StandardFilter PackFilterRoutine(PackFilter filter);

// Largest block each filter transforms; a longer block is left as it is by the decoder, so
// the encoder must not transform it either. Blocks below 4 bytes pass the x86 filters as well.
constexpr uint32_t kX86MaxBlock = kX86FilterLimit - 1;       // 0x3BFFF
constexpr uint32_t kDeltaMaxBlock = kOutputFilterLimit - 1;  // 0x1DFFF

// Forward x86 transform in place, the inverse of the decoder's: `filePos` is the count of the
// entry's bytes before `data` (the decoder's R6). False (data then partly changed: keep a copy)
// only for positions near 2^32 where some operand has no preimage.
bool EncodeX86Block(uint8_t* data, uint32_t n, uint32_t filePos, bool withE9);
// Forward delta: `out` (n bytes) gets the channels one after another, each byte the previous
// byte of its channel minus this one. False for 0 channels or a block above kDeltaMaxBlock.
bool EncodeDeltaBlock(const uint8_t* in, uint32_t n, uint32_t channels, uint8_t* out);

// Contents of one filter record. A record either defines a new filter (code non-empty; its
// number must then be the count of filters defined so far, or 0 to drop them all) or uses one
// defined earlier (code empty).
struct FilterRecordFields {
  bool hasNumber = true;       // write the filter number; without it the last one is used
  uint32_t filterNumber = 0;   // 0-based filter number
  bool resetFilters = false;   // send 0: drop every filter and define filter 0 (needs code)
  uint32_t blockStart = 0;     // distance of the range from the current decode position
  bool hasLength = true;       // without it the filter's previous length is used
  uint32_t blockLength = 0;
  uint8_t regMask = 0;         // bit i: R`i` (0 to 6) is sent in regs[i]
  uint32_t regs[7] = {};
  std::vector<uint8_t> code;   // program of a new filter
  std::vector<uint8_t> data;   // global data from offset 0x40 (at most 8,128 bytes)
};

// The record as the LZ stream carries it after symbol 257, each value 8 bits: the first byte,
// the size field it announces, then the body. False when a field is out of range or the body
// would not fit the decoder's 32,768-byte record reader.
bool BuildFilterRecord(const FilterRecordFields& fields, std::vector<uint8_t>* framed);

#endif

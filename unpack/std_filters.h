// Native routines for the standard filter programs (and for our own packer's programs, which
// compute the same transforms): recognition by code length and CRC-32, and the routines that
// work on the block at address 0 of the machine's memory and report through its global area.
#ifndef KEX_UNPACK_STD_FILTERS_H
#define KEX_UNPACK_STD_FILTERS_H

#include <cstddef>
#include <cstdint>

// Numbers as stored in the internal command that runs a native routine.
enum class StandardFilter : uint32_t {
  NONE = 0,
  E8 = 1,
  E8E9 = 2,
  ITANIUM = 3,
  RGB = 4,
  AUDIO = 5,
  DELTA = 6,
  UPCASE = 7,
};

// A program known by its code: length and CRC-32 (started at 0xFFFFFFFF, result inverted).
struct KnownFilterProgram {
  uint32_t length;        // code bytes
  uint32_t crc;           // CRC-32 of all code bytes
  StandardFilter filter;  // the native routine that replaces the program
};

// The seven standard programs in the order they are tried, then the packer's own programs.
const KnownFilterProgram* KnownFilterPrograms(size_t* count);

// The native routine for `code`, or NONE.
StandardFilter RecognizeStandard(const uint8_t* code, size_t size);

// Block size limits of the routines: at or above them the block is left as it is.
constexpr uint32_t kX86FilterLimit = 0x3C000;    // E8, E8E9, ITANIUM
constexpr uint32_t kOutputFilterLimit = 0x1E000; // DELTA, RGB, AUDIO, UPCASE (output behind)

// Runs `filter` over `mem` (0x40000 + 4 bytes) with the machine registers `regs` (R0 to R7):
// R4 = block length, R6 = bytes of the entry written before the block, R0/R1 parameters.
// Numbers outside 1 to 7 do nothing.
void RunStandardFilter(StandardFilter filter, uint8_t* mem, const uint32_t* regs);

// The single routines, for the packer's tests and the benchmark. `n` is the block length.
void FilterE8(uint8_t* mem, uint32_t n, uint32_t filePos, bool withE9);
void FilterItanium(uint8_t* mem, uint32_t n, uint32_t filePos);
void FilterDelta(uint8_t* mem, uint32_t n, uint32_t channels);
void FilterRgb(uint8_t* mem, uint32_t n, uint32_t lineWidth, uint32_t firstRed);
void FilterAudio(uint8_t* mem, uint32_t n, uint32_t channels);
void FilterUpcase(uint8_t* mem, uint32_t n);

#endif

// The decoder of packed entries of unpack versions 29 and 36: LZ blocks with five canonical
// Huffman codes over a 4 MB window, PPM blocks, and filter records that rework ranges of the
// output before they are written. Reads and writes only through a PackedStream, a buffer at a
// time. In a solid stream the window, tables, recent distances and pending filters carry over.
#ifndef KEX_UNPACK_UNPACKER_H
#define KEX_UNPACK_UNPACKER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "unpack/filter_vm.h"
#include "unpack/lz_bits.h"
#include "unpack/lz_decode_table.h"
#include "unpack/lz_tables.h"
#include "unpack/packed_stream.h"
#include "unpack/ppm_model.h"
#include "unpack/ppm_range_decoder.h"

// A filter definition (in `filters`) or one scheduled application of it (in `pending`).
struct FilterEntry {
  uint32_t blockStart = 0;   // window position of the range (pending entries)
  uint32_t blockLength = 0;  // length of the range
  uint32_t execCount = 0;    // definition: applications before the latest; pending: its number
  bool nextWindow = false;   // the range starts only after the window wrapped: skip one flush
  uint32_t parent = 0;       // index of the definition in `filters` (pending entries)
  size_t memoryCost = 0;     // pending entries: bytes counted against kMaxPendingBytes
  FilterProgram program;     // definition: prepared code and kept global data; pending: parameters
};

class Unpacker {
 public:
  // The filter machine's budget per entry: the floor plus kFilterStepsPerByte for every byte
  // the entry has decoded into the window. The per-run limit alone let an entry of 1,024 filter
  // programs run 1,024 times 25,000,000 steps (77 s for a 15 KB archive). 128 steps a byte is
  // above what a full-limit run over a 256 KB block may take (95 a byte); the floor is four
  // full-limit runs, which no real program needs. Past the budget no filter runs and the entry
  // stops, so its checksum fails.
  static constexpr uint64_t kFilterStepFloor = 4 * uint64_t(kVmStepLimit);
  static constexpr uint64_t kFilterStepsPerByte = 128;

  explicit Unpacker(PackedStream& io);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Allocates the window (zeroed) and resets everything; returns true. A failed allocation is
  // the out-of-memory fatal error. Every non-solid entry starts on a zeroed window, so its
  // output depends on its own packed data alone.
  bool Init();
  // The entry's unpacked size; bytes past it are decoded but not written. Set before each Run.
  void SetExpectedSize(int64_t size) { expectedSize = size; }
  // Decodes one entry of unpack version 29 or 36 (any other version does nothing). `solid`
  // continues the state of the previous entry.
  void Run(int version, bool solid);

  // Bytes counted as written for the current entry (filter output included, and the bytes
  // past the expected size that were decoded and dropped).
  int64_t ProducedSize() const { return producedSize; }
  // Lowers the filter machine's step limit (tests and the fuzz harness only).
  void SetFilterStepLimit(int32_t limit) { vm.SetStepLimit(limit); }
  // Lowers the floor of the per-entry step budget (tests and the fuzz harnesses only).
  void SetFilterStepFloor(uint64_t steps) { filterStepFloor = steps; }
  // The step limit and budget floor every Unpacker made from now on starts with: the fuzz
  // harnesses lower them for the decoders the reader and the driver make of their own.
  static void SetDefaultFilterLimits(int32_t runLimit, uint64_t floor) {
    defaultRunLimit = runLimit;
    defaultStepFloor = floor;
  }
  // Tests only: when on, a block end that announces a new table set within the entry (bit 15)
  // also clears haveTables, so that a solid entry after one that ends in a PPM block entered that
  // way reads a block header first. Off (the format's reading): the table set read earlier stays
  // valid and such an entry continues the PPM block. The packer's streams decode alike either way.
  static void SetSwitchClearsTables(bool on) { switchClearsTables = on; }
  // Tests only: off runs the LZ symbol loop built for the target also where its copy built for
  // BMI2 would run (KEX_LZ_BMI2_LOOP), so that a host with BMI2 tests both. On by default.
  static void SetLzLoopBmi2(bool allowed) { lzLoopBmi2 = allowed; }
  // Steps the filters of the current entry have run.
  uint64_t FilterSteps() const { return filterSteps; }

  // Byte input of PPM blocks (byte aligned): refills when inPos passes 32,738, then takes the
  // byte at inPos. Once the data is exhausted inPos stops where a bit peek still fits in the
  // buffer, and the byte is 0.
  uint8_t NextInputByte();

 private:
  enum class BlockMode { kLz, kPpm };
  // How a decoding run of one block mode ended.
  enum class RunResult {
    kContinue,    // go on decoding (only between the loop head and the step)
    kSwitchMode,  // the block mode changed; go on in the other mode
    kEnd,         // the entry's decoding ends; flush the window once more
    kStopNow,     // producedSize passed expectedSize at a flush: stop without a final flush
  };

  // Input buffer: 32,768 bytes of packed data plus slack. Every decoding step starts with
  // inPos <= inEnd (FillInput fails past it); a step consumes at most 8 bytes, and its bit
  // buffer loads 8 bytes from at most 13 bytes past inPos, so reads stay below inEnd + 32. The
  // 64 bytes past inEnd are zeroed at each refill: the bits past the end of the data are zeros
  // whatever the buffer held before.
  static constexpr int kInputSize = 32768;
  static constexpr int kInputSlack = 64;
  static constexpr int kInputMargin = 30;  // inLimit = inEnd - kInputMargin

  // Bit input.
  uint32_t PeekBits16() const;
  void SkipBits(uint32_t n);
  uint32_t ReadBits(uint32_t n);  // 1 <= n <= 16
  uint32_t DecodeSymbol(const DecodeTable& table);
  bool FillInput();

  // Blocks and the decoding loop.
  void ResetState(bool solid);
  void NoteWindowUse();
  void DecodeEntry(bool solid);
  bool ReadCodeTables();
  void ReadBitLengthCode();
  bool ReadTableLengths(uint8_t* lengths);
  bool ReadBlockEnd();
  // Refills the input when due and flushes when at most `longestMatch` bytes are free ahead.
  RunResult CheckLoopHead(uint32_t longestMatch);
  RunResult DecodeLzRun();
  // The symbol loop DecodeLzRun runs: built for the target, and with KEX_LZ_BMI2_LOOP once
  // more for BMI2.
  RunResult DecodeLzLoop();
#if KEX_LZ_BMI2_LOOP
  RunResult DecodeLzLoopBmi2();
#endif
  // Copies `length` bytes from `distance` back to decodePos and advances it (for PPM matches;
  // the LZ loop inlines the same copy).
  void CopyMatch(uint32_t length, uint32_t distance);

  // PPM blocks (unpacker_ppm.cpp).
  bool StartPpmBlock();
  RunResult DecodePpmRun();
  RunResult DecodePpmEscape();
  int NextPpmSymbol();  // -1 after a failure, which also resets the model and leaves PPM mode
  void PpmSymbolFailed();  // that reset
  bool ReadFilterRecordPpm();


  // Filter records and output (unpacker_window.cpp).
  static constexpr uint32_t kMaxFilters = 1024;    // highest filter number a record may define
  // Memory that scheduled applications may hold at one time (each counts its entry, global and
  // static data): 64 MB, some 260,000 applications without data. The list has no other bound;
  // a stream that would pass this ends as out of memory. Valid streams of a 4 MB window need
  // one application per block, and blocks are seldom below a few KB.
  static constexpr size_t kMaxPendingBytes = size_t(64) << 20;
  bool ReadFilterRecord();
  bool ParseFilterRecord(uint32_t first, const uint8_t* bytes, uint32_t size);
  void ReadFilterParameters(uint32_t first, uint32_t number, bool isNew, FilterEntry& e);
  bool ReadFilterCode();
  bool ReadFilterData(uint32_t first, FilterEntry& e);
  void PlacePending(std::unique_ptr<FilterEntry> e);
  void ResetFilters();
  void FlushWindow();
  void LoadFilterBlock(const FilterEntry& e);
  void RunPending(FilterEntry& e);
  void WriteWindowRange(uint32_t start, uint32_t end);
  void WriteLimited(const uint8_t* bytes, uint32_t n);

  PackedStream& io;     // source of packed bytes, sink of decoded bytes; not owned
  uint8_t* inBuffer;    // kInputSize bytes of packed input + kInputSlack zeroed bytes
  int32_t inPos = 0;    // byte index of the next unread bit in inBuffer
  int32_t inBitPos = 0; // bit of inBuffer[inPos] read next, 0 = most significant; 0..7
  int32_t inEnd = 0;    // number of valid bytes in inBuffer
  int32_t inLimit = 0;  // inEnd - 30: the decoding loop refills when inPos passes it

  uint8_t* window = nullptr;  // kWindowSize circular output window, null before Init
  uint32_t decodePos = 0;     // where the next decoded byte goes (masked at each loop step)
  uint32_t flushPos = 0;      // first window byte not yet handed to the output
  uint32_t windowDirty = 0;   // window bytes from 0 up that may be non-zero (all when kWindowSize)

  uint32_t recentDists[4] = {};   // the four most recent match distances, newest first
  uint32_t lastMatchDist = 0;     // distance of the last match, for symbol 258
  uint32_t lastMatchLength = 0;   // length of the last match; 0: symbol 258 does nothing
  uint32_t lastLowBits = 0;       // last explicit low 4 bits of a long distance
  int32_t lowBitsRepeat = 0;      // how many more long distances reuse lastLowBits

  DecodeTable mainCode;     // 299 symbols: literals, lengths and control codes
  DecodeTable distCode;     // 60 distance slots
  DecodeTable lowDistCode;  // 17 symbols: low 4 bits of long distances, 16 = repeat
  DecodeTable repLenCode;   // 28 lengths of matches at a recent distance
  DecodeTable lengthsCode;  // 20 symbols the other codes' lengths are sent in
  uint8_t previousLengths[kTableLengths] = {};  // code lengths of the last table set

  bool haveTables = false;             // a table set has been read and is valid
  BlockMode blockMode = BlockMode::kLz;  // kind of the current block
  int escapeSymbol = 2;                // PPM symbol that introduces a control sequence
  int64_t expectedSize = 0;            // the entry's unpacked size
  int64_t producedSize = 0;            // bytes counted as written for the current entry

  // Filter state: cleared by a full reset and by a record with filter number 0.
  std::vector<std::unique_ptr<FilterEntry>> filters;  // definitions, by filter number
  std::vector<std::unique_ptr<FilterEntry>> pending;  // applications in record order; null = empty place
  size_t pendingUsed = 0;             // non-empty places of `pending`
  size_t pendingBytes = 0;            // sum of the memoryCost of the entries in `pending`
  uint64_t entryDecoded = 0;          // window bytes the current entry has decoded (flushed)
  uint64_t filterSteps = 0;           // steps the filters of the current entry have run
  uint64_t filterStepFloor = defaultStepFloor;  // the budget's floor
  static int32_t defaultRunLimit;     // per-run step limit of new Unpackers (kVmStepLimit)
  static uint64_t defaultStepFloor;   // budget floor of new Unpackers (kFilterStepFloor)
  static bool switchClearsTables;     // see SetSwitchClearsTables; off
  static bool lzLoopBmi2;             // see SetLzLoopBmi2; on
  bool filterBudgetSpent = false;     // the budget ran out: no more filters, the entry stops
  std::vector<uint32_t> lastLengths;  // block length of each filter's latest application
  uint32_t lastFilter = 0;            // number of the filter the latest record used
  uint8_t* recordBytes = nullptr;     // kVmCodeBufferSize bytes: the record being framed
  VmBitReader recordReader;           // reads the record being parsed
  std::vector<uint8_t> recordCode;    // code of a filter being defined, until it is accepted
  FilterVM vm;                        // runs the filter programs

  PpmModel<RangeDecoder<Unpacker>> ppm;  // the PPM model; its coder reads through NextInputByte
};

// Inline: the table sets' lengths are read through these, some 400 codes a set.
inline uint32_t Unpacker::PeekBits16() const {
  return PeekBits16At(inBuffer, static_cast<uint32_t>(inPos) * 8 + static_cast<uint32_t>(inBitPos));
}

inline void Unpacker::SkipBits(uint32_t n) {
  uint32_t bits = static_cast<uint32_t>(inBitPos) + n;
  inPos += static_cast<int32_t>(bits >> 3);
  inBitPos = static_cast<int32_t>(bits & 7);
}

inline uint32_t Unpacker::ReadBits(uint32_t n) {
  uint32_t v = PeekBits16() >> (16 - n);
  SkipBits(n);
  return v;
}

inline uint32_t Unpacker::DecodeSymbol(const DecodeTable& table) {
  uint32_t length;
  uint32_t symbol = DecodeFromPeek(table, PeekBits16(), &length);
  SkipBits(length);
  return symbol;
}

// Inline: the range decoder takes a byte here every few symbols, and a call there would make
// it keep its state in memory across the whole symbol.
inline uint8_t Unpacker::NextInputByte() {
  if (inPos > kInputSize - kInputMargin) FillInput();
  // Past the end of the data inPos could run on; it stops where a bit peek still fits.
  if (inPos >= kInputSize + kInputSlack - 4) return 0;
  return inBuffer[inPos++];
}

#endif

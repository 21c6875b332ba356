// Pieces of the LZ encoder shared by its source files: symbol prices for the parsers, block
// statistics, filter records, the token output that places filter records, the parsers and the
// block coder that turns tokens into bits. Not for use outside pack/lz_encoder*.
#ifndef KEX_PACK_LZ_ENCODER_INTERNAL_H
#define KEX_PACK_LZ_ENCODER_INTERNAL_H

#include <cstdint>
#include <vector>

#include "pack/bit_writer.h"
#include "pack/lz_encoder.h"
#include "pack/lz_encoder_format.h"
#include "pack/match_finder.h"

namespace lzenc {

// Prices are in 1/16 bit.
constexpr int kPriceShift = 4;
constexpr uint32_t kBitPrice = 1u << kPriceShift;

// The four codes of a table set: first index and size.
constexpr int kCodeRanges[4][2] = {{0, kMainSymbols},
                                   {kDistOffset, kDistSymbols},
                                   {kLowDistOffset, kLowDistSymbols},
                                   {kRepLenOffset, kRepLenSymbols}};

// Symbol frequencies of a block in the layout of a table set: main, distance, low distance,
// recent length.
struct BlockStats {
  uint32_t freq[kTableLengths];
  void Clear();
  void Add(const BlockStats& other);
};

// Adds a token's symbols to `stats`, with explicit low distance bits (the repeat symbol is
// decided only when a block is coded).
void CountToken(const LzToken& t, BlockStats* stats);

// What each symbol costs the parsers, with the length and distance helpers they need.
struct PriceModel {
  uint32_t sym[kTableLengths];          // per table-set index
  uint32_t longLen[256];                // main symbol + extra bits of a coded long length 0..255
  uint32_t recentLen[kMaxRepMatch + 1]; // recent-length symbol + extra bits, by match length
  uint32_t shortDist[256];              // main symbol + extra bits of a short match, by dist - 1

  // Prices from the code lengths of a table set; symbols without a code get `missing` bits.
  void FromLengths(const uint8_t* lengths, uint32_t missingBits);
  // Prices as -log2 of the smoothed frequencies.
  void FromStats(const BlockStats& stats);
  // A neutral start for a stream: literals near 8 bits, matches by their extra bits.
  void SetDefaults();

  uint32_t Literal(uint8_t b) const { return sym[b]; }
  uint32_t RepeatLast() const { return sym[kSymRepeatLast]; }
  uint32_t Recent(int k, uint32_t len) const { return sym[kSymRepFirst + k] + recentLen[len]; }
  uint32_t Short(uint32_t dist) const { return shortDist[dist - 1]; }
  uint32_t Distance(uint32_t dist) const {
    uint32_t d1 = dist - 1;
    int slot = DistSlot(d1);
    int bits = kDistSlots.bits[slot];
    uint32_t p = sym[kDistOffset + slot];
    if (slot < 10) return p + bits * kBitPrice;
    return p + (bits - 4) * kBitPrice + sym[kLowDistOffset + (d1 & 15)];
  }
  // A long match of `len` bytes (>= MinLongLength(dist)) at `dist`.
  uint32_t Long(uint32_t len, uint32_t dist) const {
    return longLen[len - MinLongLength(dist)] + Distance(dist);
  }
  // The cheaper of the short and long forms for a plain match, or 0 when it cannot be coded.
  uint32_t Match(uint32_t len, uint32_t dist) const {
    if (len == 2) return dist <= 256 ? Short(dist) : 0;
    if (static_cast<int>(len) < MinLongLength(dist)) return 0;
    return Long(len, dist);
  }

 private:
  void FinishDerived();
};

enum class FilterKind : uint8_t { kE8, kE8E9, kDelta };

// One filter application: the window bytes [start, start + length) of the stream were
// transformed forward; the decoder undoes it before writing them.
struct FilterRecord {
  uint64_t start;      // stream position of the block
  uint32_t length;     // bytes
  FilterKind kind;
  uint32_t channels;   // delta: bytes per sample group
};

// Collects the parsers' tokens and slips in a filter token before the token whose bytes cover a
// filter block's start.
struct TokenOut {
  std::vector<LzToken>* tokens;
  const std::vector<FilterRecord>* filters;  // records numbered from filterBase
  uint64_t filterBase;
  uint64_t nextFilter;  // number of the next record to place

  void Add(const LzToken& t, uint64_t pos) {
    uint64_t end = pos + TokenBytes(t);
    while (nextFilter - filterBase < filters->size() && (*filters)[nextFilter - filterBase].start < end) {
      tokens->push_back(LzToken{static_cast<uint32_t>(nextFilter), 0, TokenKind::kFilter, 0});
      ++nextFilter;
    }
    tokens->push_back(t);
  }
};

// What a parser needs: the bytes, the finder and the state the decoder will have.
struct ParseContext {
  const uint8_t* buf;      // stream byte p is buf[p - bufStart]
  uint64_t bufStart;
  uint64_t finalEnd;       // bytes before this are final (filters applied)
  MatchFinder* finder;
  uint64_t finderOrigin;   // the finder numbers stream position p as p - finderOrigin
  uint64_t* finderNext;    // next stream position the finder has not seen
  uint64_t streamStart;    // first position of the stream: no distance reaches before it
  RecentState* recent;
  const PriceModel* prices;
  TokenOut* out;
  int level;
  bool freshPrices;        // the prices are the stream's defaults, not yet learnt from data

  const uint8_t* At(uint64_t p) const { return buf + (p - bufStart); }
  uint32_t FinderPos(uint64_t p) const { return static_cast<uint32_t>(p - finderOrigin); }
  // Match length limit for the finder at p: what is final, capped at the longest match.
  uint32_t FinderLimit(uint64_t p) const {
    uint64_t avail = finalEnd - p;
    return avail < static_cast<uint64_t>(kMaxMatch) ? static_cast<uint32_t>(avail) : kMaxMatch;
  }
  // Brings the finder up to p (inserting skipped positions), then searches p.
  int FindAt(uint64_t p, LzMatch* matches);
  void SkipTo(uint64_t p);
};

// Tokenizes [from, to) of one entry (whose data ends at entryEnd >= to). Returns where the
// tokens end: at or after `to` (a match may run past it), never past entryEnd.
uint64_t ParseGreedyLazy(ParseContext* ctx, uint64_t from, uint64_t to, uint64_t entryEnd);
uint64_t ParseOptimal(ParseContext* ctx, uint64_t from, uint64_t to, uint64_t entryEnd);

// Where a chunk's tokens are best cut into blocks: the end index of each block, the last = count.
void SplitIntoBlocks(const LzToken* tokens, size_t count, int level, std::vector<size_t>* ends);

// Turns chunks of tokens into LZ blocks: splits them, builds and sends the table sets, codes
// the tokens, frames filter records, and hands each entry's bytes to the sink.
class LzBlockCoder {
 public:
  explicit LzBlockCoder(PackedOutput* output) : output(output) {}
  void Reset();                     // a new stream: the decoder starts from nothing
  void SetLevel(int level) { this->level = level; }

  // Codes the tokens of one chunk; `start` is the stream position of the first token's bytes.
  // An end token completes the entry at the output. A chunk's last block stays open: the next
  // chunk may keep its codes.
  // `ends`, when given, are the block ends SplitIntoBlocks chose for these tokens.
  void EncodeChunk(const LzToken* tokens, size_t count, uint64_t start,
                   const std::vector<FilterRecord>& filters, uint64_t filterBase,
                   const std::vector<size_t>* ends = nullptr);

  // Code lengths of the last table set sent (404 entries).
  const uint8_t* LastLengths() const { return prevLengths; }

  // Between entries: another coder's entry follows. Puts into `prefix` the end code that
  // announces its block header when the decoder would otherwise go on with our codes.
  void YieldStream(std::vector<uint8_t>* prefix);
  // After the other coder's blocks that a YieldStream prefix switched to within one entry (they
  // end with the code for a next block): appends to `suffix` our table set again and the end
  // code that announces a new table set for the next entry. The entry thus ends in LZ mode and
  // the decoder holds no valid table set after it, so the next entry starts with a block header
  // whether or not the switch is taken to keep the table set read before it.
  void ReturnAfterYield(std::vector<uint8_t>* suffix);

 private:
  struct Codes {
    uint8_t lengths[kTableLengths];
    uint16_t codes[kTableLengths];
  };
  // How a table set goes out: absolute or as changes, the lengths code and its steps
  // (symbol, extra bit count, extra value).
  struct TableSetPlan {
    bool delta;
    uint8_t codeLengths[kLengthsSymbols];
    uint8_t steps[kTableLengths][3];
    int count;
  };
  void EncodeBlock(const LzToken* tokens, size_t count, bool firstInChunk, bool lastInChunk);
  uint32_t DecideLowBits(const LzToken* tokens, size_t count, uint32_t lastLow);
  void CountBlock(const LzToken* tokens, size_t count, bool endsWithSwitch, BlockStats* stats);
  static void BuildCodes(const BlockStats& stats, Codes* codes);
  uint64_t PlanTableSet(const uint8_t* lengths, TableSetPlan* plan);
  void WriteTableSet(const TableSetPlan& plan);
  void WriteToken(const LzToken& t, size_t index);
  void WriteLongDistance(uint32_t dist, size_t index);
  void WriteFilterRecord(const FilterRecord& rec);
  void WriteSymbol(int tableIndex) { bits.Write(codes.codes[tableIndex], codes.lengths[tableIndex]); }
  void EndEntry(bool newTablesNext);
  void FlushBytes();

  PackedOutput* output;
  int level = 3;
  BitWriter bits;                   // bits of the entry being written
  std::vector<uint8_t> pendingOut; // scratch for handing bytes to the output
  Codes codes;                      // the codes in use (the decoder's, once sent)
  uint8_t prevLengths[kTableLengths];   // lengths of the last table set (the decoder's too)
  bool haveTables = false;          // the decoder holds codes (it reads no table set first)
  uint32_t lastLow = 0;             // the decoder's last explicit low distance bits
  RecentState recent;               // mirrors the decoder, checks recent-distance tokens
  uint64_t pos = 0;                 // stream position of the next token's bytes
  // Low distance bits: per long token of the block, 0 explicit, 1 starts a repeat of 16,
  // 2 covered by a repeat.
  std::vector<uint8_t> lowMode;
  // Filter state as the decoder keeps it.
  int definedKinds[3] = {-1, -1, -1};   // decoder filter number per FilterKind, -1 undefined
  int filterCount = 0;
  int lastFilter = 0;
  std::vector<uint32_t> lastLengths;
  const std::vector<FilterRecord>* filters = nullptr;
  uint64_t filterBase = 0;
};

// The tokens of one parse chunk and the blocks chosen for them, made by a segment parser.
struct ParsedChunk {
  uint64_t start = 0;           // stream position of the first token's bytes
  std::vector<LzToken> tokens;
  std::vector<size_t> ends;     // block ends from SplitIntoBlocks, the last = tokens.size()
};

// What every segment parser of a batch reads: the encoder's final bytes and the stream's facts.
struct SegmentInput {
  const uint8_t* buf;           // stream byte p is buf[p - bufStart]
  uint64_t bufStart;
  uint64_t finalEnd;            // bytes before this are final
  uint64_t streamStart;
  uint64_t finderOrigin;        // the finders number stream position p as p - finderOrigin
  const std::vector<FilterRecord>* filters;  // records numbered from filterBase
  uint64_t filterBase;
  int level;
  uint32_t chunk;               // bytes per parse chunk
  uint64_t warmup;              // bytes before a segment that its finder takes in first
  // Deferred entries: the stream positions where entries end, in order (an empty entry repeats
  // its predecessor's); the parsers cut chunks there and add the end tokens. Null otherwise.
  const std::vector<uint64_t>* entryEnds;
};

// One thread's parser: tokenizes a segment [from, to) of the stream on a match finder of its
// own, which first takes in up to `warmup` bytes before `from` (or goes on from its last segment
// when that ended there). The tokens end exactly at `to`. The segment starts from the decoder's
// distance history when the caller knows it, else from an empty one: every recent distance a
// token then names is one of the segment's own, in the slot the decoder has it in too.
class SegmentParser {
 public:
  bool Init(const MatchFinderConfig& config) { return finder.Init(config); }
  void Normalize(uint32_t sub) { finder.Normalize(sub); }
  void Parse(const SegmentInput& in, uint64_t from, uint64_t to, const RecentState& startRecent,
             const PriceModel& startPrices, bool fresh);

  std::vector<ParsedChunk> chunks;  // the first chunkCount hold this segment's tokens
  size_t chunkCount = 0;
  uint64_t nextFilter = 0;          // number of the first record not placed among them
  PriceModel prices;                // learnt from the last chunk, for what follows

 private:
  ParsedChunk& NextChunk(uint64_t start);
  void LearnPrices(const ParsedChunk& chunk, int level, size_t firstToken = 0);
  void StartEntry(int level, bool* fresh);
  MatchFinder finder;
  uint64_t finderNext = 0;          // next position the finder has not seen
  uint64_t finderStream = UINT64_MAX;  // stream start when the finder was last reset
};

// Filter analysis: decides which filter (if any) suits a piece of an entry and applies its
// forward transform in place. `entryOffset` is the piece's offset inside its entry.
bool ChooseFilter(const uint8_t* data, uint32_t size, int level, FilterKind* kind, uint32_t* channels);
// False when the transform cannot be applied (the data is then unchanged).
bool ApplyFilterForward(FilterKind kind, uint32_t channels, uint8_t* data, uint32_t size, uint32_t entryOffset);
// The program bytes of a filter as sent in its defining record.
void FilterProgramCode(FilterKind kind, const uint8_t** code, uint32_t* size);

}  // namespace lzenc

#endif

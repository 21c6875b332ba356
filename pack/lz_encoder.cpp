// The encoder's data flow: bytes come into a buffer that keeps the 4 MB window behind the parse
// position; the filter stage transforms whole pieces of the entry in place; the parsers turn
// final bytes into tokens one chunk at a time; the block coder sends each chunk. Inside an
// entry the parse stays kLookahead bytes behind the final bytes, so that every match search
// sees final data; at the entry's end it runs to the last byte.
#include "pack/lz_encoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <thread>

#include "pack/cores.h"
#include "pack/lz_encoder_internal.h"

using namespace lzenc;

namespace {

constexpr uint64_t kLookahead = kMaxMatch + 16;     // the parse keeps this far behind final bytes
constexpr uint32_t kFilterPiece = 0x18000;          // filter block size (below both VM limits)
constexpr size_t kBufferAhead = size_t{4} << 20;    // room for new bytes beyond the window
constexpr size_t kBufferPad = 64;                   // readable bytes past the end (8-byte loads)

struct LevelConfig {
  MatchFinderConfig finder;
  uint32_t chunk;  // input bytes per parse chunk; blocks never span chunks
};

LevelConfig ConfigFor(int level) {
  LevelConfig c;
  // Measured on 10 MB of DLLs and of text: 16 ways over 8 gain 0.4 % (text 3 %) for a third more
  // time; the trees with optimal parsing gain 6 % (text 15 %) more at a third of the speed. At
  // the best level a tree 48 nodes deep with matches of 128 bytes taken at once packs text
  // 0.4 % smaller than 96 nodes and the longest match, executables 0.05 % larger, in less time.
  static const int kHashBits[6] = {0, 16, 17, 18, 20, 20};
  static const int kWays[6] = {0, 4, 8, 16, 0, 0};
  static const int kDepth[6] = {0, 0, 0, 0, 32, 48};
  static const int kNice[6] = {0, 32, 64, 128, 96, 128};
  c.finder.kind = level >= 4 ? FinderKind::kTree : FinderKind::kBuckets;
  c.finder.hashBits = kHashBits[level];
  c.finder.ways = kWays[level];
  c.finder.depth = kDepth[level];
  c.finder.niceLength = kNice[level];
  c.chunk = level <= 1 ? (256u << 10) : level <= 3 ? (1u << 20) : (512u << 10);
  return c;
}

}  // namespace

class LzEncoderImpl {
 public:
  explicit LzEncoderImpl(PackedOutput* sink) : coder(sink) {}

  bool Init(const LzEncoderOptions& requested);
  void BeginEntry(bool solid);
  void ExpectEntryBytes(uint64_t bytes);
  void Write(const uint8_t* data, size_t count);
  void EndEntry();
  void AddHistory(const uint8_t* data, size_t count, std::vector<uint8_t>* prefix);
  void ReturnAfterHistory(std::vector<uint8_t>* suffix) { coder.ReturnAfterYield(suffix); }

 private:
  void FullReset();
  void Process(bool toEnd);
  void RunFilters();
  bool ParseChunk(bool toEnd);
  void ParseSegments(uint64_t to);
  void Slide();
  size_t Append(const uint8_t* data, size_t count);
  void NormalizeFinder();
  void UpdatePrices();
  bool ParseBatch(bool toEnd);
  void RunSegments(uint64_t from, uint64_t to, size_t count, bool last);
  void CodeSegment(size_t i, bool endsEntry);
  void FinishBatch(size_t count);
  void CodeEndsAtParsed();

 public:
  void Flush();

 private:

  LzEncoderOptions options;
  LevelConfig config;
  std::vector<uint8_t> buf;    // stream bytes [bufStart, filled) plus padding
  uint64_t bufStart = 0;       // stream position of buf[0]
  uint64_t filled = 0;         // bytes received
  uint64_t filtered = 0;       // bytes final (filters applied)
  uint64_t parsed = 0;         // bytes turned into tokens
  uint64_t streamStart = 0;    // first byte of the current stream
  uint64_t finderOrigin = UINT64_MAX;   // the finder numbers position p as p - finderOrigin (>= 1)
  uint64_t finderNext = 0;     // next position the finder has not seen
  MatchFinder finder;
  RecentState recent;          // the decoder's distance history at parsed
  PriceModel prices;
  LzBlockCoder coder;
  uint64_t entryStart = 0;     // stream position of the current entry's first byte
  bool entryOpen = false;      // between BeginEntry and EndEntry
  bool entryEnded = false;     // EndEntry is packing the rest: parse to the last byte
  bool started = false;        // a stream has begun (BeginEntry was called)
  std::vector<FilterRecord> filters;   // records numbered from filterBase, not yet sent
  uint64_t filterBase = 0;
  uint64_t nextFilter = 0;     // next record to place among the tokens
  std::vector<LzToken> tokens;
  bool freshPrices = true;     // prices still hold the defaults of a new stream
  size_t bufferAhead = kBufferAhead;  // room for new bytes beyond the window
  uint64_t segmentBytes = 0;   // bytes per segment of a batch in the current entry
  // With threads: one parser per thread. Segments go to them in batches once a segment per
  // parser is final (or at an entry's end); `finder` parses only what is left between batches.
  std::vector<std::unique_ptr<SegmentParser>> parsers;
  bool parsersReady = false;   // their finders are allocated (at the first batch: small inputs never need them)
  bool deferring = false;      // deferEntries: entries wait for batches
  std::vector<uint64_t> pendingEnds;  // deferred: where the entries not yet coded end, in order
};

bool LzEncoderImpl::Init(const LzEncoderOptions& requested) {
  options = requested;
  if (options.level < 1) options.level = 1;
  if (options.level > 5) options.level = 5;
  config = ConfigFor(options.level);
  coder.SetLevel(options.level);
  if (options.threads < 1) options.threads = 1;
  if (options.warmupBytes > kWindowSize) options.warmupBytes = kWindowSize;
  if (options.segmentBytes < (64u << 10)) options.segmentBytes = 64u << 10;
  parsers.clear();
  parsersReady = false;
  bufferAhead = kBufferAhead;
  // Deferred entries are parsed by the segment parsers, one thread's too: its one parser goes
  // on from segment to segment, so its matches reach as far back as the serial finder's.
  if (options.threads > 1 || options.deferEntries) {
    // More parsers than a 32-bit process has room for ran it out of memory when they started.
    const int count = MostSideBySide(options.threads, kLzWorkerBytes);
    for (int i = 0; i < count; ++i) parsers.emplace_back(new SegmentParser);
    // A whole batch must fit beyond the parse position, with the filter piece that is not final
    // yet and the warm-up that the serial finder keeps behind it.
    bufferAhead = std::max<size_t>(kBufferAhead, size_t{options.segmentBytes} * parsers.size() + kLookahead +
                                                     kFilterPiece + options.warmupBytes);
  }
  segmentBytes = options.segmentBytes;
  deferring = options.deferEntries && !parsers.empty();
  pendingEnds.clear();
  // With threads the buffer grows to a batch's size only once the data fills one thread's.
  buf.assign(kWindowSize + kBufferAhead + kBufferPad, 0);
  if (!finder.Init(config.finder)) return false;
  tokens.reserve(config.chunk + 1024);
  FullReset();
  return true;
}

void LzEncoderImpl::FullReset() {
  coder.Reset();
  recent = RecentState();
  prices.SetDefaults();
  freshPrices = true;
  bufStart = filled;
  filtered = parsed = streamStart = finderNext = filled;
  NormalizeFinder();
  finder.Reset(static_cast<uint32_t>(streamStart - finderOrigin));
  filterBase = nextFilter;
  filters.clear();
}

void LzEncoderImpl::BeginEntry(bool solid) {
  assert(!entryOpen);
  if (!solid && !pendingEnds.empty()) Flush();  // a new stream: the old one's entries first
  if (!solid || !started) FullReset();
  // Each entry starts its prices afresh: the codes of the entry before mislead on data of
  // another kind (records after text: a third larger at -m4), and the optimal levels learn
  // them again in a second pass (0.4 % smaller on our folder corpus for 10 % more time).
  if (options.level < 4) prices.SetDefaults();
  freshPrices = true;
  segmentBytes = options.segmentBytes;
  started = true;
  entryStart = filled;
  entryOpen = true;
  entryEnded = false;
}

// An entry of known size is cut into as few batches as segments of at most twice the usual size
// allow, and those into segments of equal size: a 40 MB file on 4 threads is one batch of 10 MB
// segments instead of 8 MB segments and a last batch of two 4 MB ones, which left half the
// threads idle.
void LzEncoderImpl::ExpectEntryBytes(uint64_t bytes) {
  assert(entryOpen);
  if (parsers.empty() || deferring || bytes == 0) return;
  const uint64_t threads = parsers.size();
  const uint64_t most = 2 * uint64_t{options.segmentBytes};
  const uint64_t batches = (bytes + threads * most - 1) / (threads * most);
  const uint64_t segment = (bytes + batches * threads - 1) / (batches * threads);
  segmentBytes = std::max<uint64_t>(segment, 64u << 10);
  bufferAhead = std::max<size_t>(bufferAhead, static_cast<size_t>(segmentBytes * threads + kLookahead + kFilterPiece +
                                                                   options.warmupBytes));
}

void LzEncoderImpl::Write(const uint8_t* data, size_t count) {
  assert(entryOpen);
  while (count > 0) {
    const size_t n = Append(data, count);
    if (n == 0) {
      if (buf.size() < kWindowSize + bufferAhead + kBufferPad) {
        buf.resize(kWindowSize + bufferAhead + kBufferPad);
        continue;
      }
      Process(false);
      Slide();
      continue;
    }
    data += n;
    count -= n;
  }
  Process(false);
}

// Copies as many of the bytes as fit after the filled part of the buffer: 0 when it is full.
size_t LzEncoderImpl::Append(const uint8_t* data, size_t count) {
  const size_t used = static_cast<size_t>(filled - bufStart);
  const size_t room = buf.size() - kBufferPad - used;
  const size_t n = count < room ? count : room;
  std::memcpy(buf.data() + used, data, n);
  filled += n;
  return n;
}

void LzEncoderImpl::EndEntry() {
  assert(entryOpen);
  entryEnded = true;
  if (deferring) {
    RunFilters();
    entryOpen = false;
    pendingEnds.push_back(filled);
    Process(false);
    return;
  }
  Process(true);
  entryOpen = false;
}

void LzEncoderImpl::Flush() {
  assert(!entryOpen);
  if (!deferring) return;
  CodeEndsAtParsed();
  while (ParseBatch(true)) CodeEndsAtParsed();
}

// Deferred entries that end where the parse stands (an empty entry after a batch): each an end
// token in a chunk of its own.
void LzEncoderImpl::CodeEndsAtParsed() {
  size_t n = 0;
  for (; n < pendingEnds.size() && pendingEnds[n] == parsed; ++n) {
    const LzToken end{0, 0, TokenKind::kEntryEnd, 0};
    coder.EncodeChunk(&end, 1, parsed, filters, filterBase);
  }
  pendingEnds.erase(pendingEnds.begin(), pendingEnds.begin() + static_cast<ptrdiff_t>(n));
}

// The bytes go into the window as final and parsed; the finder takes them position by
// position, each with its full match length, so the last kMaxMatch positions wait for the bytes
// after them (the next search catches up).
void LzEncoderImpl::AddHistory(const uint8_t* data, size_t count, std::vector<uint8_t>* prefix) {
  assert(!entryOpen);
  if (!started) FullReset();
  started = true;
  coder.YieldStream(prefix);
  while (count > 0) {
    const size_t n = Append(data, count);
    if (n == 0) {
      Slide();
      continue;
    }
    data += n;
    count -= n;
    filtered = parsed = filled;
    NormalizeFinder();
    const uint64_t stop = filled > kMaxMatch ? filled - kMaxMatch : 0;
    for (uint64_t q = finderNext; q < stop; ++q) {
      finder.Skip(buf.data() + (q - bufStart), static_cast<uint32_t>(q - finderOrigin), kMaxMatch);
    }
    if (finderNext < stop) finderNext = stop;
  }
}

void LzEncoderImpl::Process(bool toEnd) {
  RunFilters();
  while (ParseChunk(toEnd)) {
  }
}

// Moves the window and the unparsed bytes to the front of the buffer. The window reaches back
// from the oldest position still to be parsed or to be inserted into the finder.
void LzEncoderImpl::Slide() {
  const uint64_t oldest = finderNext < parsed ? finderNext : parsed;
  uint64_t keep = oldest > bufStart + kWindowSize ? oldest - kWindowSize : bufStart;
  size_t shift = static_cast<size_t>(keep - bufStart);
  if (shift == 0) return;
  std::memmove(buf.data(), buf.data() + shift, static_cast<size_t>(filled - keep));
  bufStart = keep;
}

// Keeps the finder's 32-bit position numbers far from overflow.
void LzEncoderImpl::NormalizeFinder() {
  const uint64_t kLimit = 0xE0000000u;
  if (filled + bufferAhead - finderOrigin < kLimit) return;
  uint64_t newOrigin = (parsed > kWindowSize + 64 ? parsed - kWindowSize - 64 : 0);
  if (newOrigin <= finderOrigin) return;
  const uint32_t sub = static_cast<uint32_t>(newOrigin - finderOrigin);
  finder.Normalize(sub);
  for (auto& parser : parsers) parser->Normalize(sub);
  finderOrigin = newOrigin;
}

// Filters whole pieces of the entry: a piece is final once all its bytes are in.
void LzEncoderImpl::RunFilters() {
  for (;;) {
    uint64_t offset = filtered - entryStart;
    uint64_t pieceEnd = entryStart + (offset / kFilterPiece + 1) * kFilterPiece;
    if (entryEnded && pieceEnd > filled) pieceEnd = filled;
    if (pieceEnd > filled || pieceEnd == filtered) return;
    uint32_t size = static_cast<uint32_t>(pieceEnd - filtered);
    FilterKind kind;
    uint32_t channels = 0;
    uint8_t* data = buf.data() + (filtered - bufStart);
    if (options.filters && ChooseFilter(data, size, options.level, &kind, &channels) &&
        ApplyFilterForward(kind, channels, data, size, static_cast<uint32_t>(offset))) {
      filters.push_back(FilterRecord{filtered, size, kind, channels});
    }
    filtered = pieceEnd;
  }
}

// Parses one chunk and sends it. Inside an entry only a full chunk that stays kLookahead
// behind the final bytes is parsed; with `toEnd` the entry's last chunk, with its end token.
bool LzEncoderImpl::ParseChunk(bool toEnd) {
  if (deferring) return ParseBatch(false);
  if (!entryOpen) return false;
  if (!parsers.empty()) {
    if (ParseBatch(toEnd)) return true;
    // Inside an entry the bytes wait for a whole batch; at its end what is too short to share
    // is parsed here.
    if (!toEnd) return false;
  }
  uint64_t limit = toEnd ? filtered : (filtered > kLookahead ? filtered - kLookahead : 0);
  if (limit < parsed) limit = parsed;
  uint64_t to = parsed + config.chunk;
  if (!toEnd && limit < to) return false;
  if (to > limit) to = limit;
  const bool last = toEnd && to == filled;
  if (to == parsed && !last) return false;
  NormalizeFinder();
  tokens.clear();
  const uint64_t chunkStart = parsed;
  ParseSegments(to);
  if (last) {
    tokens.push_back(LzToken{0, 0, TokenKind::kEntryEnd, 0});
    entryOpen = false;
  }
  coder.EncodeChunk(tokens.data(), tokens.size(), chunkStart, filters, filterBase);
  UpdatePrices();
  // Records placed among the tokens have been sent.
  filters.erase(filters.begin(), filters.begin() + static_cast<ptrdiff_t>(nextFilter - filterBase));
  filterBase = nextFilter;
  return true;
}

// With threads: parses a batch of segments side by side and codes them, when a segment for
// every parser is final (at an entry's end: what is left, in segments of at least the warm-up's
// size). False when no batch is due.
bool LzEncoderImpl::ParseBatch(bool toEnd) {
  uint64_t limit = toEnd ? filtered : (filtered > kLookahead ? filtered - kLookahead : 0);
  // Deferred: the entries that have ended are final to their last byte.
  if (deferring && !pendingEnds.empty() && pendingEnds.back() > limit) limit = pendingEnds.back();
  if (deferring && !entryOpen) limit = filtered;
  if (limit <= parsed) return false;
  if (deferring) CodeEndsAtParsed();
  const uint64_t ready = limit - parsed;
  const uint64_t segment = segmentBytes;
  size_t count;
  uint64_t size;
  if (ready >= segment * parsers.size()) {
    count = parsers.size();
    size = segment;
  } else if (toEnd && ready >= 2 * uint64_t{options.warmupBytes}) {
    // A segment no shorter than its warm-up: else one thread is as quick.
    count = static_cast<size_t>(std::min<uint64_t>(parsers.size(), ready / options.warmupBytes));
    size = (ready + count - 1) / count;
  } else if (toEnd && deferring) {
    count = 1;  // deferred entries have no serial parse: the rest is one segment
    size = ready;
  } else {
    return false;
  }
  if (!parsersReady) {
    for (auto& parser : parsers)
      if (!parser->Init(config.finder)) {
        parsers.clear();  // memory is short: one thread goes on alone
        return false;
      }
    parsersReady = true;
  }
  const uint64_t to = std::min(limit, parsed + size * count);
  NormalizeFinder();
  RunSegments(parsed, to, count, toEnd && to == filled);
  return true;
}

// Segment i of [from, to) goes to parser i; the first starts from the decoder's history. Each
// segment is coded in stream order as soon as it is parsed, while the later ones still parse.
// `last`: the batch ends the entry.
void LzEncoderImpl::RunSegments(uint64_t from, uint64_t to, size_t count, bool last) {
  const SegmentInput in{buf.data(), bufStart, filtered, streamStart, finderOrigin, &filters, filterBase,
                        options.level, config.chunk, options.warmupBytes, deferring ? &pendingEnds : nullptr};
  const uint64_t size = (to - from + count - 1) / count;
  const RecentState unknown;
  // The parsers copy the history and the prices when they start; the coding below changes the
  // history only (the prices change once all have ended).
  auto run = [&](size_t i) {
    const uint64_t a = from + size * i;
    const uint64_t b = std::min(to, a + size);
    parsers[i]->Parse(in, a, b, i == 0 ? recent : unknown, prices, freshPrices);
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < count; ++i) threads.emplace_back(run, i);
  run(0);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) threads[i - 1].join();
    CodeSegment(i, last && i + 1 == count);
  }
  FinishBatch(count);
}

// Codes the chunks of segment i (with the entry's end token after the last when `endsEntry`).
void LzEncoderImpl::CodeSegment(size_t i, bool endsEntry) {
  SegmentParser& parser = *parsers[i];
  for (size_t c = 0; c < parser.chunkCount; ++c) {
    ParsedChunk& chunk = parser.chunks[c];
    if (endsEntry && !deferring && c + 1 == parser.chunkCount) {
      chunk.tokens.push_back(LzToken{0, 0, TokenKind::kEntryEnd, 0});
      chunk.ends.back() = chunk.tokens.size();
      entryOpen = false;
    }
    coder.EncodeChunk(chunk.tokens.data(), chunk.tokens.size(), chunk.start, filters, filterBase, &chunk.ends);
    for (const LzToken& t : chunk.tokens) {
      recent.Apply(t);
      parsed += TokenBytes(t);
    }
  }
}

// After a batch's segments are coded: takes over the last parser's state. The serial finder
// then goes on from the warm-up before the parse position.
void LzEncoderImpl::FinishBatch(size_t count) {
  // Deferred: the end tokens were the parsers'; ends at the parse position are coded.
  size_t coded = 0;
  while (coded < pendingEnds.size() && pendingEnds[coded] <= parsed) ++coded;
  pendingEnds.erase(pendingEnds.begin(), pendingEnds.begin() + static_cast<ptrdiff_t>(coded));
  prices = parsers[count - 1]->prices;
  freshPrices = false;
  nextFilter = parsers[count - 1]->nextFilter;
  filters.erase(filters.begin(), filters.begin() + static_cast<ptrdiff_t>(nextFilter - filterBase));
  filterBase = nextFilter;
  const uint64_t warmFrom = parsed > streamStart + options.warmupBytes ? parsed - options.warmupBytes : streamStart;
  if (finderNext < warmFrom) {
    finder.Reset(static_cast<uint32_t>(warmFrom - finderOrigin));
    finderNext = warmFrom;
  }
}

// Prices for the next chunk: the codes just sent (fast levels) or the chunk's statistics.
void LzEncoderImpl::UpdatePrices() {
  if (options.level < 4) {
    prices.FromLengths(coder.LastLengths(), 14);
  } else {
    BlockStats stats;
    stats.Clear();
    for (const LzToken& t : tokens) CountToken(t, &stats);
    prices.FromStats(stats);
  }
  freshPrices = false;
}

// Tokenizes from parsed to `to` (or a little past it, never past the entry's end).
void LzEncoderImpl::ParseSegments(uint64_t to) {
  TokenOut out{&tokens, &filters, filterBase, nextFilter};
  ParseContext ctx{buf.data(), bufStart, filtered, &finder, finderOrigin, &finderNext,
                   streamStart, &recent, &prices, &out, options.level, freshPrices};
  const uint64_t entryEnd = entryEnded ? filled : UINT64_MAX;
  if (parsed < to) {
    if (options.level >= 4) {
      parsed = ParseOptimal(&ctx, parsed, to, entryEnd);
    } else {
      parsed = ParseGreedyLazy(&ctx, parsed, to, entryEnd);
    }
  }
  nextFilter = out.nextFilter;
}

LzEncoder::LzEncoder(PackedOutput* output) : impl(new LzEncoderImpl(output)) {}
LzEncoder::~LzEncoder() = default;
bool LzEncoder::Init(const LzEncoderOptions& options) { return impl->Init(options); }
void LzEncoder::BeginEntry(bool solid) { impl->BeginEntry(solid); }
void LzEncoder::ExpectEntryBytes(uint64_t bytes) { impl->ExpectEntryBytes(bytes); }
void LzEncoder::Write(const uint8_t* data, size_t count) { impl->Write(data, count); }
void LzEncoder::EndEntry() { impl->EndEntry(); }
void LzEncoder::Flush() { impl->Flush(); }
void LzEncoder::AddHistory(const uint8_t* data, size_t count, std::vector<uint8_t>* prefix) {
  impl->AddHistory(data, count, prefix);
}
void LzEncoder::ReturnAfterHistory(std::vector<uint8_t>* suffix) { impl->ReturnAfterHistory(suffix); }

namespace {

class VectorSink : public PackedOutput {
 public:
  explicit VectorSink(std::vector<uint8_t>* out) : out(out) {}
  void WritePacked(const uint8_t* data, size_t count) override { out->insert(out->end(), data, data + count); }
  void EndPacked() override {}

 private:
  std::vector<uint8_t>* out;
};

}  // namespace

bool LzCompressBuffer(const uint8_t* data, size_t size, const LzEncoderOptions& options,
                      std::vector<uint8_t>* packed) {
  packed->clear();
  VectorSink sink(packed);
  LzEncoder encoder(&sink);
  if (!encoder.Init(options)) return false;
  encoder.BeginEntry(false);
  encoder.Write(data, size);
  encoder.EndEntry();
  return true;
}

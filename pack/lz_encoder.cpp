// The encoder's data flow: bytes come into a buffer that keeps the 4 MB window behind the parse
// position; the filter stage transforms whole pieces of the entry in place; the parsers turn
// final bytes into tokens one chunk at a time; the block coder sends each chunk. Inside an
// entry the parse stays kLookahead bytes behind the final bytes, so that every match search
// sees final data; at the entry's end it runs to the last byte.
#include "pack/lz_encoder.h"

#include <cassert>
#include <cstring>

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
  // time; the trees with optimal parsing gain 6 % (text 15 %) more at a third of the speed.
  static const int kHashBits[6] = {0, 16, 17, 18, 20, 20};
  static const int kWays[6] = {0, 4, 8, 16, 0, 0};
  static const int kDepth[6] = {0, 0, 0, 0, 32, 96};
  static const int kNice[6] = {0, 32, 64, 128, 96, kMaxMatch};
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
  explicit LzEncoderImpl(PackedOutput* sink) : coder_(sink) {}

  bool Init(const LzEncoderOptions& options);
  void BeginEntry(bool solid);
  void Write(const uint8_t* data, size_t count);
  void EndEntry();
  void AddHistory(const uint8_t* data, size_t count, std::vector<uint8_t>* prefix);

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

  LzEncoderOptions options_;
  LevelConfig config_;
  std::vector<uint8_t> buf_;   // stream bytes [bufStart_, filled_) plus padding
  uint64_t bufStart_ = 0;      // stream position of buf_[0]
  uint64_t filled_ = 0;        // bytes received
  uint64_t filtered_ = 0;      // bytes final (filters applied)
  uint64_t parsed_ = 0;        // bytes turned into tokens
  uint64_t streamStart_ = 0;   // first byte of the current stream
  uint64_t finderOrigin_ = UINT64_MAX;  // the finder numbers position p as p - finderOrigin_ (>= 1)
  uint64_t finderNext_ = 0;    // next position the finder has not seen
  MatchFinder finder_;
  RecentState recent_;         // the decoder's distance history at parsed_
  PriceModel prices_;
  LzBlockCoder coder_;
  uint64_t entryStart_ = 0;    // stream position of the current entry's first byte
  bool entryOpen_ = false;     // between BeginEntry and EndEntry
  bool entryEnded_ = false;    // EndEntry is packing the rest: parse to the last byte
  bool started_ = false;       // a stream has begun (BeginEntry was called)
  std::vector<FilterRecord> filters_;  // records numbered from filterBase_, not yet sent
  uint64_t filterBase_ = 0;
  uint64_t nextFilter_ = 0;    // next record to place among the tokens
  std::vector<LzToken> tokens_;
  bool freshPrices_ = true;    // prices_ still hold the defaults of a new stream
};

bool LzEncoderImpl::Init(const LzEncoderOptions& options) {
  options_ = options;
  if (options_.level < 1) options_.level = 1;
  if (options_.level > 5) options_.level = 5;
  config_ = ConfigFor(options_.level);
  coder_.SetLevel(options_.level);
  buf_.assign(kWindowSize + kBufferAhead + kBufferPad, 0);
  if (!finder_.Init(config_.finder)) return false;
  tokens_.reserve(config_.chunk + 1024);
  FullReset();
  return true;
}

void LzEncoderImpl::FullReset() {
  coder_.Reset();
  recent_ = RecentState();
  prices_.SetDefaults();
  freshPrices_ = true;
  bufStart_ = filled_;
  filtered_ = parsed_ = streamStart_ = finderNext_ = filled_;
  NormalizeFinder();
  finder_.Reset(static_cast<uint32_t>(streamStart_ - finderOrigin_));
  filterBase_ = nextFilter_;
  filters_.clear();
}

void LzEncoderImpl::BeginEntry(bool solid) {
  assert(!entryOpen_);
  if (!solid || !started_) FullReset();
  // Each entry starts its prices afresh: the codes of the entry before mislead on data of
  // another kind (records after text: a third larger at -m4), and the optimal levels learn
  // them again in a second pass (0.4 % smaller on our folder corpus for 10 % more time).
  if (options_.level < 4) prices_.SetDefaults();
  freshPrices_ = true;
  started_ = true;
  entryStart_ = filled_;
  entryOpen_ = true;
  entryEnded_ = false;
}

void LzEncoderImpl::Write(const uint8_t* data, size_t count) {
  assert(entryOpen_);
  while (count > 0) {
    const size_t n = Append(data, count);
    if (n == 0) {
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
  const size_t used = static_cast<size_t>(filled_ - bufStart_);
  const size_t room = buf_.size() - kBufferPad - used;
  const size_t n = count < room ? count : room;
  std::memcpy(buf_.data() + used, data, n);
  filled_ += n;
  return n;
}

void LzEncoderImpl::EndEntry() {
  assert(entryOpen_);
  entryEnded_ = true;
  Process(true);
  entryOpen_ = false;
}

// The bytes go into the window as final and parsed; the finder takes them position by
// position, each with its full match length, so the last kMaxMatch positions wait for the bytes
// after them (the next search catches up).
void LzEncoderImpl::AddHistory(const uint8_t* data, size_t count, std::vector<uint8_t>* prefix) {
  assert(!entryOpen_);
  if (!started_) FullReset();
  started_ = true;
  coder_.YieldStream(prefix);
  while (count > 0) {
    const size_t n = Append(data, count);
    if (n == 0) {
      Slide();
      continue;
    }
    data += n;
    count -= n;
    filtered_ = parsed_ = filled_;
    NormalizeFinder();
    const uint64_t stop = filled_ > kMaxMatch ? filled_ - kMaxMatch : 0;
    for (uint64_t q = finderNext_; q < stop; ++q) {
      finder_.Skip(buf_.data() + (q - bufStart_), static_cast<uint32_t>(q - finderOrigin_), kMaxMatch);
    }
    if (finderNext_ < stop) finderNext_ = stop;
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
  const uint64_t oldest = finderNext_ < parsed_ ? finderNext_ : parsed_;
  uint64_t keep = oldest > bufStart_ + kWindowSize ? oldest - kWindowSize : bufStart_;
  size_t shift = static_cast<size_t>(keep - bufStart_);
  if (shift == 0) return;
  std::memmove(buf_.data(), buf_.data() + shift, static_cast<size_t>(filled_ - keep));
  bufStart_ = keep;
}

// Keeps the finder's 32-bit position numbers far from overflow.
void LzEncoderImpl::NormalizeFinder() {
  const uint64_t kLimit = 0xE0000000u;
  if (filled_ + kBufferAhead - finderOrigin_ < kLimit) return;
  uint64_t newOrigin = (parsed_ > kWindowSize + 64 ? parsed_ - kWindowSize - 64 : 0);
  if (newOrigin <= finderOrigin_) return;
  finder_.Normalize(static_cast<uint32_t>(newOrigin - finderOrigin_));
  finderOrigin_ = newOrigin;
}

// Filters whole pieces of the entry: a piece is final once all its bytes are in.
void LzEncoderImpl::RunFilters() {
  for (;;) {
    uint64_t offset = filtered_ - entryStart_;
    uint64_t pieceEnd = entryStart_ + (offset / kFilterPiece + 1) * kFilterPiece;
    if (entryEnded_ && pieceEnd > filled_) pieceEnd = filled_;
    if (pieceEnd > filled_ || pieceEnd == filtered_) return;
    uint32_t size = static_cast<uint32_t>(pieceEnd - filtered_);
    FilterKind kind;
    uint32_t channels = 0;
    uint8_t* data = buf_.data() + (filtered_ - bufStart_);
    if (options_.filters && ChooseFilter(data, size, options_.level, &kind, &channels) &&
        ApplyFilterForward(kind, channels, data, size, static_cast<uint32_t>(offset))) {
      filters_.push_back(FilterRecord{filtered_, size, kind, channels});
    }
    filtered_ = pieceEnd;
  }
}

// Parses one chunk and sends it. Inside an entry only a full chunk that stays kLookahead
// behind the final bytes is parsed; with `toEnd` the entry's last chunk, with its end token.
bool LzEncoderImpl::ParseChunk(bool toEnd) {
  if (!entryOpen_) return false;
  uint64_t limit = toEnd ? filtered_ : (filtered_ > kLookahead ? filtered_ - kLookahead : 0);
  if (limit < parsed_) limit = parsed_;
  uint64_t to = parsed_ + config_.chunk;
  if (!toEnd && limit < to) return false;
  if (to > limit) to = limit;
  const bool last = toEnd && to == filled_;
  if (to == parsed_ && !last) return false;
  NormalizeFinder();
  tokens_.clear();
  const uint64_t chunkStart = parsed_;
  ParseSegments(to);
  if (last) {
    tokens_.push_back(LzToken{0, 0, TokenKind::kEntryEnd, 0});
    entryOpen_ = false;
  }
  coder_.EncodeChunk(tokens_.data(), tokens_.size(), chunkStart, filters_, filterBase_);
  UpdatePrices();
  // Records placed among the tokens have been sent.
  filters_.erase(filters_.begin(), filters_.begin() + static_cast<ptrdiff_t>(nextFilter_ - filterBase_));
  filterBase_ = nextFilter_;
  return true;
}

// Prices for the next chunk: the codes just sent (fast levels) or the chunk's statistics.
void LzEncoderImpl::UpdatePrices() {
  if (options_.level < 4) {
    prices_.FromLengths(coder_.LastLengths(), 14);
  } else {
    BlockStats stats;
    stats.Clear();
    for (const LzToken& t : tokens_) CountToken(t, &stats);
    prices_.FromStats(stats);
  }
  freshPrices_ = false;
}

// Tokenizes from parsed_ to `to` (or a little past it, never past the entry's end).
void LzEncoderImpl::ParseSegments(uint64_t to) {
  TokenOut out{&tokens_, &filters_, filterBase_, nextFilter_};
  ParseContext ctx{buf_.data(), bufStart_, filtered_, &finder_, finderOrigin_, &finderNext_,
                   streamStart_, &recent_, &prices_, &out, options_.level, freshPrices_};
  const uint64_t entryEnd = entryEnded_ ? filled_ : UINT64_MAX;
  if (parsed_ < to) {
    if (options_.level >= 4) {
      parsed_ = ParseOptimal(&ctx, parsed_, to, entryEnd);
    } else {
      parsed_ = ParseGreedyLazy(&ctx, parsed_, to, entryEnd);
    }
  }
  nextFilter_ = out.nextFilter;
}

LzEncoder::LzEncoder(PackedOutput* output) : impl_(new LzEncoderImpl(output)) {}
LzEncoder::~LzEncoder() = default;
bool LzEncoder::Init(const LzEncoderOptions& options) { return impl_->Init(options); }
void LzEncoder::BeginEntry(bool solid) { impl_->BeginEntry(solid); }
void LzEncoder::Write(const uint8_t* data, size_t count) { impl_->Write(data, count); }
void LzEncoder::EndEntry() { impl_->EndEntry(); }
void LzEncoder::AddHistory(const uint8_t* data, size_t count, std::vector<uint8_t>* prefix) {
  impl_->AddHistory(data, count, prefix);
}

namespace {

class VectorSink : public PackedOutput {
 public:
  explicit VectorSink(std::vector<uint8_t>* out) : out_(out) {}
  void WritePacked(const uint8_t* data, size_t count) override { out_->insert(out_->end(), data, data + count); }
  void EndPacked() override {}

 private:
  std::vector<uint8_t>* out_;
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

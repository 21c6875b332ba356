// The encoder's data flow: bytes come into a buffer that keeps the 4 MB window behind the parse
// position; the filter stage transforms whole pieces of each entry in place; the parsers turn
// final bytes into tokens one chunk at a time; the block coder sends each chunk. The parse
// stays kLookahead bytes behind the final bytes so that every match search sees final data.
#include "pack/lz_encoder.h"

#include <cassert>
#include <cstring>
#include <deque>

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
  c.finder.binaryTree = level >= 4;
  c.finder.hashBits = level <= 1 ? 16 : level <= 3 ? 17 : 20;
  c.finder.hashBytes = 4;
  static const int kDepth[6] = {0, 4, 8, 16, 32, 96};
  static const int kNice[6] = {0, 32, 64, 128, 96, kMaxMatch};
  static const int kGood[6] = {0, 16, 24, 32, 1000, 1000};
  c.finder.depth = kDepth[level];
  c.finder.niceLength = kNice[level];
  c.finder.goodLength = kGood[level];
  c.chunk = level <= 1 ? (256u << 10) : level <= 3 ? (1u << 20) : (512u << 10);
  return c;
}

}  // namespace

class LzEncoderImpl {
 public:
  explicit LzEncoderImpl(PackedSink* sink) : coder_(sink) {}

  bool Init(const LzEncoderOptions& options);
  void BeginEntry(bool solid);
  void Write(const uint8_t* data, size_t count);
  void EndEntry();
  void Flush();
  void AddHistory(const uint8_t* data, size_t count);

 private:
  struct Entry {
    uint64_t start;
    uint64_t end;   // valid once ended
    bool ended;
  };

  void FullReset();
  void Process(bool flushing);
  void RunFilters();
  bool ParseChunk(bool flushing);
  void ParseSegments(uint64_t to);
  void Slide();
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
  std::deque<Entry> entries_;  // entries not yet wholly parsed, oldest first
  bool entryOpen_ = false;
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
  if (!solid || !started_) {
    if (!entries_.empty()) Flush();
    FullReset();
  }
  started_ = true;
  entries_.push_back(Entry{filled_, 0, false});
  entryOpen_ = true;
}

void LzEncoderImpl::Write(const uint8_t* data, size_t count) {
  assert(entryOpen_);
  while (count > 0) {
    size_t used = static_cast<size_t>(filled_ - bufStart_);
    size_t room = buf_.size() - kBufferPad - used;
    if (room == 0) {
      Process(false);
      Slide();
      continue;
    }
    size_t n = count < room ? count : room;
    std::memcpy(buf_.data() + used, data, n);
    filled_ += n;
    data += n;
    count -= n;
  }
  Process(false);
}

void LzEncoderImpl::EndEntry() {
  assert(entryOpen_);
  entries_.back().end = filled_;
  entries_.back().ended = true;
  entryOpen_ = false;
  Process(false);
}

void LzEncoderImpl::Flush() {
  assert(!entryOpen_);
  Process(true);
}

void LzEncoderImpl::AddHistory(const uint8_t* data, size_t count) {
  assert(!entryOpen_);
  if (!entries_.empty()) Flush();
  if (!started_) FullReset();
  started_ = true;
  while (count > 0) {
    size_t used = static_cast<size_t>(filled_ - bufStart_);
    size_t room = buf_.size() - kBufferPad - used;
    if (room == 0) {
      Slide();
      continue;
    }
    size_t n = count < room ? count : room;
    std::memcpy(buf_.data() + used, data, n);
    filled_ += n;
    data += n;
    count -= n;
    filtered_ = parsed_ = filled_;
    NormalizeFinder();
    // The finder takes positions one by one; each gets its full match length, so the last
    // kMaxMatch positions wait for the bytes after them (the next FindAt catches up).
    const uint64_t stop = filled_ > kMaxMatch ? filled_ - kMaxMatch : 0;
    for (uint64_t q = finderNext_; q < stop; ++q) {
      finder_.Skip(buf_.data() + (q - bufStart_), static_cast<uint32_t>(q - finderOrigin_), kMaxMatch);
    }
    if (finderNext_ < stop) finderNext_ = stop;
  }
}

void LzEncoderImpl::Process(bool flushing) {
  RunFilters();
  while (ParseChunk(flushing)) {
  }
}

// Moves the window and the unparsed bytes to the front of the buffer.
void LzEncoderImpl::Slide() {
  uint64_t keep = parsed_ > bufStart_ + kWindowSize ? parsed_ - kWindowSize : bufStart_;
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

// Filters whole pieces of each entry: a piece is final once all its bytes are in.
void LzEncoderImpl::RunFilters() {
  for (const Entry& e : entries_) {
    if (e.ended && filtered_ >= e.end) continue;
    if (filtered_ < e.start) break;
    for (;;) {
      uint64_t offset = filtered_ - e.start;
      uint64_t pieceEnd = e.start + (offset / kFilterPiece + 1) * kFilterPiece;
      if (e.ended && pieceEnd > e.end) pieceEnd = e.end;
      if (pieceEnd > filled_ || pieceEnd == filtered_) break;
      uint32_t size = static_cast<uint32_t>(pieceEnd - filtered_);
      FilterKind kind;
      uint32_t channels = 0;
      uint8_t* data = buf_.data() + (filtered_ - bufStart_);
      if (options_.filters && ChooseFilter(data, size, options_.level, &kind, &channels)) {
        ApplyFilterForward(kind, channels, data, size, static_cast<uint32_t>(offset));
        filters_.push_back(FilterRecord{filtered_, size, kind, channels});
      }
      filtered_ = pieceEnd;
    }
    if (!e.ended || filtered_ < e.end) break;
  }
}

// Parses one chunk and sends it. Without `flushing` only a full chunk that stays kLookahead
// behind the final bytes is parsed.
bool LzEncoderImpl::ParseChunk(bool flushing) {
  uint64_t limit = flushing ? filtered_ : (filtered_ > kLookahead ? filtered_ - kLookahead : 0);
  if (limit < parsed_) limit = parsed_;
  uint64_t to = parsed_ + config_.chunk;
  if (!flushing && limit < to) return false;
  if (to > limit) to = limit;
  bool pendingEnd = !entries_.empty() && entries_.front().ended && entries_.front().end <= parsed_;
  if (to == parsed_ && !pendingEnd) return false;
  NormalizeFinder();
  tokens_.clear();
  const uint64_t chunkStart = parsed_;
  ParseSegments(to);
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

// Tokenizes from parsed_ to `to` (or a little past it), entry by entry, with an end token
// after each entry's last byte.
void LzEncoderImpl::ParseSegments(uint64_t to) {
  TokenOut out{&tokens_, &filters_, filterBase_, nextFilter_};
  ParseContext ctx{buf_.data(), bufStart_, filtered_, &finder_, finderOrigin_, &finderNext_,
                   streamStart_, &recent_, &prices_, &out, options_.level, freshPrices_};
  for (;;) {
    while (!entries_.empty() && entries_.front().ended && entries_.front().end <= parsed_) {
      tokens_.push_back(LzToken{0, 0, TokenKind::kEntryEnd, 0});
      entries_.pop_front();
    }
    if (parsed_ >= to || entries_.empty()) break;
    const Entry& e = entries_.front();
    uint64_t entryEnd = e.ended ? e.end : UINT64_MAX;
    uint64_t segTo = to < entryEnd ? to : entryEnd;
    if (options_.level >= 4) {
      parsed_ = ParseOptimal(&ctx, parsed_, segTo, entryEnd);
    } else {
      parsed_ = ParseGreedyLazy(&ctx, parsed_, segTo, entryEnd);
    }
  }
  nextFilter_ = out.nextFilter;
}

LzEncoder::LzEncoder(PackedSink* sink) : impl_(new LzEncoderImpl(sink)) {}
LzEncoder::~LzEncoder() = default;
bool LzEncoder::Init(const LzEncoderOptions& options) { return impl_->Init(options); }
void LzEncoder::BeginEntry(bool solid) { impl_->BeginEntry(solid); }
void LzEncoder::Write(const uint8_t* data, size_t count) { impl_->Write(data, count); }
void LzEncoder::EndEntry() { impl_->EndEntry(); }
void LzEncoder::Flush() { impl_->Flush(); }
void LzEncoder::AddHistory(const uint8_t* data, size_t count) { impl_->AddHistory(data, count); }

namespace {

class VectorSink : public PackedSink {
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
  encoder.Flush();
  return true;
}

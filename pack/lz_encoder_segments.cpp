// SegmentParser: one thread's share of a batch of segments. It reads the encoder's buffer (final
// bytes, unchanged while the batch runs) and writes only its own finder and results, so the
// parsers of a batch run side by side; the encoder codes their chunks in stream order after.
#include <algorithm>

#include "pack/huffman.h"
#include "pack/lz_encoder_internal.h"

namespace lzenc {

ParsedChunk& SegmentParser::NextChunk(uint64_t start) {
  if (chunks.size() <= chunkCount) chunks.emplace_back();
  ParsedChunk& chunk = chunks[chunkCount++];
  chunk.start = start;
  chunk.tokens.clear();
  return chunk;
}

// Prices for the next chunk as one thread gets them: at the fast levels from the code lengths
// of the chunk's last block (the codes the decoder holds then), else from all its tokens (from
// `firstToken` on: a chunk that holds several entries learns from its last one).
void SegmentParser::LearnPrices(const ParsedChunk& chunk, int level, size_t firstToken) {
  BlockStats stats;
  stats.Clear();
  const size_t first = level < 4 && chunk.ends.size() > 1 ? chunk.ends[chunk.ends.size() - 2] : firstToken;
  for (size_t i = first; i < chunk.tokens.size(); ++i) CountToken(chunk.tokens[i], &stats);
  if (level >= 4) {
    prices.FromStats(stats);
    return;
  }
  uint8_t lengths[kTableLengths];
  for (const auto& r : kCodeRanges) BuildCodeLengths(stats.freq + r[0], r[1], kMaxCodeLength, lengths + r[0]);
  prices.FromLengths(lengths, 14);
}

// An entry of a deferred stream begins: the prices start afresh as they do for one thread.
void SegmentParser::StartEntry(int level, bool* fresh) {
  if (level < 4) prices.SetDefaults();
  *fresh = true;
}

void SegmentParser::Parse(const SegmentInput& in, uint64_t from, uint64_t to, const RecentState& startRecent,
                          const PriceModel& startPrices, bool fresh) {
  const uint64_t warmFrom = std::max(in.streamStart, from > in.warmup ? from - in.warmup : 0);
  // A finder that saw the bytes up to `from` of this stream goes on; any other starts afresh
  // (a position can be inserted only once, and none of another stream may be reached).
  if (finderStream != in.streamStart || finderNext < warmFrom || finderNext > from) {
    finder.Reset(static_cast<uint32_t>(warmFrom - in.finderOrigin));
    finderNext = warmFrom;
    finderStream = in.streamStart;
  }
  RecentState recent = startRecent;
  prices = startPrices;
  const std::vector<FilterRecord>& records = *in.filters;
  // Records that start before `from` were placed among the tokens of the segments before.
  const auto firstRecord = std::lower_bound(records.begin(), records.end(), from,
                                            [](const FilterRecord& r, uint64_t p) { return r.start < p; });
  nextFilter = in.filterBase + static_cast<uint64_t>(firstRecord - records.begin());
  chunkCount = 0;
  const std::vector<uint64_t> none;
  const std::vector<uint64_t>& ends = in.entryEnds ? *in.entryEnds : none;
  // Ends at `from` itself were coded before this batch; an entry that starts there starts afresh.
  size_t nextEnd = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), from) - ends.begin());
  if (nextEnd > 0 && ends[nextEnd - 1] == from) StartEntry(in.level, &fresh);
  // At the optimal levels a chunk goes on over the ends of entries until it holds in.chunk
  // bytes: small entries then share blocks, and with them table sets (on a folder of 5,300 files
  // the table sets were 4 % of the output when each entry had blocks of its own; 1.5 % smaller
  // so). The fast levels cut blocks too coarsely for that: an entry ends its chunk.
  const bool shareChunks = in.level >= 4;
  size_t open = SIZE_MAX;   // index of the chunk being filled
  uint64_t openStart = 0;   // its first byte
  size_t entryToken = 0;    // the first of its tokens that belong to the current entry
  auto close = [&]() {
    ParsedChunk& chunk = chunks[open];
    SplitIntoBlocks(chunk.tokens.data(), chunk.tokens.size(), in.level, &chunk.ends);
    LearnPrices(chunk, in.level, entryToken);
    open = SIZE_MAX;
  };
  for (uint64_t at = from; at < to;) {
    const uint64_t bound = nextEnd < ends.size() && ends[nextEnd] < to ? ends[nextEnd] : to;
    if (open == SIZE_MAX) {
      NextChunk(at);
      open = chunkCount - 1;
      openStart = at;
      entryToken = 0;
    }
    ParsedChunk& chunk = chunks[open];
    TokenOut out{&chunk.tokens, in.filters, in.filterBase, nextFilter};
    ParseContext ctx{in.buf, in.bufStart, in.finalEnd, &finder, in.finderOrigin, &finderNext,
                     in.streamStart, &recent, &prices, &out, in.level, fresh};
    const uint64_t chunkEnd = std::min<uint64_t>(bound, openStart + in.chunk);
    // The segment's end and an entry's end bound every match.
    at = in.level >= 4 ? ParseOptimal(&ctx, at, chunkEnd, bound) : ParseGreedyLazy(&ctx, at, chunkEnd, bound);
    nextFilter = out.nextFilter;
    fresh = false;
    // An entry that ends here: its end token, and those of the empty entries after it.
    const bool entryEnds = nextEnd < ends.size() && ends[nextEnd] == at;
    for (; nextEnd < ends.size() && ends[nextEnd] == at; ++nextEnd) {
      chunk.tokens.push_back(LzToken{0, 0, TokenKind::kEntryEnd, 0});
    }
    if (!shareChunks || !entryEnds || at - openStart >= in.chunk) {
      close();
    } else {
      // The chunk goes on with the next entry; its prices come from this one, as they would
      // from a chunk of its own.
      LearnPrices(chunk, in.level, entryToken);
      entryToken = chunk.tokens.size();
    }
    // The next entry's prices start afresh (after the learning: it sets the defaults).
    if (entryEnds) StartEntry(in.level, &fresh);
  }
  if (open != SIZE_MAX) close();
}

}  // namespace lzenc

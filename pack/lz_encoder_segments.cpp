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
// of the chunk's last block (the codes the decoder holds then), else from all its tokens.
void SegmentParser::LearnPrices(const ParsedChunk& chunk, int level) {
  BlockStats stats;
  stats.Clear();
  const size_t first = level < 4 && chunk.ends.size() > 1 ? chunk.ends[chunk.ends.size() - 2] : 0;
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
  for (uint64_t at = from; at < to;) {
    const uint64_t bound = nextEnd < ends.size() && ends[nextEnd] < to ? ends[nextEnd] : to;
    ParsedChunk& chunk = NextChunk(at);
    TokenOut out{&chunk.tokens, in.filters, in.filterBase, nextFilter};
    ParseContext ctx{in.buf, in.bufStart, in.finalEnd, &finder, in.finderOrigin, &finderNext,
                     in.streamStart, &recent, &prices, &out, in.level, fresh};
    const uint64_t chunkEnd = std::min<uint64_t>(bound, at + in.chunk);
    // The segment's end and an entry's end bound every match.
    at = in.level >= 4 ? ParseOptimal(&ctx, at, chunkEnd, bound) : ParseGreedyLazy(&ctx, at, chunkEnd, bound);
    nextFilter = out.nextFilter;
    // An entry that ends here: its end token closes this chunk.
    const bool entryEnds = nextEnd < ends.size() && ends[nextEnd] == at;
    if (entryEnds) chunk.tokens.push_back(LzToken{0, 0, TokenKind::kEntryEnd, 0});
    SplitIntoBlocks(chunk.tokens.data(), chunk.tokens.size(), in.level, &chunk.ends);
    LearnPrices(chunk, in.level);
    fresh = false;
    if (!entryEnds) continue;
    // Each further entry that ends here (an empty one) is a chunk of its own, as one thread
    // codes them.
    for (++nextEnd; nextEnd < ends.size() && ends[nextEnd] == at; ++nextEnd) {
      ParsedChunk& empty = NextChunk(at);
      empty.tokens.push_back(LzToken{0, 0, TokenKind::kEntryEnd, 0});
      empty.ends.assign(1, 1);
    }
    StartEntry(in.level, &fresh);
  }
}

}  // namespace lzenc

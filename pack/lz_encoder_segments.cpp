// SegmentParser: one thread's share of a batch of segments. It reads the encoder's buffer (final
// bytes, unchanged while the batch runs) and writes only its own finder and results, so the
// parsers of a batch run side by side; the encoder codes their chunks in stream order after.
#include <algorithm>

#include "pack/lz_encoder_internal.h"

namespace lzenc {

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
  for (uint64_t at = from; at < to;) {
    if (chunks.size() <= chunkCount) chunks.emplace_back();
    ParsedChunk& chunk = chunks[chunkCount++];
    chunk.start = at;
    chunk.tokens.clear();
    TokenOut out{&chunk.tokens, in.filters, in.filterBase, nextFilter};
    ParseContext ctx{in.buf, in.bufStart, in.finalEnd, &finder, in.finderOrigin, &finderNext,
                     in.streamStart, &recent, &prices, &out, in.level, fresh};
    const uint64_t chunkEnd = std::min<uint64_t>(to, at + in.chunk);
    // The segment's end bounds every match, as an entry's end does.
    at = in.level >= 4 ? ParseOptimal(&ctx, at, chunkEnd, to) : ParseGreedyLazy(&ctx, at, chunkEnd, to);
    nextFilter = out.nextFilter;
    SplitIntoBlocks(chunk.tokens.data(), chunk.tokens.size(), in.level, &chunk.ends);
    BlockStats stats;
    stats.Clear();
    for (const LzToken& t : chunk.tokens) CountToken(t, &stats);
    prices.FromStats(stats);
    fresh = false;
  }
}

}  // namespace lzenc

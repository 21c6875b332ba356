// Optimal parsing for the best levels. The finder's matches for a whole segment are cached
// first; then a forward shortest-path search over positions prices every literal, plain match,
// recent-distance match and last-match repeat with the current symbol prices. Each position keeps
// its best arrival and the decoder's distance history along it; since one history per position
// hides the common "match, one literal, the same distance again", that triple is priced as one
// arrival too. The search runs once with the prices of the blocks sent before and, at the best
// level (or on a stream's first segment), again with prices from its own first result; the best
// level then cuts that result into blocks and parses a third time, each block with the prices of
// the codes it would get (on DLLs 0.6 % smaller for 30 % more time; a fourth pass gains 0.1 %).
#include <algorithm>
#include <cstring>

#include "pack/huffman.h"
#include "pack/lz_encoder_internal.h"

namespace lzenc {

namespace {

constexpr int kHorizon = 4096;                 // positions searched before a forced end
constexpr int kMaxCached = 24;                 // longest matches kept per position
constexpr uint32_t kInfinite = UINT32_MAX;
// The four codes of a table set: first index and size.
constexpr int kCodeRanges[4][2] = {{0, kMainSymbols},
                                   {kDistOffset, kDistSymbols},
                                   {kLowDistOffset, kLowDistSymbols},
                                   {kRepLenOffset, kRepLenSymbols}};

// Matches of every position of a segment, longest last.
struct SegmentMatches {
  std::vector<uint32_t> first;   // per position: index of its first match in `all`
  std::vector<LzMatch> all;
  std::vector<uint8_t> forced;   // position starts a match of the nice length: take it

  void Fill(ParseContext* ctx, uint64_t from, uint64_t to, uint64_t end);
  const LzMatch* At(size_t i, int* n) const {
    *n = static_cast<int>(first[i + 1] - first[i]);
    return all.data() + first[i];
  }
};

void SegmentMatches::Fill(ParseContext* ctx, uint64_t from, uint64_t to, uint64_t end) {
  const size_t count = static_cast<size_t>(to - from);
  first.assign(count + 1, 0);
  forced.assign(count, 0);
  all.clear();
  const uint32_t nice = static_cast<uint32_t>(ctx->finder->NiceLength());
  const uint64_t history = from - ctx->streamStart;
  LzMatch found[kMaxMatchesPerPosition];
  size_t skipUntil = 0;
  for (size_t i = 0; i < count; ++i) {
    first[i] = static_cast<uint32_t>(all.size());
    if (i < skipUntil) continue;
    uint64_t p = from + i;
    int n = ctx->FindAt(p, found);
    uint64_t roomLeft = end - p;
    uint32_t room = roomLeft < kMaxMatch ? static_cast<uint32_t>(roomLeft) : kMaxMatch;
    int start = n > kMaxCached ? n - kMaxCached : 0;
    for (int k = start; k < n; ++k) {
      if (found[k].dist > history + i) continue;
      LzMatch m = found[k];
      m.len = std::min(m.len, room);
      if (m.len < 2) continue;
      all.push_back(m);
    }
    if (all.size() > first[i] && all.back().len >= nice) {
      forced[i] = 1;
      skipUntil = i + all.back().len;
    }
  }
  first[count] = static_cast<uint32_t>(all.size());
}

// One position of the search: the cheapest known way to reach it.
struct Node {
  uint32_t cost;       // price units from the start of the search
  LzToken token;       // the token that arrives here
  LzToken first;       // a triple's first match (its literal follows it, then `token`)
  uint16_t back;       // bytes from the node the arrival starts at
  bool triple;         // the arrival is `first`, one literal, then `token` at distance 0
  bool afterLiteral;   // the arrival is one literal, then `token` at distance 0
  RecentState state;   // the decoder's history after the arrival (set when the node is expanded)
};

class OptimalSearch {
 public:
  OptimalSearch(ParseContext* ctx, const SegmentMatches& matches, uint64_t from, uint64_t to, uint64_t end)
      : ctx_(ctx), matches_(matches), from_(from), to_(to), end_(end), nodes_(kHorizon + 2 * kMaxMatch + 4) {}

  // Parses [from, to) with `prices` starting from `state`; appends the tokens.
  void Run(const PriceModel& prices, RecentState state, std::vector<LzToken>* out);
  // The same with prices that change along the way: regions[k] holds from starts[k] on.
  void Run(const std::vector<PriceModel>& regions, const std::vector<uint64_t>& starts, RecentState state,
           std::vector<LzToken>* out);

 private:
  size_t SearchFrom(uint64_t pos, const RecentState& state, LzToken* commit);
  void Expand(size_t cur, uint64_t pos, LzToken* commit, bool* committed);
  void Relax(size_t j, uint32_t cost, const LzToken& t) {
    while (reach_ < j) nodes_[++reach_].cost = kInfinite;
    Node& n = nodes_[j];
    if (cost < n.cost) {
      n.cost = cost;
      n.token = t;
      n.back = static_cast<uint16_t>(TokenBytes(t));
      n.triple = false;
      n.afterLiteral = false;
    }
  }
  // `first` (ending at `mid`), the literal at `mid`, and a match at first's distance after it.
  void RelaxTriple(size_t cur, size_t mid, uint32_t cost, const LzToken& first, const uint8_t* data,
                   uint32_t room);

  ParseContext* ctx_;
  const SegmentMatches& matches_;
  const uint64_t from_, to_, end_;
  const PriceModel* prices_ = nullptr;
  std::vector<Node> nodes_;
  size_t reach_ = 0;  // highest node index with a valid cost
};

void OptimalSearch::Run(const PriceModel& prices, RecentState state, std::vector<LzToken>* out) {
  Run(std::vector<PriceModel>{prices}, std::vector<uint64_t>{from_}, state, out);
}

void OptimalSearch::Run(const std::vector<PriceModel>& regions, const std::vector<uint64_t>& starts,
                        RecentState state, std::vector<LzToken>* out) {
  uint64_t pos = from_;
  size_t region = 0;
  std::vector<LzToken> rev;
  while (pos < to_) {
    while (region + 1 < starts.size() && starts[region + 1] <= pos) ++region;
    prices_ = &regions[region];
    LzToken commit{0, 0, TokenKind::kLiteral, 0};
    size_t endIndex = SearchFrom(pos, state, &commit);
    rev.clear();
    for (size_t j = endIndex; j > 0; j -= nodes_[j].back) {
      const Node& n = nodes_[j];
      rev.push_back(n.token);
      if (n.triple || n.afterLiteral) {
        const size_t mid = j - n.token.len - 1;
        rev.push_back(LzToken{0, 0, TokenKind::kLiteral, ctx_->At(pos + mid)[0]});
      }
      if (n.triple) rev.push_back(n.first);
    }
    for (size_t k = rev.size(); k-- > 0;) out->push_back(rev[k]);
    state = nodes_[endIndex].state;
    pos += endIndex;
    if (commit.len != 0) {
      out->push_back(commit);
      state.Apply(commit);
      pos += commit.len;
    }
  }
}

// Searches from `pos` until nothing reaches past the current position, the horizon or the
// segment end is hit, or a match of the nice length is due (returned in `commit`). Returns the
// index of the end node; its state is set.
size_t OptimalSearch::SearchFrom(uint64_t pos, const RecentState& state, LzToken* commit) {
  reach_ = 0;
  nodes_[0].cost = 0;
  nodes_[0].state = state;
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(kHorizon, to_ - pos));
  for (size_t cur = 0;; ++cur) {
    if (cur > 0) {
      Node& n = nodes_[cur];
      n.state = nodes_[cur - n.back].state;
      if (n.triple) n.state.Apply(n.first);
      n.state.Apply(n.token);
      if (cur == limit || cur == reach_) return cur;
    }
    bool committed = false;
    Expand(cur, pos + cur, commit, &committed);
    if (committed) return cur;
  }
}

void OptimalSearch::Expand(size_t cur, uint64_t p, LzToken* commit, bool* committed) {
  const Node& node = nodes_[cur];
  const RecentState& rs = node.state;
  const uint32_t base = node.cost;
  const PriceModel& prices = *prices_;
  const uint8_t* data = ctx_->At(p);
  const size_t index = static_cast<size_t>(p - from_);
  const uint64_t roomLeft = end_ - p;
  const uint32_t room = roomLeft < kMaxMatch ? static_cast<uint32_t>(roomLeft) : kMaxMatch;
  const uint64_t history = p - ctx_->streamStart;
  const uint32_t nice = static_cast<uint32_t>(ctx_->finder->NiceLength());
  int n;
  const LzMatch* m = matches_.At(index, &n);
  if (matches_.forced[index]) {
    *commit = LzToken{m[n - 1].dist, static_cast<uint16_t>(std::min<uint32_t>(m[n - 1].len, MaxLongLength(m[n - 1].dist))),
                      TokenKind::kMatch, 0};
    if (commit->len >= MinLongLength(commit->dist)) {
      *committed = true;
      return;
    }
  }
  Relax(cur + 1, base + prices.Literal(data[0]), LzToken{0, 0, TokenKind::kLiteral, data[0]});
  if (room < 2) return;
  // One literal, then the newest distance again: the literal's own arrival may carry another
  // history.
  if (rs.dists[0] != 0 && rs.dists[0] < history && room >= 3) {
    const uint32_t d = rs.dists[0];
    const uint32_t len = CommonLength(data + 1, data + 1 - d, std::min<uint32_t>(room - 1, kMaxRepMatch));
    if (len >= 2) {
      const size_t j = cur + 1 + len;
      const uint32_t total = base + prices.Literal(data[0]) + prices.Recent(0, len);
      while (reach_ < j) nodes_[++reach_].cost = kInfinite;
      Node& n = nodes_[j];
      if (total < n.cost) {
        n.cost = total;
        n.token = LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, 0};
        n.back = static_cast<uint16_t>(len + 1);
        n.triple = false;
        n.afterLiteral = true;
      }
    }
  }
  for (int k = 0; k < kNumRecent; ++k) {
    uint32_t d = rs.dists[k];
    if (d == 0 || d > history) continue;
    uint32_t len = CommonLength(data, data - d, std::min<uint32_t>(room, kMaxRepMatch));
    if (len >= nice) {
      *commit = LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, static_cast<uint8_t>(k)};
      *committed = true;
      return;
    }
    uint32_t symPrice = base + prices.sym[kSymRepFirst + k];
    for (uint32_t l = 2; l <= len; ++l) {
      Relax(cur + l, symPrice + prices.recentLen[l], LzToken{d, static_cast<uint16_t>(l), TokenKind::kRecent, static_cast<uint8_t>(k)});
    }
    if (len >= 2) {
      RelaxTriple(cur, cur + len, symPrice + prices.recentLen[len],
                  LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, static_cast<uint8_t>(k)}, data, room);
    }
  }
  if (rs.lastLen >= 2 && rs.lastLen <= room && rs.lastDist <= history &&
      CommonLength(data, data - rs.lastDist, rs.lastLen) == rs.lastLen) {
    Relax(cur + rs.lastLen, base + prices.RepeatLast(),
          LzToken{rs.lastDist, static_cast<uint16_t>(rs.lastLen), TokenKind::kRepeatLast, 0});
  }
  uint32_t prevLen = 1;
  for (int k = 0; k < n; ++k) {
    const uint32_t d = m[k].dist;
    const uint32_t maxLen = std::min<uint32_t>(m[k].len, MaxLongLength(d));
    uint32_t l = prevLen + 1;
    prevLen = std::max(prevLen, maxLen);
    if (l == 2 && maxLen >= 2) {
      if (d <= 256) Relax(cur + 2, base + prices.Short(d), LzToken{d, 2, TokenKind::kMatch, 0});
      l = 3;
    }
    const uint32_t minLong = static_cast<uint32_t>(MinLongLength(d));
    if (l < minLong) l = minLong;
    if (l > maxLen) continue;
    const uint32_t distPrice = base + prices.Distance(d);
    for (; l <= maxLen; ++l) {
      Relax(cur + l, distPrice + prices.longLen[l - minLong], LzToken{d, static_cast<uint16_t>(l), TokenKind::kMatch, 0});
    }
    RelaxTriple(cur, cur + maxLen, distPrice + prices.longLen[maxLen - minLong],
                LzToken{d, static_cast<uint16_t>(maxLen), TokenKind::kMatch, 0}, data, room);
  }
}

void OptimalSearch::RelaxTriple(size_t cur, size_t mid, uint32_t cost, const LzToken& first, const uint8_t* data,
                                uint32_t room) {
  const uint32_t at = static_cast<uint32_t>(mid - cur);  // literal's offset from `data`
  if (at + 3 > room) return;
  const uint32_t d = first.dist;
  const uint32_t len = CommonLength(data + at + 1, data + at + 1 - d, std::min<uint32_t>(room - at - 1, kMaxRepMatch));
  if (len < 2) return;
  const PriceModel& prices = *prices_;
  const uint32_t total = cost + prices.Literal(data[at]) + prices.Recent(0, len);
  const size_t j = mid + 1 + len;
  while (reach_ < j) nodes_[++reach_].cost = kInfinite;
  Node& n = nodes_[j];
  if (total < n.cost) {
    n.cost = total;
    n.token = LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, 0};
    n.first = first;
    n.back = static_cast<uint16_t>(j - cur);
    n.triple = true;
    n.afterLiteral = false;
  }
}

}  // namespace

uint64_t ParseOptimal(ParseContext* ctx, uint64_t from, uint64_t to, uint64_t entryEnd) {
  if (to <= from) return from;
  const uint64_t end = std::min(entryEnd, ctx->finalEnd);
  static thread_local SegmentMatches matches;
  matches.Fill(ctx, from, to, end);
  OptimalSearch search(ctx, matches, from, to, end);
  std::vector<LzToken> tokens;
  tokens.reserve(static_cast<size_t>(to - from) / 2 + 16);
  search.Run(*ctx->prices, *ctx->recent, &tokens);
  const bool again = ctx->level >= 5 || ctx->freshPrices;
  if (again && tokens.size() > 256) {
    BlockStats stats;
    stats.Clear();
    for (const LzToken& t : tokens) CountToken(t, &stats);
    PriceModel own;
    own.FromStats(stats);
    tokens.clear();
    search.Run(own, *ctx->recent, &tokens);
  }
  // The best level parses once more, each block with prices from the codes it will have.
  if (ctx->level >= 5 && tokens.size() > 256) {
    std::vector<size_t> ends;
    SplitIntoBlocks(tokens.data(), tokens.size(), ctx->level, &ends);
    std::vector<PriceModel> regions(ends.size());
    std::vector<uint64_t> starts;
    uint64_t at = from;
    size_t begin = 0;
    for (size_t b = 0; b < ends.size(); ++b) {
      BlockStats stats;
      stats.Clear();
      starts.push_back(at);
      for (size_t i = begin; i < ends[b]; ++i) {
        CountToken(tokens[i], &stats);
        at += TokenBytes(tokens[i]);
      }
      uint8_t lengths[kTableLengths];
      for (const auto& r : kCodeRanges) BuildCodeLengths(stats.freq + r[0], r[1], kMaxCodeLength, lengths + r[0]);
      regions[b].FromLengths(lengths, kMaxCodeLength);
      begin = ends[b];
    }
    tokens.clear();
    search.Run(regions, starts, *ctx->recent, &tokens);
  }
  uint64_t pos = from;
  for (const LzToken& t : tokens) {
    ctx->out->Add(t, pos);
    ctx->recent->Apply(t);
    pos += TokenBytes(t);
  }
  return pos;
}

}  // namespace lzenc

// Optimal parsing for the best levels. The finder's matches for a whole segment are cached
// first; then a forward shortest-path search over positions prices every literal, plain match,
// recent-distance match and last-match repeat with the current symbol prices. Each position keeps
// its best arrival and the decoder's distance history along it; since one history per position
// hides the common "match, one literal, the same distance again", that triple is priced as one
// arrival too. The search runs once with the prices of the blocks sent before (on a stream's
// first chunk, which has none, again with prices from its own first result); the best level then
// cuts that result into blocks and parses once more, each block with the prices of the codes it
// would get (on DLLs 0.5 % smaller for 30 % more time). A pass between the two with prices from
// the first result's statistics gained 0.05 % on executables for a quarter of the time.
#include <algorithm>
#include <cstring>

#include "pack/huffman.h"
#include "pack/lz_encoder_internal.h"

namespace lzenc {

namespace {

constexpr int kHorizon = 4096;                 // positions searched before a forced end
constexpr int kMaxCached = 24;                 // longest matches kept per position
constexpr uint32_t kInfinite = UINT32_MAX;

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

// One position of the search: the cheapest known way to reach it (its cost is kept apart, in
// a compact array that the relaxation loops run through).
struct Node {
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
      : ctx(ctx),
        matches(matches),
        from(from),
        to(to),
        end(end),
        nodes(kHorizon + 2 * kMaxMatch + 4),
        costs(kHorizon + 2 * kMaxMatch + 4) {}

  // Parses [from, to) with `prices` starting from `state`; appends the tokens.
  void Run(const PriceModel& model, RecentState state, std::vector<LzToken>* out);
  // The same with prices that change along the way: regions[k] holds from starts[k] on.
  void Run(const std::vector<PriceModel>& regions, const std::vector<uint64_t>& starts, RecentState state,
           std::vector<LzToken>* out);

 private:
  size_t SearchFrom(uint64_t pos, const RecentState& state, LzToken* commit);
  void Expand(size_t cur, uint64_t pos, LzToken* commit, bool* committed);
  // Makes the nodes up to j relaxable: those past the highest one reached so far get an
  // infinite cost. The search ends where no arrival reaches past the node expanded.
  void Reach(size_t j) {
    while (reach < j) costs[++reach] = kInfinite;
  }
  // An arrival by one token at j (Reach(j) done).
  void Set(size_t j, uint32_t cost, const LzToken& t) {
    if (cost >= costs[j]) return;
    costs[j] = cost;
    Node& n = nodes[j];
    n.token = t;
    n.back = static_cast<uint16_t>(TokenBytes(t));
    n.triple = false;
    n.afterLiteral = false;
  }
  void Relax(size_t j, uint32_t cost, const LzToken& t) {
    Reach(j);
    Set(j, cost, t);
  }
  // Arrivals at cur + l for l in [lo, hi] by `t` with its length set to l, each at base plus
  // add[l - lo].
  void RelaxLengths(size_t cur, uint32_t lo, uint32_t hi, uint32_t base, const uint32_t* add, LzToken t) {
    Reach(cur + hi);
    uint32_t* c = costs.data() + cur;
    for (uint32_t l = lo; l <= hi; ++l) {
      const uint32_t v = base + add[l - lo];
      if (v >= c[l]) continue;
      c[l] = v;
      Node& n = nodes[cur + l];
      t.len = static_cast<uint16_t>(l);
      n.token = t;
      n.back = static_cast<uint16_t>(l);
      n.triple = false;
      n.afterLiteral = false;
    }
  }
  // What Expand knows of the position it expands.
  struct Here {
    size_t cur;            // node index
    uint32_t base;         // its cost
    const uint8_t* data;   // its bytes
    uint32_t room;         // bytes a match may cover from it
    uint64_t history;      // bytes of the stream before it
  };
  bool ExpandRecent(const Here& h, LzToken* commit);
  void ExpandMatches(const Here& h, const LzMatch* m, int n);
  // An arrival of two or three tokens: `first` (or none), one literal, then `t`.
  void RelaxComposite(size_t j, uint32_t cost, const LzToken& t, const LzToken* first, size_t back);
  // `first` (ending at `mid`), the literal at `mid`, and a match at first's distance after it.
  void RelaxTriple(const Here& h, size_t mid, uint32_t cost, const LzToken& first);

  ParseContext* ctx;
  const SegmentMatches& matches;
  const uint64_t from, to, end;
  const PriceModel* prices = nullptr;
  std::vector<Node> nodes;
  std::vector<uint32_t> costs;  // per node: price units from the start of the search
  size_t reach = 0;   // highest node index with a valid cost
};

void OptimalSearch::Run(const PriceModel& model, RecentState state, std::vector<LzToken>* out) {
  Run(std::vector<PriceModel>{model}, std::vector<uint64_t>{from}, state, out);
}

void OptimalSearch::Run(const std::vector<PriceModel>& regions, const std::vector<uint64_t>& starts,
                        RecentState state, std::vector<LzToken>* out) {
  uint64_t pos = from;
  size_t region = 0;
  std::vector<LzToken> rev;
  while (pos < to) {
    while (region + 1 < starts.size() && starts[region + 1] <= pos) ++region;
    prices = &regions[region];
    LzToken commit{0, 0, TokenKind::kLiteral, 0};
    size_t endIndex = SearchFrom(pos, state, &commit);
    rev.clear();
    for (size_t j = endIndex; j > 0; j -= nodes[j].back) {
      const Node& n = nodes[j];
      rev.push_back(n.token);
      if (n.triple || n.afterLiteral) {
        const size_t mid = j - n.token.len - 1;
        rev.push_back(LzToken{0, 0, TokenKind::kLiteral, ctx->At(pos + mid)[0]});
      }
      if (n.triple) rev.push_back(n.first);
    }
    for (size_t k = rev.size(); k-- > 0;) out->push_back(rev[k]);
    state = nodes[endIndex].state;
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
  reach = 0;
  costs[0] = 0;
  nodes[0].state = state;
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(kHorizon, to - pos));
  for (size_t cur = 0;; ++cur) {
    if (cur > 0) {
      Node& n = nodes[cur];
      n.state = nodes[cur - n.back].state;
      if (n.triple) n.state.Apply(n.first);
      n.state.Apply(n.token);
      if (cur == limit || cur == reach) return cur;
    }
    bool committed = false;
    Expand(cur, pos + cur, commit, &committed);
    if (committed) return cur;
  }
}

void OptimalSearch::Expand(size_t cur, uint64_t p, LzToken* commit, bool* committed) {
  Here h;
  h.cur = cur;
  h.base = costs[cur];
  h.data = ctx->At(p);
  const uint64_t roomLeft = end - p;
  h.room = roomLeft < kMaxMatch ? static_cast<uint32_t>(roomLeft) : kMaxMatch;
  h.history = p - ctx->streamStart;
  const size_t index = static_cast<size_t>(p - from);
  int n;
  const LzMatch* m = matches.At(index, &n);
  if (matches.forced[index]) {
    const uint32_t d = m[n - 1].dist;
    *commit = LzToken{d, static_cast<uint16_t>(std::min<uint32_t>(m[n - 1].len, MaxLongLength(d))), TokenKind::kMatch, 0};
    if (commit->len >= MinLongLength(d)) {
      *committed = true;
      return;
    }
  }
  const uint32_t literal = h.base + prices->Literal(h.data[0]);
  Relax(cur + 1, literal, LzToken{0, 0, TokenKind::kLiteral, h.data[0]});
  if (h.room < 2) return;
  // One literal, then the newest distance again: the literal's own arrival may carry another
  // history.
  const RecentState& rs = nodes[cur].state;
  const uint32_t d0 = rs.dists[0];
  if (d0 != 0 && d0 < h.history && h.room >= 3) {
    const uint32_t len = MatchLength(h.data + 1, h.data + 1 - d0, 0, std::min<uint32_t>(h.room - 1, kMaxRepMatch));
    if (len >= 2) {
      RelaxComposite(cur + 1 + len, literal + prices->Recent(0, len),
                     LzToken{d0, static_cast<uint16_t>(len), TokenKind::kRecent, 0}, nullptr, len + 1);
    }
  }
  if (ExpandRecent(h, commit)) {
    *committed = true;
    return;
  }
  if (rs.lastLen >= 2 && rs.lastLen <= h.room && rs.lastDist <= h.history &&
      MatchLength(h.data, h.data - rs.lastDist, 0, rs.lastLen) == rs.lastLen) {
    Relax(cur + rs.lastLen, h.base + prices->RepeatLast(),
          LzToken{rs.lastDist, static_cast<uint16_t>(rs.lastLen), TokenKind::kRepeatLast, 0});
  }
  ExpandMatches(h, m, n);
}

// Matches at the four recent distances, every length; true (with `commit`) for one of the nice
// length, which is taken at once.
bool OptimalSearch::ExpandRecent(const Here& h, LzToken* commit) {
  const RecentState& rs = nodes[h.cur].state;
  const uint32_t nice = static_cast<uint32_t>(ctx->finder->NiceLength());
  for (int k = 0; k < kNumRecent; ++k) {
    const uint32_t d = rs.dists[k];
    if (d == 0 || d > h.history) continue;
    const uint32_t len = MatchLength(h.data, h.data - d, 0, std::min<uint32_t>(h.room, kMaxRepMatch));
    const uint8_t index = static_cast<uint8_t>(k);
    if (len >= nice) {
      *commit = LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, index};
      return true;
    }
    if (len < 2) continue;
    const uint32_t symPrice = h.base + prices->sym[kSymRepFirst + k];
    RelaxLengths(h.cur, 2, len, symPrice, prices->recentLen + 2, LzToken{d, 0, TokenKind::kRecent, index});
    {
      RelaxTriple(h, h.cur + len, symPrice + prices->recentLen[len],
                  LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, index});
    }
  }
  return false;
}

// The finder's matches: each length up to a match's own at the nearest distance that has it.
void OptimalSearch::ExpandMatches(const Here& h, const LzMatch* m, int n) {
  uint32_t prevLen = 1;
  for (int k = 0; k < n; ++k) {
    const uint32_t d = m[k].dist;
    const uint32_t maxLen = std::min<uint32_t>(m[k].len, MaxLongLength(d));
    uint32_t l = prevLen + 1;
    prevLen = std::max(prevLen, maxLen);
    if (l == 2 && maxLen >= 2) {
      if (d <= 256) Relax(h.cur + 2, h.base + prices->Short(d), LzToken{d, 2, TokenKind::kMatch, 0});
      l = 3;
    }
    const uint32_t minLong = static_cast<uint32_t>(MinLongLength(d));
    if (l < minLong) l = minLong;
    if (l > maxLen) continue;
    const uint32_t distPrice = h.base + prices->Distance(d);
    RelaxLengths(h.cur, l, maxLen, distPrice, prices->longLen + (l - minLong), LzToken{d, 0, TokenKind::kMatch, 0});
    RelaxTriple(h, h.cur + maxLen, distPrice + prices->longLen[maxLen - minLong],
                LzToken{d, static_cast<uint16_t>(maxLen), TokenKind::kMatch, 0});
  }
}

void OptimalSearch::RelaxComposite(size_t j, uint32_t cost, const LzToken& t, const LzToken* first, size_t back) {
  Reach(j);
  if (cost >= costs[j]) return;
  costs[j] = cost;
  Node& n = nodes[j];
  n.token = t;
  n.back = static_cast<uint16_t>(back);
  n.triple = first != nullptr;
  n.afterLiteral = first == nullptr;
  if (first) n.first = *first;
}

void OptimalSearch::RelaxTriple(const Here& h, size_t mid, uint32_t cost, const LzToken& first) {
  const uint32_t at = static_cast<uint32_t>(mid - h.cur);  // the literal's offset from h.data
  if (at + 3 > h.room) return;
  const uint32_t d = first.dist;
  const uint32_t len =
      MatchLength(h.data + at + 1, h.data + at + 1 - d, 0, std::min<uint32_t>(h.room - at - 1, kMaxRepMatch));
  if (len < 2) return;
  const uint32_t total = cost + prices->Literal(h.data[at]) + prices->Recent(0, len);
  RelaxComposite(mid + 1 + len, total, LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, 0}, &first,
                 mid + 1 + len - h.cur);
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
  // Prices learnt from the chunk before serve a chunk of the same stream well enough; only a
  // stream's first chunk parses again with prices of its own first result.
  if (ctx->freshPrices && tokens.size() > 256) {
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

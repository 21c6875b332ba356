// Symbol prices and the greedy and lazy parsers of the fast levels. Each position's options
// are priced with the codes of the last block sent: plain matches from the finder, the four
// recent distances and the repeat of the last match; the lazy levels look one byte ahead before
// taking a match.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pack/lz_encoder_internal.h"

namespace lzenc {

void PriceModel::FinishDerived() {
  for (uint32_t v = 0; v < 256; ++v) {
    int k = LengthSlot(v);
    longLen[v] = sym[kSymLongFirst + k] + kLengthBits[k] * kBitPrice;
  }
  recentLen[0] = recentLen[1] = 0;
  for (uint32_t len = 2; len <= kMaxRepMatch; ++len) {
    int k = LengthSlot(len - 2);
    recentLen[len] = sym[kRepLenOffset + k] + kLengthBits[k] * kBitPrice;
  }
  for (uint32_t d1 = 0; d1 < 256; ++d1) {
    int k = ShortSlot(d1);
    shortDist[d1] = sym[kSymShortFirst + k] + kShortBits[k] * kBitPrice;
  }
}

void PriceModel::FromLengths(const uint8_t* lengths, uint32_t missingBits) {
  for (int i = 0; i < kTableLengths; ++i) sym[i] = (lengths[i] ? lengths[i] : missingBits) * kBitPrice;
  FinishDerived();
}

void PriceModel::FromStats(const BlockStats& stats) {
  static const int kRanges[4][2] = {{0, kMainSymbols},
                                    {kDistOffset, kDistSymbols},
                                    {kLowDistOffset, kLowDistSymbols},
                                    {kRepLenOffset, kRepLenSymbols}};
  for (const auto& r : kRanges) {
    double total = 0;
    for (int i = r[0]; i < r[0] + r[1]; ++i) total += stats.freq[i];
    // A quarter count for every symbol keeps unused ones reachable at a finite price.
    total += 0.25 * r[1];
    for (int i = r[0]; i < r[0] + r[1]; ++i) {
      double bits = std::log2(total / (stats.freq[i] + 0.25));
      bits = std::min(std::max(bits, 1.0), 18.0);
      sym[i] = static_cast<uint32_t>(bits * kBitPrice + 0.5);
    }
  }
  FinishDerived();
}

void PriceModel::SetDefaults() {
  BlockStats s;
  s.Clear();
  for (int i = 0; i < 256; ++i) s.freq[i] = 100;
  s.freq[kSymRepeatLast] = 30;
  s.freq[kSymRepFirst] = 400;
  for (int k = 1; k < 4; ++k) s.freq[kSymRepFirst + k] = 120;
  for (int k = 0; k < 8; ++k) s.freq[kSymShortFirst + k] = 60;
  for (int k = 0; k < 28; ++k) s.freq[kSymLongFirst + k] = 600 >> (k / 3);
  for (int k = 0; k < kDistSymbols; ++k) s.freq[kDistOffset + k] = 100;
  for (int k = 0; k < 16; ++k) s.freq[kLowDistOffset + k] = 100;
  for (int k = 0; k < 28; ++k) s.freq[kRepLenOffset + k] = 600 >> (k / 3);
  FromStats(s);
}

// A position is inserted into the finder once enough bytes after it are final (InsertLimit);
// until then (the last bytes of an entry whose successor has not come) it is only searched, and
// the positions before it that wait as well are compared directly.
int ParseContext::FindAt(uint64_t p, LzMatch* matches) {
  SkipTo(p);
  const uint32_t limit = FinderLimit(p);
  if (*finderNext == p && limit >= finder->InsertLimit()) {
    *finderNext = p + 1;
    return finder->GetMatches(At(p), FinderPos(p), limit, matches);
  }
  if (limit < 4) return 0;
  int n = 0;
  uint32_t best = 1;
  const uint8_t* cur = At(p);
  for (uint64_t q = p; q-- > *finderNext;) {
    uint32_t len = MatchLength(cur, At(q), 0, limit);
    if (len > best) {
      matches[n++] = LzMatch{len, static_cast<uint32_t>(p - q)};
      best = len;
    }
  }
  return n + finder->Search(cur, FinderPos(p), limit, best, matches + n);
}

void ParseContext::SkipTo(uint64_t p) {
  const uint32_t need = finder->InsertLimit();
  uint64_t q = *finderNext;
  for (; q < p; ++q) {
    uint32_t limit = FinderLimit(q);
    if (limit < need) break;
    finder->Skip(At(q), FinderPos(q), limit);
  }
  *finderNext = q;
}

namespace {

// The best option at one position: what it saves against sending its bytes as literals.
struct Option {
  LzToken token;
  int32_t gain;  // in price units; <= 0 means "send a literal"
};

// Price of sending the `len` bytes at `p` as literals: exact for the first eight, the average
// of those for the rest.
uint32_t LiteralRun(const PriceModel& prices, const uint8_t* p, uint32_t len) {
  uint32_t n = std::min<uint32_t>(len, 8), sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += prices.Literal(p[i]);
  return len > n ? sum + (sum / n) * (len - n) : sum;
}

// Finder results of the last few positions: the lazy look-ahead searches a position before the
// parse decides on it, and a position can be inserted into the finder only once.
struct MatchCache {
  static constexpr int kSlots = 4;
  uint64_t pos[kSlots] = {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
  int count[kSlots] = {};
  LzMatch matches[kSlots][kMaxMatchesPerPosition];

  const LzMatch* Get(ParseContext* ctx, uint64_t p, int* n) {
    int slot = static_cast<int>(p % kSlots);
    if (pos[slot] != p) {
      pos[slot] = p;
      count[slot] = ctx->FindAt(p, matches[slot]);
    }
    *n = count[slot];
    return matches[slot];
  }
};

Option BestAt(ParseContext* ctx, uint64_t p, uint64_t end, MatchCache* cache) {
  Option best{LzToken{0, 0, TokenKind::kLiteral, 0}, 0};
  const uint8_t* cur = ctx->At(p);
  best.token.lit = cur[0];
  int n;
  const LzMatch* matches = cache->Get(ctx, p, &n);
  const uint64_t room = end - p;
  const uint32_t maxLen = room < kMaxMatch ? static_cast<uint32_t>(room) : kMaxMatch;
  if (maxLen < 2) return best;
  const PriceModel& prices = *ctx->prices;
  const RecentState& rs = *ctx->recent;
  const uint64_t history = p - ctx->streamStart;
  auto consider = [&](const LzToken& t, uint32_t price) {
    int32_t gain = static_cast<int32_t>(LiteralRun(prices, cur, t.len)) - static_cast<int32_t>(price);
    if (gain > best.gain) best = Option{t, gain};
  };
  for (int k = 0; k < kNumRecent; ++k) {
    uint32_t d = rs.dists[k];
    if (d == 0 || d > history) continue;
    uint32_t len = MatchLength(cur, cur - d, 0, std::min<uint32_t>(maxLen, kMaxRepMatch));
    if (len >= 2) consider(LzToken{d, static_cast<uint16_t>(len), TokenKind::kRecent, static_cast<uint8_t>(k)},
                           prices.Recent(k, len));
  }
  if (rs.lastLen >= 2 && rs.lastLen <= maxLen && rs.lastDist <= history &&
      MatchLength(cur, cur - rs.lastDist, 0, rs.lastLen) == rs.lastLen) {
    consider(LzToken{rs.lastDist, static_cast<uint16_t>(rs.lastLen), TokenKind::kRepeatLast, 0},
             prices.RepeatLast());
  }
  for (int i = 0; i < n; ++i) {
    uint32_t d = matches[i].dist;
    if (d > history) continue;
    uint32_t len = std::min<uint32_t>({matches[i].len, maxLen, static_cast<uint32_t>(MaxLongLength(d))});
    uint32_t price = prices.Match(len, d);
    if (price) consider(LzToken{d, static_cast<uint16_t>(len), TokenKind::kMatch, 0}, price);
  }
  return best;
}

}  // namespace

// Greedy (level 1) or lazy: a match is taken unless the option one byte on saves more; a deeper
// look-ahead measured worse on code and text alike.
uint64_t ParseGreedyLazy(ParseContext* ctx, uint64_t from, uint64_t to, uint64_t entryEnd) {
  static thread_local MatchCache cache;
  cache = MatchCache();
  const uint64_t end = std::min(entryEnd, ctx->finalEnd);
  const bool lazy = ctx->level >= 2;
  const uint32_t nice = static_cast<uint32_t>(ctx->finder->NiceLength());
  uint64_t p = from;
  Option cur;
  bool have = false;
  while (p < to) {
    if (!have) cur = BestAt(ctx, p, end, &cache);
    have = false;
    if (cur.gain > 0 && lazy && cur.token.len < nice && p + 1 < to) {
      Option next = BestAt(ctx, p + 1, end, &cache);
      if (next.gain > cur.gain) {
        ctx->out->Add(LzToken{0, 0, TokenKind::kLiteral, ctx->At(p)[0]}, p);
        ++p;
        cur = next;
        have = true;
        continue;
      }
    }
    if (cur.gain <= 0) {
      ctx->out->Add(cur.token, p);
      ++p;
      continue;
    }
    ctx->out->Add(cur.token, p);
    ctx->recent->Apply(cur.token);
    p += cur.token.len;
  }
  return p;
}

}  // namespace lzenc

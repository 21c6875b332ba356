// Hash buckets and binary trees. Positions are 32-bit stream numbers (0 means "none"); tree
// slots of the window are addressed by position AND kWindowMask, so a candidate is valid only
// while it is at least lowLimit and at most kMaxDistance behind.
#include "pack/match_finder.h"

#include <algorithm>
#include <cstring>

using lzenc::kMaxDistance;
using lzenc::kWindowMask;
using lzenc::kWindowSize;

namespace {

constexpr uint32_t kGolden = 2654435761u;  // multiplicative hashing constant
constexpr int kHash3Bits = 16;

inline uint32_t Hash3(const uint8_t* cur) { return ((LoadLe32(cur) & 0xFFFFFF) * kGolden) >> (32 - kHash3Bits); }

}  // namespace

bool MatchFinder::Init(const MatchFinderConfig& requested) {
  config = requested;
  config.niceLength = std::min(std::max(config.niceLength, 8), lzenc::kMaxMatch);
  head2.assign(size_t{1} << 16, 0);
  head3.assign(size_t{1} << kHash3Bits, 0);
  if (config.kind == FinderKind::kTree) {
    head.assign(size_t{1} << config.hashBits, 0);
    links.assign(2 * size_t{kWindowSize}, 0);
  } else {
    config.ways = std::min(std::max(config.ways, 1), 64);
    size_t slots = (size_t{1} << config.hashBits) * static_cast<size_t>(config.ways);
    bucketPos.assign(slots, 0);
    bucketKey.assign(slots, 0);
    bucketNext.assign(size_t{1} << config.hashBits, 0);
  }
  lowLimit = 1;
  return true;
}

void MatchFinder::Reset(uint32_t pos) { lowLimit = std::max<uint32_t>(pos, 1); }

uint32_t MatchFinder::MainHash(const uint8_t* cur) const { return (LoadLe32(cur) * kGolden) >> (32 - config.hashBits); }

// Newest candidates for 2 and 3 bytes: the smallest distances of the shortest matches, which
// the main structure (keyed on 4 bytes, or bounded by its depth) may not reach.
int MatchFinder::ShortCandidates(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t best, uint32_t c2,
                                 uint32_t c3, LzMatch* out) const {
  int n = 0;
  if (c2 >= lowLimit && pos - c2 <= kMaxDistance) {
    uint32_t d = pos - c2;
    uint32_t len = MatchLength(cur, cur - d, 0, lenLimit);
    if (len > best && len >= 2) {
      out[n++] = LzMatch{len, d};
      best = len;
    }
  }
  if (c3 != c2 && c3 >= lowLimit && pos - c3 <= kMaxDistance && best < lenLimit) {
    uint32_t d = pos - c3;
    uint32_t len = MatchLength(cur, cur - d, 0, lenLimit);
    if (len > best && len >= 3) out[n++] = LzMatch{len, d};
  }
  return n;
}

int MatchFinder::FindShort(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out) {
  uint32_t& slot2 = head2[cur[0] | (cur[1] << 8)];
  uint32_t& slot3 = head3[Hash3(cur)];
  int n = ShortCandidates(cur, pos, lenLimit, 1, slot2, slot3, out);
  slot2 = pos;
  slot3 = pos;
  return n;
}

int MatchFinder::Search(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out) const {
  int n = ShortCandidates(cur, pos, lenLimit, bestLen, head2[cur[0] | (cur[1] << 8)], head3[Hash3(cur)], out);
  if (n) bestLen = out[n - 1].len;
  if (config.kind == FinderKind::kTree) {
    n += TreeSearch(cur, pos, lenLimit, bestLen, out + n);
  } else if (lenLimit >= 8) {
    n += BucketSearch(cur, pos, lenLimit, bestLen, out + n);
  }
  return n;
}

int MatchFinder::GetMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out) {
  // The next position's roots are likely cache misses: they load while this one is searched
  // (the 8 bytes at cur + 1 are readable: the finder may read 8 past the limit).
  if (config.kind == FinderKind::kTree) {
    __builtin_prefetch(&head[MainHash(cur + 1)]);
    __builtin_prefetch(&head3[Hash3(cur + 1)]);
  }
  int n = FindShort(cur, pos, lenLimit, out);
  uint32_t bestLen = n ? out[n - 1].len : 1;
  if (config.kind == FinderKind::kTree) {
    uint32_t treeLimit = std::min<uint32_t>(lenLimit, static_cast<uint32_t>(config.niceLength));
    n += TreeInsert<true>(cur, pos, treeLimit, bestLen, out + n);
    // The tree stops at the nice length; the parsers want the whole match.
    if (n && out[n - 1].len == treeLimit && treeLimit < lenLimit) {
      LzMatch& m = out[n - 1];
      m.len = MatchLength(cur, cur - m.dist, m.len, lenLimit);
    }
  } else if (lenLimit >= 8) {
    n += BucketMatches(cur, pos, lenLimit, bestLen, out + n);
  }
  return n;
}

// The bucket's positions newest first: the first 8 bytes come from the stored keys, only a
// candidate that matches all 8 and could beat the best so far is read in the window.
int MatchFinder::BucketSearch(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen,
                              LzMatch* out) const {
  const uint32_t bucket = MainHash(cur);
  const int ways = config.ways;
  const uint32_t* positions = &bucketPos[size_t{bucket} * ways];
  const uint64_t* keys = &bucketKey[size_t{bucket} * ways];
  const uint64_t key = LoadLe64(cur);
  const uint32_t nice = static_cast<uint32_t>(config.niceLength);
  int n = 0;
  int way = bucketNext[bucket];
  for (int k = 0; k < ways && bestLen < nice && bestLen < lenLimit; ++k) {
    way = way == 0 ? ways - 1 : way - 1;
    uint32_t cand = positions[way];
    uint32_t d = pos - cand;
    if (cand < lowLimit || d > kMaxDistance) break;   // the rest are older still
    uint64_t x = key ^ keys[way];
    uint32_t len;
    if (x != 0) {
      len = static_cast<uint32_t>(__builtin_ctzll(x) >> 3);
      if (len < 4) continue;  // another 4-byte sequence with the same hash
      if (len > lenLimit) len = lenLimit;
    } else {
      const uint8_t* pb = cur - d;
      if (bestLen >= 8 && pb[bestLen] != cur[bestLen]) continue;
      len = MatchLength(cur, pb, 8, lenLimit);
    }
    if (len > bestLen) {
      out[n++] = LzMatch{len, d};
      bestLen = len;
    }
  }
  return n;
}

int MatchFinder::BucketMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen,
                               LzMatch* out) {
  int n = BucketSearch(cur, pos, lenLimit, bestLen, out);
  BucketInsert(cur, pos, MainHash(cur));
  return n;
}

void MatchFinder::BucketInsert(const uint8_t* cur, uint32_t pos, uint32_t bucket) {
  const int ways = config.ways;
  uint8_t& next = bucketNext[bucket];
  bucketPos[size_t{bucket} * ways + next] = pos;
  bucketKey[size_t{bucket} * ways + next] = LoadLe64(cur);
  next = static_cast<uint8_t>(next + 1 == ways ? 0 : next + 1);
}

// Binary tree insertion: the new position becomes the root of its hash bucket's tree, and the
// old tree is split into the positions whose bytes sort below it (left) and above it (right).
// Lengths known to be shared with each side (len0, len1) skip repeated compares. With
// `kCollect` the matches longer than `bestLen` met on the way go to `out`; without, it only
// inserts (Skip).
template <bool kCollect>
int MatchFinder::TreeInsert(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen,
                            LzMatch* out) {
  uint32_t& root = head[MainHash(cur)];
  uint32_t cand = root;
  root = pos;
  uint32_t* right = &links[2 * (pos & kWindowMask)];
  uint32_t* left = right + 1;
  uint32_t len0 = 0, len1 = 0;
  int n = 0;
  for (int depth = config.depth;; --depth) {
    uint32_t d = pos - cand;
    if (depth <= 0 || cand < lowLimit || d > kMaxDistance) {
      *left = *right = 0;
      break;
    }
    uint32_t* pair = &links[2 * (cand & kWindowMask)];
    const uint8_t* pb = cur - d;
    uint32_t len = MatchLength(cur, pb, std::min(len0, len1), lenLimit);
    if constexpr (kCollect) {
      if (len > bestLen) {
        bestLen = len;
        out[n++] = LzMatch{len, d};
      }
    }
    if (len >= lenLimit) {
      *right = pair[0];
      *left = pair[1];
      break;
    }
    if (pb[len] < cur[len]) {
      *right = cand;
      right = pair + 1;
      cand = *right;
      len1 = len;
    } else {
      *left = cand;
      left = pair;
      cand = *left;
      len0 = len;
    }
  }
  return n;
}

// The tree's search path without changing it: from the root down, each node's side chosen by the
// byte after the common prefix, as an insertion would go.
int MatchFinder::TreeSearch(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen,
                            LzMatch* out) const {
  const uint32_t treeLimit = std::min<uint32_t>(lenLimit, static_cast<uint32_t>(config.niceLength));
  uint32_t cand = head[MainHash(cur)];
  uint32_t len0 = 0, len1 = 0;
  int n = 0;
  for (int depth = config.depth; depth > 0; --depth) {
    uint32_t d = pos - cand;
    if (cand < lowLimit || d > kMaxDistance) break;
    const uint32_t* pair = &links[2 * (cand & kWindowMask)];
    const uint8_t* pb = cur - d;
    uint32_t len = MatchLength(cur, pb, std::min(len0, len1), treeLimit);
    if (len > bestLen) {
      bestLen = len;
      out[n++] = LzMatch{len, d};
    }
    if (len >= treeLimit) break;
    if (pb[len] < cur[len]) {
      cand = pair[1];
      len1 = len;
    } else {
      cand = pair[0];
      len0 = len;
    }
  }
  if (n && out[n - 1].len == treeLimit && treeLimit < lenLimit) {
    LzMatch& m = out[n - 1];
    m.len = MatchLength(cur, cur - m.dist, m.len, lenLimit);
  }
  return n;
}

void MatchFinder::Skip(const uint8_t* cur, uint32_t pos, uint32_t lenLimit) {
  head2[cur[0] | (cur[1] << 8)] = pos;
  head3[Hash3(cur)] = pos;
  if (config.kind == FinderKind::kTree) {
    TreeInsert<false>(cur, pos, std::min<uint32_t>(lenLimit, static_cast<uint32_t>(config.niceLength)), 0,
                      nullptr);
  } else if (lenLimit >= 8) {
    BucketInsert(cur, pos, MainHash(cur));
  }
}

void MatchFinder::Normalize(uint32_t sub) {
  auto fix = [sub](std::vector<uint32_t>& table) {
    for (uint32_t& v : table) v = v > sub ? v - sub : 0;
  };
  fix(head);
  fix(head2);
  fix(head3);
  fix(links);
  fix(bucketPos);
  lowLimit = lowLimit > sub ? lowLimit - sub : 1;
}

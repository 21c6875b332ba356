// Hash chains and binary trees. Positions are 32-bit stream numbers (0 means "none"); every
// table slot of the window is addressed by position AND kWindowMask, so a candidate is valid
// only while it is at least lowLimit_ and at most kMaxDistance behind.
#include "pack/match_finder.h"

#include <algorithm>
#include <cstring>

using lzenc::kMaxDistance;
using lzenc::kWindowMask;
using lzenc::kWindowSize;

namespace {

constexpr uint32_t kGolden = 2654435761u;  // multiplicative hashing constant
constexpr int kHash3Bits = 16;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Length of the common prefix of `a` and `b`, known to be at least `start`, at most `limit`.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
  uint32_t len = start;
  while (len + 8 <= limit) {
    uint64_t x = Load64(a + len) ^ Load64(b + len);
    if (x != 0) return len + static_cast<uint32_t>(__builtin_ctzll(x) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

inline uint32_t Hash3(const uint8_t* cur) { return ((Load32(cur) & 0xFFFFFF) * kGolden) >> (32 - kHash3Bits); }

}  // namespace

bool MatchFinder::Init(const MatchFinderConfig& config) {
  config_ = config;
  config_.niceLength = std::min(std::max(config_.niceLength, 8), lzenc::kMaxMatch);
  head_.assign(size_t{1} << config_.hashBits, 0);
  head2_.assign(size_t{1} << 16, 0);
  if (config_.binaryTree || config_.hashBytes == 4) head3_.assign(size_t{1} << kHash3Bits, 0);
  links_.assign(config_.binaryTree ? 2 * size_t{kWindowSize} : size_t{kWindowSize}, 0);
  lowLimit_ = 1;
  return true;
}

void MatchFinder::Reset(uint32_t pos) { lowLimit_ = std::max<uint32_t>(pos, 1); }

uint32_t MatchFinder::MainHash(const uint8_t* cur) const {
  uint32_t v = Load32(cur);
  if (!config_.binaryTree && config_.hashBytes == 3) v &= 0xFFFFFF;
  return (v * kGolden) >> (32 - config_.hashBits);
}

// Newest candidates for 2 and 3 bytes: the smallest distances of the shortest matches, which
// the main structure (keyed on 4 bytes, or bounded by its depth) may not reach.
int MatchFinder::FindShort(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out) {
  int n = 0;
  uint32_t best = 1;
  uint32_t& slot2 = head2_[cur[0] | (cur[1] << 8)];
  uint32_t c2 = slot2;
  slot2 = pos;
  if (c2 >= lowLimit_ && pos - c2 <= kMaxDistance) {
    uint32_t d = pos - c2;
    uint32_t len = MatchLength(cur, cur - d, 0, lenLimit);
    if (len >= 2) {
      out[n++] = LzMatch{len, d};
      best = len;
    }
  }
  if (!head3_.empty()) {
    uint32_t& slot3 = head3_[Hash3(cur)];
    uint32_t c3 = slot3;
    slot3 = pos;
    if (c3 != c2 && c3 >= lowLimit_ && pos - c3 <= kMaxDistance && best < lenLimit) {
      uint32_t d = pos - c3;
      uint32_t len = MatchLength(cur, cur - d, 0, lenLimit);
      if (len > best && len >= 3) out[n++] = LzMatch{len, d};
    }
  }
  return n;
}

int MatchFinder::GetMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out) {
  int n = FindShort(cur, pos, lenLimit, out);
  uint32_t bestLen = n ? out[n - 1].len : 1;
  if (config_.binaryTree) {
    uint32_t treeLimit = std::min<uint32_t>(lenLimit, static_cast<uint32_t>(config_.niceLength));
    n += TreeMatches(cur, pos, treeLimit, bestLen, out + n);
    // The tree stops at the nice length; the parsers want the whole match.
    if (n && out[n - 1].len == treeLimit && treeLimit < lenLimit) {
      LzMatch& m = out[n - 1];
      m.len = MatchLength(cur, cur - m.dist, m.len, lenLimit);
    }
  } else {
    n += ChainMatches(cur, pos, lenLimit, bestLen, out + n);
  }
  return n;
}

int MatchFinder::ChainMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen,
                              LzMatch* out) {
  uint32_t& head = head_[MainHash(cur)];
  uint32_t cand = head;
  head = pos;
  links_[pos & kWindowMask] = cand;
  int n = 0;
  const uint32_t nice = static_cast<uint32_t>(config_.niceLength);
  if (bestLen >= lenLimit || bestLen >= nice) return 0;
  // Chains keyed on 3 bytes may hold 3-byte matches; 4-byte chains only longer ones.
  const uint32_t keyBytes = config_.hashBytes == 3 ? 3 : 4;
  const uint32_t keyMask = keyBytes == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;
  const uint32_t first = Load32(cur) & keyMask;
  const uint32_t good = static_cast<uint32_t>(config_.goodLength);
  int depth = bestLen >= good ? config_.depth >> 2 : config_.depth;
  for (; depth > 0 && cand >= lowLimit_; --depth) {
    uint32_t d = pos - cand;
    if (d > kMaxDistance) break;
    const uint8_t* pb = cur - d;
    if (pb[bestLen] == cur[bestLen] && (Load32(pb) & keyMask) == first) {
      uint32_t len = MatchLength(cur, pb, keyBytes, lenLimit);
      if (len > bestLen) {
        if (bestLen < good && len >= good) depth >>= 2;
        out[n++] = LzMatch{len, d};
        bestLen = len;
        if (len >= nice || len >= lenLimit) break;
      }
    }
    cand = links_[cand & kWindowMask];
  }
  return n;
}

// Binary tree insertion with search: the new position becomes the root of its hash bucket's
// tree, and the old tree is split into the positions whose bytes sort below it (left) and above
// it (right). Lengths known to be shared with each side (len0, len1) skip repeated compares.
int MatchFinder::TreeMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen,
                             LzMatch* out) {
  uint32_t& head = head_[MainHash(cur)];
  uint32_t cand = head;
  head = pos;
  uint32_t* right = &links_[2 * (pos & kWindowMask)];
  uint32_t* left = right + 1;
  uint32_t len0 = 0, len1 = 0;
  int n = 0;
  for (int depth = config_.depth;; --depth) {
    uint32_t d = pos - cand;
    if (depth <= 0 || cand < lowLimit_ || d > kMaxDistance) {
      *left = *right = 0;
      break;
    }
    uint32_t* pair = &links_[2 * (cand & kWindowMask)];
    const uint8_t* pb = cur - d;
    uint32_t len = std::min(len0, len1);
    len = MatchLength(cur, pb, len, lenLimit);
    if (len > bestLen) {
      bestLen = len;
      out[n++] = LzMatch{len, d};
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

void MatchFinder::TreeSkip(const uint8_t* cur, uint32_t pos, uint32_t lenLimit) {
  uint32_t& head = head_[MainHash(cur)];
  uint32_t cand = head;
  head = pos;
  uint32_t* right = &links_[2 * (pos & kWindowMask)];
  uint32_t* left = right + 1;
  uint32_t len0 = 0, len1 = 0;
  for (int depth = config_.depth;; --depth) {
    uint32_t d = pos - cand;
    if (depth <= 0 || cand < lowLimit_ || d > kMaxDistance) {
      *left = *right = 0;
      return;
    }
    uint32_t* pair = &links_[2 * (cand & kWindowMask)];
    const uint8_t* pb = cur - d;
    uint32_t len = MatchLength(cur, pb, std::min(len0, len1), lenLimit);
    if (len >= lenLimit) {
      *right = pair[0];
      *left = pair[1];
      return;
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
}

void MatchFinder::Skip(const uint8_t* cur, uint32_t pos, uint32_t lenLimit) {
  head2_[cur[0] | (cur[1] << 8)] = pos;
  if (!head3_.empty()) head3_[Hash3(cur)] = pos;
  if (config_.binaryTree) {
    TreeSkip(cur, pos, std::min<uint32_t>(lenLimit, static_cast<uint32_t>(config_.niceLength)));
  } else {
    uint32_t& head = head_[MainHash(cur)];
    links_[pos & kWindowMask] = head;
    head = pos;
  }
}

void MatchFinder::Normalize(uint32_t sub) {
  auto fix = [sub](std::vector<uint32_t>& table) {
    for (uint32_t& v : table) v = v > sub ? v - sub : 0;
  };
  fix(head_);
  fix(head2_);
  fix(head3_);
  fix(links_);
  lowLimit_ = lowLimit_ > sub ? lowLimit_ - sub : 1;
}

// Match finders over the 4 MB window: hash buckets (fast levels) and binary trees (best levels).
// Both report, for one position, the matches of strictly increasing length, each at the
// smallest distance among those they see, and both know nothing of buffers: the caller passes
// a pointer to the position's bytes and the position's 32-bit stream number.
#ifndef KEX_PACK_MATCH_FINDER_H
#define KEX_PACK_MATCH_FINDER_H

#include <cstdint>
#include <vector>

#include "pack/lz_encoder_format.h"
#include "platform/le_bytes.h"

// Length of the common prefix of `a` and `b`, known to be at least `start`, at most `limit`:
// 8 bytes per compare, the first differing byte found from the lowest set bit of the XOR.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
  uint32_t len = start;
  while (len + 8 <= limit) {
    uint64_t x = LoadLe64(a + len) ^ LoadLe64(b + len);
    if (x != 0) return len + static_cast<uint32_t>(__builtin_ctzll(x) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

struct LzMatch {
  uint32_t len;   // bytes
  uint32_t dist;  // 1 .. kMaxDistance
};

enum class FinderKind : uint8_t {
  kBuckets,  // per 4-byte hash the last `ways` positions with their first 8 bytes: a lookup
             // touches one bucket and reads the window only for 8-byte matches
  kTree,     // binary trees over 4-byte hashes: every match, searched `depth` nodes deep
};

struct MatchFinderConfig {
  FinderKind kind = FinderKind::kBuckets;
  int hashBits = 16;        // size of the main hash table (2^hashBits buckets or tree roots)
  int ways = 8;             // buckets: positions kept per hash value
  int depth = 16;           // trees: nodes visited per position
  int niceLength = 64;      // a match this long ends the search
};

// Largest number of matches GetMatches can report (one per length at most).
constexpr int kMaxMatchesPerPosition = lzenc::kMaxMatch + 1;

class MatchFinder {
 public:
  // Allocates the tables (false when memory is short).
  bool Init(const MatchFinderConfig& requested);

  // Makes every position below `pos` unreachable (a fresh stream starts at `pos`, which is >= 1).
  void Reset(uint32_t pos);

  // Inserts position `pos` (whose bytes start at `cur`) and writes its matches to `out`, at
  // most `lenLimit` bytes long; returns their count. Needs lenLimit >= 4: the finder reads only
  // the first lenLimit bytes at `cur` (and up to 8 more, which it ignores) and keeps no position
  // whose bytes it could not compare in full. Positions increase from call to call (GetMatches or
  // Skip), each inserted once.
  int GetMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out);

  // Inserts position `pos` without reporting matches.
  void Skip(const uint8_t* cur, uint32_t pos, uint32_t lenLimit);

  // Matches at `pos` longer than `bestLen`, as GetMatches reports them, without inserting the
  // position (for positions whose following bytes are not final yet; see InsertLimit).
  int Search(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out) const;

  // Smallest lenLimit with which a position may be inserted. A tree orders its positions by
  // their bytes up to the limit they were inserted with and takes positions equal that far as
  // equal: one inserted with a shorter limit than the searches use breaks the order the
  // searches rely on. Buckets only need their 8-byte keys.
  uint32_t InsertLimit() const {
    return config.kind == FinderKind::kTree ? static_cast<uint32_t>(config.niceLength) : 8;
  }

  // Subtracts `sub` from every stored position (those below it become empty), so that stream
  // numbers can keep growing past 2^32.
  void Normalize(uint32_t sub);

  int NiceLength() const { return config.niceLength; }

 private:
  int FindShort(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out);
  int ShortCandidates(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t best, uint32_t c2,
                      uint32_t c3, LzMatch* out) const;
  int BucketSearch(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out) const;
  int TreeSearch(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out) const;
  int BucketMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out);
  void BucketInsert(const uint8_t* cur, uint32_t pos, uint32_t bucket);
  template <bool kCollect>
  int TreeInsert(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out);
  uint32_t MainHash(const uint8_t* cur) const;

  MatchFinderConfig config;
  std::vector<uint32_t> head;    // trees: main hash -> newest position, its tree's root (0 = none)
  std::vector<uint32_t> head2;   // 2-byte value -> newest position (short matches)
  std::vector<uint32_t> head3;   // 3-byte hash -> newest position
  std::vector<uint32_t> links;   // trees: 2 per window slot (smaller, larger subtree)
  std::vector<uint32_t> bucketPos;   // buckets: `ways` positions per hash value (0 = none)
  std::vector<uint64_t> bucketKey;   // their first 8 bytes
  std::vector<uint8_t> bucketNext;   // per bucket: the way written next (the oldest)
  uint32_t lowLimit = 1;         // positions below this are unreachable
};

#endif

// Match finders over the 4 MB window: hash chains (fast levels) and binary trees (best levels).
// Both report, for one position, the matches of strictly increasing length, each at the
// smallest distance that reaches it, and both know nothing of buffers: the caller passes a
// pointer to the position's bytes and the position's 32-bit stream number.
#ifndef KEX_PACK_MATCH_FINDER_H
#define KEX_PACK_MATCH_FINDER_H

#include <cstdint>
#include <vector>

#include "pack/lz_encoder_format.h"

struct LzMatch {
  uint32_t len;   // bytes
  uint32_t dist;  // 1 .. kMaxDistance
};

struct MatchFinderConfig {
  bool binaryTree = false;  // binary trees over 4-byte hashes, else hash chains
  int hashBits = 16;        // size of the main hash table (2^hashBits heads)
  int hashBytes = 4;        // hash chains: bytes hashed (3 or 4); binary trees always use 4
  int depth = 16;           // candidates visited per position
  int niceLength = 64;      // a match this long ends the search
  int goodLength = 1000;    // hash chains: past a match this long, a quarter of the depth is left
};

// Largest number of matches GetMatches can report (one per length at most).
constexpr int kMaxMatchesPerPosition = lzenc::kMaxMatch + 1;

class MatchFinder {
 public:
  // Allocates the tables (false when memory is short).
  bool Init(const MatchFinderConfig& config);

  // Makes every position below `pos` unreachable (a fresh stream starts at `pos`, which is >= 1).
  void Reset(uint32_t pos);

  // Inserts position `pos` (whose bytes start at `cur`) and writes its matches to `out`, at
  // most `lenLimit` bytes long; returns their count. Needs lenLimit >= 4 and the 4 bytes at
  // `cur` to be final; the caller keeps `pos` increasing by one per call (GetMatches or Skip).
  int GetMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out);

  // Inserts position `pos` without reporting matches.
  void Skip(const uint8_t* cur, uint32_t pos, uint32_t lenLimit);

  // Subtracts `sub` from every stored position (those below it become empty), so that stream
  // numbers can keep growing past 2^32.
  void Normalize(uint32_t sub);

  int NiceLength() const { return config_.niceLength; }

 private:
  int FindShort(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, LzMatch* out);
  int ChainMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out);
  int TreeMatches(const uint8_t* cur, uint32_t pos, uint32_t lenLimit, uint32_t bestLen, LzMatch* out);
  void TreeSkip(const uint8_t* cur, uint32_t pos, uint32_t lenLimit);
  uint32_t MainHash(const uint8_t* cur) const;

  MatchFinderConfig config_;
  std::vector<uint32_t> head_;   // main hash -> newest position with that hash (0 = none)
  std::vector<uint32_t> head2_;  // 2-byte value -> newest position (short matches)
  std::vector<uint32_t> head3_;  // 3-byte hash -> newest position (binary trees and 4-byte chains)
  std::vector<uint32_t> links_;  // chains: 1 per window slot; trees: 2 (smaller, larger) per slot
  uint32_t lowLimit_ = 1;        // positions below this are unreachable
};

#endif

// Package-merge code lengths and canonical code words. The alphabets are small (at most 320
// symbols, at most 15 bits), so the merge lists live in fixed arrays on the stack.
#include "pack/huffman.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxLevels = 16;
constexpr int kMaxItems = 2 * kHuffmanMaxSymbols;

// One coin of the package-merge: a leaf (a symbol's coin of this denomination) or a package
// of two coins of the next smaller denomination.
struct Coin {
  uint64_t weight;
  int16_t leaf;  // index into the sorted leaves, or -1 for a package
};

struct Leaf {
  uint32_t freq;
  int16_t symbol;
};

}  // namespace

void BuildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths) {
  std::memset(lengths, 0, static_cast<size_t>(count));
  Leaf leaves[kHuffmanMaxSymbols];
  int n = 0;
  for (int s = 0; s < count; ++s) {
    if (freqs[s] != 0) leaves[n++] = Leaf{freqs[s], static_cast<int16_t>(s)};
  }
  if (n == 0) return;
  if (n <= 2) {
    for (int i = 0; i < n; ++i) lengths[leaves[i].symbol] = 1;
    return;
  }
  std::stable_sort(leaves, leaves + n, [](const Leaf& a, const Leaf& b) { return a.freq < b.freq; });

  // lists[d] holds the coins of denomination 2^-(d+1); the deepest list is the leaves alone.
  static thread_local Coin lists[kMaxLevels][kMaxItems];
  int sizes[kMaxLevels];
  const int deepest = maxLength - 1;
  for (int i = 0; i < n; ++i) lists[deepest][i] = Coin{leaves[i].freq, static_cast<int16_t>(i)};
  sizes[deepest] = n;
  for (int d = deepest - 1; d >= 0; --d) {
    const Coin* below = lists[d + 1];
    int packages = sizes[d + 1] / 2;
    int li = 0, pi = 0, out = 0;
    while (li < n || pi < packages) {
      uint64_t pw = pi < packages ? below[2 * pi].weight + below[2 * pi + 1].weight : 0;
      if (pi >= packages || (li < n && leaves[li].freq <= pw)) {
        lists[d][out++] = Coin{leaves[li].freq, static_cast<int16_t>(li)};
        ++li;
      } else {
        lists[d][out++] = Coin{pw, -1};
        ++pi;
      }
    }
    sizes[d] = out;
  }

  // Take the 2n - 2 cheapest coins of the largest denomination; every package taken brings in
  // the first two unused coins of the list below it.
  int take = 2 * n - 2;
  for (int d = 0; d <= deepest && take > 0; ++d) {
    int packagesTaken = 0;
    for (int i = 0; i < take; ++i) {
      const Coin& c = lists[d][i];
      if (c.leaf >= 0) {
        ++lengths[leaves[c.leaf].symbol];
      } else {
        ++packagesTaken;
      }
    }
    take = 2 * packagesTaken;
  }
}

bool BuildCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  uint32_t lengthCount[kMaxLevels + 1] = {};
  for (int s = 0; s < count; ++s) ++lengthCount[lengths[s]];
  lengthCount[0] = 0;
  uint32_t next[kMaxLevels + 1] = {};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxLevels; ++len) {
    code = (code + lengthCount[len - 1]) << 1;
    next[len] = code;
    if (next[len] + lengthCount[len] > (1u << len)) return false;
  }
  for (int s = 0; s < count; ++s) {
    int len = lengths[s];
    codes[s] = len ? static_cast<uint16_t>(next[len]++) : 0;
  }
  return true;
}

uint64_t CodedBits(const uint32_t* freqs, const uint8_t* lengths, int count, uint32_t missingCost) {
  uint64_t bits = 0;
  for (int s = 0; s < count; ++s) {
    if (freqs[s] == 0) continue;
    bits += static_cast<uint64_t>(freqs[s]) * (lengths[s] ? lengths[s] : missingCost);
  }
  return bits;
}

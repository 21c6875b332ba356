// Length-limited code lengths and canonical codes: optimal when the limit does not bind, never
// past the limit when it does, complete codes (Kraft sum exactly 1), and canonical words that a
// canonical decoder walks back to the right symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "pack/huffman.h"

namespace {

// Depths of an unlimited Huffman code, by the textbook merge of the two lightest nodes.
std::vector<int> UnlimitedDepths(const std::vector<uint32_t>& freqs) {
  using Node = std::pair<uint64_t, int>;  // weight, node index
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> q;
  std::vector<int> parent;
  for (size_t i = 0; i < freqs.size(); ++i) {
    parent.push_back(-1);
    if (freqs[i]) q.push({freqs[i], static_cast<int>(i)});
  }
  while (q.size() > 1) {
    Node a = q.top();
    q.pop();
    Node b = q.top();
    q.pop();
    int id = static_cast<int>(parent.size());
    parent.push_back(-1);
    parent[a.second] = parent[b.second] = id;
    q.push({a.first + b.first, id});
  }
  std::vector<int> depth(freqs.size(), 0);
  for (size_t i = 0; i < freqs.size(); ++i) {
    if (!freqs[i]) continue;
    int d = 0;
    for (int n = static_cast<int>(i); parent[n] >= 0; n = parent[n]) ++d;
    depth[i] = d ? d : 1;
  }
  return depth;
}

// A valid but not optimal limited code: clamp to the limit, then lengthen the longest codes
// below it (lightest first) until the Kraft sum fits.
uint64_t ClampedCost(const std::vector<uint32_t>& freqs, const std::vector<int>& depth, int maxLength) {
  std::vector<int> len(depth);
  for (int& l : len) l = std::min(l, maxLength);
  auto kraft = [&] {
    uint64_t k = 0;
    for (int l : len)
      if (l) k += uint64_t{1} << (maxLength - l);
    return k;
  };
  while (kraft() > (uint64_t{1} << maxLength)) {
    int pick = -1;
    for (size_t i = 0; i < len.size(); ++i) {
      if (!len[i] || len[i] >= maxLength) continue;
      if (pick < 0 || len[i] > len[pick] || (len[i] == len[pick] && freqs[i] < freqs[pick])) pick = static_cast<int>(i);
    }
    ++len[pick];
  }
  uint64_t cost = 0;
  for (size_t i = 0; i < len.size(); ++i) cost += uint64_t{freqs[i]} * len[i];
  return cost;
}

// Kraft sum scaled by 2^maxLength.
uint64_t KraftSum(const std::vector<uint8_t>& lengths, int maxLength) {
  uint64_t sum = 0;
  for (uint8_t l : lengths)
    if (l) sum += uint64_t{1} << (maxLength - l);
  return sum;
}

std::vector<uint8_t> Lengths(const std::vector<uint32_t>& freqs, int maxLength) {
  std::vector<uint8_t> lengths(freqs.size());
  BuildCodeLengths(freqs.data(), static_cast<int>(freqs.size()), maxLength, lengths.data());
  return lengths;
}

struct FreqCase {
  const char* name;
  std::vector<uint32_t> freqs;
  int maxLength;
};

std::vector<uint32_t> Fibonacci(int n) {
  std::vector<uint32_t> f{1, 1};
  while (static_cast<int>(f.size()) < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
  return f;
}

std::vector<uint32_t> RandomFreqs(uint32_t seed, int n, int zeroOneIn) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> f(n);
  for (auto& v : f) {
    v = rng() % zeroOneIn == 0 ? 0 : 1 + rng() % 5000;
  }
  return f;
}

class CodeLengths : public ::testing::TestWithParam<FreqCase> {};

TEST_P(CodeLengths, OptimalWithinLimitAndComplete) {
  const FreqCase& c = GetParam();
  std::vector<uint8_t> lengths = Lengths(c.freqs, c.maxLength);
  int used = 0;
  for (size_t i = 0; i < c.freqs.size(); ++i) {
    EXPECT_EQ(c.freqs[i] != 0, lengths[i] != 0) << "symbol " << i;
    EXPECT_LE(lengths[i], c.maxLength) << "symbol " << i;
    used += c.freqs[i] != 0;
  }
  if (used >= 2) {
    EXPECT_EQ(KraftSum(lengths, c.maxLength), uint64_t{1} << c.maxLength);
  }
  uint64_t cost = CodedBits(c.freqs.data(), lengths.data(), static_cast<int>(lengths.size()));
  std::vector<int> depth = UnlimitedDepths(c.freqs);
  uint64_t unlimited = 0;
  for (size_t i = 0; i < depth.size(); ++i) unlimited += uint64_t{c.freqs[i]} * depth[i];
  if (*std::max_element(depth.begin(), depth.end()) <= c.maxLength) {
    EXPECT_EQ(cost, unlimited);
  } else {
    EXPECT_GT(cost, unlimited);
    EXPECT_LE(cost, ClampedCost(c.freqs, depth, c.maxLength));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Huffman, CodeLengths,
    ::testing::Values(FreqCase{"two", {5, 9}, 15}, FreqCase{"three", {1, 1, 2}, 15},
                      FreqCase{"fibonacci_unbound", Fibonacci(12), 15},
                      FreqCase{"fibonacci_bound", Fibonacci(30), 15},
                      FreqCase{"fibonacci_tight", Fibonacci(20), 7},
                      FreqCase{"random_main", RandomFreqs(7, 299, 4), 15},
                      FreqCase{"random_main_tight", RandomFreqs(7, 299, 4), 9},
                      FreqCase{"random_sparse", RandomFreqs(8, 60, 2), 15},
                      FreqCase{"lengths_code", RandomFreqs(9, 20, 3), 15},
                      FreqCase{"all_equal_256", std::vector<uint32_t>(256, 3), 8}),
    [](const ::testing::TestParamInfo<FreqCase>& i) { return std::string(i.param.name); });

TEST(Huffman, SingleSymbolGetsOneBit) {
  std::vector<uint32_t> f(17, 0);
  f[11] = 40;
  std::vector<uint8_t> lengths = Lengths(f, 15);
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(lengths[i], i == 11 ? 1 : 0);
}

TEST(Huffman, NothingUsedGivesNoLengths) {
  std::vector<uint32_t> f(28, 0);
  std::vector<uint8_t> lengths = Lengths(f, 15);
  EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 0), 28);
}

// Canonical words: shorter codes first, lower symbols first within a length, prefix-free; a
// decoder that counts codes per length finds every symbol from its word.
TEST(Huffman, CanonicalCodesDecodeBack) {
  std::vector<uint32_t> f = RandomFreqs(21, 299, 3);
  std::vector<uint8_t> lengths = Lengths(f, 15);
  std::vector<uint16_t> codes(f.size());
  ASSERT_TRUE(BuildCanonicalCodes(lengths.data(), static_cast<int>(f.size()), codes.data()));
  int count[16] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  for (size_t s = 0; s < f.size(); ++s) {
    if (!lengths[s]) continue;
    // Walk the word bit by bit as a canonical decoder does.
    uint32_t code = 0, first = 0, index = 0;
    int len = 0;
    for (len = 1; len <= 15; ++len) {
      code = (code << 1) | ((codes[s] >> (lengths[s] - len)) & 1);
      if (code < first + static_cast<uint32_t>(count[len])) break;
      index += count[len];
      first = (first + count[len]) << 1;
    }
    ASSERT_EQ(len, lengths[s]) << "symbol " << s;
    uint32_t k = index + (code - first);
    // The k-th symbol in (length, symbol) order must be s.
    std::vector<std::pair<int, int>> order;
    for (size_t t = 0; t < f.size(); ++t)
      if (lengths[t]) order.push_back({lengths[t], static_cast<int>(t)});
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order[k].second, static_cast<int>(s));
  }
}

TEST(Huffman, OversubscribedLengthsAreRejected) {
  const uint8_t lengths[3] = {1, 1, 1};
  uint16_t codes[3];
  EXPECT_FALSE(BuildCanonicalCodes(lengths, 3, codes));
}

}  // namespace

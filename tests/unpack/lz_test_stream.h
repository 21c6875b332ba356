// Test-only helpers for building packed LZ streams by hand: an MSB-first bit writer, canonical
// Huffman codes from chosen lengths, the table-set writer, and a PackedStream over memory that
// can deliver its input in small pieces or fail.
#ifndef KEX_TESTS_UNPACK_LZ_TEST_STREAM_H
#define KEX_TESTS_UNPACK_LZ_TEST_STREAM_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/lz_tables.h"
#include "unpack/packed_stream.h"

namespace lztest {

// Writes bit fields most significant bit first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    while (bits > 0) {
      if (bitCount % 8 == 0) bytes.push_back(0);
      int room = 8 - static_cast<int>(bitCount % 8);
      int take = bits < room ? bits : room;
      uint32_t part = (value >> (bits - take)) & ((1u << take) - 1);
      bytes.back() |= static_cast<uint8_t>(part << (room - take));
      bits -= take;
      bitCount += take;
    }
  }
  void PutBit(uint32_t bit) { Put(bit & 1, 1); }
  void AlignToByte() {
    while (bitCount % 8 != 0) PutBit(0);
  }
  void PutBytes(const std::vector<uint8_t>& data) {
    for (uint8_t b : data) Put(b, 8);
  }
  size_t BitCount() const { return bitCount; }
  // The stream so far, the last byte padded with zero bits.
  const std::vector<uint8_t>& Bytes() const { return bytes; }

 private:
  std::vector<uint8_t> bytes;
  size_t bitCount = 0;
};

// A canonical code from code lengths: shorter codes first, lower symbols first within a length.
class CanonicalCode {
 public:
  CanonicalCode() = default;
  explicit CanonicalCode(const std::vector<uint8_t>& lengths) : lengths(lengths), codes(lengths.size()) {
    uint32_t count[16] = {};
    for (uint8_t len : lengths) ++count[len];
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len <= 15; ++len) {
      code = (code + count[len - 1]) << 1;
      next[len] = code;
    }
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    }
  }
  void Put(BitWriter& w, uint32_t symbol) const {
    ASSERT_LT(symbol, lengths.size());
    ASSERT_NE(lengths[symbol], 0) << "symbol " << symbol << " has no code";
    w.Put(codes[symbol], lengths[symbol]);
  }
  uint8_t Length(uint32_t symbol) const { return lengths[symbol]; }

 private:
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
};

// The four codes of one LZ table set, from its 404 lengths.
struct LzCodes {
  explicit LzCodes(const std::vector<uint8_t>& all) : lengths(all) {
    auto part = [&](int from, int count) {
      return CanonicalCode(std::vector<uint8_t>(all.begin() + from, all.begin() + from + count));
    };
    main = part(0, kMainSymbols);
    dist = part(kMainSymbols, kDistSymbols);
    lowDist = part(kMainSymbols + kDistSymbols, kLowDistSymbols);
    repLen = part(kMainSymbols + kDistSymbols + kLowDistSymbols, kRepLenSymbols);
  }
  std::vector<uint8_t> lengths;  // all 404
  CanonicalCode main, dist, lowDist, repLen;
};

// A table set in which every symbol of each code has the same length: main 9 bits (symbol s is
// sent as s in 9 bits), distance slots 6, low distance 5, repeat lengths 5.
inline std::vector<uint8_t> UniformLengths() {
  std::vector<uint8_t> l(kTableLengths);
  for (int i = 0; i < kTableLengths; ++i) {
    l[i] = i < kMainSymbols ? 9 : i < kMainSymbols + kDistSymbols ? 6 : 5;
  }
  return l;
}

// Writes a table set: the byte alignment, the two header bits, the 20 lengths of the bit-length
// code (all 5: symbol s is s in 5 bits), and each of the 404 lengths as its difference to
// `previous` (null: absolute lengths, bit 14 clear).
inline void PutTableSet(BitWriter& w, const std::vector<uint8_t>& lengths,
                        const std::vector<uint8_t>* previous = nullptr) {
  w.AlignToByte();
  w.Put(0, 1);                       // bit 15: an LZ block
  w.Put(previous ? 1 : 0, 1);        // bit 14: lengths are changes to the previous set
  for (int i = 0; i < kLengthsSymbols; ++i) w.Put(5, 4);  // bit-length code: 20 x length 5
  for (int i = 0; i < kTableLengths; ++i) {
    uint32_t base = previous ? (*previous)[i] : 0;
    w.Put((lengths[i] - base) & 15, 5);  // symbol 0..15: the length minus the previous one
  }
}

// A distance as a slot and its extra bits (high part and, from slot 10 on, the low 4 bits).
struct DistanceFields {
  uint32_t slot;
  uint32_t extra;      // all extra bits: distance - 1 - base
  uint32_t extraBits;  // their count
};
inline DistanceFields SplitDistance(uint32_t distance) {
  uint32_t slot = kDistSymbols - 1;
  while (kDistSlots.base[slot] + 1 > distance) --slot;
  return {slot, distance - 1 - kDistSlots.base[slot], kDistSlots.bits[slot]};
}

// PackedStream over memory. Reads return at most `maxRead` bytes each; once `failAfter` bytes
// have been delivered the next read fails with -1.
class MemoryStream : public PackedStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> input = {}) : input(std::move(input)) {}
  void SetInput(std::vector<uint8_t> data) {
    input = std::move(data);
    readPos = 0;
  }
  int ReadPacked(uint8_t* buffer, int count) override {
    EXPECT_GE(count, 0);
    EXPECT_EQ(count % 16, 0) << "reads are multiples of 16 bytes";
    if (readPos >= failAfter) return -1;
    size_t n = input.size() - readPos;
    if (n > static_cast<size_t>(count)) n = count;
    if (n > maxRead) n = maxRead;
    if (n > failAfter - readPos) n = failAfter - readPos;
    if (n) std::memcpy(buffer, input.data() + readPos, n);
    readPos += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    output.insert(output.end(), buffer, buffer + count);
    writeSizes.push_back(count);
  }

  std::vector<uint8_t> input;
  size_t readPos = 0;
  size_t maxRead = SIZE_MAX;
  size_t failAfter = SIZE_MAX;
  std::vector<uint8_t> output;
  std::vector<size_t> writeSizes;
};

}  // namespace lztest

#endif

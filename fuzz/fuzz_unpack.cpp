// Fuzz harness for the Unpacker: random packed bytes for unpack versions 29 and 36, as single
// entries or solid chains of up to four, each entry's size capped at 1 MB (no decompression
// bombs: decoding stops at the first flush past it). Checks that stay on in release builds:
// every byte written is counted, and a second decoder fed the same inputs writes the same
// bytes (no reads of memory the decoder never set). Input layout: flags byte (bit 0: version 36; bits 1-2: entries - 1; bit 3:
// input in 16-byte pieces), then per entry 3 bytes of expected size (20 bits used) and, except
// for the last entry, 2 bytes of packed length; then the packed bytes of the entries in turn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypt/crc32.h"
#include "unpack/unpacker.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// Serves one entry's bytes, optionally in 16-byte pieces; counts and checksums the output.
class FuzzStream : public PackedStream {
 public:
  void Start(const uint8_t* bytes, size_t size, bool pieces) {
    data = bytes;
    left = size;
    small = pieces;
    written = 0;
  }
  int ReadPacked(uint8_t* buffer, int count) override {
    Require(count >= 0 && count % 16 == 0);
    size_t n = left < static_cast<size_t>(count) ? left : static_cast<size_t>(count);
    if (small && n > 16) n = 16;
    if (n) std::memcpy(buffer, data, n);
    data += n;
    left -= n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    written += count;
    crc = Crc32(crc, buffer, count);
  }
  const uint8_t* data = nullptr;
  size_t left = 0;
  bool small = false;
  uint64_t written = 0;    // bytes of the current entry
  uint32_t crc = 0xFFFFFFFFu;  // over all entries
};

struct Entry {
  const uint8_t* data;
  size_t size;
  int64_t expected;
};

// One long-lived decoder (a fresh 4 MB window per input would cost more than the decoding).
// Every chain starts with a non-solid entry, which resets all but the state the format keeps
// across entries (the PPM model, the filter machine's memory).
struct Decoder {
  Decoder() : unpacker(io) {
    unpacker.Init();
    // Hostile programs would otherwise run 25,000,000 steps each.
    unpacker.SetFilterStepLimit(20000);
  }
  FuzzStream io;
  Unpacker unpacker;
};

// Decodes the chain; returns the CRC of everything written.
uint32_t DecodeChain(Decoder& d, const std::vector<Entry>& entries, int version, bool pieces) {
  d.io.crc = 0xFFFFFFFFu;
  bool solid = false;
  for (const Entry& e : entries) {
    d.io.Start(e.data, e.size, pieces);
    d.unpacker.SetExpectedSize(e.expected);
    d.unpacker.Run(version, solid);
    Require(static_cast<int64_t>(d.io.written) <= d.unpacker.ProducedSize());
    solid = true;
  }
  return d.io.crc;
}

}  // namespace

// Every decoder the input reaches (also those the reader and the driver make) runs filters with
// a low step limit and budget floor: hostile programs would otherwise take 25,000,000 steps a
// run and 100,000,000 an entry.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Unpacker::SetDefaultFilterLimits(20000, 200000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const int version = flags & 1 ? 36 : 29;
  const size_t count = 1 + ((flags >> 1) & 3);
  const bool pieces = (flags & 8) != 0;
  size_t pos = 1;
  std::vector<Entry> entries(count);
  std::vector<size_t> lengths(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (pos + 3 > size) return 0;
    entries[i].expected = (data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16) & 0xFFFFF;
    pos += 3;
    if (i + 1 < count) {
      if (pos + 2 > size) return 0;
      lengths[i] = data[pos] | data[pos + 1] << 8;
      pos += 2;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    size_t left = size - pos;
    size_t n = i + 1 < count && lengths[i] < left ? lengths[i] : left;
    if (i + 1 == count) n = left;
    entries[i].data = data + pos;
    entries[i].size = n;
    pos += n;
  }
  // Two decoders fed the same inputs in step must write the same bytes: a read of memory the
  // decoder never set would make them drift apart.
  static Decoder* first = new Decoder;
  static Decoder* second = new Decoder;
  Require(DecodeChain(*first, entries, version, pieces) == DecodeChain(*second, entries, version, pieces));
  return 0;
}

// MemoryStream: the PackedStream of the decoding benchmarks. Packed bytes come from a buffer in
// memory; decoded bytes are copied into `out` when one is given (the caller compares it with the
// input after the runs), else only counted, as zlib's inflate leaves its output where it wrote it.
#ifndef KEX_BENCH_MEMORY_STREAM_H
#define KEX_BENCH_MEMORY_STREAM_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/packed_stream.h"

class MemoryStream : public PackedStream {
 public:
  explicit MemoryStream(const std::vector<uint8_t>& packed, std::vector<uint8_t>* out = nullptr)
      : packed(packed), out(out) {}
  // The next decode starts at the first packed byte.
  void Rewind() {
    pos = 0;
    written = 0;
  }
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(static_cast<size_t>(count), packed.size() - pos);
    std::memcpy(buffer, packed.data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    if (out && written + count <= out->size()) std::memcpy(out->data() + written, buffer, count);
    written += count;
  }
  const std::vector<uint8_t>& packed;  // the whole packed stream
  std::vector<uint8_t>* out;           // decoded bytes up to its size; null: none kept
  size_t pos = 0;                      // next packed byte
  size_t written = 0;                  // decoded bytes so far
};

#endif  // KEX_BENCH_MEMORY_STREAM_H

// Fuzz harness for PPM blocks through the Unpacker: the input is the packed data of an entry,
// with its first byte forced to a PPM block header with new parameters (bits 7 and 5: every run
// starts a fresh model, so one Unpacker serves all runs) and the area capped at 2 MB. Layout: an options byte (bit 0: a second, solid entry follows; bits 1-7: where the
// input splits between the two, in 1/128ths), then the packed bytes. Checks that stay on in
// release builds: the output never exceeds the expected size by more than a window of filter
// output, and a run ends (the input is finite and PPM reads past its end stop at the buffer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "unpack/unpacker.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

constexpr int64_t kExpected = 1 << 16;  // output cap of each entry: decoding stops at the flush past it

class FuzzStream : public PackedStream {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  int64_t written = 0;
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = size - pos;
    if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
    if (n) std::memcpy(buffer, data + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    Require(buffer != nullptr || count == 0);
    written += static_cast<int64_t>(count);
  }
};

void RunEntry(Unpacker& unpacker, FuzzStream& io, const uint8_t* data, size_t size, bool solid) {
  io.data = data;
  io.size = size;
  io.pos = 0;
  io.written = 0;
  unpacker.SetExpectedSize(kExpected);
  unpacker.Run(29, solid);
  Require(io.written <= kExpected + 0x400000);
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
  if (size < 2) return 0;
  const uint8_t options = data[0];
  std::vector<uint8_t> packed(data + 1, data + size);
  packed[0] |= 0xA0;                       // a PPM block with new parameters
  if (packed.size() > 1) packed[1] &= 0x01;  // at most 2 MB
  size_t split = packed.size();
  if (options & 1) split = packed.size() * (options >> 1) / 128;

  // One Unpacker for all runs (its 4 MB window is costly to allocate); a non-solid entry resets
  // it, and the header above restarts the model.
  static FuzzStream io;
  static Unpacker* unpacker = new Unpacker(io);
  if (!unpacker->Init()) return 0;
  RunEntry(*unpacker, io, packed.data(), split, false);
  if (options & 1) RunEntry(*unpacker, io, packed.data() + split, packed.size() - split, true);
  return 0;
}

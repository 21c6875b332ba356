// MSB-first bit writer over a growable byte vector: the first bit written becomes the most
// significant bit of the first byte, as the LZ decoder and the filter record reader read them.
// Used by the LZ encoder and by tests that build streams field by field.
#ifndef KEX_PACK_BIT_WRITER_H
#define KEX_PACK_BIT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

class BitWriter {
 public:
  // Appends the low `count` bits of `value` (0 <= count <= 32), most significant first.
  void Write(uint32_t value, int count) {
    if (count == 0) return;
    acc_ = (acc_ << count) | (static_cast<uint64_t>(value) & ((uint64_t{1} << count) - 1));
    accBits_ += count;
    while (accBits_ >= 8) {
      accBits_ -= 8;
      bytes_.push_back(static_cast<uint8_t>(acc_ >> accBits_));
    }
  }

  // Pads with zero bits up to the next byte boundary.
  void AlignToByte() {
    if (accBits_ > 0) Write(0, 8 - accBits_);
  }

  // Bits written so far.
  uint64_t BitCount() const { return static_cast<uint64_t>(bytes_.size()) * 8 + accBits_; }
  bool IsAligned() const { return accBits_ == 0; }

  // Complete bytes so far (the partial last byte stays inside).
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // Hands over the complete bytes and keeps the partial byte for later writes.
  void TakeBytes(std::vector<uint8_t>* out) {
    out->swap(bytes_);
    bytes_.clear();
  }
  // Aligns and returns everything written.
  std::vector<uint8_t> Finish() {
    AlignToByte();
    std::vector<uint8_t> out;
    out.swap(bytes_);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;  // complete bytes in stream order
  uint64_t acc_ = 0;            // pending bits; the low accBits_ bits are not yet in bytes_
  int accBits_ = 0;             // 0..7 between calls
};

#endif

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
    acc = (acc << count) | (static_cast<uint64_t>(value) & ((uint64_t{1} << count) - 1));
    accBits += count;
    while (accBits >= 8) {
      accBits -= 8;
      bytes.push_back(static_cast<uint8_t>(acc >> accBits));
    }
  }

  // Pads with zero bits up to the next byte boundary.
  void AlignToByte() {
    if (accBits > 0) Write(0, 8 - accBits);
  }

  // Bits written so far.
  uint64_t BitCount() const { return static_cast<uint64_t>(bytes.size()) * 8 + accBits; }
  bool IsAligned() const { return accBits == 0; }

  // Complete bytes so far (the partial last byte stays inside).
  const std::vector<uint8_t>& Bytes() const { return bytes; }
  // Hands over the complete bytes and keeps the partial byte for later writes.
  void TakeBytes(std::vector<uint8_t>* out) {
    out->swap(bytes);
    bytes.clear();
  }
  // Aligns and returns everything written.
  std::vector<uint8_t> Finish() {
    AlignToByte();
    std::vector<uint8_t> out;
    out.swap(bytes);
    return out;
  }

 private:
  std::vector<uint8_t> bytes;   // complete bytes in stream order
  uint64_t acc = 0;             // pending bits; the low accBits bits are not yet in bytes
  int accBits = 0;              // 0..7 between calls
};

#endif

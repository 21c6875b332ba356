// The two calls through which a decoder touches I/O: packed bytes in, decoded bytes out.
// `PackedDataIO` implements them over an archive and a file or memory; tests implement them
// over memory buffers.
#ifndef KEX_UNPACK_PACKED_STREAM_H
#define KEX_UNPACK_PACKED_STREAM_H

#include <cstddef>
#include <cstdint>

class PackedStream {
 public:
  virtual ~PackedStream() = default;
  // Places up to `count` packed bytes in `buffer`: the count placed, 0 at the end of the
  // entry's packed data, -1 on failure.
  virtual int ReadPacked(uint8_t* buffer, int count) = 0;
  // Takes `count` decoded bytes.
  virtual void WriteUnpacked(const uint8_t* buffer, size_t count) = 0;
};

#endif

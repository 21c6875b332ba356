// `LzEncoder`: the LZ packer. Takes the bytes of one entry or of a solid chain of entries and
// produces the packed data of each entry (unpack version 29): Huffman-coded LZ blocks over a
// 4 MB window, with filter records for x86 code and fixed-width samples where they pay.
// Output goes to a `PackedSink` in stream order; an entry of a solid chain may be completed
// only after some of the next entry's bytes have been written (up to about 1.2 MB later).
#ifndef KEX_PACK_LZ_ENCODER_H
#define KEX_PACK_LZ_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Receives packed bytes. All bytes belong to the oldest entry not yet completed; EndPacked
// says that entry's data is complete.
class PackedSink {
 public:
  virtual ~PackedSink() = default;
  virtual void WritePacked(const uint8_t* data, size_t count) = 0;
  virtual void EndPacked() = 0;
};

struct LzEncoderOptions {
  int level = 3;         // 1 (fastest) .. 5 (best); the archive's method byte is 0x30 + level
  bool filters = true;   // try x86 and delta filters
};

class LzEncoderImpl;

class LzEncoder {
 public:
  explicit LzEncoder(PackedSink* sink);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Allocates the window and the match finder for the level (false when memory is short).
  bool Init(const LzEncoderOptions& options);

  // Starts an entry. With `solid` off the entry starts a new stream (the decoder resets), and
  // every earlier entry must have been completed (Flush). With `solid` on it continues the
  // stream of the previous entries (the archive marks it as a solid entry).
  void BeginEntry(bool solid);
  void Write(const uint8_t* data, size_t count);
  void EndEntry();

  // Completes every entry ended so far. Call it after the last entry of a stream.
  void Flush();

  // Bytes that another coder of the same stream (PPM blocks) puts into the decoder's window
  // between two entries: they join the window and the match finder without being coded, so
  // that later entries can refer to them. Completes the entries before (Flush): the last one
  // announces a table set for the next. Starts the stream when it has not begun.
  void AddHistory(const uint8_t* data, size_t count);

 private:
  std::unique_ptr<LzEncoderImpl> impl_;
};

// Packs one entry in memory as a stream of its own (for comments, subheaders and tests).
bool LzCompressBuffer(const uint8_t* data, size_t size, const LzEncoderOptions& options,
                      std::vector<uint8_t>* packed);

#endif

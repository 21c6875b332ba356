// `LzEncoder`: the LZ packer. Takes the bytes of one entry or of a solid chain of entries and
// produces the packed data of each entry (unpack version 29): Huffman-coded LZ blocks over a
// 4 MB window, with filter records for x86 code and fixed-width samples where they pay.
// Output goes to a `PackedOutput` as it is made; each entry's data is complete when EndEntry
// returns (deferred entries: by the next Flush). Entries of a solid chain share the window, the
// distance history and, when that is cheaper, the codes of the block before.
#ifndef KEX_PACK_LZ_ENCODER_H
#define KEX_PACK_LZ_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Receives the packed bytes of the current entry; EndPacked says the entry's data is complete.
class PackedOutput {
 public:
  virtual ~PackedOutput() = default;
  virtual void WritePacked(const uint8_t* data, size_t count) = 0;
  virtual void EndPacked() = 0;
};

struct LzEncoderOptions {
  int level = 3;         // 1 (fastest) .. 5 (best); the archive's method byte is 0x30 + level
  bool filters = true;   // try x86 and delta filters
  // Parsing threads. With more than one, the stream is parsed in segments side by side, each on
  // a match finder of its own that first takes in the `warmupBytes` before the segment; the
  // tokens are coded in order as one thread's would be. A segment's first matches reach no
  // further back than the warm-up, so the output is a little larger than one thread's.
  int threads = 1;
  uint32_t segmentBytes = 8u << 20;  // bytes per segment (several parse chunks)
  uint32_t warmupBytes = 4u << 20;   // at most the window (4 MB)
  // The entries of a solid stream wait until a batch of segments has come (their data may then
  // end after EndEntry returns, entry by entry in order, each ended by EndPacked); Flush packs
  // the rest. Small entries so share the threads with the large ones, and at -m4 and -m5 blocks
  // and table sets with each other (on one thread as well).
  bool deferEntries = false;
};

class LzEncoderImpl;

class LzEncoder {
 public:
  explicit LzEncoder(PackedOutput* output);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // Allocates the window and the match finder for the level (false when memory is short).
  bool Init(const LzEncoderOptions& options);

  // Starts an entry. With `solid` off the entry starts a new stream (the decoder resets); with
  // `solid` on it continues the stream of the entries before (the archive marks it as a solid
  // entry; the first entry of a stream is never solid).
  void BeginEntry(bool solid);
  // Says how many bytes the entry begun last will have (a hint; 0 when unknown). With threads
  // and entries that are not deferred, the entry is then shared out in segments of equal size
  // (up to twice segmentBytes), so that each thread gets as many bytes as the others.
  void ExpectEntryBytes(uint64_t bytes);
  void Write(const uint8_t* data, size_t count);
  // Packs the rest of the entry and completes its data at the output (with deferEntries: marks
  // its end; its data is complete by the next Flush).
  void EndEntry();
  // Completes the data of every entry ended so far.
  void Flush();

  // Bytes that another coder of the same stream (PPM blocks) puts into the decoder's window
  // between two entries: they join the window and the match finder without being coded, so
  // that later entries can refer to them. `prefix` gets the bytes that the other coder's entry
  // must start with: when the decoder holds LZ codes, the end code that announces a new block
  // header (the other coder's), else nothing. Starts the stream when it has not begun.
  void AddHistory(const uint8_t* data, size_t count, std::vector<uint8_t>* prefix);
  // Ends the other coder's entry whose AddHistory prefix was not empty: the other coder has
  // ended its blocks with the code for a next block, and `suffix` gets the LZ block and end code
  // that complete the entry, so that it ends in LZ mode and the next entry starts with a block
  // header (the decoder holds no table set then, however it treats one read before the switch).
  void ReturnAfterHistory(std::vector<uint8_t>* suffix);

 private:
  std::unique_ptr<LzEncoderImpl> impl;
};

// Packs one entry in memory as a stream of its own (for comments, subheaders and tests).
bool LzCompressBuffer(const uint8_t* data, size_t size, const LzEncoderOptions& options,
                      std::vector<uint8_t>* packed);

#endif

// `LzEntryEncoder`: the LZ packer behind the archive builder's EntryEncoder seam. Methods 0x31
// (fastest) to 0x35 (best), unpack version 29; with `solid` all entries form one stream and
// every entry after the first is marked solid. Comments are packed as streams of their own.
#ifndef KEX_PACK_LZ_ENCODER_ENTRY_H
#define KEX_PACK_LZ_ENCODER_ENTRY_H

#include <cstdint>

#include "pack/archive_builder.h"
#include "pack/lz_encoder.h"

// Told how far the current entry has got (`done` of `size` bytes read), after every piece.
class EncodeProgress {
 public:
  virtual ~EncodeProgress() = default;
  virtual void EntryProgress(const char* name, uint64_t done, uint64_t size) = 0;
};

class LzEntryEncoder : public EntryEncoder {
 public:
  // `threads` parse each stream in segments side by side (see LzEncoderOptions).
  LzEntryEncoder(int level, bool solid, int threads = 1);
  ~LzEntryEncoder() override;

  // Allocates the encoder (false when memory is short).
  bool Init();
  void SetProgress(EncodeProgress* progress) { this->progress = progress; }

  uint8_t Method() const override { return static_cast<uint8_t>(0x30 + level); }
  uint8_t UnpackVersion() const override { return 29; }
  bool Solid() const override { return solid; }
  uint16_t EntryFlags() const override;
  void Encode(EntrySource& source, PackedSink& sink) override;
  bool PackComment(const Bytes& text, Bytes* packed) override;
  bool PreferStored(uint64_t packedSize, uint64_t unpackedSize) const override;
  // A solid stream on several threads defers: small entries join the batches of the large. At
  // the optimal levels one thread defers too: small entries then share blocks (see
  // SegmentParser).
  bool Defers() const override { return solid && (threads > 1 || level >= 4); }
  void SetDeferredOutput(PackedOutput* output) override { forward.deferred = output; }
  void Flush() override { encoder.Flush(); }

 private:
  // Hands the encoder's output to the builder's sink of the entry being packed, or when the
  // entries are deferred to the builder's output for them.
  class Forward : public PackedOutput {
   public:
    void WritePacked(const uint8_t* data, size_t count) override {
      if (deferred) {
        deferred->WritePacked(data, count);
      } else {
        sink->Write(data, count);
      }
    }
    void EndPacked() override {
      if (deferred) deferred->EndPacked();
    }
    PackedSink* sink = nullptr;
    PackedOutput* deferred = nullptr;
  };

  const int level;
  const bool solid;
  const int threads;            // parsing threads of the encoder
  bool streamStarted = false;   // an entry of the solid stream has been packed
  Forward forward;
  LzEncoder encoder;
  EncodeProgress* progress = nullptr;
};

#endif

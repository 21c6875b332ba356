// PpmEntryEncoder: the entry encoder of `kex a -mt=ppm|auto`: each file is packed with PPM
// blocks, or (auto, for data that does not look like text) with the LZ encoder and its filters;
// as a stream of its own, or with -s all in one solid stream that switches between the two.
// PpmPaysOff is the auto choice.
#ifndef KEX_PACK_PPM_ENTRY_ENCODER_H
#define KEX_PACK_PPM_ENTRY_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pack/archive_builder.h"
#include "pack/ppm_encoder.h"
#include "pack/ppm_solid_packer.h"

enum class PackMethod { kLz, kPpm, kAuto };

struct PpmEntrySettings {
  PackMethod method = PackMethod::kAuto;
  PpmEncoderSettings ppm;  // order and memory of the PPM blocks
  int lzLevel = 3;         // the LZ encoder's level for LZ entries
  bool solid = false;      // one stream for all entries
  int threads = 1;         // with `solid`: PPM pieces of the stream packed side by side
};

// True when the bytes look like text (source, documents, scripts): almost no zero bytes and
// few control characters other than tab, line feed, form feed and carriage return. Bytes from
// 0x80 up count as text (UTF-8 and the ANSI code pages).
bool LooksLikeText(const uint8_t* data, size_t size);

// The auto choice. PPM decodes 20 to 40 times slower than LZ (the module under Wine: 19
// against 578 MB/s on text, 7.7 against 255 on executables; about 1/20 s more per MB on text),
// which at a download of 1 MB/s is worth it only when PPM saves one packed byte in every 20
// bytes it decodes. So PPM is taken for data that looks like text and packs that much smaller
// with it than with LZ at the entry's level, tried on the first kPpmTrialSize bytes. Entries
// below kPpmMinimumSize stay LZ without a trial: the model's start (16 MB by default, in the
// packer's trial and in the decoder) costs more than such an entry can save.
constexpr size_t kPpmMinimumSize = 64 * 1024;
constexpr size_t kPpmTrialSize = 256 * 1024;
constexpr size_t kPpmBytesPerByteSaved = 20;
bool PpmPaysOff(const uint8_t* data, size_t size, const PpmEntrySettings& settings);

// Packs `data` as one PPM entry: a block header with new parameters, the bytes and the end code.
bool PpmPackBuffer(const uint8_t* data, size_t size, const PpmEncoderSettings& settings, std::vector<uint8_t>* packed);

// Packs `data` as one LZ entry with filters (ppm_entry_lz.cpp: the LZ encoder's header cannot
// share a file with the archive builder's, both name a PackedSink).
bool LzPackBuffer(const uint8_t* data, size_t size, int level, std::vector<uint8_t>* packed);

class PpmEntryEncoder : public EntryEncoder {
 public:
  explicit PpmEntryEncoder(const PpmEntrySettings& settings) : settings(settings) {}
  uint8_t Method() const override;
  uint8_t UnpackVersion() const override { return 29; }
  bool Solid() const override { return settings.solid; }
  uint16_t EntryFlags() const override;
  void Encode(EntrySource& source, PackedSink& sink) override;
  bool PackComment(const Bytes& text, Bytes* packed) override;
  bool PreferStored(uint64_t packedSize, uint64_t unpackedSize) const override;
  // One stream's entries come out as its PPM pieces are complete (see PpmSolidPacker).
  bool Defers() const override { return settings.solid; }
  void SetDeferredOutput(PackedOutput* output) override { deferred = output; }
  void Flush() override;
  // Packs one entry of a non-solid archive: PPM or LZ as chosen, as Encode does; false when
  // neither coder can be had. `usedPpm` tells which one packed it. Safe on several threads.
  bool PackEntry(const uint8_t* data, size_t size, std::vector<uint8_t>* packed, bool* usedPpm) const;
  // Counts an entry that PackEntry packed elsewhere (on a pool's thread).
  void Count(bool usedPpm) { ++(usedPpm ? ppmEntries : lzEntries); }

  unsigned ppmEntries = 0;  // entries packed with PPM blocks
  unsigned lzEntries = 0;   // entries packed with LZ blocks

 private:
  void EncodeSolid(const std::vector<uint8_t>& data, bool ppm);

  PpmEntrySettings settings;
  std::unique_ptr<PpmSolidPacker> packer;  // the solid stream, from its first entry on
  PackedOutput* deferred = nullptr;        // where the solid stream's entries go
};

#endif

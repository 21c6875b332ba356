// PpmSolidPacker: one solid stream whose entries are packed each with LZ blocks (and filters)
// or with PPM blocks, the choice per entry. The LZ encoder's window and the PPM model carry over
// from entry to entry; bytes coded by one coder join the other's history, so matches of either
// may reach into entries the other packed.
#ifndef KEX_PACK_PPM_SOLID_PACKER_H
#define KEX_PACK_PPM_SOLID_PACKER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

class PpmSolidPacker : private PackedOutput {
 public:
  PpmSolidPacker(const PpmEncoderSettings& ppm, const LzEncoderOptions& lz);
  // Packs the next entry of the stream (the first one starts it); false when a coder fails.
  bool AddEntry(const uint8_t* data, size_t size, bool usePpm);
  // Completes the stream: afterwards Entries() holds every entry's packed data, in order (each
  // entry is complete once AddEntry returns; nothing is left to do here).
  void Finish();
  const std::vector<std::vector<uint8_t>>& Entries() const { return entries; }
  // The last entry's packed data, moved out (an archive writer keeps no copy).
  std::vector<uint8_t> TakeLastEntry() { return std::move(entries.back()); }

 private:
  void WritePacked(const uint8_t* data, size_t count) override;
  void EndPacked() override;
  void Remember(const uint8_t* data, size_t size);

  PpmEncoder ppm;
  LzEncoder lz;
  LzEncoderOptions lzOptions;
  bool lzReady = false;                   // lz.Init done
  bool ppmStarted = false;                // a PPM block with new parameters was written
  std::deque<size_t> lzWaiting;           // entries whose LZ bytes are still to come, oldest first
  std::vector<std::vector<uint8_t>> entries;
  std::vector<uint8_t> history;           // the stream's latest bytes, for PPM matches
};

#endif

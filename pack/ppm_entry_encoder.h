// PpmEntryEncoder: the entry encoder of `kex a -mt=ppm|auto`: each file is packed with PPM
// blocks, or (auto, for data that does not look like text) with the LZ encoder and its filters;
// as a stream of its own, or with -s all in one solid stream that switches between the two.
// PpmPaysOff is the auto choice per file, SolidRunChooser the one in a solid stream.
#ifndef KEX_PACK_PPM_ENTRY_ENCODER_H
#define KEX_PACK_PPM_ENTRY_ENCODER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "pack/archive_builder.h"
#include "pack/lz_encoder_entry.h"
#include "pack/ppm_encoder.h"
#include "pack/ppm_solid_packer.h"

enum class PackMethod { kLz, kPpm, kAuto };

struct PpmEntrySettings {
  PackMethod method = PackMethod::kAuto;
  PpmEncoderSettings ppm;  // order and memory of the PPM blocks
  int lzLevel = 3;         // the LZ encoder's level for LZ entries
  bool solid = false;      // one stream for all entries
  int threads = 1;         // with `solid`: PPM pieces of the stream packed side by side, the LZ
                           // encoder's parsing threads and the auto choice's trials
  // Entries up to this size are read whole; a longer one is chosen for on its first bytes and
  // read and packed a piece at a time (at least kSolidRunBytes; tests make it small).
  size_t wholeEntryBytes = size_t{16} << 20;
};

// True when the bytes look like text (source, documents, scripts): almost no zero bytes and
// few control characters other than tab, line feed, form feed and carriage return. Bytes from
// 0x80 up count as text (UTF-8 and the ANSI code pages).
bool LooksLikeText(const uint8_t* data, size_t size);

// The auto choice. PPM decodes 20 to 40 times slower than LZ (the module under Wine: 19
// against 578 MB/s on text, 7.7 against 255 on executables; about 1/20 s more per MB on text),
// which at a download of 1 MB/s is worth it only when PPM saves one packed byte in every 20
// bytes it decodes. So PPM is taken for data that looks like text and packs that much smaller
// with it than with LZ at the entry's level, tried on the first kPpmTrialSize bytes; at -m5,
// the level for size first, one byte in kPpmBestBytesPerByteSaved is enough (BytesPerByteSaved).
// Entries below kPpmMinimumSize stay LZ without a trial: the model's start (16 MB by default,
// in the packer's trial and in the decoder) costs more than such an entry can save.
constexpr size_t kPpmMinimumSize = 64 * 1024;
constexpr size_t kPpmTrialSize = 256 * 1024;
constexpr size_t kPpmBytesPerByteSaved = 20;
bool PpmPaysOff(const uint8_t* data, size_t size, const PpmEntrySettings& settings);

// The auto choice in a solid stream, per run of consecutive entries: a run is the entries that
// look like text, or those that do not, one after another (empty entries join the run they are
// in), of at most kSolidRunBytes. A run that does not look like text is LZ. A text run of
// kPpmMinimumSize or more is tried on its first kSolidTrialBytes as the stream has them (the
// entries' bytes end to end, so that the coders see what each file repeats of the files before
// it in the run) and packed with PPM when PPM saves at least one byte in BytesPerByteSaved(level)
// of the trial. Runs of 1 MB let the choice follow the files: PPM saves 0 to 5 % on source and
// documents against LZ at -m5, and its slower unpacking is worth it only where it saves most.
constexpr size_t kSolidRunBytes = size_t{1} << 20;
constexpr size_t kSolidTrialBytes = size_t{1} << 20;
constexpr size_t kPpmBestBytesPerByteSaved = 40;
size_t BytesPerByteSaved(int lzLevel);
bool PpmPaysOffForRun(const uint8_t* data, size_t size, const PpmEntrySettings& settings);

// Holds the entries of a solid stream until their run is complete and chooses its coder. The
// trials of several runs go on side by side (settings.threads; at most 2 in a 32-bit process),
// the choice being the same whatever their number.
class SolidRunChooser {
 public:
  explicit SolidRunChooser(const PpmEntrySettings& settings) : settings(settings) {}
  ~SolidRunChooser();
  SolidRunChooser(const SolidRunChooser&) = delete;
  SolidRunChooser& operator=(const SolidRunChooser&) = delete;
  // Takes the next entry of the stream.
  void Add(std::vector<uint8_t> data);
  // Takes an entry of which `head` holds the first bytes, at least kSolidRunBytes (so it ends
  // its run), and chooses at once: the entries before it are all chosen then (Next gives them,
  // not this one). True when the entry is to be packed with PPM.
  bool AddHead(const uint8_t* head, size_t size);
  // The stream ends: the last run is chosen too.
  void Finish();
  // The next entry whose coder is chosen, in stream order; false when none is ready.
  bool Next(std::vector<uint8_t>* data, bool* ppm);

 private:
  struct Run {
    std::vector<std::vector<uint8_t>> entries;
    std::vector<uint8_t> trial;  // the bytes tried (none: not text, or too short)
    size_t bytes = 0;
    bool ppm = false;
    std::atomic<bool> done{false};
    std::thread worker;
  };
  void Join(std::vector<uint8_t> data, size_t size, bool text);
  void Close();
  void Take(bool wait);

  PpmEntrySettings settings;
  std::unique_ptr<Run> open;                 // the run taking entries
  bool openText = false;                     // what its non-empty entries look like
  std::deque<std::unique_ptr<Run>> trying;   // closed runs, oldest first
  std::deque<std::vector<uint8_t>> chosen;   // entries whose coder is chosen, in order
  std::deque<bool> chosenPpm;
};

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
  // Progress as each entry is read (in a solid stream it is packed later, with its run).
  void SetProgress(EncodeProgress* progress) { this->progress = progress; }
  // One stream's entries come out once their coder is chosen and their PPM pieces or LZ
  // batches are complete (see PpmSolidPacker).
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
  void PackChosen();
  PpmSolidPacker& Packer();
  void EncodeLargeSolid(EntrySource& source, std::vector<uint8_t> head);
  void EncodeLarge(EntrySource& source, std::vector<uint8_t> head, PackedSink& sink);
  bool StreamPpm(EntrySource& source, std::vector<uint8_t>* head, int escape, PackedSink& sink);
  void StreamLz(EntrySource& source, std::vector<uint8_t>* head, PackedSink& sink);
  int EscapeOf(EntrySource& source, std::vector<uint8_t>* head, uint64_t* size);

  PpmEntrySettings settings;
  std::unique_ptr<PpmSolidPacker> packer;  // the solid stream, from its first entry on
  SolidRunChooser chooser{settings};       // with -mt=auto
  PackedOutput* deferred = nullptr;        // where the solid stream's entries go
  size_t given = 0;                        // entries of the solid stream given to Encode
  EncodeProgress* progress = nullptr;
};

#endif

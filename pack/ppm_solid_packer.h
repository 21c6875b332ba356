// PpmSolidPacker: one solid stream whose entries are packed each with LZ blocks (and filters)
// or with PPM blocks, the choice per entry. The LZ encoder's window carries over from entry to
// entry; bytes coded by one coder join the other's history, so matches of either may reach into
// entries the other packed.
//
// The PPM entries of the stream fall into pieces: a piece ends after the first entry at which
// its PPM entries hold kPieceBytes or more, and the next PPM entry starts a fresh model (a block
// header with new parameters); an entry longer than kPieceBytes starts a piece and is cut into
// pieces of that size itself. Each piece needs only the stream's bytes before it, so pieces are
// packed side by side on threads while the LZ entries are packed in order; the cuts depend on
// the entries' sizes alone, so the stream comes out the same whatever the thread count.
#ifndef KEX_PACK_PPM_SOLID_PACKER_H
#define KEX_PACK_PPM_SOLID_PACKER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

class PpmSolidPacker : private PackedOutput {
 public:
  // The PPM bytes of a piece before the model starts afresh. The model restarts on its own
  // once its memory is full (every few MB at the default 16 MB), so a cut costs little.
  static constexpr size_t kPieceBytes = size_t{16} << 20;

  // `threads` pieces are packed side by side (1: in order on the calling thread).
  PpmSolidPacker(const PpmEncoderSettings& ppm, const LzEncoderOptions& lz, int threads = 1,
                 size_t pieceBytes = kPieceBytes);
  ~PpmSolidPacker() override;
  PpmSolidPacker(const PpmSolidPacker&) = delete;
  PpmSolidPacker& operator=(const PpmSolidPacker&) = delete;

  // Where the entries' packed data goes (before the first entry), in order as each is complete,
  // each ended by EndPacked: from the calling thread, in AddEntry for the entries before the one
  // it takes, and in Finish.
  void SetOutput(PackedOutput* output) { this->output = output; }
  // Takes the next entry of the stream (the first one starts it); false when a coder failed.
  // Its packed data may be complete only later (a piece still being packed).
  bool AddEntry(const uint8_t* data, size_t size, bool usePpm);
  // The same for an entry given a piece at a time: BeginEntry, Write for each piece, EndEntry.
  // A PPM entry needs its size (an entry longer than a piece starts a piece of its own; a guess
  // only chooses the cuts) and escape symbol (PpmEncoder::RarestByte of all its bytes) first.
  // The pieces' packed data goes out as it comes, the entry's end only after EndEntry.
  bool BeginEntry(bool usePpm, uint64_t size, int escape);
  bool Write(const uint8_t* data, size_t size);
  bool EndEntry();
  // Completes the stream: every entry's data is out; false when a coder failed.
  bool Finish();

 private:
  // A PPM entry of a piece, or a part of one cut at a piece's end: where its bytes are in the
  // piece's buffer, and the LZ codes around its PPM blocks when the decoder holds an LZ table set
  // at its start (the prefix with its first part, the suffix with its last).
  struct PpmTask {
    size_t entry = 0;           // the entry's number in the stream
    size_t offset = 0, size = 0;
    int escape = 0;             // the entry's escape symbol
    bool firstPart = true, lastPart = true;
    bool switched = false;      // the entry starts with an LZ switch and ends in LZ codes
    std::vector<uint8_t> prefix, suffix;
  };
  struct Piece {
    std::vector<uint8_t> bytes;  // the stream from its first task on
    std::vector<PpmTask> tasks;
    size_t ppmBytes = 0;
    int startEscape = PpmEncoder::kDefaultEscape;  // the escape symbol the decoder holds before it
    std::vector<std::vector<uint8_t>> packed;      // per task
    bool ok = false;
    std::atomic<bool> done{false};  // packed (ok says how)
    std::thread worker;
  };
  // An entry whose data is not out yet.
  struct Pending {
    std::vector<uint8_t> data;
    bool ready = false;
  };

  void WritePacked(const uint8_t* data, size_t count) override;
  void EndPacked() override;
  void Remember(const uint8_t* data, size_t size);
  bool BeginLzEntry();
  void WriteLz(const uint8_t* data, size_t size);
  void BeginPpmEntry(uint64_t size, int rarest);
  void WritePpm(const uint8_t* data, size_t size);
  void StartPart();
  void EndPart(bool last);
  void OpenPiece();
  void ClosePiece();
  static void PackPiece(const PpmEncoderSettings& settings, Piece* piece);
  bool CompletePiece(bool wait);
  void SendReady();

  PpmEncoderSettings ppmSettings;
  LzEncoder lz;
  LzEncoderOptions lzOptions;
  int threads;
  size_t pieceBytes;
  PackedOutput* output = nullptr;
  bool lzReady = false;                   // lz.Init done
  bool lzStarted = false;                 // the LZ encoder has had the stream's bytes
  bool failed = false;
  size_t entryCount = 0;                  // entries taken so far
  size_t firstPending = 0;                // the number of pending.front()
  std::deque<Pending> pending;            // entries not yet sent, in order
  std::deque<size_t> lzWaiting;           // LZ entries whose packed bytes are still to come
  int escape = PpmEncoder::kDefaultEscape;  // the decoder's escape symbol after the entries so far
  std::unique_ptr<Piece> open;            // the piece taking PPM entries
  std::deque<std::unique_ptr<Piece>> running;  // closed pieces, oldest first
  std::vector<uint8_t> history;           // the stream's latest bytes
  // The entry between BeginEntry and EndEntry.
  struct Current {
    bool open = false;
    bool ppm = false;
    int escape = 0;                   // PPM: its escape symbol
    bool switched = false;            // PPM: it starts with an LZ switch (see PpmTask)
    std::vector<uint8_t> prefix;      // PPM: the LZ switch, for its first part
    bool partOpen = false;            // PPM: its last task in `open` takes bytes
    bool parted = false;              // PPM: its first part has begun
    uint64_t bytes = 0;               // bytes written so far
    bool outOfPiece = false;          // LZ: the open piece no longer takes its bytes
    size_t pieceFrom = 0;             // LZ: the open piece's size before it
  } current;
};

#endif

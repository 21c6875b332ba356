// ParallelEntryEncoder: the entries of an archive that is not solid, each a stream of its own,
// packed by a pool of threads. Encode reads an entry whole and hands it to a worker; the packed
// data goes out in entry order through the builder's deferred output. An entry's packed bytes
// depend on its own bytes alone, so the archive is byte for byte the one a single thread writes.
// Entries from kOwnThreadsFrom bytes on are packed by the wrapped encoder itself once the pool
// has given out every entry before them (the LZ encoder parses such entries on its threads).
#ifndef KEX_PACK_PARALLEL_ENTRIES_H
#define KEX_PACK_PARALLEL_ENTRIES_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/archive_builder.h"

// One worker's packer of whole entries; each worker makes its own.
class WholeEntryPacker {
 public:
  virtual ~WholeEntryPacker() = default;
  // Packs `size` bytes as an entry of its own; false when it cannot (memory). `kind` may be set
  // to tell the owner which coder was chosen (handed to ParallelEntryEncoder's `counted`).
  virtual bool Pack(const uint8_t* data, size_t size, std::vector<uint8_t>* packed, int* kind) = 0;
};

// The pool's packer for LZ entries at `level`, with the calls LzEntryEncoder makes for an entry.
std::unique_ptr<WholeEntryPacker> MakeLzWholeEntryPacker(int level);

class ParallelEntryEncoder : public EntryEncoder {
 public:
  using PackerFactory = std::function<std::unique_ptr<WholeEntryPacker>()>;
  // `inner` (not solid) gives the method, flags, comment packing and stored rule, and packs the
  // large entries; `threads` workers each call `makePacker` once. `counted`, when given, is
  // called in entry order with the kind of each entry the pool packed.
  ParallelEntryEncoder(EntryEncoder& inner, PackerFactory makePacker, int threads,
                       std::function<void(int)> counted = {});
  ~ParallelEntryEncoder() override;
  ParallelEntryEncoder(const ParallelEntryEncoder&) = delete;
  ParallelEntryEncoder& operator=(const ParallelEntryEncoder&) = delete;

  uint8_t Method() const override { return inner.Method(); }
  uint8_t UnpackVersion() const override { return inner.UnpackVersion(); }
  uint16_t EntryFlags() const override { return inner.EntryFlags(); }
  void Encode(EntrySource& source, PackedSink& sink) override;
  bool PackComment(const Bytes& text, Bytes* packed) override { return inner.PackComment(text, packed); }
  bool PreferStored(uint64_t packedSize, uint64_t unpackedSize) const override {
    return inner.PreferStored(packedSize, unpackedSize);
  }
  bool Defers() const override { return true; }
  bool DefersEntry(uint64_t size) const override { return size < kOwnThreadsFrom; }
  void SetDeferredOutput(PackedOutput* deferred) override { output = deferred; }
  bool DeferredEntryStored() const override { return lastStored; }
  void Flush() override;

  static constexpr uint64_t kOwnThreadsFrom = 8u << 20;  // the LZ encoder's segment size
  static constexpr size_t kBytesAhead = 64u << 20;       // entry bytes read ahead at most
  static constexpr size_t kEntriesAhead = 4096;          // entries read ahead at most

 private:
  struct Job {
    std::vector<uint8_t> data;    // the entry's bytes
    std::vector<uint8_t> packed;  // its packed form, once done
    int kind = 0;
    bool ok = false;
    bool done = false;
  };
  void StartWorkers();
  void Work();
  void GiveOutOldest();  // waits for the oldest entry and writes it out

  EntryEncoder& inner;
  PackerFactory makePacker;
  const int threads;
  std::function<void(int)> counted;
  PackedOutput* output = nullptr;
  bool lastStored = false;  // the entry written out last went stored

  std::mutex mutex;
  std::condition_variable workReady;  // a job was queued, or the pool stops
  std::condition_variable jobDone;
  std::deque<std::shared_ptr<Job>> unwritten;  // read, not yet written out; oldest first
  std::deque<std::shared_ptr<Job>> untaken;    // not yet taken by a worker; oldest first
  size_t bytesAhead = 0;                       // bytes of the unwritten entries
  bool stopping = false;
  bool started = false;                        // StartWorkers has run
  std::vector<std::thread> workers;
  std::unique_ptr<WholeEntryPacker> ownPacker;  // when no worker could be started
};

#endif

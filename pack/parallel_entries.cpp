// ParallelEntryEncoder: the pool of whole-entry packers and the in-order writing out.
#include "pack/parallel_entries.h"

#include <system_error>

#include "pack/cores.h"
#include "pack/lz_encoder.h"
#include "run/error_state.h"

namespace {

constexpr size_t kReadPiece = 256 << 10;  // as LzEntryEncoder feeds its encoder

class VectorOutput : public PackedOutput {
 public:
  void WritePacked(const uint8_t* data, size_t count) override { bytes->insert(bytes->end(), data, data + count); }
  void EndPacked() override {}
  std::vector<uint8_t>* bytes = nullptr;
};

// One LZ encoder per worker, made once; every entry starts a stream of its own on it, as every
// entry of a non-solid archive does on LzEntryEncoder's one encoder.
class LzWholeEntryPacker : public WholeEntryPacker {
 public:
  explicit LzWholeEntryPacker(int level) : encoder(&collect) {
    LzEncoderOptions options;
    options.level = level;
    ready = encoder.Init(options);
  }
  bool Pack(const uint8_t* data, size_t size, std::vector<uint8_t>* packed, int*) override {
    if (!ready) return false;
    packed->clear();
    collect.bytes = packed;
    encoder.BeginEntry(false);
    encoder.ExpectEntryBytes(size);
    for (size_t at = 0; at < size; at += kReadPiece)
      encoder.Write(data + at, size - at < kReadPiece ? size - at : kReadPiece);
    encoder.EndEntry();
    collect.bytes = nullptr;
    return true;
  }

 private:
  VectorOutput collect;
  LzEncoder encoder;
  bool ready = false;
};

}  // namespace

std::unique_ptr<WholeEntryPacker> MakeLzWholeEntryPacker(int level) {
  return std::unique_ptr<WholeEntryPacker>(new LzWholeEntryPacker(level));
}

ParallelEntryEncoder::ParallelEntryEncoder(EntryEncoder& inner, PackerFactory makePacker, int threads,
                                           std::function<void(int)> counted)
    : inner(inner), makePacker(std::move(makePacker)), threads(threads < 1 ? 1 : threads),
      counted(std::move(counted)) {}

ParallelEntryEncoder::~ParallelEntryEncoder() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    untaken.clear();
  }
  workReady.notify_all();
  for (std::thread& worker : workers) worker.join();
}

void ParallelEntryEncoder::StartWorkers() {
  started = true;
  const int count = MostSideBySide(threads, kLzWorkerBytes);
  try {
    for (int i = 0; i < count; ++i) workers.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The system gives no more threads: the ones made do the work, or this one alone.
  }
  if (workers.empty()) ownPacker = makePacker();
}

void ParallelEntryEncoder::Work() {
  std::unique_ptr<WholeEntryPacker> packer = makePacker();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex);
      workReady.wait(lock, [this] { return stopping || !untaken.empty(); });
      if (untaken.empty()) return;
      job = untaken.front();
      untaken.pop_front();
    }
    std::vector<uint8_t> packed;
    int kind = 0;
    const bool ok = packer && packer->Pack(job->data.data(), job->data.size(), &packed, &kind);
    {
      std::lock_guard<std::mutex> lock(mutex);
      job->packed.swap(packed);
      job->kind = kind;
      job->ok = ok;
      job->done = true;
    }
    jobDone.notify_all();
  }
}

void ParallelEntryEncoder::Encode(EntrySource& source, PackedSink& sink) {
  // An entry the builder packs in place (DefersEntry): the pool has given out all before it.
  if (!DefersEntry(source.expectedSize)) return inner.Encode(source, sink);
  if (!started) StartWorkers();
  auto job = std::make_shared<Job>();
  if (source.expectedSize < kOwnThreadsFrom) job->data.reserve(size_t(source.expectedSize));
  uint8_t buffer[1 << 16];
  for (int got; (got = source.Read(buffer, sizeof buffer)) > 0;) job->data.insert(job->data.end(), buffer, buffer + got);
  if (workers.empty()) {
    job->ok = ownPacker && ownPacker->Pack(job->data.data(), job->data.size(), &job->packed, &job->kind);
    job->done = true;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    bytesAhead += job->data.size();
    unwritten.push_back(job);
    if (!job->done) untaken.push_back(job);
  }
  workReady.notify_one();
  // Writes out what is done at the front, and waits while too much is read ahead; never this
  // entry itself: the builder learns its size and CRC only when Encode returns, and its header
  // is written for good when its data ends.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (unwritten.size() < 2) return;
      if (!unwritten.front()->done && bytesAhead <= kBytesAhead && unwritten.size() <= kEntriesAhead) return;
    }
    GiveOutOldest();
  }
}

void ParallelEntryEncoder::GiveOutOldest() {
  std::shared_ptr<Job> job;
  {
    std::unique_lock<std::mutex> lock(mutex);
    jobDone.wait(lock, [this] { return unwritten.front()->done; });
    job = unwritten.front();
    unwritten.pop_front();
    bytesAhead -= job->data.size();
  }
  if (!job->ok) ErrorState::OutOfMemory();
  // As the builder does for an entry packed in place: one that does not shrink goes stored.
  lastStored = inner.PreferStored(job->packed.size(), job->data.size());
  const std::vector<uint8_t>& bytes = lastStored ? job->data : job->packed;
  output->WritePacked(bytes.data(), bytes.size());
  if (counted) counted(job->kind);
  output->EndPacked();
}

void ParallelEntryEncoder::Flush() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (unwritten.empty()) return;
    }
    GiveOutOldest();
  }
}

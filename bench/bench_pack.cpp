// The LZ packer's ratio and speed beside `gzip -9` and `xz -9`, in one run on the same inputs:
// text.bin, pe32.bin, elf.bin each as one entry, and the tree/ folder's files as one solid
// stream and as separate entries (the peers get the folder as a tar file). Our figures are
// packing time in memory at every level (best of the runs), with and without filters where
// they matter; the peers' are the wall time of their programs reading the file. Every packed
// stream of ours is decoded once and compared with its input, so no figure comes from a
// stream that does not decode.
// Usage: bench_pack [CORPUS_DIR] [MEGABYTES_PER_FILE (0 = whole)] [LEVELS (e.g. 135)] [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pack/lz_encoder.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

Bytes ReadFile(const std::string& path, size_t limit) {
  Bytes data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  size_t n = limit && static_cast<size_t>(size) > limit ? limit : static_cast<size_t>(size);
  data.resize(n);
  data.resize(std::fread(data.data(), 1, n, f));
  std::fclose(f);
  return data;
}

// Keeps each entry's packed bytes.
class EntriesOutput : public PackedOutput {
 public:
  void WritePacked(const uint8_t* data, size_t count) override {
    current.insert(current.end(), data, data + count);
    bytes += count;
  }
  void EndPacked() override {
    entries.push_back(std::move(current));
    current.clear();
  }
  std::vector<Bytes> entries;
  Bytes current;
  uint64_t bytes = 0;
};

// Serves one entry's packed bytes; compares the output with the input as it comes.
class CheckingStream : public PackedStream {
 public:
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = std::min(static_cast<size_t>(count), packed->size() - pos);
    std::memcpy(buffer, packed->data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    if (done + count > expected->size() || std::memcmp(expected->data() + done, buffer, count) != 0) ok = false;
    done += count;
  }
  const Bytes* packed = nullptr;
  const Bytes* expected = nullptr;
  size_t pos = 0, done = 0;
  bool ok = true;
};

// Decodes the entries in order (one stream when `solid`); false at the first that differs.
bool Decodes(const std::vector<Bytes>& packed, const std::vector<Bytes>& inputs, bool solid) {
  CheckingStream io;
  std::unique_ptr<Unpacker> unpacker(new Unpacker(io));
  if (!unpacker->Init() || packed.size() != inputs.size()) return false;
  for (size_t i = 0; i < inputs.size(); ++i) {
    io.packed = &packed[i];
    io.expected = &inputs[i];
    io.pos = io.done = 0;
    unpacker->SetExpectedSize(static_cast<int64_t>(inputs[i].size()));
    unpacker->Run(29, solid && i > 0);
    if (!io.ok || io.done != inputs[i].size()) return false;
  }
  return true;
}

struct Result {
  uint64_t packed = 0;
  double seconds = 0;
};

// Packs `entries` (one stream when `solid`) at `level`; best time of `runs`.
Result PackOurs(const std::vector<Bytes>& entries, int level, bool solid, bool filters, int runs) {
  Result best;
  best.seconds = 1e30;
  for (int r = 0; r < runs; ++r) {
    EntriesOutput out;
    LzEncoder encoder(&out);
    LzEncoderOptions options;
    options.level = level;
    options.filters = filters;
    if (!encoder.Init(options)) {
      std::fprintf(stderr, "bench_pack: out of memory\n");
      std::exit(1);
    }
    auto a = Clock::now();
    for (size_t i = 0; i < entries.size(); ++i) {
      encoder.BeginEntry(solid && i > 0);
      encoder.Write(entries[i].data(), entries[i].size());
      encoder.EndEntry();
    }
    auto b = Clock::now();
    best.packed = out.bytes;
    best.seconds = std::min(best.seconds, Seconds(a, b));
    if (r == 0 && !Decodes(out.entries, entries, solid)) {
      std::fprintf(stderr, "bench_pack: level %d%s does not decode to its input\n", level, solid ? " solid" : "");
      std::exit(1);
    }
  }
  return best;
}

// Runs `command` (a shell pipeline writing the packed form to stdout) and counts its output.
Result RunPeer(const std::string& command) {
  Result r;
  auto a = Clock::now();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[1 << 16];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.packed += got;
  pclose(p);
  r.seconds = Seconds(a, Clock::now());
  return r;
}

void PrintRow(const char* what, const Result& r, double inputMb, uint64_t inputBytes) {
  std::printf("  %-22s %7.2f%%  %8.1f MB/s  %7.1f s\n", what, 100.0 * r.packed / inputBytes,
              r.seconds > 0 ? inputMb / r.seconds : 0.0, r.seconds);
}

void MeasureFile(const std::string& dir, const char* name, size_t limit, const std::string& levels, int runs,
                 bool filterColumn) {
  const std::string path = dir + "/" + name;
  Bytes data = ReadFile(path, limit);
  if (data.empty()) {
    std::printf("%s: missing\n", name);
    return;
  }
  const double mb = data.size() / 1e6;
  std::printf("%s: %.1f MB\n", name, mb);
  std::vector<Bytes> one{data};
  for (char c : levels) {
    int level = c - '0';
    char label[64];
    std::snprintf(label, sizeof label, "kex -m%d", level);
    PrintRow(label, PackOurs(one, level, false, true, runs), mb, data.size());
    // What the x86 filter brings, at the strongest level asked for.
    if (filterColumn && c == *std::max_element(levels.begin(), levels.end())) {
      std::snprintf(label, sizeof label, "kex -m%d, no filters", level);
      PrintRow(label, PackOurs(one, level, false, false, 1), mb, data.size());
    }
  }
  std::string head = limit ? "head -c " + std::to_string(data.size()) + " '" + path + "'" : "cat '" + path + "'";
  PrintRow("gzip -9", RunPeer(head + " | gzip -9 -c"), mb, data.size());
  PrintRow("xz -9", RunPeer(head + " | xz -9 -c"), mb, data.size());
}

void MeasureTree(const std::string& dir, const std::string& levels, int runs) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir + "/tree", ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file()) names.push_back(it->path().string());
  }
  if (names.empty()) {
    std::printf("tree/: missing\n");
    return;
  }
  std::sort(names.begin(), names.end());
  std::vector<Bytes> files;
  uint64_t total = 0;
  for (const std::string& n : names) {
    files.push_back(ReadFile(n, 0));
    total += files.back().size();
  }
  const double mb = total / 1e6;
  std::printf("tree/: %zu files, %.1f MB\n", files.size(), mb);
  for (char c : levels) {
    int level = c - '0';
    char label[64];
    std::snprintf(label, sizeof label, "kex -m%d -s", level);
    PrintRow(label, PackOurs(files, level, true, true, runs), mb, total);
    std::snprintf(label, sizeof label, "kex -m%d (per file)", level);
    PrintRow(label, PackOurs(files, level, false, true, 1), mb, total);
  }
  std::string tar = "tar -C '" + dir + "' -cf - tree";
  PrintRow("tar | gzip -9", RunPeer(tar + " | gzip -9 -c"), mb, total);
  PrintRow("tar | xz -9", RunPeer(tar + " | xz -9 -c"), mb, total);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp/kexcorpus";
  size_t limit = static_cast<size_t>(argc > 2 ? std::atoi(argv[2]) : 0) << 20;
  std::string levels = argc > 3 ? argv[3] : "12345";
  int runs = argc > 4 ? std::atoi(argv[4]) : 1;
  for (char c : levels) {
    if (c < '1' || c > '5') {
      std::fprintf(stderr, "bench_pack: levels are digits 1 to 5\n");
      return 2;
    }
  }
  std::printf("LZ packer beside gzip -9 and xz -9 (packed size in %% of the input; best of %d)\n", runs);
  MeasureFile(dir, "text.bin", limit, levels, runs, false);
  MeasureFile(dir, "pe32.bin", limit, levels, runs, true);
  MeasureFile(dir, "elf.bin", limit, levels, runs, true);
  MeasureTree(dir, levels, runs);
  return 0;
}

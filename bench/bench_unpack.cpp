// LZ decoding throughput beside zlib's inflate, in one run on the same inputs: each file is
// packed once by our LZ encoder and once by zlib at level 9, then both are decoded from memory
// several times, interleaved, and the best time of each is kept (the machines are noisy).
// Figures are MB/s of output; neither side computes a checksum (zlib decodes a raw deflate
// stream, without the adler-32 of its wrapper).
// Usage: bench_unpack [CORPUS_DIR] [MEGABYTES_PER_FILE] [LEVEL] [RUNS]
//        (defaults /tmp/kexcorpus, 16, 3, 5; files text.bin, pe32.bin, elf.bin, and a mixed
//        input of the tree/ folder's files)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/memory_stream.h"
#include "pack/lz_encoder.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes ReadFile(const std::string& path, size_t limit) {
  Bytes data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  data.resize(limit);
  data.resize(std::fread(data.data(), 1, limit, f));
  std::fclose(f);
  return data;
}

// The tree/ folder's files in name order, concatenated up to `limit` bytes.
Bytes ReadTree(const std::string& dir, size_t limit) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file()) names.push_back(it->path().string());
  }
  std::sort(names.begin(), names.end());
  Bytes all;
  for (const std::string& n : names) {
    if (all.size() >= limit) break;
    Bytes b = ReadFile(n, limit - all.size());
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// One decode with a long-lived Unpacker (as the extraction driver keeps one): the time of Run.
double TimeOurs(Unpacker& unpacker, MemoryStream& io, size_t size) {
  io.Rewind();
  unpacker.SetExpectedSize(static_cast<int64_t>(size));
  auto a = Clock::now();
  unpacker.Run(29, false);
  auto b = Clock::now();
  if (io.written != size) {
    std::fprintf(stderr, "bench_unpack: our decoder wrote %zu of %zu bytes\n", io.written, size);
    std::exit(1);
  }
  return Seconds(a, b);
}

double TimeInflate(const Bytes& packed, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  auto a = Clock::now();
  int rc = inflate(&z, Z_FINISH);
  auto b = Clock::now();
  inflateEnd(&z);
  if (rc != Z_STREAM_END || z.total_out != out.size()) {
    std::fprintf(stderr, "bench_unpack: inflate failed (%d)\n", rc);
    std::exit(1);
  }
  return Seconds(a, b);
}

void Measure(const char* name, const Bytes& data, int level, int runs) {
  if (data.empty()) {
    std::printf("%-6s (missing)\n", name);
    return;
  }
  LzEncoderOptions options;
  options.level = level;
  Bytes ours;
  if (!LzCompressBuffer(data.data(), data.size(), options, &ours)) {
    std::fprintf(stderr, "bench_unpack: our encoder failed on %s\n", name);
    std::exit(1);
  }
  Bytes zpacked(compressBound(static_cast<uLong>(data.size())));
  z_stream d{};
  deflateInit2(&d, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  d.next_in = const_cast<Bytef*>(data.data());
  d.avail_in = static_cast<uInt>(data.size());
  d.next_out = zpacked.data();
  d.avail_out = static_cast<uInt>(zpacked.size());
  if (deflate(&d, Z_FINISH) != Z_STREAM_END) {
    std::fprintf(stderr, "bench_unpack: deflate failed on %s\n", name);
    std::exit(1);
  }
  zpacked.resize(d.total_out);
  deflateEnd(&d);

  MemoryStream io(ours);
  std::unique_ptr<Unpacker> unpacker(new Unpacker(io));
  unpacker->Init();
  Bytes out(data.size());
  double bestOurs = 1e9, bestZlib = 1e9;
  for (int r = 0; r < runs; ++r) {
    bestOurs = std::min(bestOurs, TimeOurs(*unpacker, io, data.size()));
    bestZlib = std::min(bestZlib, TimeInflate(zpacked, out));
  }
  if (std::memcmp(out.data(), data.data(), data.size()) != 0) {
    std::fprintf(stderr, "bench_unpack: inflate output differs\n");
    std::exit(1);
  }
  double mb = data.size() / 1e6;
  std::printf("%-6s %8.1f MB  ours %6.2f%% %8.1f MB/s   zlib-9 %6.2f%% %8.1f MB/s   time ours/zlib %.2f\n",
              name, mb, 100.0 * ours.size() / data.size(), mb / bestOurs,
              100.0 * zpacked.size() / data.size(), mb / bestZlib, bestOurs / bestZlib);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp/kexcorpus";
  size_t limit = static_cast<size_t>(argc > 2 ? std::atoi(argv[2]) : 16) << 20;
  int level = argc > 3 ? std::atoi(argv[3]) : 3;
  int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  std::printf("LZ decoding beside zlib inflate: %zu MB per input, our level %d, best of %d\n",
              limit >> 20, level, runs);
  Measure("text", ReadFile(dir + "/text.bin", limit), level, runs);
  Measure("pe32", ReadFile(dir + "/pe32.bin", limit), level, runs);
  Measure("elf", ReadFile(dir + "/elf.bin", limit), level, runs);
  Measure("mixed", ReadTree(dir + "/tree", limit), level, runs);
  return 0;
}

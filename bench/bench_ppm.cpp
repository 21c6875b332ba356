// PPM throughput: packs a file with PpmEncoder at a given order and area, then decodes it
// through the Unpacker from memory (best of several runs) and checks the bytes. Prints one line
// of figures; bench/ppm_bench.sh runs it beside an established PPMd variant H decoder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "pack/ppm_encoder.h"
#include "unpack/unpacker.h"

namespace {

class MemoryIo : public PackedStream {
 public:
  const std::vector<uint8_t>* in = nullptr;
  size_t pos = 0;
  uint8_t* out = nullptr;
  size_t outPos = 0;
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = in->size() - pos;
    if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
    std::memcpy(buffer, in->data() + pos, n);
    pos += n;
    return static_cast<int>(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    std::memcpy(out + outPos, buffer, count);
    outPos += count;
  }
};

std::vector<uint8_t> ReadWhole(const char* path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path, "rb");
  if (!f) return data;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// CPU time of this process: steadier than wall time on a shared machine.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_ppm FILE ORDER MEGABYTES [RUNS] [nomatch]\n");
    return 2;
  }
  const std::vector<uint8_t> data = ReadWhole(argv[1]);
  const int order = std::atoi(argv[2]);
  const int mb = std::atoi(argv[3]);
  const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  const bool matches = !(argc > 5 && std::strcmp(argv[5], "nomatch") == 0);
  if (data.empty()) {
    std::fprintf(stderr, "bench_ppm: cannot read %s\n", argv[1]);
    return 1;
  }

  // KEX_PPM_PACKED names a file that keeps the packed stream between runs of the same
  // configuration (read when it exists, written after encoding when not): decoder-only runs.
  const char* cache = std::getenv("KEX_PPM_PACKED");
  auto t0 = std::chrono::steady_clock::now();
  std::vector<uint8_t> packed;
  if (cache) packed = ReadWhole(cache);
  if (packed.empty()) {
    PpmEncoder enc(PpmEncoderSettings{order, mb, matches});
    packed.reserve(data.size());
    if (!enc.BeginBlock(&packed, true, PpmEncoder::RarestByte(data.data(), data.size())) ||
        !enc.Encode(data.data(), 0, data.size()) || !enc.EndBlock(PpmEncoder::kEndOfEntry)) {
      std::fprintf(stderr, "bench_ppm: encoding failed\n");
      return 1;
    }
    if (cache) {
      FILE* f = std::fopen(cache, "wb");
      if (f) {
        std::fwrite(packed.data(), 1, packed.size(), f);
        std::fclose(f);
      }
    }
  }
  auto t1 = std::chrono::steady_clock::now();

  std::vector<uint8_t> out(data.size() + 4096);
  double best = 1e30, bestCpu = 1e30;
  for (int r = 0; r < runs; ++r) {
    MemoryIo io;
    io.in = &packed;
    io.out = out.data();
    auto unpacker = std::make_unique<Unpacker>(io);
    if (!unpacker->Init()) return 1;
    unpacker->SetExpectedSize(static_cast<int64_t>(data.size()));
    auto a = std::chrono::steady_clock::now();
    const double ca = CpuSeconds();
    unpacker->Run(29, false);
    const double cb = CpuSeconds();
    auto b = std::chrono::steady_clock::now();
    if (cb - ca < bestCpu) bestCpu = cb - ca;
    if (io.outPos != data.size() || std::memcmp(out.data(), data.data(), data.size()) != 0) {
      std::fprintf(stderr, "bench_ppm: decoded bytes differ\n");
      return 1;
    }
    if (Seconds(a, b) < best) best = Seconds(a, b);
  }
  std::printf("kex  %-10s o=%-2d mem=%-3dm size=%zu packed=%zu ratio=%.2f%% enc=%.2fs dec=%.3fs cpu=%.3fs (%.1f MB/s)%s\n",
              argv[1], order, mb, data.size(), packed.size(), 100.0 * packed.size() / data.size(), Seconds(t0, t1),
              best, bestCpu, data.size() / best / 1e6, matches ? "" : " nomatch");
  return 0;
}

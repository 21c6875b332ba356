// Decoding speed of the core's decoders as built for a target: the same program is built
// natively and for i686 (run under Wine), and bench/decode_i686.sh runs both on the same packed
// streams. A stream is packed once (LZ with filters at a level, or PPM) and kept in a file, so
// the i686 run only decodes; the bytes decoded are checked against the input.
// Usage: bench_decode INPUT PACKED METHOD [RUNS] [MEGABYTES]
//        METHOD: 1..5 (LZ level) or ppm; PACKED is written when it does not exist yet.
//        Prints "MB/s of output" of the best of RUNS (default 5) decodes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/memory_stream.h"
#include "pack/ppm_entry_encoder.h"
#include "unpack/unpacker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Reads at most `limit` bytes, or the whole file with a limit of 0.
bool ReadFile(const char* path, size_t limit, Bytes* data) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  if (limit == 0 && std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    limit = size > 0 ? static_cast<size_t>(size) : 0;
    std::rewind(f);
  }
  data->resize(limit);
  data->resize(std::fread(data->data(), 1, limit, f));
  std::fclose(f);
  return true;
}

bool WriteFile(const char* path, const Bytes& data) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_decode INPUT PACKED METHOD [RUNS] [MEGABYTES]\n");
    return 2;
  }
  const char* method = argv[3];
  int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  size_t limit = static_cast<size_t>(argc > 5 ? std::atoi(argv[5]) : 16) << 20;
  Bytes data, packed;
  if (!ReadFile(argv[1], limit, &data) || data.empty()) {
    std::fprintf(stderr, "bench_decode: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!ReadFile(argv[2], 0, &packed) || packed.empty()) {
    bool ok;
    if (std::strcmp(method, "ppm") == 0) {
      ok = PpmPackBuffer(data.data(), data.size(), PpmEncoderSettings(), &packed);
    } else {
      ok = LzPackBuffer(data.data(), data.size(), std::atoi(method), &packed);
    }
    if (!ok || !WriteFile(argv[2], packed)) {
      std::fprintf(stderr, "bench_decode: cannot pack %s into %s\n", argv[1], argv[2]);
      return 1;
    }
  }
  Bytes out(data.size());
  MemoryStream io(packed, &out);
  std::unique_ptr<Unpacker> unpacker(new Unpacker(io));
  if (!unpacker->Init()) return 1;
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    io.Rewind();
    unpacker->SetExpectedSize(static_cast<int64_t>(data.size()));
    auto a = Clock::now();
    unpacker->Run(29, false);
    auto b = Clock::now();
    best = std::min(best, std::chrono::duration<double>(b - a).count());
    if (io.written != data.size() || out != data) {
      std::fprintf(stderr, "bench_decode: decoded %zu of %zu bytes, or other bytes\n", io.written,
                   data.size());
      return 1;
    }
  }
  std::printf("%8.1f MB/s  %.1f%%\n", data.size() / best / 1e6, 100.0 * packed.size() / data.size());
  return 0;
}

// CRC-32 throughput: the table code and the folding paths (16-byte and, where the processor has
// it, 64-byte carry-less multiplication) side by side on buffers of a few sizes (a header, a
// packed-data read, an output block), in turns that change order each round.
// Usage: bench_crc32 [ROUNDS]; prints the median and range of the rounds in GB/s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypt/crc32.h"
#include "crypt/crc32_x86.h"

namespace {

using Clock = std::chrono::steady_clock;
using CrcFunction = uint32_t (*)(uint32_t, const void*, size_t);

// GB/s of one pass over about 256 MB in pieces of `size` bytes.
double Rate(CrcFunction crc, const std::vector<uint8_t>& data, size_t size, uint32_t* sink) {
  const size_t passes = (size_t{256} << 20) / data.size();
  const Clock::time_point a = Clock::now();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t k = 0; k < passes; ++k)
    for (size_t at = 0; at + size <= data.size(); at += size) c = crc(c, data.data() + at, size);
  const double seconds = std::chrono::duration<double>(Clock::now() - a).count();
  *sink += c;
  return double(passes) * double(data.size() / size * size) / seconds / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  std::vector<uint8_t> data(size_t{1} << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 2654435761u >> 13);
  InitCrc32Table();
  std::printf("carry-less multiply: %s; 512-bit: %s\n", Crc32ClmulAvailable() ? "yes" : "no (fold is the table code)",
              Crc32VpclmulAvailable() ? "yes" : "no (fold4 is the table code)");
  uint32_t sink = 0;
  for (size_t size : {size_t{64}, size_t{4096}, size_t{65536}, size_t{1} << 20}) {
    const CrcFunction kinds[3] = {Crc32Table, Crc32Clmul,
                                  Crc32VpclmulAvailable() ? Crc32Vpclmul : Crc32Table};
    std::vector<double> rates[3];
    for (int r = 0; r < rounds; ++r) {
      // A different one first each round, so that a warm-up or a noisy neighbour favours none.
      for (int k = 0; k < 3; ++k) {
        const int kind = (r + k) % 3;
        rates[kind].push_back(Rate(kinds[kind], data, size, &sink));
      }
    }
    std::printf("%8zu bytes:", size);
    const char* const names[3] = {"table", "fold", "fold4"};
    for (int k = 0; k < 3; ++k) {
      std::vector<double>& v = rates[k];
      std::sort(v.begin(), v.end());
      std::printf("  %s %6.2f GB/s (%.2f..%.2f)", names[k], v[v.size() / 2], v.front(), v.back());
    }
    std::printf("\n");
  }
  std::printf("(values %08x)\n", sink);  // keeps the results alive
  return 0;
}

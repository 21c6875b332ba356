// AvailableCores: the processors this process may run on (its affinity mask, so that a run
// pinned with taskset or start /affinity counts only its own), at least 1. The packer's default
// thread count. MostSideBySide: how many of its workers of one kind run at once.
#ifndef KEX_PACK_CORES_H
#define KEX_PACK_CORES_H

#include <cstddef>

int AvailableCores();

// The memory of one LZ encoder at -m4 and -m5 (its window, buffers and match finder); the
// faster levels take less.
constexpr size_t kLzWorkerBytes = size_t{64} << 20;
// A 32-bit process has 2 GB of address space for everything: each kind of worker that runs
// side by side (an LZ stream's parsers, files packed side by side, PPM pieces, the -m5 -s
// trials) gets this much of it, so that the kinds that run together fit beside the stream's own
// buffers.
constexpr size_t kSideBySideRoom32 = size_t{256} << 20;

// Workers of one kind that each take about `bytesEach` run side by side on at most this many of
// `threads` threads: one per thread up to 64 in a 64-bit process; in a 32-bit one as many as
// fit in kSideBySideRoom32. At least one.
constexpr int MostSideBySide(int threads, size_t bytesEach) {
  const size_t fit = sizeof(void*) < 8 ? kSideBySideRoom32 / (bytesEach > 0 ? bytesEach : 1) : 64;
  const size_t most = fit < 1 ? 1 : fit > 64 ? 64 : fit;
  return threads < 1 ? 1 : static_cast<size_t>(threads) < most ? threads : static_cast<int>(most);
}

#endif

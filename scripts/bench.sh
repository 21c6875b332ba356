#!/usr/bin/env bash
# Benchmarks (never part of the tests): builds the native configuration's benchmark programs
# and runs them on the corpus of /work/shared/bench/make_corpus.sh (built first when missing).
# Usage: bench.sh [CORPUS_DIR] [MEGABYTES_PER_FILE] [PACK_LEVELS]
#        (default /tmp/kexcorpus, 16 MB per file for decoding, levels 12345 for packing; the
#        packer takes whole files)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/common.sh"
corpus=${1:-/tmp/kexcorpus}
mb=${2:-16}
levels=${3:-12345}
bench_corpus "$corpus" text.bin
KEX_JOBS=${KEX_JOBS:-8} bench_build native bench_unpack bench_pack bench_crc32
echo "== CRC-32: the slicing tables beside the carry-less multiply fold"
"$top/build/native/bench/bench_crc32" 5
echo "== LZ decoding beside zlib inflate"
"$top/build/native/bench/bench_unpack" "$corpus" "$mb" 3 5
echo "== LZ packing beside gzip -9 and xz -9"
"$top/build/native/bench/bench_pack" "$corpus" 0 "$levels" 1

#!/usr/bin/env bash
# Whole-program decoding: `kex t` on archives of the corpus files (one entry each, and the tree/
# folder as one solid archive), beside `gzip -dc`, `libdeflate-gunzip -c` (when installed),
# `zstd -dc` and `xz -dc` of the same inputs, in one run. Every program checks its checksum
# (CRC-32, xxhash, CRC-64); output goes nowhere.
# Prints packed size in % of the input and the best of RUNS wall times in MB/s of output.
# Usage: bench/kex_t.sh [CORPUS_DIR] [KEX_LEVEL] [RUNS]   (default /tmp/kexcorpus, 3, 3)
set -euo pipefail
. "$(dirname "$0")/common.sh"
corpus=${1:-/tmp/kexcorpus}
level=${2:-3}
runs=${3:-3}
bench_corpus "$corpus" text.bin
KEX_JOBS=${KEX_JOBS:-8} bench_build native kex
kex=$top/build/native/cli/kex
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
best_of() {  # best wall time in seconds of $runs runs of a command
  local best=
  for _ in $(seq "$runs"); do
    local a b; a=$(date +%s.%N); "$@" >/dev/null 2>&1; b=$(date +%s.%N)
    best=$(echo "$a $b ${best:-1e9}" | awk '{t=$2-$1; print (t<$3)?t:$3}')
  done
  echo "$best"
}
row() {  # row NAME INPUT_BYTES PACKED_BYTES COMMAND...
  local name=$1 size=$2 packed=$3; shift 3
  local t; t=$(best_of "$@")
  awk -v n="$name" -v s="$size" -v p="$packed" -v t="$t" \
    'BEGIN { printf "  %-16s %6.2f%%  %7.1f MB/s  %6.3f s\n", n, 100*p/s, s/t/1e6, t }'
}
tar -C "$corpus" -cf "$work/tree.tar" tree
for f in text.bin pe32.bin elf.bin tree; do
  if [ "$f" = tree ]; then
    (cd "$corpus" && "$kex" a -m"$level" -s -r "$work/k.kex" tree >/dev/null)
    input=$work/tree.tar
  else
    (cd "$corpus" && "$kex" a -m"$level" "$work/k.kex" "$f" >/dev/null)
    input=$corpus/$f
  fi
  size=$(stat -c %s "$input")
  echo "$f: $((size / 1048576)) MiB"
  row "kex t -m$level" "$size" "$(stat -c %s "$work/k.kex")" "$kex" t "$work/k.kex"
  gzip -9 -c "$input" > "$work/g.gz"
  row "gzip -dc (-9)" "$size" "$(stat -c %s "$work/g.gz")" gzip -dc "$work/g.gz"
  if command -v libdeflate-gzip >/dev/null; then
    libdeflate-gzip -9 -c "$input" > "$work/l.gz"
    row "libdeflate (-9)" "$size" "$(stat -c %s "$work/l.gz")" libdeflate-gunzip -c "$work/l.gz"
  fi
  zstd -q -19 -T1 -c "$input" > "$work/z.zst"
  row "zstd -dc (-19)" "$size" "$(stat -c %s "$work/z.zst")" zstd -dc "$work/z.zst"
  xz -9 -T1 -c "$input" > "$work/x.xz"
  row "xz -dc (-9)" "$size" "$(stat -c %s "$work/x.xz")" xz -dc "$work/x.xz"
  rm -f "$work"/k.kex "$work"/g.gz "$work"/l.gz "$work"/z.zst "$work"/x.xz
done

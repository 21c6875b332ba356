#!/usr/bin/env bash
# PPM decoding beside an established PPMd variant H decoder (7-Zip's `7zz`, installed for this
# benchmark only), in one run on the same files: orders 6 and 8, areas of 16 and 64 MB.
# Prints our packed size and decode time, then 7zz's packed stream size and `7zz e -so` time.
# Usage: bench/ppm_bench.sh [CORPUS_DIR] [FILES...]   (default /tmp/kexcorpus, text pe32 elf)
set -euo pipefail
. "$(dirname "$0")/common.sh"
corpus=${1:-/tmp/kexcorpus}
shift || true
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(text.bin pe32.bin elf.bin)
bench_corpus "$corpus" text.bin
command -v 7zz >/dev/null || { echo "ppm_bench: needs 7zz (Debian package 7zip)" >&2; exit 1; }
KEX_JOBS=${KEX_JOBS:-8} bench_build native bench_ppm
bench=$top/build/native/bench/bench_ppm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
best_of() {  # best wall time in seconds of N runs of a command
  local n=$1; shift; local best=
  for _ in $(seq "$n"); do
    local a b; a=$(date +%s.%N); "$@" >/dev/null; b=$(date +%s.%N)
    best=$(echo "$a $b ${best:-1e9}" | awk '{t=$2-$1; print (t<$3)?t:$3}')
  done
  echo "$best"
}
for f in "${files[@]}"; do
  for cfg in "6 16" "8 64" "6 64" "8 16"; do
    set -- $cfg; o=$1; m=$2
    "$bench" "$corpus/$f" "$o" "$m" 3
    7zz a -t7z -bd -bso0 -m0=PPMd:o="$o":mem="${m}m" -mmt=1 "$work/x.7z" "$corpus/$f" >/dev/null
    packed=$(7zz l -slt "$work/x.7z" | awk -F' = ' '/^Packed Size/ {print $2; exit}')
    t=$(best_of 3 7zz e -so "$work/x.7z")
    size=$(stat -c %s "$corpus/$f")
    awk -v f="$corpus/$f" -v o="$o" -v m="$m" -v s="$size" -v p="$packed" -v t="$t" \
      'BEGIN { printf "7zz  %-10s o=%-2d mem=%-3dm size=%d packed=%d ratio=%.2f%% dec=%.3fs (%.1f MB/s)\n", f, o, m, s, p, 100*p/s, t, s/t/1e6 }'
    rm -f "$work/x.7z"
  done
done

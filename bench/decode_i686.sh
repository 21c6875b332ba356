#!/usr/bin/env bash
# The decoders as the module runs them: bench_decode built for i686 (the cross build's flags,
# as in kexsfx.exe) under Wine, beside the native build, on the same packed streams of the
# corpus files (LZ with filters at levels 3 and 5, and PPM), in alternating order over the
# rounds, pinned to one CPU. Prints the median MB/s of each and i686 / native.
# Usage: bench/decode_i686.sh [CORPUS_DIR] [ROUNDS] [CPU] [MEGABYTES]
#        (default /tmp/kexcorpus, 3, 2, 16)
set -euo pipefail
. "$(dirname "$0")/common.sh"
corpus=${1:-/tmp/kexcorpus}
rounds=${2:-3}
cpu=${3:-2}
mb=${4:-16}
bench_corpus "$corpus" text.bin
bench_build native bench_decode
bench_build cross bench_decode
native=$top/build/native/bench/bench_decode
i686=$top/build/cross/bench/bench_decode.exe
work=$top/build/bench-decode
mkdir -p "$work"
export WINEPREFIX=$top/build/wine/bench-decode WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
. "$top/scripts/wine_prefix.sh"
kex_wine_prefix "$WINEPREFIX" 1252
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
win() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }

echo "decoding, $mb MB per file, CPU $cpu, median of $rounds rounds (MB/s of output)"
printf '  %-10s %-6s %8s %10s %10s %8s\n' file method packed native i686 i686/nat
for f in text pe32 elf; do
  for method in 3 5 ppm; do
    packed=$work/$f.$method.$mb.packed
    # The native run packs once and keeps the stream; every run after it only decodes.
    "$native" "$corpus/$f.bin" "$packed" "$method" 1 "$mb" >/dev/null
    n=() w=()
    for r in $(seq "$rounds"); do
      if (( r % 2 )); then
        n+=("$(taskset -c "$cpu" "$native" "$corpus/$f.bin" "$packed" "$method" 3 "$mb" | awk '{ print $1 }')")
        w+=("$(taskset -c "$cpu" wine "$i686" "$(win "$corpus/$f.bin")" "$(win "$packed")" "$method" 3 "$mb" | tr -d '\r' | awk '{ print $1 }')")
      else
        w+=("$(taskset -c "$cpu" wine "$i686" "$(win "$corpus/$f.bin")" "$(win "$packed")" "$method" 3 "$mb" | tr -d '\r' | awk '{ print $1 }')")
        n+=("$(taskset -c "$cpu" "$native" "$corpus/$f.bin" "$packed" "$method" 3 "$mb" | awk '{ print $1 }')")
      fi
    done
    ratio=$(taskset -c "$cpu" "$native" "$corpus/$f.bin" "$packed" "$method" 1 "$mb" | awk '{ print $3 }')
    read -r mn _ <<<"$(stats "${n[@]}")"
    read -r mw _ <<<"$(stats "${w[@]}")"
    awk -v f="$f" -v m="$method" -v p="$ratio" -v n="$mn" -v w="$mw" \
      'BEGIN { printf "  %-10s %-6s %8s %10.1f %10.1f %8.2f\n", f, m, p, n, w, w / n }'
  done
done

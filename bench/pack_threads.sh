#!/usr/bin/env bash
# Packing time and size side by side in one run: `kex a -m5` on one thread and on THREADS threads
# beside `xz -9` (one thread), each pinned with taskset (one core for the single-thread runs,
# THREADS cores for ours), in alternating order for ROUNDS rounds. Prints per file the median
# and range of the wall times, the ratios of the medians, the packed sizes, and whether the
# threaded archive is byte for byte the one-thread one (so it is for folders of files under
# 8 MB without -s: the files are packed side by side). A folder is given to xz as a tar stream.
# KEX_BENCH_SWITCHES adds switches to both of ours (e.g. "-mt=ppm" or "-s").
# Usage: bench/pack_threads.sh [CORPUS_DIR] [THREADS] [ROUNDS] [FILES_OR_FOLDERS...]
#        (default /work/corpus, 4, 3, text.bin pe32.bin elf.bin; cores are taken from 1 on, or
#        ONE_CPU and MANY_CPUS name them for taskset, e.g. ONE_CPU=5 MANY_CPUS=6-9)
set -euo pipefail
. "$(dirname "$0")/common.sh"
corpus=${1:-/work/corpus}
threads=${2:-4}
rounds=${3:-3}
shift 3 || shift $#
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(text.bin pe32.bin elf.bin)
bench_build native kex
kex=$top/build/native/cli/kex
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
one=${ONE_CPU:-1}
many=${MANY_CPUS:-1-$threads}
read -r -a switches <<<"${KEX_BENCH_SWITCHES:-}"
xz_of() {  # xz_of INPUT: xz -9 of the file, or of a tar stream of the folder, to stdout
  if [ -d "$1" ]; then tar cf - -C "$1" . | taskset -c "$one" xz -9 -T1 -c; else taskset -c "$one" xz -9 -T1 -c "$1"; fi
}
seconds() {  # wall seconds of a command
  local a b; a=$(date +%s.%N); "$@" >/dev/null 2>&1; b=$(date +%s.%N)
  echo "$a $b" | awk '{print $2-$1}'
}
stats2() {  # median min max of the numbers given, to 0.01 s
  printf '%.2f %.2f %.2f' $(stats "$@")
}
for f in "${files[@]}"; do
  input=$corpus/$f
  declare -a t1=() tn=() tx=()
  for r in $(seq "$rounds"); do
    # Alternating order: odd rounds start with xz, even rounds with our threaded run.
    if [ $((r % 2)) = 1 ]; then
      tx+=("$(seconds xz_of "$input")")
      t1+=("$(seconds taskset -c "$one" "$kex" a -m5 "${switches[@]}" -j1 "$work/one.kex" "$input")")
      tn+=("$(seconds taskset -c "$many" "$kex" a -m5 "${switches[@]}" -j"$threads" "$work/many.kex" "$input")")
    else
      tn+=("$(seconds taskset -c "$many" "$kex" a -m5 "${switches[@]}" -j"$threads" "$work/many.kex" "$input")")
      t1+=("$(seconds taskset -c "$one" "$kex" a -m5 "${switches[@]}" -j1 "$work/one.kex" "$input")")
      tx+=("$(seconds xz_of "$input")")
    fi
  done
  xz_of "$input" > "$work/x.xz"
  read -r m1 lo1 hi1 <<<"$(stats2 "${t1[@]}")"
  read -r mn lon hin <<<"$(stats2 "${tn[@]}")"
  read -r mx lox hix <<<"$(stats2 "${tx[@]}")"
  s1=$(stat -c %s "$work/one.kex"); sn=$(stat -c %s "$work/many.kex"); sx=$(stat -c %s "$work/x.xz")
  same=no; cmp -s "$work/one.kex" "$work/many.kex" && same=yes
  echo "$f ($rounds rounds, median and range in s; ours ${switches[*]:-} on CPUs $one and $many)"
  echo "  kex -m5 -j1        $m1 ($lo1..$hi1)  $s1 bytes"
  echo "  kex -m5 -j$threads        $mn ($lon..$hin)  $sn bytes  (identical to -j1: $same)"
  echo "  xz -9 -T1          $mx ($lox..$hix)  $sx bytes"
  awk -v a="$m1" -v b="$mn" -v x="$mx" -v s1="$s1" -v sn="$sn" -v sx="$sx" -v t="$threads" 'BEGIN {
    printf "  time -j1/xz %.2f  -j%s/-j1 %.2f   size -j%s/-j1 %.4f  -j1/xz %.4f\n", a / x, t, b / a, t, sn / s1, s1 / sx }' 
  unset t1 tn tx
done

#!/usr/bin/env bash
# PPM decoding beside an established PPMd variant H decoder (7-Zip's `7zz`, installed for this
# benchmark only), side by side on the same files: orders 6 and 8, areas of 16 and 64 MB.
# Each file and configuration is packed once by each program and the packed streams are kept
# (in build/ppm-bench, reused while the input is unchanged); then, over ROUNDS rounds in
# alternating order on the same CPU, ours decodes its kept stream (bench_ppm: decoding from
# memory only, the area allocated within the timed run, output checked after it) and 7zz runs
# `7zz e -so` of its archive to /dev/null (the whole process: start, reading, CRC, output).
# Times are CPU seconds (user + system) of the decoding and of the 7zz process: on a shared
# machine other processes may run on the same CPU, and their turns are not counted.
# Prints packed sizes, the median decode times and the median and range of the per-round
# ratio ours / 7zz. The configurations are shared out over the given CPUs (one job per CPU at
# a time; each pair ours/7zz always runs on one CPU).
# Usage: bench/ppm_bench.sh [-r ROUNDS] [-c "CPU..."] [-k "o/m ..."] [CORPUS_DIR] [FILES...]
#        (default 5 rounds, CPU 2, "6/16 8/64 6/64 8/16", /work/corpus, text.bin pe32.bin elf.bin)
set -euo pipefail
. "$(dirname "$0")/common.sh"
rounds=5 cpus="2" cfgs="6/16 8/64 6/64 8/16"
while getopts "r:c:k:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    c) cpus=$OPTARG ;;
    k) cfgs=$OPTARG ;;
    *) echo "usage: ppm_bench.sh [-r ROUNDS] [-c \"CPU...\"] [-k \"o/m ...\"] [CORPUS_DIR] [FILES...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
corpus=${1:-/work/corpus}
shift || true
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(text.bin pe32.bin elf.bin)
bench_corpus "$corpus" "${files[0]}"
command -v 7zz >/dev/null || { echo "ppm_bench: needs 7zz (Debian package 7zip)" >&2; exit 1; }
bench_build native bench_ppm
bench=$top/build/native/bench/bench_ppm
keep=$top/build/ppm-bench
mkdir -p "$keep"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { stats "$@" | awk '{ print $1 }'; }

# job FILE ORDER MB CPU: one line of results.
job() {
  local f=$1 o=$2 m=$3 cpu=$4
  local in=$corpus/$f tag
  tag=$(basename "$f" .bin).o$o.m$m.$(stat -c %s.%Y "$in")
  local ours=$keep/$tag.kexppm peer=$keep/$tag.7z
  # Packing (untimed) keeps both streams; bench_ppm writes ours on its first run.
  [ -s "$ours" ] || KEX_PPM_PACKED=$ours taskset -c "$cpu" "$bench" "$in" "$o" "$m" 1 >/dev/null
  if [ ! -s "$peer" ]; then
    rm -f "$peer.tmp"
    taskset -c "$cpu" 7zz a -t7z -bd -bso0 -m0=PPMd:o="$o":mem="${m}m" -mmt=1 "$peer.tmp" "$in" >/dev/null
    mv "$peer.tmp" "$peer"
  fi
  local k z ks=() zs=() rs=()
  for i in $(seq "$rounds"); do
    for side in $(( i % 2 )) $(( 1 - i % 2 )); do
      if [ "$side" = 1 ]; then
        k=$(KEX_PPM_PACKED=$ours taskset -c "$cpu" "$bench" "$in" "$o" "$m" 1 | sed -n 's/.* cpu=\([0-9.]*\)s.*/\1/p')
        [ -n "$k" ] || { echo "ppm_bench: bench_ppm failed on $f o=$o m=$m" >&2; return 1; }
      else
        z=$( { /usr/bin/time -f '%U %S' taskset -c "$cpu" 7zz e -so "$peer" >/dev/null; } 2>&1 | awk '{ t = $1 + $2 } END { print t }')
      fi
    done
    ks+=("$k") zs+=("$z") rs+=("$(awk -v k="$k" -v z="$z" 'BEGIN { print k / z }')")
  done
  local size kp zp r lo hi
  size=$(stat -c %s "$in") kp=$(stat -c %s "$ours")
  zp=$(7zz l -slt "$peer" | awk -F' = ' '/^Packed Size/ { print $2; exit }')
  read -r r lo hi <<< "$(stats "${rs[@]}")"
  awk -v f="$(basename "$f")" -v o="$o" -v m="$m" -v s="$size" -v kp="$kp" -v zp="$zp" \
      -v kt="$(median "${ks[@]}")" -v zt="$(median "${zs[@]}")" -v r="$r" -v lo="$lo" -v hi="$hi" \
      -v all="$(printf '%.2f ' "${rs[@]}")" \
    'BEGIN { printf "%-9s %d/%-3d %6.2f%% %6.2f%% %7.3f %7.3f   %.3f  %.2f-%.2f  (%s)\n", f, o, m, 100 * kp / s, 100 * zp / s, kt, zt, r, lo, hi, all }'
}

jobs=()
for f in "${files[@]}"; do
  for c in $cfgs; do jobs+=("$f ${c%/*} ${c#*/}"); done
done
read -r -a cpu_list <<< "$cpus"
n=${#cpu_list[@]}
for w in $(seq 0 $((n - 1))); do
  (
    for j in $(seq "$w" "$n" $((${#jobs[@]} - 1))); do
      # shellcheck disable=SC2086
      job ${jobs[$j]} "${cpu_list[$w]}" > "$work/$j.out"
    done
  ) &
done
wait
echo "PPM decoding, $rounds rounds alternating, CPUs $cpus; CPU seconds (median); ratio ours/7zz per round"
printf '%-9s %-5s %7s %7s %7s %7s   %-5s  %-9s  %s\n' file o/mem kex% 7zz% kex_s 7zz_s median range rounds
for j in $(seq 0 $((${#jobs[@]} - 1))); do cat "$work/$j.out"; done

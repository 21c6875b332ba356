#!/usr/bin/env bash
# `kex t` beside `libdeflate-gunzip -c` (of the same input packed by `libdeflate-gzip -9`), whole
# processes side by side: over ROUNDS rounds in alternating order on one CPU, the CPU time (user
# + system, from the kernel's accounting of the finished child, to the microsecond) of each.
# Both check their checksum (CRC-32) and write nowhere. Inputs: the corpus files, one entry
# each, and tree/ as one solid archive (-s) beside a tar of it; at each given level.
# Prints per input and level the packed sizes, the median times and the median and range of
# the per-round ratio kex / libdeflate.
# Usage: bench/kex_t_rounds.sh [-r ROUNDS] [-c CPU] [-m "LEVELS"] [CORPUS_DIR] [INPUTS...]
#        (default 7 rounds, CPU 2, levels "3 5", /work/corpus, text.bin pe32.bin elf.bin tree)
set -euo pipefail
. "$(dirname "$0")/common.sh"
rounds=7 cpu=2 levels="3 5"
while getopts "r:c:m:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    c) cpu=$OPTARG ;;
    m) levels=$OPTARG ;;
    *) echo "usage: kex_t_rounds.sh [-r ROUNDS] [-c CPU] [-m \"LEVELS\"] [CORPUS_DIR] [INPUTS...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
corpus=${1:-/work/corpus}
shift || true
inputs=("$@")
[ ${#inputs[@]} -gt 0 ] || inputs=(text.bin pe32.bin elf.bin tree)
bench_corpus "$corpus" text.bin
command -v libdeflate-gunzip >/dev/null || { echo "kex_t_rounds: needs libdeflate-gunzip (Debian package libdeflate-tools)" >&2; exit 1; }
KEX_JOBS=${KEX_JOBS:-8} bench_build native kex
kex=$top/build/native/cli/kex
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# rounds CPU ROUNDS -- A... -- B...: per round "a b" CPU seconds, A first in odd rounds.
cat > "$work/rounds.py" <<'EOF'
import os, sys
cpu, rounds = int(sys.argv[1]), int(sys.argv[2])
rest = sys.argv[3:]
cut = rest.index('--')
a, b = rest[:cut], rest[cut + 1:]
def run(cmd):
    pid = os.fork()
    if pid == 0:
        os.sched_setaffinity(0, {cpu})
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execvp(cmd[0], cmd)
    _, status, use = os.wait4(pid, 0)
    if status != 0:
        sys.exit('kex_t_rounds: failed: ' + ' '.join(cmd))
    return use.ru_utime + use.ru_stime
for i in range(rounds):
    if i % 2 == 0:
        ta = run(a); tb = run(b)
    else:
        tb = run(b); ta = run(a)
    print('%.6f %.6f' % (ta, tb))
EOF

printf '%-9s %-5s %8s %8s %8s %8s  %s\n' input level kex% gz% kex_s ldf_s "ratio median (range)"
for f in "${inputs[@]}"; do
  if [ "$f" = tree ]; then
    tar -C "$corpus" -cf "$work/in.tar" tree
    input=$work/in.tar
  else
    input=$corpus/$f
  fi
  libdeflate-gzip -9 -c "$input" > "$work/l.gz"
  size=$(stat -c %s "$input")
  for m in $levels; do
    rm -f "$work/k.kex"
    if [ "$f" = tree ]; then
      (cd "$corpus" && "$kex" a -m"$m" -s -r "$work/k.kex" tree >/dev/null)
    else
      (cd "$corpus" && "$kex" a -m"$m" "$work/k.kex" "$f" >/dev/null)
    fi
    python3 "$work/rounds.py" "$cpu" "$rounds" "$kex" t "$work/k.kex" -- libdeflate-gunzip -c "$work/l.gz" > "$work/times"
    read -r r lo hi <<< "$(stats $(awk '{ print $1 / $2 }' "$work/times"))"
    read -r kt _ _ <<< "$(stats $(awk '{ print $1 }' "$work/times"))"
    read -r lt _ _ <<< "$(stats $(awk '{ print $2 }' "$work/times"))"
    awk -v f="$f" -v m="-m$m" -v s="$size" -v kp="$(stat -c %s "$work/k.kex")" -v lp="$(stat -c %s "$work/l.gz")" \
        -v kt="$kt" -v lt="$lt" -v r="$r" -v lo="$lo" -v hi="$hi" \
      'BEGIN { printf "%-9s %-5s %7.2f%% %7.2f%% %8.4f %8.4f  %.3f (%.3f-%.3f)\n", f, m, 100 * kp / s, 100 * lp / s, kt, lt, r, lo, hi }'
  done
done

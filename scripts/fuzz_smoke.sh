#!/usr/bin/env bash
# Runs every fuzz harness built in build/asan for SECONDS seconds each (default 60), starting
# from its committed corpus under fuzz/corpus/NAME. Any crash, hang or sanitizer report fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
shopt -s nullglob
found=0
for f in "$top"/build/asan/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  found=1
  name=$(basename "$f"); name=${name#fuzz_}
  work=$(mktemp -d)
  seeds=("$top/fuzz/corpus/$name")
  [ -d "${seeds[0]}" ] || seeds=()
  echo "fuzz $name: ${secs}s"
  "$f" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$work" "${seeds[@]}" >"$work.log" 2>&1 || { tail -n 60 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
[ "$found" = 1 ] || echo "fuzz: no harness built"

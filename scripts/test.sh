#!/usr/bin/env bash
# The test command: installs what is missing, builds every configuration and runs all suites
# (native, sanitizers, Wine with code pages 936 and 1252), the end-to-end tests and a short fuzz
# smoke; first it checks that the source folders include only downward (about a second). Runs unattended: no terminal, no input.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"
echo "== layers"
"$top/scripts/check_layers.sh"
"$top/scripts/build.sh"
jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for c in native asan cross; do
  echo "== tests: $c"
  ctest --test-dir "$top/build/$c" --output-on-failure -j "$jobs" --timeout 900
done
echo "== fuzz smoke"
# 45 s per harness: with eight harnesses the smoke takes about six minutes.
"$top/scripts/fuzz_smoke.sh" "${KEX_FUZZ_SECONDS:-45}"
echo "== all tests passed"

#!/usr/bin/env bash
# End-to-end: extraction onto a full file system (a 256 KB tmpfs) ends with code 5 and leaves no
# partial file; onto a read-only one, creation fails with code 9. Needs root for the mounts;
# elsewhere it reports that it did not run. With KEX_EXE the same runs through kex.exe under Wine.
# Usage: write_failure_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
kex_exe=${2:-}
. "$(dirname "$0")/common.sh"
if [ "$(id -u)" != 0 ]; then
  echo "write failure e2e: not run (needs root to mount a small tmpfs)"
  exit 0
fi
full="$work/full"
ro="$work/ro"
cleanup() {
  umount "$full" 2>/dev/null || true
  umount "$ro" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/src" "$full" "$ro"
printf 'small\n' >"$work/src/a.txt"
head -c 1000000 /dev/urandom >"$work/src/big.bin"
(cd "$work/src" && "$kex" a "$work/t.kex" a.txt big.bin >/dev/null)

# Runs the tool under test: the native one, or kex.exe under Wine.
extract() {
  if [ -n "$kex_exe" ]; then
    (cd "$work" && "$here/../wine_run.sh" 936 "$kex_exe" x -o "$1" t.kex)
  else
    "$kex" x -o "$1" "$work/t.kex"
  fi
}

mount -t tmpfs -o size=256k tmpfs "$full"
set +e
extract "$full" </dev/null >/dev/null 2>"$work/err"
code=$?
set -e
[ "$code" = 5 ] || fail "full file system: exit $code, expected 5 ($(cat "$work/err"))"
[ -f "$full/a.txt" ] || fail "the file before the failure is missing"
[ ! -e "$full/big.bin" ] || fail "the partly written file was left behind"

mount -t tmpfs -o size=1m,ro tmpfs "$ro"
set +e
extract "$ro" </dev/null >/dev/null 2>"$work/err"
code=$?
set -e
[ "$code" = 9 ] || fail "read-only file system: exit $code, expected 9 ($(cat "$work/err"))"
echo "write failure e2e: ok"

#!/usr/bin/env bash
# End-to-end: SIGINT and SIGTERM at several points of kex x, kex a and kex sfx on inputs that
# take seconds. Each run must end with 255, leave no temporary file, and every file under its
# final name must be whole: an extracted file equal to its source, an older archive or
# installer unchanged, no new one. With KEX_EXE the interrupts of kex x go to kex.exe under
# Wine instead, where SIGINT arrives as the console's Ctrl-C (Wine ends a process on SIGTERM
# itself, and an interrupted kex.exe a ended with 0 in about one run of five there, its
# temporary archive removed, so kex a and kex sfx are interrupted natively only).
# Usage: interrupt_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
here=$(cd "$(dirname "$0")" && pwd)
tool=("$kex")
signals=(INT INT TERM)
delays=(0.3 0.8 1.3)
if [ -n "${2:-}" ]; then
  tool=("$here/../wine_run.sh" 1252 "$2")
  signals=(INT INT)
  delays=(2.0 3.0)  # Wine takes a second or more to start
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# Text that PPM decodes at a few MB/s and LZ packs at a few MB/s: 2 x 8 MB take seconds.
mkdir src
printf 'small\n' >src/a.txt
head -c 6000000 /dev/urandom | base64 -w 100 >src/one.txt
head -c 6000000 /dev/urandom | base64 -w 100 >src/two.txt
"$kex" a -mt=ppm big.kex src >/dev/null

# interrupt SIGNAL DELAY COMMAND...: runs the command, sends SIGNAL after DELAY seconds and
# expects exit code 255.
interrupt() {
  local signal=$1 delay=$2
  shift 2
  "$@" >/dev/null 2>&1 </dev/null &
  local pid=$!
  sleep "$delay"
  kill -"$signal" "$pid" 2>/dev/null || fail "$*: ended before SIG$signal after $delay s"
  set +e
  wait "$pid"
  local code=$?
  set -e
  [ "$code" = 255 ] || fail "$*: SIG$signal after $delay s gave exit $code, expected 255"
}
no_temporaries() { [ -z "$(find . -name '*.kex-tmp' -o -name '*.kex-part*')" ] || fail "temporaries left: $(find . -name '*.kex-*')"; }

for i in "${!signals[@]}"; do
  signal=${signals[$i]} delay=${delays[$i]}
  rm -rf out
  interrupt "$signal" "$delay" "${tool[@]}" x -o out big.kex
  # Whatever was extracted is whole; the file being written is gone.
  while IFS= read -r -d '' file; do
    cmp -s "$file" "${file#out/}" || fail "kex x SIG$signal after $delay s left $file differing from the archive's data"
  done < <(find out -type f -print0)
  [ ! -e out/src/two.txt ] || fail "kex x SIG$signal after $delay s: the last file was not interrupted"
done

if [ -n "${2:-}" ]; then
  echo "interrupt e2e (kex.exe x under Wine): ok"
  exit 0
fi

printf 'an older archive\n' >old.kex
for i in 0 2; do
  signal=${signals[$i]} delay=${delays[$i]}
  interrupt "$signal" "$delay" "$kex" a -m3 new.kex src
  [ ! -e new.kex ] || fail "kex a SIG$signal after $delay s left new.kex"
  cp old.kex before.kex
  interrupt "$signal" "$delay" "$kex" a -m3 old.kex src
  cmp -s old.kex before.kex || fail "kex a SIG$signal after $delay s changed the older archive"
  no_temporaries
done

# kex sfx packs through kex a: neither the installer nor its archive may be left.
{ printf 'MZ'; head -c 3000 /dev/urandom; } >module.bin
interrupt INT 0.5 "$kex" sfx --module module.bin -m3 setup.exe src
[ ! -e setup.exe ] || fail "kex sfx SIGINT left setup.exe"
interrupt INT 0.5 "$kex" sfx --module module.bin -m3 -v 4m vols.exe src
[ -z "$(ls vols.* 2>/dev/null)" ] || fail "kex sfx -v SIGINT left $(ls vols.*)"
no_temporaries
echo "interrupt e2e: ok"

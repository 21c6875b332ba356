#!/usr/bin/env bash
# End-to-end: SIGINT and SIGTERM at several points of kex x, kex a and kex sfx on inputs that
# take seconds. Each run must end with 255, leave no temporary file, and every file under its
# final name must be whole: an extracted file equal to its source, an older archive or
# installer unchanged, no new one. With KEX_EXE the interrupts go to kex.exe under Wine
# instead, where SIGINT arrives as the console's Ctrl-C. The points are counted from the moment
# the command's first output appears: before that, Wine may still be starting the program and
# ends it with 0 on Ctrl-C by itself.
# Usage: interrupt_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
. "$(dirname "$0")/common.sh"
tool=("$kex")
signals=(INT INT TERM)
delays=(0 0.3 0.6)  # after the first output file appears
if [ -n "${2:-}" ]; then
  tool=("$here/../wine_run.sh" 1252 "$2")
  signals=(INT INT INT)  # Wine ends a process on SIGTERM itself
fi
cd "$work"

# Text that PPM decodes at a few MB/s and LZ packs at a few MB/s: 2 x 4 MB take seconds.
mkdir src
printf 'small\n' >src/a.txt
head -c 3000000 /dev/urandom | base64 -w 100 >src/one.txt
head -c 3000000 /dev/urandom | base64 -w 100 >src/two.txt
"$kex" a -mt=ppm big.kex src >/dev/null

# interrupt SIGNAL FILE DELAY COMMAND...: runs the command, waits until FILE exists (the command
# has begun writing), sends SIGNAL DELAY seconds later and expects exit code 255.
interrupt() {
  local signal=$1 started=$2 delay=$3
  shift 3
  "$@" >/dev/null 2>&1 </dev/null &
  local pid=$!
  # Wine on a busy machine may take well over 30 s to start a program: wait while it runs.
  for _ in $(seq 1200); do [ -e "$started" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  [ -e "$started" ] || fail "$*: $started did not appear (the command $(kill -0 "$pid" 2>/dev/null && echo "still ran after 120 s" || echo "had ended"))"
  sleep "$delay"
  kill -"$signal" "$pid" 2>/dev/null || fail "$*: ended before SIG$signal after $delay s"
  set +e
  wait "$pid"
  local code=$?
  set -e
  [ "$code" = 255 ] || fail "$*: SIG$signal $delay s after $started appeared gave exit $code, expected 255"
}
no_temporaries() { [ -z "$(find . -name '*.kex-tmp' -o -name '*.kex-part*')" ] || fail "temporaries left: $(find . -name '*.kex-*')"; }

for i in "${!signals[@]}"; do
  signal=${signals[$i]} delay=${delays[$i]}
  rm -rf out
  interrupt "$signal" out/src "$delay" "${tool[@]}" x -o out big.kex
  # Whatever was extracted is whole; the file being written is gone.
  while IFS= read -r -d '' file; do
    cmp -s "$file" "${file#out/}" || fail "kex x SIG$signal after $delay s left $file differing from the archive's data"
  done < <(find out -type f -print0)
  [ "$(find out -type f | wc -l)" -lt 3 ] || fail "kex x SIG$signal after $delay s: every file was extracted"
done

printf 'an older archive\n' >old.kex
for i in 0 2; do
  signal=${signals[$i]} delay=${delays[$i]}
  interrupt "$signal" new.kex.kex-tmp "$delay" "${tool[@]}" a -m3 new.kex src
  [ ! -e new.kex ] || fail "kex a SIG$signal after $delay s left new.kex"
  cp old.kex before.kex
  interrupt "$signal" old.kex.kex-tmp "$delay" "${tool[@]}" a -m3 old.kex src
  cmp -s old.kex before.kex || fail "kex a SIG$signal after $delay s changed the older archive"
  no_temporaries
done

# kex sfx packs through kex a: neither the installer nor its archive may be left.
{ printf 'MZ'; head -c 3000 /dev/urandom; } >module.bin
interrupt INT setup.exe.kex-part.kex-tmp 0.5 "${tool[@]}" sfx --module module.bin -m3 setup.exe src
[ ! -e setup.exe ] || fail "kex sfx SIGINT left setup.exe"
interrupt INT vols.kex.kex-tmp 0.5 "${tool[@]}" sfx --module module.bin -m3 -v 4m vols.exe src
[ -z "$(ls vols.* 2>/dev/null)" ] || fail "kex sfx -v SIGINT left $(ls vols.*)"
no_temporaries
echo "interrupt e2e: ok"

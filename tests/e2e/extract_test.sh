#!/usr/bin/env bash
# End-to-end: `kex a` makes archives of a small tree, `kex x` and `kex t` read them back, natively
# and (when KEX_EXE is given) through kex.exe under Wine, which must give the same files.
# Usage: extract_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
kex_exe=${2:-}
. "$(dirname "$0")/common.sh"

mkdir -p "$work/src/docs/deep" "$work/src/empty"
printf 'alpha\n' >"$work/src/docs/a.txt"
printf 'beta' >"$work/src/docs/deep/b.txt"
head -c 200000 /dev/urandom >"$work/src/random.bin"
: >"$work/src/zero.txt"
touch -d '2009-03-04 05:06:08' "$work/src/docs/a.txt"
(cd "$work/src" && "$kex" a -r "$work/tree.kex" docs empty random.bin zero.txt >/dev/null)

# kex x into a new folder gives the same tree with the same modification times.
"$kex" x -o "$work/out" "$work/tree.kex" </dev/null
diff -r "$work/src" "$work/out" || fail "extracted tree differs"
[ "$(stat -c %Y "$work/src/docs/a.txt")" = "$(stat -c %Y "$work/out/docs/a.txt")" ] ||
  fail "modification time not restored"

# Without a terminal and without -y/-n an existing file is kept and reported.
printf 'local edit' >"$work/out/docs/a.txt"
set +e
msg=$("$kex" x -o "$work/out" "$work/tree.kex" 2>&1 </dev/null)
set -e
[ "$(cat "$work/out/docs/a.txt")" = "local edit" ] || fail "existing file overwritten without -y"
grep -q 'a.txt' <<<"$msg" || fail "kept file not reported: $msg"
"$kex" x -n -o "$work/out" "$work/tree.kex" </dev/null 2>/dev/null || true
[ "$(cat "$work/out/docs/a.txt")" = "local edit" ] || fail "-n replaced a file"
"$kex" x -y -o "$work/out" "$work/tree.kex" </dev/null
[ "$(cat "$work/out/docs/a.txt")" = "alpha" ] || fail "-y did not replace"

# Masks select entries.
"$kex" x -o "$work/masked" "$work/tree.kex" 'docs/*.txt' </dev/null
[ -f "$work/masked/docs/deep/b.txt" ] && [ ! -e "$work/masked/random.bin" ] || fail "mask selection"

# kex t checks without writing; a damaged copy fails with the CRC code.
before=$(ls -A "$work")
"$kex" t "$work/tree.kex" </dev/null
[ "$before" = "$(ls -A "$work")" ] || fail "kex t wrote something"
cp "$work/tree.kex" "$work/bad.kex"
size=$(stat -c %s "$work/bad.kex")
# Flip every bit of one byte (writing a fixed value leaves it unchanged once in 256 runs).
byte=$(od -An -tu1 -j $((size - 5000)) -N1 "$work/bad.kex" | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" | dd of="$work/bad.kex" bs=1 seek=$((size - 5000)) conv=notrunc status=none
set +e
"$kex" t "$work/bad.kex" </dev/null 2>/dev/null
code=$?
set -e
[ "$code" = 3 ] || fail "damaged archive: exit $code, expected 3"

# An archive appended to another file (an installer) extracts too.
head -c 300000 /dev/urandom >"$work/host.exe"
cat "$work/tree.kex" >>"$work/host.exe"
"$kex" x -o "$work/fromexe" "$work/host.exe" </dev/null
diff -r "$work/src" "$work/fromexe" || fail "extraction from an appended archive"

# Volume sets from kex a -v, in both namings, read from their first volume.
(cd "$work/src" && "$kex" a -r -v 64k "$work/vol.kex" docs empty random.bin zero.txt >/dev/null)
[ -f "$work/vol.part4.kex" ] && [ ! -e "$work/vol.kex" ] || fail "kex a -v made $(ls "$work")"
for v in "$work"/vol.part*.kex; do
  [ "$(stat -c %s "$v")" -le 65536 ] || fail "volume $v is larger than 64k"
done
"$kex" x -o "$work/vols" "$work/vol.part1.kex" </dev/null >/dev/null 2>&1
diff -r "$work/src" "$work/vols" || fail "extraction of a volume set"
(cd "$work/src" && "$kex" a -r -v 64k -vn "$work/old.kex" docs empty random.bin zero.txt >/dev/null)
[ -f "$work/old.kex" ] && [ -f "$work/old.k00" ] && [ -f "$work/old.k02" ] || fail "kex a -vn names"
"$kex" t "$work/old.kex" </dev/null >/dev/null 2>&1 || fail "kex t of an old-named set"
# A missing volume without a terminal: the run stops with the code of an archive that could not
# be opened (not the CRC code of the cut entry), and the message names the volume.
mv "$work/vol.part3.kex" "$work/vol.part3.away"
set +e
said=$("$kex" x -o "$work/cut" "$work/vol.part1.kex" </dev/null 2>&1 >/dev/null)
code=$?
set -e
[ "$code" = 6 ] || fail "missing volume: exit $code, expected 6"
grep -qF "$work/vol.part3.kex" <<<"$said" || fail "the missing volume is not named: $said"
grep -q 'CRC' <<<"$said" && fail "a missing volume is called a CRC error: $said"
[ ! -e "$work/cut/random.bin" ] || fail "the cut entry was left behind"
mv "$work/vol.part3.away" "$work/vol.part3.kex"

# Not an archive at all.
set +e
"$kex" x -o "$work/none" "$work/host.exe.missing" </dev/null 2>/dev/null
[ $? = 6 ] || fail "missing archive: expected exit 6"
set -e

if [ -n "$kex_exe" ]; then
  # The Win32 backend under Wine gives the same files.
  (cd "$work" && "$here/../wine_run.sh" 936 "$kex_exe" x -o wine tree.kex </dev/null >/dev/null 2>&1) ||
    fail "kex.exe x failed under Wine"
  diff -r "$work/src" "$work/wine" || fail "Wine extraction differs from the native one"
  (cd "$work" && "$here/../wine_run.sh" 1252 "$kex_exe" x -o winevol vol.part1.kex </dev/null >/dev/null 2>&1) ||
    fail "kex.exe x of a volume set failed under Wine"
  diff -r "$work/src" "$work/winevol" || fail "Wine extraction of a volume set differs"
  [ "$(stat -c %Y "$work/src/docs/a.txt")" = "$(stat -c %Y "$work/wine/docs/a.txt")" ] ||
    fail "modification time not restored under Wine"
  # kex.exe prints names in the console's code page: a kept file named in Latin, Cyrillic and
  # Chinese is reported whole under 936 (GBK) and, under 1252, with "?" only where the code page
  # has no letter.
  mkdir -p "$work/names/src" "$work/names/out"
  printf 'new' >"$work/names/src/café Пётр 中文.txt"
  (cd "$work/names/src" && "$kex" a ../names.kex "café Пётр 中文.txt" >/dev/null)
  printf 'kept' >"$work/names/out/café Пётр 中文.txt"
  for cp in 936:GBK:"Пётр 中文.txt" 1252:CP1252:"café ???? ??.txt"; do
    IFS=: read -r page charset want <<<"$cp"
    set +e
    msg=$(cd "$work/names" && "$here/../wine_run.sh" "$page" "$kex_exe" x -o out names.kex </dev/null 2>&1 |
          iconv -f "$charset" -t UTF-8)
    set -e
    grep -qF "$want" <<<"$msg" || fail "kex.exe under $page does not name the kept file as '$want': $msg"
  done
  [ "$(cat "$work/names/out/café Пётр 中文.txt")" = kept ] || fail "kex.exe replaced the kept file"
  # A device name opens the device, not a file: the run ends with a write error (code 5).
  mkdir "$work/dev" && printf 'x' >"$work/dev/NUL"
  (cd "$work/dev" && "$kex" a ../dev.kex NUL >/dev/null)
  set +e
  (cd "$work" && "$here/../wine_run.sh" 936 "$kex_exe" x -y -o wdev dev.kex </dev/null >/dev/null 2>&1)
  code=$?
  set -e
  [ "$code" = 5 ] || fail "device name under Wine: exit $code, expected 5"
fi
echo "extract e2e: ok"

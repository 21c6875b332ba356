#!/usr/bin/env bash
# kex.exe under Wine: an entry named with the 8.3 short name of an existing, unrelated file
# (PROG~RGF.TXT for "Program data kexh.txt") never writes into that file, with -y too: Wine
# derives the alias from the long name, so freeing it cannot work, and the entry is skipped
# with message 2500 and exit code 1. A name that is the file's own long name still replaces it.
# Usage: short_name_wine_test.sh KEX KEX_EXE
set -euo pipefail
kex=$(realpath "$1")
kex_exe=$(realpath "$2")
. "$(dirname "$0")/common.sh"

mkdir -p "$work/out"
printf 'precious' >"$work/out/Program data kexh.txt"
short=$(cd "$work/out" && "$here/../wine_run.sh" 1252 cmd /c 'dir /x' 2>/dev/null | tr -d '\r' |
  awk '/Program data kexh.txt/ { for (i = 1; i <= NF; ++i) if ($i ~ /~/) print $i }')
[ -n "$short" ] || fail "no short name under Wine"

mkdir -p "$work/src"
printf 'attacker' >"$work/src/$short"
printf 'new' >"$work/src/Program data kexh.txt"
(cd "$work/src" && "$kex" a -m0 "$work/alias.kex" "$short" >/dev/null)
(cd "$work/src" && "$kex" a -m0 "$work/own.kex" "Program data kexh.txt" >/dev/null)

set +e
said=$(cd "$work" && "$here/../wine_run.sh" 1252 "$kex_exe" x -y -o out alias.kex 2>&1 </dev/null | tr -d '\r')
code=$?
set -e
[ "$(cat "$work/out/Program data kexh.txt")" = precious ] || fail "the short name wrote into the long-named file"
[ "$code" = 1 ] || fail "entry under another file's short name: exit $code, expected 1 ($said)"
grep -qF "$short" <<<"$said" && grep -qiF 'short name' <<<"$said" || fail "no message 2500: $said"

set +e
(cd "$work" && "$here/../wine_run.sh" 1252 "$kex_exe" x -y -o out own.kex >/dev/null 2>&1 </dev/null)
code=$?
set -e
[ "$code" = 0 ] && [ "$(cat "$work/out/Program data kexh.txt")" = new ] || fail "the own long name: exit $code"
echo "short name e2e: ok"

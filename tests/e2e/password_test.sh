#!/usr/bin/env bash
# End-to-end: `kex a -p` and `-hp` make encrypted archives (stored, LZ and PPM); `kex x`, `kex t`
# and `kex l` read them with -pPASSWORD, ask on a terminal (a pseudo-terminal driven by
# pty_answer.py), and fail clearly without one; a wrong password gives code 3 and no files; no
# password ever shows in anything printed. With KEX_EXE, kex.exe under Wine reads them too.
# Usage: password_test.sh KEX [KEX_EXE]
set -euo pipefail
export LC_ALL=zh_CN.UTF-8  # the messages searched for below are the Chinese ones
kex=$(realpath "$1")
kex_exe=${2:+$(realpath "$2")}
. "$(dirname "$0")/common.sh"
pty="python3 $here/pty_answer.py"
pw='Tr0ub4dor&3 pass'
log="$work/printed.log"  # everything the commands print, searched for the password at the end
# Runs a command with its output added to the log; sets `code` (the script goes on on failure).
run() {
  set +e
  "$@" >>"$log" 2>&1 </dev/null
  code=$?
  set -e
}
# `run` in the folder given first.
run_in() {
  local dir=$1
  shift
  set +e
  (cd "$dir" && "$@") >>"$log" 2>&1 </dev/null
  code=$?
  set -e
}
# `run` with no controlling terminal at all.
run_detached() { run setsid -w "$@"; }

mkdir -p "$work/src/docs"
for i in $(seq 1 400); do echo "line $i of a text file"; done >"$work/src/docs/a.txt"
head -c 150000 /dev/urandom >"$work/src/random.bin"
printf 'short' >"$work/src/b.txt"

# Round trips: every method, -p and -hp; "solid" is one LZ stream on three threads, whose
# entries are written once the stream is packed, each with its own cipher.
for method in store lz ppm solid; do
  for switch in -p -hp; do
    name="$work/$method$switch.kex"
    opt=()
    case $method in
      store) ;;
      solid) opt=(-mt=lz -s -j3) ;;
      *) opt=(-mt=$method) ;;
    esac
    run_in "$work/src" "$kex" a -r "${opt[@]}" "$switch$pw" "$name" docs random.bin b.txt
    [ "$code" = 0 ] || fail "kex a $method $switch: exit $code"
    run "$kex" t "-p$pw" "$name"
    [ "$code" = 0 ] || fail "kex t $method $switch: exit $code"
    run "$kex" x "-p$pw" -o "$work/out-$method$switch" "$name"
    [ "$code" = 0 ] || fail "kex x $method $switch: exit $code"
    diff -r "$work/src" "$work/out-$method$switch" >/dev/null || fail "$method $switch: files differ"
  done
done

# kex l: data-only encryption lists without a password; encrypted headers need it.
run "$kex" l "$work/store-p.kex"
[ "$code" = 0 ] || fail "kex l of a -p archive: exit $code"
run "$kex" l "-p$pw" "$work/lz-hp.kex"
[ "$code" = 0 ] || fail "kex l -p of a -hp archive: exit $code"
set +e
listing=$("$kex" l "-p$pw" "$work/lz-hp.kex" 2>&1 </dev/null)
set -e
grep -q 'encrypted-headers' <<<"$listing" && grep -q 'random.bin' <<<"$listing" || fail "listing: $listing"
run_detached "$kex" l "$work/lz-hp.kex"
[ "$code" = 255 ] || fail "kex l of a -hp archive without a terminal: exit $code, expected 255"
tail -n 3 "$log" | grep -q -- '-pPASSWORD' || fail "no hint to give -p without a terminal"

# A wrong password: code 3, the CRC message, no files left behind.
for archive in store-p lz-hp ppm-p; do
  run "$kex" x -pwrong -o "$work/wrong-$archive" "$work/$archive.kex"
  [ "$code" = 3 ] || fail "wrong password for $archive: exit $code, expected 3"
  [ -z "$(find "$work/wrong-$archive" -type f)" ] || fail "wrong password for $archive left files"
done
grep -q 'CRC 失败(密码错误?)' "$log" || fail "no message 112 for a wrong password"

# Prompts on a terminal: the right answer extracts, ^D (cancel) ends with 255.
run $pty "$pw" -- "$kex" x -o "$work/asked-p" "$work/lz-p.kex"
[ "$code" = 0 ] || fail "prompted entry password: exit $code"
diff -r "$work/src" "$work/asked-p" >/dev/null || fail "prompted entry password: files differ"
run $pty "$pw" -- "$kex" x -o "$work/asked-hp" "$work/lz-hp.kex"
[ "$code" = 0 ] || fail "prompted header password: exit $code"
diff -r "$work/src" "$work/asked-hp" >/dev/null || fail "prompted header password: files differ"
run $pty '^D' -- "$kex" x -o "$work/cancel-p" "$work/store-p.kex"
[ "$code" = 255 ] || fail "cancelled entry prompt: exit $code, expected 255"
grep -q '的密码错误' "$log" || fail "no message 115 after a cancelled entry prompt"
run $pty '^D' -- "$kex" t "$work/store-hp.kex"
[ "$code" = 255 ] || fail "cancelled header prompt: exit $code, expected 255"
# A typed password that fails the first entry's check is asked for again (three in all): the
# right one at the second prompt extracts everything, three wrong end as a wrong password does,
# ^D at the second prompt ends with 255. A solid archive is read again from its start.
for archive in lz-p solid-p; do
  before=$(wc -l <"$log")
  run $pty wrong "$pw" -- "$kex" x -o "$work/again-$archive" "$work/$archive.kex"
  [ "$code" = 0 ] || fail "$archive, wrong then right: exit $code"
  diff -r "$work/src" "$work/again-$archive" >/dev/null || fail "$archive, wrong then right: files differ"
  tail -n +$((before + 1)) "$log" | grep -q '密码可能错误' || fail "$archive: the second prompt does not say the password may be wrong"
  run $pty wrong wrong wrong -- "$kex" x -o "$work/again3-$archive" "$work/$archive.kex"
  [ "$code" = 3 ] || fail "$archive, three wrong passwords: exit $code, expected 3"
  [ -z "$(find "$work/again3-$archive" -type f)" ] || fail "$archive, three wrong passwords left files"
  run $pty wrong '^D' -- "$kex" t "$work/$archive.kex"
  [ "$code" = 255 ] || fail "$archive, second prompt cancelled: exit $code, expected 255"
done
# Encrypted headers: a typed password that fails the first header is asked for again, in kex l
# and kex x; three wrong end with 3, ^D at the second prompt with 255.
before=$(wc -l <"$log")
run $pty wrong "$pw" -- "$kex" l "$work/lz-hp.kex"
[ "$code" = 0 ] || fail "kex l of a -hp archive, wrong then right: exit $code"
tail -n +$((before + 1)) "$log" | grep -q 'random.bin' || fail "kex l, wrong then right: nothing listed"
tail -n +$((before + 1)) "$log" | grep -q '密码可能错误。压缩文件' || fail "kex l: the second prompt does not say the password may be wrong"
run $pty wrong "$pw" -- "$kex" x -o "$work/again-hp" "$work/lz-hp.kex"
[ "$code" = 0 ] || fail "kex x of a -hp archive, wrong then right: exit $code"
diff -r "$work/src" "$work/again-hp" >/dev/null || fail "-hp, wrong then right: files differ"
run $pty wrong wrong wrong -- "$kex" x -o "$work/again3-hp" "$work/lz-hp.kex"
[ "$code" = 3 ] || fail "-hp, three wrong passwords: exit $code, expected 3"
[ -z "$(find "$work/again3-hp" -type f 2>/dev/null)" ] || fail "-hp, three wrong passwords left files"
run $pty wrong '^D' -- "$kex" l "$work/lz-hp.kex"
[ "$code" = 255 ] || fail "-hp, second prompt cancelled: exit $code, expected 255"
# Without a terminal nothing can be asked: the same codes, with a hint.
run_detached "$kex" x -o "$work/detached" "$work/store-p.kex"
[ "$code" = 255 ] || fail "entry password without a terminal: exit $code, expected 255"
[ -z "$(find "$work/detached" -type f)" ] || fail "files extracted without the password"
# Also when the encrypted entry is the first one (nothing extracted before it) and in kex t.
run_in "$work/src" "$kex" a "-p$pw" "$work/first-encrypted.kex" b.txt
for command in "x -o $work/detached-first" t; do
  run_detached "$kex" $command "$work/first-encrypted.kex"
  [ "$code" = 255 ] || fail "kex $command, first entry encrypted, no terminal: exit $code, expected 255"
done

# kex a asks twice on a terminal; different answers make nothing.
run_in "$work/src" $pty "$pw" "$pw" -- "$kex" a -p "$work/typed.kex" b.txt
[ "$code" = 0 ] || fail "kex a -p with a typed password: exit $code"
run "$kex" x "-p$pw" -o "$work/typed" "$work/typed.kex"
[ "$code" = 0 ] && [ "$(cat "$work/typed/b.txt")" = short ] || fail "typed password does not open the archive"
run_in "$work/src" $pty "$pw" "other" -- "$kex" a -hp "$work/mismatch.kex" b.txt
[ "$code" != 0 ] && [ ! -e "$work/mismatch.kex" ] || fail "kex a with mismatched passwords: exit $code"
run_in "$work/src" setsid -w "$kex" a -p "$work/notty.kex" b.txt
[ "$code" != 0 ] && [ ! -e "$work/notty.kex" ] || fail "kex a -p without a terminal: exit $code"

if [ -n "$kex_exe" ]; then
  # The Win32 build derives the same keys: ASCII passwords convert alike in every code page.
  for cp in 936 1252; do
    run_in "$work" "$here/../wine_run.sh" $cp "$kex_exe" x "-p$pw" -o "wine$cp" lz-hp.kex
    [ "$code" = 0 ] || fail "kex.exe x under Wine $cp: exit $code"
    diff -r "$work/src" "$work/wine$cp" >/dev/null || fail "Wine $cp extraction differs"
  done
  run_in "$work" "$here/../wine_run.sh" 936 "$kex_exe" t -pwrong ppm-p.kex
  [ "$code" = 3 ] || fail "kex.exe t with a wrong password: exit $code, expected 3"
  # No console to ask on: the hint and the cancel code, as natively.
  run_in "$work" "$here/../wine_run.sh" 1252 "$kex_exe" x -o wine-notty store-p.kex
  [ "$code" = 255 ] || fail "kex.exe without a console: exit $code, expected 255"
  tail -n 3 "$log" | grep -q -- '-pPASSWORD' || fail "kex.exe gave no hint to use -p"
fi

if grep -qF "$pw" "$log"; then fail "the password was printed"; fi
echo "password e2e: ok"

#!/usr/bin/env bash
# End-to-end: `kex a` stores a small tree with a comment, `kex l` lists it, also when the archive
# is appended to a 300 KB binary; random bytes, a missing file and damage give their messages
# and non-zero exit codes; the labels follow the language. With KEX_EXE, kex.exe lists the same
# archive under Wine.
# Usage: list_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
kex_exe=${2:-}
. "$(dirname "$0")/common.sh"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8  # the labels checked are the English ones, unless a case says

mkdir -p "$work/src/docs/deep"
printf 'alpha\n' >"$work/src/docs/a.txt"
head -c 5000 /dev/zero >"$work/src/docs/deep/zeros.bin"
printf 'x' >"$work/src/中文.txt"
touch -d '2009-03-04 05:06:08' "$work/src/docs/a.txt"
printf 'Title=Kexpad 演示\nSilent=1\n' >"$work/comment.txt"
(cd "$work" && "$kex" a -m0 -r -z comment.txt demo.kex src >/dev/null)

list=$("$kex" l "$work/demo.kex")
for want in 'src\docs\a.txt' 'src\docs\deep\zeros.bin' 'src\中文.txt' 'Title=Kexpad 演示' 'Silent=1' \
            '3 files, 3 folders, 5007 bytes, 5007 packed'; do
  grep -qF "$want" <<<"$list" || fail "listing lacks '$want':"$'\n'"$list"
done
grep -F 'src\docs\a.txt' <<<"$list" | grep -q '2009-03-04 05:06:08 ....A    store    29 -----' ||
  fail "entry line: $(grep -F 'a.txt' <<<"$list")"
grep -E ' src\\docs$' <<<"$list" | grep -q 'D.... .*----D' || fail "folder line"

# The labels, headings and totals in the user's language; the columns line up in both (a
# heading as wide as its entries' column ends where they end).
while IFS='|' read -r locale archive heading totals; do
  shown=$(LC_ALL=$locale "$kex" l "$work/demo.kex")
  for want in "$archive $work/demo.kex" "$heading" "$totals"; do
    grep -qF -- "$want" <<<"$shown" || fail "$locale listing lacks '$want':"$'\n'"$shown"
  done
  grep -q 'Archive:\|Flags:\|Comment:\|Packed\|bytes' <<<"$shown" && [ "$locale" != en_US.UTF-8 ] &&
    fail "English label under $locale:"$'\n'"$shown"
  # The name column starts where the entries' names start.
  head_at=$(grep -F "$heading" <<<"$shown" | sed 's/[^ ]*$//' | wc -L)
  name_at=$(grep -F 'src\docs\a.txt' <<<"$shown" | sed 's/[^ ]*$//' | wc -L)
  [ "$head_at" = "$name_at" ] || fail "$locale: names at column $name_at, their heading at $head_at"
done <<'CASES'
en_US.UTF-8|Archive:|Attr     Method  Ver Flags Name|3 files, 3 folders, 5007 bytes, 5007 packed
zh_CN.UTF-8|压缩文件:|属性     方法    版本 标志 名称|3 个文件，3 个文件夹，5007 字节，压缩后 5007 字节
CASES
grep -q '^标志:  *comment$' <<<"$(LC_ALL=zh_CN.UTF-8 "$kex" l "$work/demo.kex")" || fail "flag words are values in every language"

# Appended to a 300 KB binary (no marker byte in it): found at its offset and listed the same.
head -c 307200 /dev/urandom | tr -d 'K' >"$work/host.bin"
head -c $((307200 - $(stat -c %s "$work/host.bin"))) /dev/zero >>"$work/host.bin"
cat "$work/host.bin" "$work/demo.kex" >"$work/setup.exe"
appended=$("$kex" l "$work/setup.exe")
grep -q '^Offset:  307200$' <<<"$appended" || fail "offset of the appended archive: $appended"
[ "$(grep -c 'store' <<<"$appended")" = 6 ] || fail "appended listing: $appended"

# Random bytes: format unknown (message 120), exit code 2; a missing file for l, t and x:
# message 109, exit code 6. Messages follow the locale: Chinese for zh*, English otherwise; LC_ALL wins over LANG.
head -c 300000 /dev/urandom | tr -d 'K' >"$work/random.bin"
while IFS='|' read -r locale lang unknown cannot; do
  for run in "l random.bin" "l missing.kex" "t missing.kex" "x missing.kex"; do
    read -r command input <<<"$run"
    opts=()
    [ "$command" != x ] || opts=(-o "$work/none")
    set +e
    msg=$(env -u LC_ALL -u LC_MESSAGES LANG="$lang" ${locale:+LC_ALL=$locale} \
          "$kex" "$command" "${opts[@]}" "$work/$input" 2>&1 >/dev/null </dev/null)
    code=$?
    set -e
    if [ "$input" = random.bin ]; then
      [ "$code" = 2 ] || fail "random bytes: exit $code"
      grep -qF "$unknown" <<<"$msg" || fail "random bytes under $lang/$locale: message '$msg'"
    else
      [ "$code" = 6 ] || fail "missing file: exit $code"
      grep -qF "$cannot $work/missing.kex" <<<"$msg" || fail "kex $command of a missing file under $lang/$locale: message '$msg'"
    fi
  done
done <<'CASES'
|zh_CN.UTF-8|压缩文件格式未知或已经损坏|无法打开
|en_US.UTF-8|The archive is in an unknown format or damaged|Cannot open
|C|The archive is in an unknown format or damaged|Cannot open
zh_CN.UTF-8|en_US.UTF-8|压缩文件格式未知或已经损坏|无法打开
en_US.UTF-8|zh_CN.UTF-8|The archive is in an unknown format or damaged|Cannot open
CASES

# A damaged entry header: its line is marked, message 104 names it, exit code 1.
python3 - "$work/demo.kex" "$work/damaged.kex" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'zeros.bin')
data[at] ^= 0x20                      # the name changes, the checksum no longer matches
open(sys.argv[2], 'wb').write(data)
PY
set +e
out=$(LC_ALL=zh_CN.UTF-8 "$kex" l "$work/damaged.kex" 2>"$work/err.txt")
code=$?
set -e
[ "$code" = 1 ] || fail "damaged header: exit $code"
grep -q 'Zeros.bin  （头损坏）' <<<"$out" || fail "damaged line not marked: $out"
grep -qF '文件"src\docs\deep\Zeros.bin"头损坏' "$work/err.txt" || fail "damaged: $(cat "$work/err.txt")"

# Cut short: the end is reported, nothing crashes.
head -c 300 "$work/demo.kex" >"$work/short.kex"
set +e
"$kex" l "$work/short.kex" >/dev/null 2>"$work/err.txt"
code=$?
set -e
[ "$code" != 0 ] && [ "$code" -lt 128 ] || fail "truncated archive: exit $code"

# The first volume of a set lists the whole set: every volume named, a split file's parts each
# on a line and counted once; a missing volume ends the listing with code 6 (not opened).
mkdir -p "$work/vsrc"; head -c 300000 /dev/urandom >"$work/vsrc/big.bin"; printf 'small' >"$work/vsrc/a.txt"
(cd "$work" && "$kex" a -m0 -v 100k set.kex vsrc >/dev/null)
set_list=$("$kex" l "$work/set.part1.kex")
for want in 'Volume: '"$work"'/set.part2.kex' 'Volume: '"$work"'/set.part3.kex' '--<-- vsrc\big.bin' \
            '2 files, 1 folder, 300005 bytes, 300005 packed'; do
  grep -qF -- "$want" <<<"$set_list" || fail "set listing lacks '$want':"$'\n'"$set_list"
done
mv "$work/set.part3.kex" "$work/set.moved"
set +e
set_list=$("$kex" l "$work/set.part1.kex" 2>/dev/null </dev/null)
code=$?
set -e
[ "$code" = 6 ] || fail "set with a missing volume: exit $code"
grep -qF 'which is missing' <<<"$set_list" || fail "missing volume not said: $set_list"

# Names and comments with control characters: printed escaped as \xHH, never raw (an escape
# sequence in a name would otherwise reach the terminal), by kex l and by kex x's messages.
mkdir -p "$work/hostile"
evil=$'evil\e]0;title\a\e[2J\r\x7f\xc2\x9b1m.txt'
printf 'payload' >"$work/hostile/$evil"
printf 'Title=a\e[31mred\r\nnext\n' >"$work/hostile_comment.txt"
(cd "$work/hostile" && "$kex" a -m0 -z ../hostile_comment.txt ../hostile.kex "$evil" >/dev/null)
hostile=$("$kex" l "$work/hostile.kex" 2>&1)
grep -qF 'evil\x1B]0;title\x07\x1B[2J\x0D\x7F\xC2\x9B1m.txt' <<<"$hostile" || fail "escaped name: $hostile"
grep -qF 'Title=a\x1B[31mred' <<<"$hostile" || fail "escaped comment: $hostile"
mkdir -p "$work/hostile_out"; printf 'old' >"$work/hostile_out/$evil"
said=$(cd "$work/hostile_out" && "$kex" x "$work/hostile.kex" 2>&1 </dev/null) || true
grep -qF 'evil\x1B]0;title' <<<"$said" || fail "kex x does not name the kept file escaped: $said"
if LC_ALL=C grep -q $'[\x01-\x08\x0b\x0c\x0e-\x1f\x7f]\|\xc2[\x80-\x9f]' <<<"$hostile$said"; then
  fail "a control character reached the output: $(od -c <<<"$hostile$said" | head)"
fi

# Names in Latin, Cyrillic and CJK: whole in UTF-8 natively; kex.exe prints them in the console's
# code page as it prints the core's names, whole under 936 and "?" only for what 1252 lacks.
mkdir -p "$work/unames"; printf 'x' >"$work/unames/café Пётр 中文.txt"
(cd "$work/unames" && "$kex" a -m0 ../unames.kex "café Пётр 中文.txt" >/dev/null)
unames=$("$kex" l "$work/unames.kex" 2>&1)
grep -qF ' café Пётр 中文.txt' <<<"$unames" || fail "native listing of a Cyrillic and CJK name: $unames"
if [ -n "$kex_exe" ]; then
  for cp in 936:GBK:"Пётр 中文.txt" 1252:CP1252:"café ???? ??.txt"; do
    IFS=: read -r page charset want <<<"$cp"
    unames=$(cd "$work" && "$here/../wine_run.sh" "$page" "$kex_exe" l unames.kex 2>&1 </dev/null |
             iconv -f "$charset" -t UTF-8 | tr -d '\r')
    grep -qF " $want" <<<"$unames" || fail "kex.exe l under $page lacks '$want': $unames"
  done
fi

if [ -n "$kex_exe" ]; then
  wine_list=$(cd "$work" && "$here/../wine_run.sh" 1252 "$kex_exe" l demo.kex 2>&1 </dev/null | tr -d '\r') ||
    fail "kex.exe l failed under Wine: $wine_list"
  grep -qF 'src\docs\deep\zeros.bin' <<<"$wine_list" || fail "Wine listing: $wine_list"
  grep -qF '3 files, 3 folders, 5007 bytes, 5007 packed' <<<"$wine_list" || fail "Wine totals: $wine_list"
  wine_list=$(cd "$work" && "$here/../wine_run.sh" 936 "$kex_exe" l demo.kex 2>&1 </dev/null | iconv -f GBK -t UTF-8 |
              tr -d '\r') || fail "kex.exe l failed under Wine 936: $wine_list"
  for want in '压缩文件: demo.kex' '属性     方法    版本 标志 名称' '3 个文件，3 个文件夹，5007 字节，压缩后 5007 字节'; do
    grep -qF "$want" <<<"$wine_list" || fail "Wine 936 listing lacks '$want': $wine_list"
  done
  # kex.exe follows LANG as well (wine_run.sh sets it with the code page); under 936 it writes GBK.
  msg=$(cd "$work" && "$here/../wine_run.sh" 1252 "$kex_exe" l missing.kex 2>&1 </dev/null | tr -d '\r' || true)
  grep -qF 'Cannot open missing.kex' <<<"$msg" || fail "kex.exe under 1252: '$msg'"
  msg=$(cd "$work" && "$here/../wine_run.sh" 936 "$kex_exe" l missing.kex 2>&1 </dev/null | iconv -f GBK -t UTF-8 |
        tr -d '\r' || true)
  grep -qF '无法打开 missing.kex' <<<"$msg" || fail "kex.exe under 936: '$msg'"
fi
echo "list e2e: ok"

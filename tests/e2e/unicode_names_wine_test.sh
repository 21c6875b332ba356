#!/usr/bin/env bash
# kex.exe under Wine with the ANSI code pages 1252 and 936: names outside the code page on the
# command line (Пётр.txt, 漢字.txt, the folder Ελένη, the archive Архив.kex, the destination
# 目标) are taken from the wide command line and every file is opened by its wide name: kex.exe a
# stores them whole (the native kex lists them), kex.exe x extracts them below a Unicode
# destination, a Unicode mask selects only its entry (its ANSI form "??.txt" would select ab.txt
# too), kex.exe l and t open the Unicode archive, -v makes and reads Unicode-named volume sets (kex
# sfx -v too, whose installer finds its next volume), usage errors show the word as the console
# does, and kex.exe sfx makes the installer 安装.exe from Unicode inputs and a script named 脚本.txt.
# Usage: unicode_names_wine_test.sh KEX KEX_EXE
set -euo pipefail
kex=$(realpath "$1")
kex_exe=$(realpath "$2")
. "$(dirname "$0")/common.sh"
module=$(dirname "$kex_exe")/../sfx/kexsfx.exe
module=Z:$(realpath "$module" | tr / '\\')

for cp in 1252 936; do
  w=$work/$cp
  mkdir -p "$w/src/Ελένη"
  printf 'petr' >"$w/src/Пётр.txt"
  printf 'kanji' >"$w/src/漢字.txt"
  printf 'eleni' >"$w/src/Ελένη/Пётр.txt"
  printf 'ab' >"$w/src/ab.txt"
  # exe DIR ARGS...: kex.exe in DIR with this code page; its output in UTF-8 and its exit code.
  exe() {
    local dir=$1 code
    shift
    set +e
    said=$(cd "$dir" && "$here/../wine_run.sh" "$cp" "$kex_exe" "$@" 2>&1 </dev/null | tr -d '\r')
    code=$?
    set -e
    [ "$cp" = 936 ] && said=$(iconv -f GBK -t UTF-8 -c <<<"$said")
    return "$code"
  }

  exe "$w/src" a -m0 ../Архив.kex Пётр.txt 漢字.txt Ελένη ab.txt || fail "$cp: kex.exe a: exit $? ($said)"
  list=$("$kex" l "$w/Архив.kex") || fail "$cp: the native kex cannot list kex.exe's archive"
  names=$(grep -E '^ +[0-9]+ +[0-9]+ [0-9]{4}-' <<<"$list" | awk '{ print $NF }' | sort | tr '\n' ' ')
  [ "$names" = "$(printf '%s\n' ab.txt Ελένη 'Ελένη\Пётр.txt' Пётр.txt 漢字.txt | sort | tr '\n' ' ')" ] ||
    fail "$cp: stored names [$names]"

  exe "$w" t Архив.kex || fail "$cp: kex.exe t of the Unicode archive: exit $? ($said)"
  exe "$w" l Архив.kex || fail "$cp: kex.exe l of the Unicode archive: exit $? ($said)"
  if [ "$cp" = 1252 ]; then  # English labels; the console's code page has "?" for the names
    grep -qF '4 files, 1 folder' <<<"$said" || fail "1252: kex.exe l totals: $said"
  else  # the console's code page holds these names
    for want in 漢字.txt 'Пётр.txt'; do grep -qF "$want" <<<"$said" || fail "936: kex.exe l lacks $want: $said"; done
  fi

  exe "$w" x -o 目标 Архив.kex || fail "$cp: kex.exe x -o 目标: exit $? ($said)"
  for f in Пётр.txt 漢字.txt Ελένη/Пётр.txt ab.txt; do
    [ -f "$w/目标/$f" ] || fail "$cp: kex.exe x left out $f: $(cd "$w" && find 目标)"
  done
  [ "$(cat "$w/目标/Ελένη/Пётр.txt")" = eleni ] || fail "$cp: Ελένη/Пётр.txt holds the wrong data"

  # Masks from the command line: each selects exactly its entries.
  while IFS='|' read -r mask want; do
    rm -rf "$w/sel"
    exe "$w" x -o sel Архив.kex "$mask" || fail "$cp: kex.exe x with mask $mask: exit $? ($said)"
    got=$(cd "$w/sel" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "$cp: mask $mask extracted [$got], expected [$want]"
  done <<'EOF'
漢字.txt|漢字.txt 
ПЁТР.TXT|Пётр.txt 
Ελένη|Ελένη/Пётр.txt 
Ελένη/*.txt|Ελένη/Пётр.txt 
EOF
  code=0
  exe "$w" x -o sel Архив.kex Вера.txt || code=$?
  [ "$code" = 1 ] || fail "$cp: a mask that matches nothing: exit $code, expected 1 ($said)"

  # -v: each volume is made by its UTF-16 name and the next one found by it (main's kex.exe could
  # not open its own ../?????.kex.kex-tmp under 1252); kex.exe and the native kex read the set, in
  # both namings.
  head -c 60000 /dev/urandom >"$w/src/Пётр.bin"
  exe "$w/src" a -m0 -v20k ../Том.kex Пётр.bin 漢字.txt || fail "$cp: kex.exe a -v20k: exit $? ($said)"
  made=$said
  for n in 1 2 3; do [ -f "$w/Том.part$n.kex" ] || fail "$cp: kex.exe a -v20k made: $(ls "$w")"; done
  [ ! -e "$w/Том.part4.kex" ] || fail "$cp: kex.exe a -v20k made a fourth volume"
  "$kex" t "$w/Том.part1.kex" >/dev/null 2>&1 || fail "$cp: the native kex cannot test kex.exe's Unicode volume set"
  exe "$w" x -o 卷 Том.part1.kex || fail "$cp: kex.exe x of the Unicode volume set: exit $? ($said)"
  cmp "$w/卷/Пётр.bin" "$w/src/Пётр.bin" || fail "$cp: Пётр.bin from the Unicode volume set differs"
  exe "$w" l Том.part1.kex || fail "$cp: kex.exe l of the Unicode volume set: exit $? ($said)"
  listed=$said
  exe "$w/src" a -m0 -v20k -vn ../Том.kex Пётр.bin || fail "$cp: kex.exe a -v20k -vn: exit $? ($said)"
  for f in Том.kex Том.k00 Том.k01; do [ -f "$w/$f" ] || fail "$cp: kex.exe a -v20k -vn made: $(ls "$w")"; done
  exe "$w" t Том.kex || fail "$cp: kex.exe t of the old-named Unicode set: exit $? ($said)"
  # The volumes' names as the console shows them: whole under 936, "?" for each character 1252 lacks.
  vol=$([ "$cp" = 936 ] && echo Том || echo '???')
  for want in "../$vol.part1.kex" "../$vol.part3.kex"; do grep -qF "$want" <<<"$made" || fail "$cp: kex.exe a -v printed: $made"; done
  for want in "$vol.part1.kex" "$vol.part2.kex" "$vol.part3.kex"; do
    grep -qF "$want" <<<"$listed" || fail "$cp: kex.exe l of the set lacks $want: $listed"
  done

  # The archive is kept out of itself by what it is, not by its ANSI name: under 1252 Вадим.kex
  # and Архив.kex are both "?????.kex", and main's kex.exe left Вадим.kex out without a word. An
  # older Архив.kex in the folder packed is still left out.
  mkdir -p "$w/same"
  printf 'vadim' >"$w/same/Вадим.kex"
  for round in 1 2; do
    exe "$w" a -m0 same/Архив.kex same || fail "$cp: kex.exe a same/Архив.kex same (round $round): exit $? ($said)"
    names=$("$kex" l "$w/same/Архив.kex" | grep -E '^ +[0-9]+ +[0-9]+ [0-9]{4}-' | awk '{ print $NF }' | sort | tr '\n' ' ')
    [ "$names" = 'same same\Вадим.kex ' ] || fail "$cp: kex.exe a same/Архив.kex same (round $round) stored [$names]"
  done

  # Usage errors quote the word as the console shows it (main's kex.exe printed its UTF-8 bytes).
  while IFS='|' read -r args shown936 shown1252; do
    code=0
    # shellcheck disable=SC2086  # the words of each case
    exe "$w/src" $args || code=$?
    [ "$code" = 2 ] || fail "$cp: kex.exe $args: exit $code, expected 2 ($said)"
    shown=$([ "$cp" = 936 ] && echo "$shown936" || echo "$shown1252")
    grep -qF -- "$shown" <<<"$said" || fail "$cp: kex.exe $args does not show $shown: $said"
  done <<'EOF'
a -v 1ц ../u.kex ab.txt|1ц|1?
a -j 2四 ../u.kex ab.txt|2四|2?
a -mт ../u.kex ab.txt|-mт|-m?
l -ж Архив.kex|-ж|-?
жуть|жуть|????
EOF

  # kex.exe sfx -v: the installer 安装卷.part1.exe and its next volume, found by the module by its
  # UTF-16 name when it runs.
  mkdir -p "$w/src/Βιβλία"
  head -c 120000 /dev/urandom >"$w/src/Βιβλία/big.bin"
  printf 'eleni' >"$w/src/Βιβλία/Пётр.txt"
  exe "$w/src" sfx -m "$module" -m0 -v 250k ../安装卷.exe Βιβλία || fail "$cp: kex.exe sfx -v: exit $? ($said)"
  [ -f "$w/安装卷.part1.exe" ] && [ -f "$w/安装卷.part2.kex" ] || fail "$cp: kex.exe sfx -v made: $(ls "$w")"
  (cd "$w" && timeout 300 xvfb-run -a "$here/../wine_run.sh" "$cp" ./安装卷.part1.exe -s -dinstalled) >/dev/null 2>&1 ||
    fail "$cp: the installer 安装卷.part1.exe failed"
  diff -r "$w/src/Βιβλία" "$w/installed/Βιβλία" || fail "$cp: the Unicode-named installer set extracted other files"

  # kex.exe sfx: a Unicode installer name, inputs and script; the native kex lists what it holds.
  printf 'Title=Пётр\r\n' >"$w/src/脚本.txt"
  exe "$w/src" sfx -m "$module" -m0 -z 脚本.txt ../安装.exe Пётр.txt Ελένη || fail "$cp: kex.exe sfx: exit $? ($said)"
  list=$("$kex" l "$w/安装.exe") || fail "$cp: the native kex cannot list kex.exe's installer"
  names=$(grep -E '^ +[0-9]+ +[0-9]+ [0-9]{4}-' <<<"$list" | awk '{ print $NF }' | sort | tr '\n' ' ')
  [ "$names" = "$(printf '%s\n' Ελένη 'Ελένη\Пётр.txt' Пётр.txt | sort | tr '\n' ' ')" ] ||
    fail "$cp: the installer's names [$names]"
  grep -qF 'Title=Пётр' <<<"$list" || fail "$cp: the installer's script: $list"
  # Its messages name a file as the console shows it: whole under 936, "?" for each character
  # 1252 lacks.
  code=0
  exe "$w/src" sfx -m "$module" -z 缺少.txt ../x.exe Пётр.txt || code=$?
  [ "$code" != 0 ] || fail "$cp: kex.exe sfx with a missing script: exit 0"
  shown=$([ "$cp" = 936 ] && echo 缺少.txt || echo ??.txt)
  grep -qF "$shown" <<<"$said" || fail "$cp: the message does not name $shown: $said"
done
echo "unicode names e2e: ok"

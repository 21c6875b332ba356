#!/usr/bin/env bash
# End-to-end: what `kex sfx` checks and does at build time. Script mistakes are warned about
# with their line numbers and the installer is still made; names that differ only in case are
# warned about; -l makes a text file the script's licence; a picture larger than the dialogs'
# room is refused with nothing written; without packing switches an installer is packed -m5 -s (LZ);
# the summary on a terminal counts what was packed. A stand-in module is enough for these (no resources are
# changed but the refused picture's). Usage: sfx_checks_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
. "$(dirname "$0")/common.sh"
cd "$work"

printf 'MZ stand-in module\n' >module.exe
mkdir -p payload/Docs payload/docs payload/sub
printf 'one\n' >payload/Readme.txt
printf 'two\n' >payload/README.txt
printf 'three\n' >payload/Docs/a.txt
printf 'four\n' >payload/docs/a.txt
head -c 3000 /dev/zero >payload/sub/zeros.bin
printf 'Title=Demo\r\nTitel=Demo\r\nSilent=yes\r\nText\r\n{\r\nWelcome.\r\nOverwrite=1\r\n}\r\nPath =C:\\X\r\n' >script.txt

"$kex" sfx --module module.exe -z script.txt setup.exe payload >out.txt 2>err.txt || fail "kex sfx: $(cat err.txt)"
[ ! -s out.txt ] || fail "a pipe got more than nothing: $(cat out.txt)"
expected="kex sfx: warning: script.txt line 2: unknown command Titel (Title?) is ignored
kex sfx: warning: script.txt line 3: Silent=yes: the silent mode is 0, 1 or 2 (nothing means 2)
kex sfx: warning: script.txt line 7: Overwrite= inside the text block of Text (line 4) also acts as a command
kex sfx: warning: script.txt line 9: \"Path \" is no command: spaces before = are part of the name
kex sfx: warning: payload/Docs and payload/docs differ only in case; on Windows one replaces the other
kex sfx: warning: payload/README.txt and payload/Readme.txt differ only in case; on Windows one replaces the other"
[ "$(cat err.txt)" = "$expected" ] || fail "warnings:"$'\n'"$(cat err.txt)"
# On a terminal the run ends with its summary.
"$here/pty_answer.py" -- "$kex" sfx --module module.exe -z script.txt setup.exe payload 2>/dev/null | tr -d '\r' |
  tail -n 1 >out.txt
size=$(stat -c %s setup.exe)
grep -qE "^setup.exe: 5 files, 4 folders, 3019 bytes packed into [0-9]+ \([0-9.]+ %\); installer $size bytes, [0-9.]+ s$" \
  out.txt || fail "summary: $(cat out.txt)"
list=$("$kex" l setup.exe)
[ "$(grep -c ' best .* S' <<<"$list")" -ge 4 ] || fail "not packed -m5 -s by default:"$'\n'"$list"
grep -q 'Titel=Demo' <<<"$list" || fail "the script was not stored as it is"
"$kex" t setup.exe >/dev/null || fail "kex t"

# Packing switches given: they are used as they are.
"$kex" sfx --module module.exe -m1 plain.exe payload >/dev/null 2>&1
list=$("$kex" l plain.exe)
grep -q ' fastest ' <<<"$list" && ! grep -q ' best ' <<<"$list" || fail "-m1 was not used:"$'\n'"$list"

# -l: the licence file becomes the License block; its paragraphs and command-like lines kept as text.
printf 'Use it freely.\nSilent=1 is text here.\n\n}Second paragraph.\n' >licence.txt
printf 'Title=Demo\n' >good.txt
"$kex" sfx --module module.exe -z good.txt -l licence.txt lic.exe payload/sub/ >/dev/null 2>err.txt ||
  fail "kex sfx -l: $(cat err.txt)"
[ ! -s err.txt ] || fail "warnings for a sound script and licence: $(cat err.txt)"
comment=$("$kex" l lic.exe | sed -n '/^Comment:/,/^ *Size/p' | tr -d '\r')
want=$'Comment:\nTitle=Demo\nLicense=\n{\nUse it freely.\n Silent=1 is text here.\n\n }Second paragraph.\n}'
[ "$(head -n 9 <<<"$comment")" = "$want" ] || fail "licence block:"$'\n'"$comment"
ls "$work" | grep -q 'script-part' && fail "the merged script was left behind"
"$kex" sfx --module module.exe -z lic-own.txt -l licence.txt x.exe payload >/dev/null 2>&1 && fail "a missing script"
printf 'License=Mine\n{\nx\n}\n' >own.txt
set +e
message=$("$kex" sfx --module module.exe -z own.txt -l licence.txt own.exe payload 2>&1)
code=$?
set -e
[ "$code" = 2 ] && [[ "$message" == *"has a License of its own (line 1)"* ]] && [ ! -e own.exe ] ||
  fail "a script with its own licence and -l: $code [$message]"

# A picture larger than the dialogs' room is refused, nothing written.
convert -size 120x200 xc:'#336699' BMP3:wide.bmp
set +e
message=$("$kex" sfx --module module.exe -b wide.bmp wide.exe payload 2>&1)
code=$?
set -e
[ "$code" = 2 ] && [[ "$message" == *"is 120 x 200 pixels; the dialogs have room for 100 x 300"* ]] && [ ! -e wide.exe ] ||
  fail "a wide picture: $code [$message]"
echo "sfx checks e2e: ok"

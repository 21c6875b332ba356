#!/usr/bin/env bash
# End-to-end tests of kexsfx.exe under Wine and Xvfb: installers made with `kex sfx` and the
# module's prompts are driven by kexdrive (find dialogs, read texts, press buttons); screenshots
# go to WORK/shots. Usage: e2e.sh KEXSFX BINDIR KEX WORK SECTION (start, prompts, dll, run,
# actions, unicode1252, unicode936 or unattended)
set -uo pipefail
sfx=$1 bin=$2 kex=$3 work=$4/$5 section=$5
top=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work" && mkdir -p "$work/shots" "$work/payload/docs"
# No Gecko (mshtml) here, so Wine's browser control (ieframe) never gets a document: it is
# switched off too, and the HTML view takes its plain-text fallback at once instead of after its
# 10-second wait (one test below runs with the control present to show that wait).
overrides_with_browser="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,ieframe=;winemenubuilder.exe=d"
# Every section runs with the ANSI code page 936 and Chinese as the interface language, except
# unicode1252 (code page 1252, English).
if [ "$section" = unicode1252 ]; then
  export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
  export WINEPREFIX=${KEX_WINE_ROOT:-$top/build/wine}/e2e1252-$section
  prefix_cp=1252
else
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  export WINEPREFIX=${KEX_WINE_ROOT:-$top/build/wine}/e2e936-$section
  prefix_cp=936
fi
# The prefix's desktop and other user folders link to $HOME: give the prefix a home of its own,
# so that shortcuts made by the tests stay below build/.
export HOME=$WINEPREFIX-home
mkdir -p "$HOME"

passed=0 failed=0
tab=$'\t'
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then passed=$((passed + 1)); echo "ok   $1"
  else failed=$((failed + 1)); echo "FAIL $1: expected [$2], got [$3]"; fi
}
check_contains() {  # check_contains NAME TEXT ACTUAL: ACTUAL holds TEXT
  if [[ "$3" == *"$2"* ]]; then passed=$((passed + 1)); echo "ok   $1"
  else failed=$((failed + 1)); echo "FAIL $1: [$3] does not hold [$2]"; fi
}

# A display of our own, and a prefix with a virtual desktop so that windows have frames.
case "$section" in
  start) first=90 ;; prompts) first=110 ;; run) first=150 ;; actions) first=170 ;;
  unicode1252) first=190 ;; unicode936) first=210 ;; unattended) first=230 ;; *) first=130 ;;
esac
for n in $(seq $first $((first + 19))); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$n
full=""  # a small tmpfs mounted by the unattended section
cleanup() { wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null; [ -n "$full" ] && umount "$full" 2>/dev/null; }
trap cleanup EXIT
sleep 1
. "$top/scripts/wine_prefix.sh"
kex_wine_prefix "$WINEPREFIX" "$prefix_cp" 1024x768 || { echo "FAIL no working Wine prefix"; exit 1; }

drive() { wine "$bin/kexdrive.exe" "$@" 2>/dev/null | tr -d '\r'; }
shot() { sleep 0.5; import -display ":$n" -window root "$work/shots/$1.png" 2>/dev/null; }
win() { printf '%s' "$1" | sed 's|/|\\|g; s|^|Z:|'; }  # a Unix path as Wine sees it

# flip_probe FILE PROBE: flips one bit in the last copy of PROBE in FILE (stored data made damaged).
flip_probe() {
  python3 - "$1" "$2" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.rfind(sys.argv[2].encode())
assert at >= 0, "probe not found"
data[at + 12] ^= 0x01
open(sys.argv[1], 'wb').write(data)
PY
}

# crc.exe: an installer of probe.txt, whose stored data has one bit flipped, and after.txt.
make_crc_installer() {
  mkdir -p "$work/crc_payload"; echo "CRC-PROBE-0123456789" > "$work/crc_payload/probe.txt"
  echo fine > "$work/crc_payload/after.txt"
  # Stored (-m0), so that the probe's bytes are in the installer as they are.
  "$kex" sfx -m "$sfx" -m0 "$work/crc.exe" "$work/crc_payload/" >/dev/null
  flip_probe "$work/crc.exe" CRC-PROBE-0123456789
}

echo "readme" > "$work/payload/readme.txt"
echo "guide" > "$work/payload/docs/guide.txt"
printf 'Title=Kex demo\r\nPath=%s\r\n' "$(win "$work/out")" > "$work/script.txt"
"$kex" sfx -m "$sfx" "$work/plain.exe" "$work/payload" || echo "kex sfx failed"
"$kex" sfx -m "$sfx" -c "$top/texts/english.catalog" "$work/english.exe" "$work/payload"
"$kex" catalog "$top/tests/sfx/fixtures/scaled_rtl.txt" "$work/scaled_rtl.catalog"
"$kex" sfx -m "$sfx" -c "$work/scaled_rtl.catalog" "$work/scaled.exe" "$work/payload"

if [ "$section" = start ]; then
# --- Without a catalog: the Chinese templates; Cancel before Install gives 255.
wine "$work/plain.exe" & pid=$!
caption=$(drive wait "Kexpad 自解压文件" 30)
check "start dialog caption" "Kexpad 自解压文件" "$caption"
list=$(drive list "Kexpad 自解压文件")
check_contains "install button in Chinese" "${tab}安装" "$(grep -P '^1\t' <<<"$list")"
check_contains "browse button in Chinese" "浏览(&W)..." "$(grep -P '^102\t' <<<"$list")"
check_contains "destination label" "目标文件夹(&D)" "$list"
plain_rect=$(drive rect "Kexpad 自解压文件")
# A picture control takes the size of its bitmap: 90 x 280 once the module's picture is set.
check "start dialog picture" "90 280" "$(drive rect "Kexpad 自解压文件" 105)"
plain_ex=$(drive exstyle "Kexpad 自解压文件")
shot start_dialog_chinese
drive click "Kexpad 自解压文件" 2
wait $pid; check "cancel before install exit code" 255 $?

# --- WM_DPICHANGED as the system sends it when the dialog moves to a 144-DPI monitor (the
# driver sends it; Wine does not): the dialog takes the suggested rectangle, its picture is drawn
# again for 144 DPI, the text area stays over its place, and Install still installs.
wine "$work/plain.exe" & pid=$!
drive wait "Kexpad 自解压文件" 30 >/dev/null
read -r width height <<<"$plain_rect"
check "WM_DPICHANGED: the suggested rectangle" "$(((width * 144 + 48) / 96)) $(((height * 144 + 48) / 96))" \
  "$(drive dpi "Kexpad 自解压文件" 96 144)"
check "WM_DPICHANGED: the picture drawn for 144 DPI" "135 420" "$(drive rect "Kexpad 自解压文件" 105)"
read -r width height <<<"$(drive rect "Kexpad 自解压文件" 0)"  # the text area's place (hidden)
check "WM_DPICHANGED: the text area over its place" "$((width + 1)) $((height + 1))" \
  "$(drive rect "Kexpad 自解压文件" 103)"
shot start_dialog_dpi_changed
rm -rf "$work/dpi_out"
drive set "Kexpad 自解压文件" 101 "$(win "$work/dpi_out")"
drive click "Kexpad 自解压文件" 1
wait $pid; check "WM_DPICHANGED: install exit code" 0 $?
check "WM_DPICHANGED: installed" guide "$(tr -d '\r' <"$work/dpi_out/payload/docs/guide.txt" 2>&1)"

# --- The English catalog translates the dialog.
wine "$work/english.exe" & pid=$!
caption=$(drive wait "Kexpad Self-Extractor" 30)
check "catalog caption" "Kexpad Self-Extractor" "$caption"
list=$(drive list "Kexpad Self-Extractor")
check_contains "catalog install button" "${tab}Install" "$(grep -P '^1\t' <<<"$list")"
check_contains "catalog browse button" "Bro&wse..." "$(grep -P '^102\t' <<<"$list")"
check_contains "catalog progress label" "Installation progress" "$list"
shot start_dialog_english
drive click "Kexpad Self-Extractor" 2
wait $pid; check "english cancel exit code" 255 $?

# --- kex sfx -b puts the publisher's picture in place of the module's; dialogs and texts stay.
convert -size 100x150 gradient:'#aa2222-#ffcc00' BMP3:"$work/picture.bmp"
"$kex" sfx -m "$sfx" -b "$work/picture.bmp" "$work/picture.exe" "$work/payload" >/dev/null
wine "$work/picture.exe" & pid=$!
drive wait "Kexpad 自解压文件" 30 >/dev/null
check "picture given to kex sfx" "100 150" "$(drive rect "Kexpad 自解压文件" 105)"
check_contains "texts kept beside the picture" "${tab}安装" "$(drive list "Kexpad 自解压文件" | grep -P '^1\t')"
shot start_dialog_picture
drive click "Kexpad 自解压文件" 2
wait $pid; check "picture installer cancel exit code" 255 $?
rm -rf "$work/picture_out"
wine "$work/picture.exe" -s "-d$(win "$work/picture_out")" >/dev/null 2>&1
check "picture installer silent run" guide "$(tr -d '\r' <"$work/picture_out/payload/docs/guide.txt" 2>&1)"
printf 'not a picture' > "$work/bad.bmp"
"$kex" sfx -m "$sfx" -b "$work/bad.bmp" "$work/bad.exe" "$work/payload" 2>"$work/bad.err"
check "kex sfx with a bad picture" 2 $?
check_contains "bad picture message" "not a BMP file" "$(cat "$work/bad.err")"
check "no installer made with a bad picture" 0 "$([ -e "$work/bad.exe" ] && echo 1 || echo 0)"

# --- A size entry scales the start dialog; the direction entry lays it out right to left.
wine "$work/scaled.exe" & pid=$!
drive wait "Kexpad 自解压文件" 30 >/dev/null
read -r pw ph <<<"$plain_rect"
read -r sw sh <<<"$(drive rect "Kexpad 自解压文件")"
check "scaled width is about 130 %" 1 $(( sw * 100 > pw * 120 && sw * 100 < pw * 140 ))
check "scaled height is about 120 %" 1 $(( sh * 100 > ph * 110 && sh * 100 < ph * 130 ))
check "left to right without the entry" 0 $(( 0x$plain_ex & 0x400000 ))
check "right to left with the entry" 4194304 $(( 0x$(drive exstyle "Kexpad 自解压文件") & 0x400000 ))
shot start_dialog_scaled_rtl
drive click "Kexpad 自解压文件" 2
wait $pid

# --- HTML texts through the fallback: with Wine's browser control present but without a
# document engine, the view gives up after its wait and the text area shows the plain text.
printf 'Title=Html run\r\nText\r\n{\r\n<h3>Welcome</h3>\r\n<p>This text is <b>HTML</b> with an entity &amp; a tag.</p><p>Second   paragraph.</p>\r\n}\r\n' > "$work/html.txt"
"$kex" sfx -m "$sfx" -z "$work/html.txt" "$work/html.exe" "$work/payload" >/dev/null
WINEDLLOVERRIDES=$overrides_with_browser wine "$work/html.exe" & pid=$!
drive wait "Html run" 60 >/dev/null
text=$(drive text "Html run" 103)
check_contains "fallback drops tags and entities" "This text is HTML with an entity a tag." "$text"
check_contains "fallback gives two line breaks for </p>" $'a tag.\n\nSecond paragraph.' "$(tr -d '\r' <<<"$text")"
check "fallback shows no markup" 0 "$(grep -c '[<>&]' <<<"$text")"
shot html_fallback
drive click "Html run" 2
wait $pid

# --- A destination that cannot be created: message box, code 1, nothing else.
wine "$work/plain.exe" '-dC:\bad<name' & pid=$!
drive wait "Kexpad 自解压文件" 30 >/dev/null
drive click "Kexpad 自解压文件" 1
box=$(drive wait "!Kexpad 自解压文件" 20; echo "|$?")
check "inaccessible destination shows a box" 0 "${box##*|}"
boxtext=$(drive list "!Kexpad 自解压文件")
check_contains "box names the destination" '"C:\bad<name"' "$boxtext"
shot destination_inaccessible
drive click "!Kexpad 自解压文件" 1
wait $pid; check "inaccessible destination exit code" 1 $?

fi
if [ "$section" = prompts ]; then
# --- Replace prompt: each of the six buttons, yes/no to all, rename with its 79-character cut.
existing="$work/existing.bin"; head -c 1234567 /dev/zero > "$existing"
harness() { wine "$bin/prompt_harness.exe" "$@" 2>/dev/null | tr -d '\r'; }
replace_with() {  # replace_with BUTTON COUNT -> harness output
  harness replace "$(win "$existing")" 5000000000 "$2" > "$work/answer" & local p=$!
  drive wait "确认文件替换" 20 >/dev/null
  [ "$1" = shot ] && { shot replace_prompt; set -- 108 "$2"; }
  drive click "确认文件替换" "$1"
  wait $p; cut -d' ' -f1 "$work/answer" | tr '\n' ' '
}
harness replace "$(win "$existing")" 5000000000 1 > "$work/answer" & p=$!
drive wait "确认文件替换" 20 >/dev/null
check_contains "replace prompt shows the new size" "5,000,000,000" "$(drive text "确认文件替换" 105)"
check_contains "replace prompt shows the old size" "1,234,567" "$(drive text "确认文件替换" 104)"
check_contains "replace prompt names the file" "existing.bin" "$(drive text "确认文件替换" 101)"
shot replace_prompt
# A prompt takes the rectangle WM_DPICHANGED suggests too, and its buttons still answer.
read -r width height <<<"$(drive rect "确认文件替换")"
check "replace prompt after WM_DPICHANGED: the suggested rectangle" \
  "$(((width * 192 + 48) / 96)) $(((height * 192 + 48) / 96))" "$(drive dpi "确认文件替换" 96 192)"
drive click "确认文件替换" 108; wait $p
check "yes" "Y" "$(cut -d' ' -f1 "$work/answer")"
check "no" "N " "$(replace_with 109 1)"
check "cancel" "C " "$(replace_with 113 1)"
check "yes to all holds for the next file" "Y Y " "$(replace_with 111 2)"
check "no to all holds for the next file" "N N " "$(replace_with 112 2)"
long=$(printf 'n%.0s' $(seq 1 100))
harness replace "$(win "$existing")" 10 1 > "$work/answer" & p=$!
drive wait "确认文件替换" 20 >/dev/null
drive click "确认文件替换" 110
drive wait "重命名" 20 >/dev/null
check_contains "rename dialog shows the old name" "existing.bin" "$(drive text "重命名" 101)"
drive set "重命名" 102 "$long"
shot rename_prompt
drive click "重命名" 1
wait $p
check "rename answers R with 79 characters" "R 79" "$(cut -d' ' -f1,2 "$work/answer")"
harness replace "$(win "$existing")" 10 1 > "$work/answer" & p=$!
drive wait "确认文件替换" 20 >/dev/null
drive click "确认文件替换" 110
drive wait "重命名" 20 >/dev/null
drive click "重命名" 2
drive gone "重命名" 20
drive wait "确认文件替换" 20 >/dev/null
drive click "确认文件替换" 109
wait $p
check "rename cancelled asks again" "N" "$(cut -d' ' -f1 "$work/answer")"

# --- Password prompt, and -p that never asks.
harness password 'secret.doc' > "$work/answer" & p=$!
drive wait "输入密码" 20 >/dev/null
check "password prompt subject" "secret.doc" "$(drive text "输入密码" 102)"
drive set "输入密码" 101 "s3cr3t"
shot password_prompt
drive click "输入密码" 1; wait $p
check "typed password" "1 s3cr3t 0" "$(cat "$work/answer")"
harness password 'x.doc' > "$work/answer" & p=$!
drive wait "输入密码" 20 >/dev/null; drive click "输入密码" 2; wait $p
check "cancelled password" "0  1" "$(cat "$work/answer")"
check "password switch asks nothing" "1 given 0" "$(timeout 60 wine "$bin/prompt_harness.exe" -pgiven password x 2>/dev/null | tr -d '\r')"

# --- Shutdown: the views are destroyed, so the OLE initialisation of the first one is released.
check "shutdown releases the views' OLE" "ole-released" "$(timeout 60 wine "$bin/prompt_harness.exe" shutdown 2>/dev/null | tr -d '\r')"

# --- Licence: accept, decline, none.
printf 'License=Licence terms\r\n{\r\nUse this tool kindly.\r\n}\r\n' > "$work/license.txt"
harness license "$(win "$work/license.txt")" > "$work/answer" & p=$!
drive wait "*" 20 >/dev/null
check_contains "licence text shown" "Use this tool kindly." "$(drive text "*" 101)"
shot license_dialog
drive click "*" 1; wait $p
check "licence accepted" 1 "$(cat "$work/answer")"
harness license "$(win "$work/license.txt")" > "$work/answer" & p=$!
drive wait "*" 20 >/dev/null; drive click "*" 2; wait $p
check "licence declined" 0 "$(cat "$work/answer")"
printf 'Title=x\r\n' > "$work/nolicense.txt"
check "no licence accepts silently" 1 "$(timeout 60 wine "$bin/prompt_harness.exe" license "$(win "$work/nolicense.txt")" 2>/dev/null | tr -d '\r')"

# --- Next volume prompt with Browse.
harness volume 'C:\vol\data.part2.kex' > "$work/answer" & p=$!
drive wait "需要下一压缩卷" 20 >/dev/null
check "next volume name" 'C:\vol\data.part2.kex' "$(drive text "需要下一压缩卷" 101)"
drive click "需要下一压缩卷" 102
chooser=$(drive wait "!需要下一压缩卷" 20; echo "|$?")
check "browse opens the file chooser" 0 "${chooser##*|}"
shot next_volume_browse
drive click "!需要下一压缩卷" 2
drive gone "!需要下一压缩卷" 20
drive set "需要下一压缩卷" 101 'D:\other.kex'
drive click "需要下一压缩卷" 1; wait $p
check "next volume answer" '1 D:\other.kex' "$(cat "$work/answer")"

fi
if [ "$section" = dll ]; then
# --- A DLL planted next to the installer under system names is never loaded; the same DLL is
# loaded by a program that loads libraries the ordinary way (the control case).
planted="$work/planted"; mkdir -p "$planted"
cp "$work/plain.exe" "$planted/setup.exe"; cp "$bin/naive_load.exe" "$planted/"
for dll in riched20 riched32 comctl32 comdlg32 shell32 ole32 oleaut32 shlwapi; do cp "$bin/planted.dll" "$planted/$dll.dll"; done
export KEX_PLANTED_MARK; KEX_PLANTED_MARK=$(win "$work/mark")
overrides="$WINEDLLOVERRIDES;riched20,riched32,comctl32,comdlg32,shell32,ole32,oleaut32,shlwapi=n,b"
rm -f "$work/mark"
WINEDLLOVERRIDES=$overrides wine "$planted/naive_load.exe" riched20.dll >/dev/null 2>&1
check "control: an ordinary load takes the planted DLL" yes "$([ -f "$work/mark" ] && echo yes || echo no)"
rm -f "$work/mark"
(cd "$planted" && WINEDLLOVERRIDES=$overrides wine setup.exe) & pid=$!
drive wait "Kexpad 自解压文件" 30 >/dev/null
check_contains "installer with planted DLLs still shows its dialog" "安装" "$(drive list "Kexpad 自解压文件")"
drive click "Kexpad 自解压文件" 2; wait $pid
check "the module loaded no planted DLL" no "$([ -f "$work/mark" ] && echo yes || echo no)"

fi
if [ "$section" = run ]; then
# --- Installers made by `kex sfx` from the archive path of `kex a`, run for real.
dos() { tr -d '\r' <"$1"; }
printf 'Title=Kex demo installer\r\nText\r\n{\r\nThis installs the demo files.\r\n\r\nPress Install to begin.\r\n}\r\nPath=%s\r\nLicense=Demo licence\r\n{\r\nUse these files kindly.\r\n}\r\n' \
  "$(win "$work/scripted")" > "$work/demo_script.txt"
"$kex" sfx -m "$sfx" -z "$work/demo_script.txt" "$work/demo.exe" "$work/payload/" >/dev/null
# The dialog shows only the last lines while a run goes on; when an error stops the run for the
# user, the text area holds the whole log from the first file on (600 files, the damaged one
# last; the first 8,192 characters are read).
mkdir -p "$work/tail/a"
for i in $(seq 600); do echo "file $i" > "$work/tail/a/f$i.txt"; done
echo "CRC-PROBE-0123456789" > "$work/tail/zz.txt"
"$kex" sfx -m "$sfx" -m0 "$work/tail.exe" "$work/tail/a" "$work/tail/zz.txt" >/dev/null
flip_probe "$work/tail.exe" CRC-PROBE-0123456789
first=$("$kex" l "$work/tail.exe" | grep -m1 -oE 'f[0-9]+\.txt')
wine "$work/tail.exe" -s2 "-d$(win "$work/tail_out")" & pid=$!
drive wait "错误" 60 >/dev/null
drive click "错误" 1
drive wait "Kexpad 自解压文件" 20 >/dev/null
log=$(drive text "Kexpad 自解压文件" 103)
check_contains "dialog log after an error starts with the first file" "a\\$first" "$(grep -m1 -F '.txt' <<<"$log")"
check "dialog log after an error holds each file once" 1 "$(grep -cF "a\\$first" <<<"$log")"
# The text area and the bar are changed with drawing off while the run goes on; they are
# visible again afterwards (WM_SETREDRAW FALSE takes WS_VISIBLE away until TRUE gives it back).
shown=""
while IFS=$tab read -r id _ _ style _; do
  case $id in 103|104) shown+="$id:$(( 0x$style & 0x10000000 ? 1 : 0 )) " ;; esac
done < <(drive list "Kexpad 自解压文件")
check "dialog run: the text area and the bar are visible after the run" "103:1 104:1 " "$shown"
drive click "Kexpad 自解压文件" 1
wait $pid; check "dialog run with a damaged last file exit code" 3 $?
"$kex" sfx -m "$sfx" -c "$top/texts/english.catalog" -z "$work/demo_script.txt" "$work/demo_en.exe" "$work/payload/" >/dev/null
check "the module holds no archive marker of its own" 2 "$("$kex" l "$sfx" >/dev/null 2>&1; echo $?)"

# -s: no window at any time, exit 0, every file in place.
drive wait '*' 6 > "$work/seen" & watcher=$!
wine "$work/plain.exe" -s "-d$(win "$work/silent")"; code=$?
wait $watcher; seen=$?
check "silent run exit code" 0 $code
check "silent run shows no window" 1 $seen
check "silent run extracts the file" readme "$(dos "$work/silent/payload/readme.txt" 2>&1)"
check "silent run extracts below a folder" guide "$(dos "$work/silent/payload/docs/guide.txt" 2>&1)"

# The window work of a silent run is paced by time, not done per file or per read: a relay
# trace of 400 small files counts the module's own message, dialog-item and window calls
# (return addresses in its image at 0x400000). Per file the run made 15 of them, over 6,000
# here; now about 10 a second. The hidden dialog is never shown (no WM_SHOWWINDOW reaches it).
mkdir -p "$work/many/files"
for i in $(seq 400); do echo "file $i" > "$work/many/files/f$i.txt"; done
"$kex" sfx -m "$sfx" "$work/many.exe" "$work/many/" >/dev/null
started=$(date +%s%N)
WINEDEBUG=+relay wine "$work/many.exe" -s "-d$(win "$work/many_out")" 2>"$work/many_relay.log"; code=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
check "400-file silent run exit code" 0 $code
check "400-file silent run extracts every file" 400 "$(find "$work/many_out" -type f | wc -l)"
calls=$(grep -cE 'Call user32\.[A-Za-z]*(Message|DlgItem|Window)[A-Za-z]*\(.*ret=004[0-9a-f]{5}$' "$work/many_relay.log")
check "window calls of a 400-file silent run: $calls in $elapsed_ms ms" 1 $(( calls <= 200 + elapsed_ms / 20 ))
check "a silent run never shows its dialog" 0 \
  "$(grep -cE 'Call dialog proc 004[0-9A-Fa-f]{5} \(hwnd=[0-9a-f]+,msg=WM_SHOWWINDOW,wp=00000001' "$work/many_relay.log")"
rm -f "$work/many_relay.log"

# -s2: the dialog is shown and the Install step starts by itself; an existing file stops it at
# the replace prompt, which shows the dialog with the destination box disabled.
mkdir -p "$work/s2/payload"; echo old > "$work/s2/payload/readme.txt"
wine "$work/plain.exe" -s2 "-d$(win "$work/s2")" & pid=$!
drive wait "确认文件替换" 30 >/dev/null
list=$(drive list "Kexpad 自解压文件")
check_contains "-s2 shows the start dialog" "安装" "$list"
check "-s2 disables the destination box" 0 "$(grep -P '^101\t' <<<"$list" | cut -f3)"
shot silent2_started
drive click "确认文件替换" 108
wait $pid; check "-s2 exit code" 0 $?
check "-s2 replaced the file" readme "$(dos "$work/s2/payload/readme.txt")"
check "-s2 extracted the rest" guide "$(dos "$work/s2/payload/docs/guide.txt" 2>&1)"

# No switches: the licence from the script comes first, then the start dialog from the script
# (Title, Text, Path) waits for Install.
wine "$work/demo.exe" & pid=$!
caption=$(drive wait "Demo licence" 30)
check "licence caption from the script" "Demo licence" "$caption"
check_contains "licence text from the script" "Use these files kindly." "$(drive text "Demo licence" 101)"
shot license_from_start
# A 144-DPI WM_DPICHANGED (sent by the driver): the licence's picture is drawn again at its
# new size, as the start dialog's is; the licence is still accepted.
read -r width height <<<"$(drive rect "Demo licence")"
check "licence WM_DPICHANGED: the suggested rectangle" "$(((width * 144 + 48) / 96)) $(((height * 144 + 48) / 96))" \
  "$(drive dpi "Demo licence" 96 144)"
check "licence WM_DPICHANGED: the picture drawn for 144 DPI" "135 420" "$(drive rect "Demo licence" 102)"
shot license_dpi_changed
drive click "Demo licence" 1
caption=$(drive wait "Kex demo installer" 30)
check "start dialog title from the script" "Kex demo installer" "$caption"
check_contains "start dialog text from the script" "This installs the demo files." "$(drive text "Kex demo installer" 103)"
check "destination from the script" "$(win "$work/scripted")" "$(drive text "Kex demo installer" 101)"
shot start_dialog_scripted
sleep 2
check "nothing is extracted before Install" no "$([ -e "$work/scripted" ] && echo yes || echo no)"
drive click "Kex demo installer" 1
wait $pid; check "install exit code" 0 $?
check "install extracted the files" "readme guide" "$(dos "$work/scripted/readme.txt") $(dos "$work/scripted/docs/guide.txt")"

# The same installer with the English catalog in front.
wine "$work/demo_en.exe" & pid=$!
drive wait "Demo licence" 30 >/dev/null
check_contains "english licence buttons" "${tab}I &accept" "$(drive list "Demo licence")"
drive click "Demo licence" 1
drive wait "Kex demo installer" 30 >/dev/null
check_contains "english install button" "${tab}Install" "$(drive list "Kex demo installer")"
shot start_dialog_scripted_english
drive click "Kex demo installer" 2
wait $pid; check "english cancel exit code" 255 $?

# Names beyond ASCII travel as kex a stores them (an OEM name with its UTF-16 form).
mkdir -p "$work/wide/文档"; echo 说明 > "$work/wide/文档/说明.txt"
"$kex" sfx -m "$sfx" "$work/wide.exe" "$work/wide/" >/dev/null
wine "$work/wide.exe" -s "-d$(win "$work/wide_out")"; code=$?
check "installer with Chinese names exit code" 0 $code
check "Chinese folder and file names restored" 说明 "$(dos "$work/wide_out/文档/说明.txt" 2>&1)"

# Compressed and encrypted installers: kex a's options go through kex sfx; -p answers the
# password prompt without showing it.
mkdir -p "$work/packed"; cat "$top"/docs/*.md > "$work/packed/text.txt"; cp "$sfx" "$work/packed/module.bin"
for method in lz ppm; do
  "$kex" sfx -m "$sfx" -mt=$method "$work/packed_$method.exe" "$work/packed/" >/dev/null
  wine "$work/packed_$method.exe" -s "-d$(win "$work/packed_${method}_out")"; code=$?
  check "-mt=$method installer exit code" 0 $code
  check "-mt=$method installer restores the files" same "$(cmp -s "$work/packed/text.txt" "$work/packed_${method}_out/text.txt" &&
    cmp -s "$work/packed/module.bin" "$work/packed_${method}_out/module.bin" && echo same)"
done
"$kex" sfx -m "$sfx" -mt=lz -pKexSecret "$work/secret.exe" "$work/packed/" >/dev/null
wine "$work/secret.exe" -s -pKexSecret "-d$(win "$work/secret_out")"; code=$?
check "encrypted installer with -p exit code" 0 $code
check "encrypted installer restores the files" same "$(cmp -s "$work/packed/text.txt" "$work/secret_out/text.txt" && echo same)"
# Without -p the prompt asks; its Cancel ends the run with 255 although nothing was extracted.
wine "$work/secret.exe" -s "-d$(win "$work/secret_cancel")" & pid=$!
drive wait "输入密码" 30 >/dev/null
drive click "输入密码" 2
wait $pid; check "encrypted installer, password prompt cancelled: exit code" 255 $?

# A damaged file: exit code 3, the log with the error line and the box with message 132.
make_crc_installer
wine "$work/crc.exe" -s "-d$(win "$work/crc_out")" & pid=$!
drive wait "错误" 30 >/dev/null
check_contains "CRC box says the setup files are damaged" "某些安装文件被破坏" "$(drive list "错误")"
shot crc_error_box
drive click "错误" 1
drive wait "Kexpad 自解压文件" 20 >/dev/null
log=$(drive text "Kexpad 自解压文件" 103)
check_contains "CRC log names the file" "probe.txt" "$log"
check_contains "CRC log holds the CRC error" "CRC 失败" "$log"
check_contains "CRC log holds the lines gathered after the error" "after.txt" "$log"
check "CRC run offers Close" "关闭" "$(drive text "Kexpad 自解压文件" 1)"
shot crc_error_log
drive click "Kexpad 自解压文件" 1
wait $pid; check "CRC error exit code" 3 $?
check "the undamaged file is extracted" fine "$(dos "$work/crc_out/after.txt" 2>&1)"

fi
if [ "$section" = actions ]; then
# --- Installer actions: Setup, Presetup, TempMode, Delete, Shortcut, SavePath.
dos() { tr -d '\r' <"$1"; }
until_ended() {  # until_ended LOG COUNT: wait (10 s at most) for COUNT "end" lines
  local n
  for _ in $(seq 1 100); do
    n=$(grep -c '^end' "$1" 2>/dev/null); [ "${n:-0}" -ge "$2" ] && return; sleep 0.1
  done
}
mkdir -p "$work/apay"; cp "$bin/probe.exe" "$work/apay/probe.exe"; echo data > "$work/apay/data.txt"
mkinst() {  # mkinst NAME SCRIPT-TEXT: an installer of apay/ with that script
  printf '%b' "$2" > "$work/$1.txt"
  "$kex" sfx -m "$sfx" -z "$work/$1.txt" "$work/$1.exe" "$work/apay/" >/dev/null
}
export KEX_PROBE_LOG KEX_PROBE_DIALOG KEX_PROBE_SLEEP KEX_PROBE_LEAVE KEX_PROBE_WATCH KEX_PROBE_ENV

# Setup runs after extraction with its parameters, in the destination; -sp replaces them. A
# switch written right after the file name (probe.exe/S) starts probe.exe with /S.
mkinst setup 'Setup=probe.exe /S alpha\r\nSetup=probe.exe/S\r\n'
KEX_PROBE_LOG=$(win "$work/setup.log") KEX_PROBE_WATCH=data.txt
wine "$work/setup.exe" -s "-d$(win "$work/setup_dest")"; code=$?
until_ended "$work/setup.log" 2
check "setup run exit code" 0 $code
log=$(dos "$work/setup.log")
check_contains "setup gets its parameters" 'probe.exe" /S alpha|' "$log"
check_contains "setup runs in the destination" "|$(win "$work/setup_dest")|" "$log"
check_contains "setup after extraction" "end|present" "$log"
check_contains "a switch right after the file name" 'probe.exe" /S|' "$log"
KEX_PROBE_LOG=$(win "$work/setup_sp.log")
wine "$work/setup.exe" -s "-d$(win "$work/setup_sp")" "-sp/quiet"
until_ended "$work/setup_sp.log" 2
check "-sp replaces the parameters of every Setup" 2 "$(grep -c '^start.*probe.exe" /quiet|' "$work/setup_sp.log")"
check "-sp leaves none of the script's parameters" 0 "$(grep -c 'alpha' "$work/setup_sp.log")"

# "sfxcmd" holds the command line for the programs the installer starts, but never its password.
KEX_PROBE_LOG=$(win "$work/setup_env.log") KEX_PROBE_ENV=1
wine "$work/setup.exe" -s -pTopSecret99 "/POther Secret" "-d$(win "$work/setup_env")"
until_ended "$work/setup_env.log" 2
log=$(dos "$work/setup_env.log")
check_contains "setup sees sfxcmd" "env|sfxcmd=" "$log"
check_contains "sfxcmd keeps the other switches" " -s -d" "$(grep '^env|sfxcmd=' <<<"$log" | head -n 1)"
check "no password in the environment of setup" 0 "$(grep -c -e TopSecret99 -e 'Other Secret' <<<"$log")"
KEX_PROBE_ENV=

# Presetup runs before extraction and is waited for; a missing one runs nothing.
mkinst presetup "Title=Presetup run\r\nPresetup=nothere.exe never\r\nPresetup=$(win "$bin/probe.exe" | sed 's/\\/\\\\/g') pre\r\n"
KEX_PROBE_LOG=$(win "$work/pre.log") KEX_PROBE_DIALOG="Presetup run" KEX_PROBE_SLEEP=2000
wine "$work/presetup.exe" -s2 "-d$(win "$work/pre_dest")"; code=$?
check "presetup run exit code" 0 $code
log=$(dos "$work/pre.log")
check "only the existing Presetup program ran" 1 "$(grep -c '^start' <<<"$log")"
check_contains "presetup gets its parameters" 'probe.exe" pre|' "$log"
check_contains "the dialog is hidden while presetup runs" "|hidden" "$log"
check_contains "presetup was waited for before extraction" "end|absent" "$log"
check "files extracted after presetup" data "$(dos "$work/pre_dest/data.txt" 2>&1)"
KEX_PROBE_DIALOG= KEX_PROBE_SLEEP=

# TempMode: a KexSFX folder below the temporary folder, the dialog hidden while Setup runs, the
# program waited for, and the folder gone afterwards with what the program left in it.
mkinst temp 'Title=Temp run\r\nTempMode=Install into a temporary folder?@Temp question\r\nSetup=probe.exe tmp\r\n'
KEX_PROBE_LOG=$(win "$work/temp.log") KEX_PROBE_DIALOG="Temp run" KEX_PROBE_SLEEP=2000 KEX_PROBE_LEAVE=left.txt
wine "$work/temp.exe" & pid=$!
drive wait "Temp question" 30 >/dev/null
check_contains "tempmode asks its question" "Install into a temporary folder?" "$(drive list "Temp question")"
shot tempmode_question
drive click "Temp question" 6
wait $pid; code=$?
check "tempmode exit code" 0 $code
log=$(dos "$work/temp.log")
tempdir=$(grep '^start' <<<"$log" | cut -d'|' -f3)
check_contains "tempmode extracts into a KexSFX folder" "KexSFX" "$tempdir"
check_contains "tempmode setup after extraction" "end|present" "$log"
check_contains "the dialog is hidden while the program runs" "|hidden" "$log"
check "the program is waited for" 1 "$(grep -c '^end' <<<"$log")"
unix_temp=$(winepath -u "$tempdir" 2>/dev/null)
check "the KexSFX folder is gone with everything in it" no "$([ -n "$unix_temp" ] && [ -e "$unix_temp" ] && echo yes || echo no)"
KEX_PROBE_DIALOG= KEX_PROBE_SLEEP= KEX_PROBE_LEAVE= KEX_PROBE_WATCH=

# Links planted while the TempMode question is on screen: under the names an attacker could
# foresee, and in place of the folder the installer made. Nothing is extracted through them and
# nothing they point to is deleted; the Install step refuses the link with the box, code 1.
unix_tmp=$(winepath -u "$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
rm -rf "${unix_tmp:?}"/KexSFX*  # links go themselves, never what they point to
mkdir -p "$work/victim"; echo precious > "$work/victim/precious.txt"
mkinst templink 'Title=Temp link\r\nTempMode=Install into a temporary folder?@Temp link question\r\n'
wine "$work/templink.exe" & pid=$!
drive wait "Temp link question" 30 >/dev/null
made=$(find "$unix_tmp" -maxdepth 1 -name 'KexSFX*' -type d | head -n 1)
check_contains "the TempMode folder is made while the question is shown" KexSFX "$made"
check "the TempMode folder's name cannot be foreseen" 1 "$(basename "$made" | grep -cE '^KexSFX[0-9A-F]{16}$')"
for n in 0 1 2 3; do [ -e "$unix_tmp/KexSFX$n" ] || ln -s "$work/victim" "$unix_tmp/KexSFX$n"; done
[ -n "$made" ] && rmdir "$made" && ln -s "$work/victim" "$made"
drive click "Temp link question" 6
box=$(drive wait "!Kexpad 自解压文件" 20; echo "|$?")
check "a link in place of the TempMode folder is refused with a box" 0 "${box##*|}"
drive click "!Kexpad 自解压文件" 1
wait $pid; check "refused TempMode folder exit code" 1 $?
check "nothing is extracted through the link" "precious.txt" "$(ls "$work/victim" | paste -sd' ')"
check "the link's target keeps its files" precious "$(dos "$work/victim/precious.txt" 2>&1)"
rm -f "$unix_tmp"/KexSFX*

# A declined licence ends a TempMode run where it was started: that folder stays, even when its
# name begins with KexSFX.
mkinst templic 'TempMode\r\nLicense=Terms\r\n{\r\nThe terms.\r\n}\r\n'
for launch in KexSFXlaunch other; do
  mkdir -p "$work/$launch"; echo mine > "$work/$launch/mine.txt"
  (cd "$work/$launch" && wine "$work/templic.exe") & pid=$!
  drive wait "Terms" 30 >/dev/null
  drive click "Terms" 2
  wait $pid; check "declined licence exit code ($launch)" 255 $?
  check "the launch folder $launch is kept" mine "$(dos "$work/$launch/mine.txt" 2>&1)"
done

# Delete: matching files and folders in the destination go before extraction; at a drive root a
# wildcard folder match stops the command.
mkinst delete 'Delete=*.tmp\r\n'
mkdir -p "$work/del_dest/olddir.tmp"; echo x > "$work/del_dest/olddir.tmp/in.txt"
echo x > "$work/del_dest/a.tmp"; echo x > "$work/del_dest/b.tmp"; echo keep > "$work/del_dest/keep.txt"
mkdir -p "$work/del_victim"; echo precious > "$work/del_victim/precious.tmp"
ln -sfn "$work/del_victim" "$work/del_dest/link.tmp"
wine "$work/delete.exe" -s "-d$(win "$work/del_dest")"; code=$?
check "delete run exit code" 0 $code
check "Delete removes a matching link, never what it points to" precious "$(dos "$work/del_victim/precious.tmp" 2>&1)"
# (Wine cannot remove a link to a folder through RemoveDirectoryW, so link.tmp itself stays.)
check "Delete removes matching files and folders" "" "$(cd "$work/del_dest" && ls -d *.tmp 2>/dev/null | grep -vx link.tmp)"
check "Delete keeps the rest" keep "$(dos "$work/del_dest/keep.txt")"
check "the archive is extracted after Delete" data "$(dos "$work/del_dest/data.txt" 2>&1)"
mkinst delroot 'Delete=*\r\n'
mkdir -p "$work/rootdrive/sub"; echo in > "$work/rootdrive/sub/inside.txt"
ln -sfn "$work/rootdrive" "$WINEPREFIX/dosdevices/r:"
wine "$work/delroot.exe" -s '-dR:\'; code=$?
check "delete at a root exit code" 0 $code
check "Delete=* keeps a folder at a drive root" in "$(dos "$work/rootdrive/sub/inside.txt" 2>&1)"
check "extraction at the root" data "$(dos "$work/rootdrive/data.txt" 2>&1)"
rm -f "$WINEPREFIX/dosdevices/r:"

# Shortcut: .lnk files in the desktop, programs, start menu and startup folders, read back
# through the shell link object.
mkinst shortcut 'Shortcut=D,probe.exe,,Probe tool,Probe,probe.exe\r\nShortcut=P,"probe.exe" -x,Kex Tools,Programs entry,Tool,\r\nShortcut=S,probe.exe /y,,Start entry,Start,\r\nShortcut=T,probe.exe,,,Startup,\r\n'
dest=$(win "$work/lnk_dest")
wine "$work/shortcut.exe" -s "-d$dest"; code=$?
check "shortcut run exit code" 0 $code
desk=$(drive folder 16); progs=$(drive folder 2); startmenu=$(drive folder 11); startup=$(drive folder 7)
link=$(drive link "$desk\\Probe.lnk")
check_contains "desktop shortcut target" "target=$dest\\probe.exe" "$link"
check_contains "desktop shortcut description" "description=Probe tool" "$link"
check_contains "desktop shortcut icon" "icon=$dest\\probe.exe" "$link"
check_contains "desktop shortcut working folder" "folder=$dest" "$link"
link=$(drive link "$progs\\Kex Tools\\Tool.lnk")
check_contains "programs shortcut in its folder" "target=$dest\\probe.exe" "$link"
check_contains "programs shortcut arguments" "arguments=-x" "$link"
check_contains "programs shortcut description" "description=Programs entry" "$link"
link=$(drive link "$startmenu\\Start.lnk")
check_contains "start menu shortcut arguments" "arguments=/y" "$link"
check_contains "start menu shortcut target" "$dest\\probe.exe" "$link"
link=$(drive link "$startup\\Startup.lnk")
check_contains "startup shortcut target" "target=$dest\\probe.exe" "$link"
check "startup shortcut without description" "description=" "$(grep '^description=' <<<"$link")"

# SavePath: the chosen destination is stored under the script's Path and offered next time.
mkinst savepath 'SavePath\r\nTitle=Save run\r\nPath=C:\\KexSaved\r\n'
wine reg delete 'HKCU\Software\Kexpad SFX' /f >/dev/null 2>&1
chosen=$(win "$work/chosen")
wine "$work/savepath.exe" & pid=$!
drive wait "Save run" 30 >/dev/null
check "destination from Path" 'C:\KexSaved' "$(drive text "Save run" 101)"
drive set "Save run" 101 "$chosen"
drive click "Save run" 1
wait $pid; check "savepath install exit code" 0 $?
stored=$(wine reg query 'HKCU\Software\Kexpad SFX' /v 'C%%KexSaved' 2>/dev/null | tr -d '\r')
check_contains "the choice is stored under the Path's value name" "$chosen" "$stored"
wine "$work/savepath.exe" & pid=$!
drive wait "Save run" 30 >/dev/null
check "the stored destination is offered" "$chosen" "$(drive text "Save run" 101)"
check "both destinations are in the list" "C:\\KexSaved|$chosen" "$(drive items "Save run" 101 | paste -sd'|')"
shot savepath_offered
drive click "Save run" 2
wait $pid
check "the choice was installed into" data "$(dos "$work/chosen/data.txt" 2>&1)"

fi

if [ "$section" = unicode1252 ] || [ "$section" = unicode936 ]; then
# --- Names beyond the ANSI code page: Cyrillic, Greek and CJK under 1252, Cyrillic under 936.
# The installer's own folder and name, the temporary folder, the destination and the names in
# the script carry them; the probe records the wide command line and current folder it gets.
dos() { tr -d '\r' <"$1"; }
until_ended() {  # until_ended LOG COUNT: wait (10 s at most) for COUNT "end" lines
  local n
  for _ in $(seq 1 100); do
    n=$(grep -c '^end' "$1" 2>/dev/null); [ "${n:-0}" -ge "$2" ] && return; sleep 0.1
  done
}
export KEX_PROBE_LOG
mkdir -p "$work/upay"; cp "$bin/probe.exe" "$work/upay/probe.exe"; echo data > "$work/upay/data.txt"
if [ "$section" = unicode1252 ]; then names=("Пётр" "Ελένη" "漢字"); else names=("Пётр"); fi

# Without a catalog the interface follows the user's language; the shipped English catalog
# shows English under every code page.
wine "$work/plain.exe" & pid=$!
if [ "$section" = unicode1252 ]; then caption="Kexpad Self-Extractor" install="Install" browse="Bro&wse..."
else caption="Kexpad 自解压文件" install="安装" browse="浏览(&W)..."; fi
check "start dialog caption in the user's language" "$caption" "$(drive wait "$caption" 30)"
list=$(drive list "$caption")
check_contains "install button in the user's language" "${tab}$install" "$(grep -P '^1\t' <<<"$list")"
check_contains "browse button in the user's language" "$browse" "$(grep -P '^102\t' <<<"$list")"
shot "start_dialog_$section"
drive click "$caption" 2
wait $pid
wine "$work/english.exe" & pid=$!
check "the English catalog under this code page" "Kexpad Self-Extractor" "$(drive wait "Kexpad Self-Extractor" 30)"
check_contains "the English catalog's install button" "${tab}Install" "$(drive list "Kexpad Self-Extractor" | grep -P '^1\t')"
drive click "Kexpad Self-Extractor" 2
wait $pid
# A Cyrillic catalog (code page 1251) shows Cyrillic under every code page.
printf '$\tSTARTDLG\tKexpad 自解压文件\tУстановка\n$\tSTARTDLG\t安装\tУстановить\n' >"$work/ru.txt"
"$kex" catalog -cp 1251 "$work/ru.txt" "$work/ru.catalog"
"$kex" sfx -m "$sfx" -c "$work/ru.catalog" "$work/russian.exe" "$work/payload" >/dev/null
wine "$work/russian.exe" & pid=$!
check "a 1251 catalog's caption" "Установка" "$(drive wait "Установка" 30)"
check_contains "a 1251 catalog's button" "${tab}Установить" "$(drive list "Установка" | grep -P '^1\t')"
drive click "Установка" 2
wait $pid
# The Chinese catalog (no entries) keeps the Chinese texts for every user.
"$kex" sfx -m "$sfx" -c "$top/texts/chinese.catalog" "$work/chinese.exe" "$work/payload" >/dev/null
wine "$work/chinese.exe" & pid=$!
check "the Chinese catalog forces Chinese" "Kexpad 自解压文件" "$(drive wait "Kexpad 自解压文件" 30)"
drive click "Kexpad 自解压文件" 2
wait $pid

# An entry below a destination that makes its full path 300 characters long extracts and reads
# back. The wide file calls take such paths in the \\?\ form (Wine has no 260-character limit
# of its own, so its trace of the calls shows the form was used).
# traced CALL TRACE: the calls with a \\?\Z: path (Wine's trace shows a path's first ~120 characters).
traced() { grep -acF "$1 L\"\\\\\\\\?\\\\Z:" "$2"; }
long="$work/long"
deep="$(printf 'a%.0s' {1..60})/$(printf 'b%.0s' {1..60})/$(printf 'c%.0s' {1..60})"
mkdir -p "$long/src/$deep"
leaf="$(printf 'f%.0s' {1..40}).txt"
echo deep >"$long/src/$deep/$leaf"
"$kex" sfx -m "$sfx" "$long/long.exe" "$long/src/" >/dev/null
longDest="$long/$(printf 'd%.0s' {1..300})"
longDest=${longDest:0:$((300 - ${#deep} - ${#leaf} - 2 - 2))}  # Z: and two separators
WINEDEBUG=trace+file wine "$long/long.exe" -s "-d$(win "$longDest")" 2>"$long/module.trace"; code=$?
check "a 300-character path: exit code" 0 $code
check "a 300-character path: its length" 300 "$(printf '%s' "$(win "$longDest/$deep/$leaf")" | wc -m)"
check "a 300-character path reads back" deep "$(cat "$longDest/$deep/$leaf" 2>&1)"
check "a 300-character path: created in the \\?\ form" yes \
  "$(grep -aF 'long\\dddddddd' "$long/module.trace" | traced CreateFileW - | grep -q '^[1-9]' && echo yes || echo no)"
check "short paths keep their form" yes \
  "$(grep -aq 'CreateFileW L"Z:\\\\' "$long/module.trace" && echo yes || echo no)"
# A destination of 270 characters, longer than a current folder may be without the system's
# long-path setting (MAX_PATH - 2): extracted and read back, by the module and by kex.exe. Wine
# lets SetCurrentDirectoryW take it, so the module enters it; kex.exe's _chdir (an ANSI call, held
# to MAX_PATH) fails there as on Windows, so kex.exe writes below the folder by name.
kex_exe="$(dirname "$sfx")/../cli/kex.exe"
for by in module kex.exe; do
  dest="$long/$by-$(printf 'e%.0s' {1..300})"
  dest=${dest:0:$((270 - 2))}  # and Z:
  if [ $by = module ]; then
    wine "$long/long.exe" -s "-d$(win "$dest")"; code=$?
  else
    WINEDEBUG=trace+file wine "$kex_exe" x -o "$(win "$dest")" "$(win "$long/long.exe")" >/dev/null 2>"$long/kex.trace"
    code=$?
  fi
  check "a 270-character destination by the $by: exit code" 0 $code
  check "a 270-character destination by the $by: its length" 270 "$(printf '%s' "$(win "$dest")" | wc -m)"
  check "a 270-character destination by the $by reads back" deep "$(cat "$dest/$deep/$leaf" 2>&1)"
done
check "kex.exe creates long paths in the \\?\ form" yes \
  "$(grep -aF 'long\\kex.exe-eeee' "$long/kex.trace" | traced CreateFileW - | grep -q '^[1-9]' && echo yes || echo no)"

# A volume set in a folder of such a name: the next volumes are found by their wide names.
vols="$work/volumes ${names[0]}"
mkdir -p "$vols/payload"
head -c 600000 /dev/urandom >"$vols/payload/random.bin"
"$kex" sfx -m "$sfx" -v 200k "$vols/setup.exe" "$vols/payload/" >/dev/null
wine "$vols/setup.part1.exe" -s "-d$(win "$vols/out")"; code=$?
check "a volume set in a ${names[0]} folder: exit code" 0 $code
check "a volume set in a ${names[0]} folder: the file" same \
  "$(cmp -s "$vols/payload/random.bin" "$vols/out/random.bin" && echo same || echo differs)"

# Entries named in Cyrillic, Greek and CJK reach the module's windows whole: the log line of
# each entry, the replace prompt (and a new name typed in the rename prompt), the CRC error line
# naming such an entry, and the next-volume prompt of a set whose file names are Cyrillic. The
# texts are read back from the windows; none may hold "?".
if [ "$section" = unicode1252 ]; then
  caption="Kexpad Self-Extractor" replace="Confirm file replace" rename="Rename" error="Error"
  nextvol="Next volume required" extracting="Extracting" crcline="CRC failed in 漢字.txt"
else
  caption="Kexpad 自解压文件" replace="确认文件替换" rename="重命名" error="错误"
  nextvol="需要下一压缩卷" extracting="正在解压" crcline="漢字.txt CRC 失败。"
fi
en="$work/entries"; rm -rf "$en"; mkdir -p "$en/src" "$en/dest"
entries=("Пётр.txt" "Ελένη.txt" "漢字.txt")
for e in "${entries[@]}"; do echo "new $e" >"$en/src/$e"; done
echo "CJK-PROBE-0123456789" >>"$en/src/漢字.txt"
"$kex" sfx -m "$sfx" -m0 "$en/names.exe" "$en/src/" >/dev/null
flip_probe "$en/names.exe" CJK-PROBE-0123456789
echo old >"$en/dest/Пётр.txt"
wine "$en/names.exe" "-d$(win "$en/dest")" "-log=$(win "$en/names.log")" & pid=$!
drive wait "$caption" 30 >/dev/null
drive click "$caption" 1
drive wait "$replace" 30 >/dev/null
asked=$(drive text "$replace" 101)
check_contains "replace prompt names the Cyrillic entry" "Пётр.txt" "$asked"
check "replace prompt without ?" 0 "$(grep -c '?' <<<"$asked")"
shot "replace_prompt_names_$section"
drive click "$replace" 110
drive wait "$rename" 20 >/dev/null
check_contains "rename prompt shows the Cyrillic name" "Пётр.txt" "$(drive text "$rename" 101)"
drive set "$rename" 102 "Νέο Пётр.txt"
drive click "$rename" 1
drive wait "$error" 30 >/dev/null
shot "error_box_names_$section"
drive click "$error" 1
drive wait "$caption" 20 >/dev/null
log=$(drive text "$caption" 103)
for e in "${entries[@]}"; do check_contains "log line of $e" "$extracting $e" "$log"; done
check_contains "the CRC error line names the CJK entry" "$crcline" "$log"
check "the log without ?" 0 "$(grep -c '?' <<<"$log")"
shot "error_log_names_$section"
drive click "$caption" 1
wait $pid; check "entries outside the code page: exit code" 3 $?
check "the renamed entry holds the new data" "new Пётр.txt" "$(dos "$en/dest/Νέο Пётр.txt" 2>&1)"
check "the existing file is kept" old "$(dos "$en/dest/Пётр.txt" 2>&1)"
check "the Greek entry" "new Ελένη.txt" "$(dos "$en/dest/Ελένη.txt" 2>&1)"
# The install log (UTF-8) names them too: the renamed file and the CRC error line.
if [ "$section" = unicode1252 ]; then renamed="Renamed to Νέο Пётр.txt"; else renamed="已重命名为 Νέο Пётр.txt"; fi
check_contains "the install log names the renamed file" "$renamed" "$(dos "$en/names.log" 2>&1)"
check_contains "the install log's CRC error line" "ERROR $crcline" "$(dos "$en/names.log" 2>&1)"
check "the install log without ?" 0 "$(grep -c '?' "$en/names.log" 2>&1)"

# The next-volume prompt of a set named in Cyrillic: the expected name in full, and an answer
# naming another Cyrillic file opens it (`second` is the set's last volume).
cv="$work/том"; rm -rf "$cv"; mkdir -p "$cv/payload"
head -c 600000 /dev/urandom >"$cv/payload/random.bin"
"$kex" sfx -m "$sfx" -v 200k "$cv/Установка.exe" "$cv/payload/" >/dev/null
# The last volume is moved away: the set then needs no volume after the one chosen.
second=$(cd "$cv" && ls | grep -E '^Установка\.part[0-9]+\.' | sort -V | tail -n 1)
mv "$cv/$second" "$cv/Другой том.kex"
wine "$cv/Установка.part1.exe" "-d$(win "$cv/out")" & pid=$!
drive wait "$caption" 30 >/dev/null
drive click "$caption" 1
drive wait "$nextvol" 30 >/dev/null
expected=$(drive text "$nextvol" 101)
check "next-volume prompt names the Cyrillic volume" "$(win "$cv/$second")" "$expected"
shot "next_volume_names_$section"
drive set "$nextvol" 101 "$(win "$cv/Другой том.kex")"
drive click "$nextvol" 1
wait $pid; check "a Cyrillic volume chosen in the prompt: exit code" 0 $?
check "a Cyrillic volume chosen in the prompt: the file" same \
  "$(cmp -s "$cv/payload/random.bin" "$cv/out/random.bin" && echo same || echo differs)"

for name in "${names[@]}"; do
  home="$work/dir $name"; temp="$work/temp $name"; dest="$work/dest $name"
  mkdir -p "$home" "$temp"
  wine reg add 'HKCU\Environment' /v TEMP /d "$(win "$temp")" /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /d "$(win "$temp")" /f >/dev/null 2>&1
  wineserver -w
  # -s: the installer in a folder of that name, into a destination of that name; Setup gets a
  # parameter with the name, a shortcut carries it, SavePath keeps the destination.
  printf 'Title=Unicode %s\r\nSavePath\r\nPath=C:\\KexUnicode\r\nSetup=probe.exe "arg %s"\r\nShortcut=D,probe.exe,,desc %s,link %s,\r\n' \
    "$name" "$name" "$name" "$name" >"$work/script.txt"
  "$kex" sfx -m "$sfx" -z "$work/script.txt" "$home/setup $name.exe" "$work/upay/" >/dev/null
  KEX_PROBE_LOG=$(win "$work/u.log")
  rm -f "$work/u.log"
  wine "$home/setup $name.exe" -s "-d$(win "$dest")"; code=$?
  until_ended "$work/u.log" 1
  check "$name: -s exit code" 0 $code
  check "$name: files in the destination" data "$(dos "$dest/data.txt" 2>&1)"
  wide=$(dos "$work/u.log" | grep '^wide|')
  check_contains "$name: Setup's wide command line" "probe.exe\" \"arg $name\"" "$wide"
  check "$name: Setup's wide current folder" "$(win "$dest")" "$(cut -d'|' -f3 <<<"$wide")"
  link=$(drive link "$(drive folder 16)\\link $name.lnk")
  check_contains "$name: shortcut working folder" "folder=$(win "$dest")" "$link"
  check_contains "$name: shortcut description" "description=desc $name" "$link"
  # Wine keeps the target in the link's item list in the ANSI code page: the exact target reads
  # back only where the code page holds the name.
  if [ "$section" = unicode936 ]; then
    check_contains "$name: shortcut target" "target=$(win "$dest")\\probe.exe" "$link"
  fi
  # SavePath: a destination of that name chosen in the dialog is offered on the next run.
  chosen="$work/chosen $name"
  wine "$home/setup $name.exe" & pid=$!
  drive wait "Unicode $name" 30 >/dev/null
  drive set "Unicode $name" 101 "$(win "$chosen")"
  drive click "Unicode $name" 1
  wait $pid
  check "$name: installed into the chosen folder" data "$(dos "$chosen/data.txt" 2>&1)"
  wine "$home/setup $name.exe" & pid=$!
  drive wait "Unicode $name" 30 >/dev/null
  check "$name: SavePath offers the chosen folder" "$(win "$chosen")" "$(drive text "Unicode $name" 101)"
  shot "savepath_${section}_$name"
  drive click "Unicode $name" 2
  wait $pid
  # TempMode: the folder below the temporary folder of that name; Setup runs in it.
  printf 'TempMode\r\nSetup=probe.exe tmp %s\r\n' "$name" >"$work/temp.txt"
  "$kex" sfx -m "$sfx" -z "$work/temp.txt" "$home/temp $name.exe" "$work/upay/" >/dev/null
  rm -f "$work/u.log"
  wine "$home/temp $name.exe" -s; code=$?
  until_ended "$work/u.log" 1
  check "$name: TempMode exit code" 0 $code
  wide=$(dos "$work/u.log" | grep '^wide|')
  check_contains "$name: TempMode Setup's command line" "probe.exe\" tmp $name" "$wide"
  check_contains "$name: TempMode runs below the temporary folder" "|$(win "$temp")\\KexSFX" "$wide"
  check "$name: the TempMode folder is gone" "" "$(ls "$temp")"
done
wine reg delete 'HKCU\Environment' /v TEMP /f >/dev/null 2>&1
wine reg delete 'HKCU\Environment' /v TMP /f >/dev/null 2>&1

# A password outside the ANSI code page: an installer made by kex a -p (UTF-8, natively) installs
# with -p on the wide command line and with the password typed into the prompt; a password that
# differs in one letter fails the entry's check (3); kex.exe x -p extracts it.
if [ "$section" = unicode1252 ]; then pwcaption="Enter password"; else pwcaption="输入密码"; fi
pw="Пётр密码" pwdir="$work/password"
mkdir -p "$pwdir/src"; echo "secret Пётр" >"$pwdir/src/secret.txt"
"$kex" sfx -m "$sfx" "-p$pw" "$pwdir/pw.exe" "$pwdir/src/" >/dev/null
timeout 60 wine "$pwdir/pw.exe" -s "-p$pw" "-d$(win "$pwdir/switch")"; code=$?
check "a Cyrillic and CJK password by -p: exit code" 0 $code
check "a Cyrillic and CJK password by -p: the file" "secret Пётр" "$(dos "$pwdir/switch/secret.txt" 2>&1)"
wine "$pwdir/pw.exe" -s "-d$(win "$pwdir/typed")" & pid=$!
drive wait "$pwcaption" 30 >/dev/null
drive set "$pwcaption" 101 "$pw"
check "the prompt holds the password typed" "$pw" "$(drive text "$pwcaption" 101)"
drive click "$pwcaption" 1
wait $pid; code=$?
check "a Cyrillic and CJK password typed into the prompt: exit code" 0 $code
check "a Cyrillic and CJK password typed into the prompt: the file" "secret Пётр" "$(dos "$pwdir/typed/secret.txt" 2>&1)"
timeout 60 wine "$pwdir/pw.exe" -s -q "-pПетр密码" "-d$(win "$pwdir/wrong")" >/dev/null 2>&1; code=$?
check "a password differing in one letter: exit code" 3 $code
check "a password differing in one letter: no file" no "$([ -s "$pwdir/wrong/secret.txt" ] && echo yes || echo no)"
timeout 60 wine "$kex_exe" x "-p$pw" -o "$(win "$pwdir/kex")" "$(win "$pwdir/pw.exe")" >/dev/null 2>&1; code=$?
check "kex.exe x with a Cyrillic and CJK -p: exit code" 0 $code
check "kex.exe x with a Cyrillic and CJK -p: the file" "secret Пётр" "$(dos "$pwdir/kex/secret.txt" 2>&1)"
timeout 60 wine "$kex_exe" x "-pПетр密码" -o "$(win "$pwdir/kex_wrong")" "$(win "$pwdir/pw.exe")" >/dev/null 2>&1 </dev/null
code=$?
check "kex.exe x with a password differing in one letter: exit code" 3 $code
fi
if [ "$section" = unattended ]; then
# --- Unattended runs: -q never waits, -log records what happened, the free space is checked
# first, and the elevated relaunch (through elevation_harness, which stands in for a first
# process that met a destination denying access) hands over its exit code and password.
dos() { tr -d '\r' <"$1"; }
quiet() {  # quiet INSTALLER LOG ARGS...: a quiet run with a log, 30 s at most; prints its exit code
  local exe=$1 log=$2; shift 2
  rm -f "$work/$log"
  timeout 30 wine "$exe" -s -q "-log=$(win "$work/$log")" "$@" >/dev/null 2>&1; echo $?
}
logged() { dos "$work/$1" 2>/dev/null; }
until_ended() {  # until_ended LOG: wait (10 s at most) for the probe's "end" line
  for _ in $(seq 1 100); do grep -q '^end' "$1" 2>/dev/null && return; sleep 0.1; done
}

# A quiet run that goes well: no window, every file, and a log from start to end.
drive wait '*' 8 > "$work/seen" & watcher=$!
code=$(quiet "$work/plain.exe" ok.log "-d$(win "$work/q_ok")")
wait $watcher; seen=$?
check "quiet success exit code" 0 "$code"
check "quiet run shows no window" 1 $seen
check "quiet success extracts" guide "$(dos "$work/q_ok/payload/docs/guide.txt" 2>&1)"
log=$(logged ok.log)
check_contains "log names the installer" "安装程序 $(win "$work/plain.exe")" "$log"
check_contains "log has the command line as given" "命令行 \"$(win "$work/plain.exe")\" -s -q -log=" "$log"
check_contains "log has the destination" "目标文件夹 $(win "$work/q_ok")" "$log"
check_contains "log has each entry" "正在解压 payload\\docs\\guide.txt" "$log"
check_contains "log ends with the exit code" "安装结束, 退出代码 0" "$(tail -n 1 <<<"$log")"
check "every log line has its time" 0 "$(grep -cvE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} ' <<<"$log")"

# A damaged entry: exit code 3 without a box; the log names the entry and the CRC error.
make_crc_installer
drive wait '*' 8 > "$work/seen" & watcher=$!
code=$(quiet "$work/crc.exe" crc.log "-d$(win "$work/q_crc")")
wait $watcher; seen=$?
check "quiet CRC error exit code" 3 "$code"
check "quiet CRC error shows no window" 1 $seen
check_contains "log names the damaged entry" "ERROR probe.txt CRC 失败" "$(logged crc.log)"
check_contains "log ends with code 3" "退出代码 3" "$(logged crc.log | tail -n 1)"
# Without -q the same run with a log shows the box and the dialog as before.
rm -f "$work/crc_s.log"
wine "$work/crc.exe" -s "-log=$(win "$work/crc_s.log")" "-d$(win "$work/s_crc")" & pid=$!
box=$(drive wait "错误" 30; echo "|$?")
check "-s without -q still shows the CRC box" 0 "${box##*|}"
drive click "错误" 1
drive wait "Kexpad 自解压文件" 20 >/dev/null
drive click "Kexpad 自解压文件" 1
wait $pid; check "-s CRC error exit code" 3 $?
check_contains "the log is written in a run with a window too" "ERROR probe.txt CRC 失败" "$(logged crc_s.log)"

# Passwords: a wrong one fails the entries' checks (3); none at all is not asked for.
mkdir -p "$work/enc_payload"; echo "encrypted data" > "$work/enc_payload/secret.txt"
"$kex" sfx -m "$sfx" -pKexSecret "$work/enc.exe" "$work/enc_payload/" >/dev/null
code=$(quiet "$work/enc.exe" wrong.log "-d$(win "$work/q_wrong")" -pNotTheOne)
check "quiet wrong password exit code" 3 "$code"
check_contains "log names the entry with the wrong password" "加密文件 secret.txt CRC 失败(密码错误?)" "$(logged wrong.log)"
check "the log never holds the password given" 0 "$(grep -c NotTheOne "$work/wrong.log")"
check "the log's command line leaves the password switch out" "0 1" "$(grep -c -- ' -p' "$work/wrong.log") $(grep -c -- '-s -q' "$work/wrong.log")"
code=$(quiet "$work/enc.exe" nopass.log "-d$(win "$work/q_nopass")")
check "quiet missing password exit code" 255 "$code"
check_contains "log says the password was not asked for" "需要 secret.txt 的密码, 安静模式下不询问" "$(logged nopass.log)"
check "nothing is extracted without the password" no "$([ -e "$work/q_nopass/secret.txt" ] && echo yes || echo no)"

# A typed password that fails comes back in the prompt, which says it may be wrong (three
# passwords in all); the right one at the second prompt installs; Cancel there ends with 255.
typed_run() {  # typed_run NAME ANSWERS...: -s with a log; types each answer into the prompt
  local name=$1; shift
  rm -f "$work/$name.log"
  wine "$work/${typed_exe:-enc.exe}" -s "-log=$(win "$work/$name.log")" "-d$(win "$work/$name")" & pid=$!
  local i=0
  for answer in "$@"; do
    drive wait "输入密码" 30 >/dev/null
    prompt_line[i]=$(drive text "输入密码" 103)
    if [ "$answer" = cancel ]; then drive click "输入密码" 2
    else drive set "输入密码" 101 "$answer"; [ $i = 1 ] && shot password_again; drive click "输入密码" 1; fi
    drive gone "输入密码" 20
    i=$((i + 1))
  done
}
typed_run typed_ok NotTheOne KexSecret
wait $pid; code=$?
check "wrong then right password exit code" 0 "$code"
check "the first prompt asks as always" "为加密文件输入密码(&E):" "${prompt_line[0]}"
check "the second prompt says the password may be wrong" "密码可能错误, 请重新输入:" "${prompt_line[1]}"
check "wrong then right password installs" "encrypted data" "$(dos "$work/typed_ok/secret.txt" 2>&1)"
check "the log never holds a typed password" 0 "$(grep -c -e NotTheOne -e KexSecret "$work/typed_ok.log")"
check_contains "log says the password was asked again" "密码不适用于 secret.txt, 已重新询问" "$(logged typed_ok.log)"
typed_run typed_three NotTheOne StillNot AgainNot
box=$(drive wait "错误" 30; echo "|$?")
check "three wrong passwords end with the CRC box" 0 "${box##*|}"
drive click "错误" 1
drive wait "Kexpad 自解压文件" 20 >/dev/null
drive click "Kexpad 自解压文件" 1
wait $pid; code=$?
check "three wrong passwords exit code" 3 "$code"
check "no broken file after three wrong passwords" no "$([ -e "$work/typed_three/secret.txt" ] && echo yes || echo no)"
check_contains "log names the entry of the wrong password" "加密文件 secret.txt CRC 失败(密码错误?)" "$(logged typed_three.log)"
typed_run typed_cancel NotTheOne cancel
wait $pid; code=$?
check "cancel at the second password prompt exit code" 255 "$code"
check "nothing is left after the cancel" no "$([ -e "$work/typed_cancel/secret.txt" ] && echo yes || echo no)"
# Encrypted headers: the archive's prompt comes back the same way after a wrong password.
"$kex" sfx -m "$sfx" -hpKexSecret "$work/enc_hp.exe" "$work/enc_payload/" >/dev/null
typed_exe=enc_hp.exe typed_run typed_hp NotTheOne KexSecret
wait $pid; code=$?
check "-hp installer, wrong then right password exit code" 0 "$code"
check "-hp installer, the second prompt says the password may be wrong" "密码可能错误, 请重新输入:" "${prompt_line[1]}"
check "-hp installer, wrong then right password installs" "encrypted data" "$(dos "$work/typed_hp/secret.txt" 2>&1)"
check_contains "-hp installer, log says the password was asked again" "enc_hp.exe, 已重新询问" "$(logged typed_hp.log)"
check "-hp installer, the log never holds a typed password" 0 "$(grep -c -e NotTheOne -e KexSecret "$work/typed_hp.log")"

# A missing volume is not asked for either.
mkdir -p "$work/vol_payload"; head -c 700000 /dev/urandom > "$work/vol_payload/big.bin"; echo hi > "$work/vol_payload/a.txt"
(cd "$work" && "$kex" sfx -m "$sfx" -v 250k vol.exe vol_payload/ >/dev/null)
rm -f "$work/vol.part3.kex"
code=$(quiet "$work/vol.part1.exe" vol.log "-d$(win "$work/q_vol")")
check "quiet missing volume exit code" 6 "$code"
check_contains "log names the missing volume" "缺少压缩卷 $(win "$work/vol.part3.kex"), 安静模式下不询问" "$(logged vol.log)"
check_contains "log has the volume error" "ERROR 缺少压缩卷 $(win "$work/vol.part3.kex")" "$(logged vol.log)"
check "no CRC error for the cut entry" 0 "$(grep -c 'CRC' "$work/vol.log")"
check "the cut entry is not left behind" no "$([ -e "$work/q_vol/big.bin" ] && echo yes || echo no)"
# Without -q the volume is asked for; Cancel there ends with 255, and the log names the volume.
rm -f "$work/vol_s.log"
wine "$work/vol.part1.exe" -s "-log=$(win "$work/vol_s.log")" "-d$(win "$work/s_vol")" & pid=$!
drive wait "需要下一压缩卷" 30 >/dev/null
check "-s without -q asks for the volume" "$(win "$work/vol.part3.kex")" "$(drive text "需要下一压缩卷" 101)"
drive click "需要下一压缩卷" 2
# It ends by itself: no error box waits after the user's own Cancel.
for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { echo "the cancelled run still waits"; kill $pid; }
wait $pid; code=$?
check "cancelled volume prompt exit code" 255 "$code"
check_contains "the log names the volume after the cancel" "ERROR 缺少压缩卷 $(win "$work/vol.part3.kex")" "$(logged vol_s.log)"

# Free space: a 1 MB drive refuses 1.5 MB before any file is written, and takes what fits.
full="$work/full"; mkdir -p "$full"
if mount -t tmpfs -o size=1m tmpfs "$full" 2>/dev/null; then
  ln -sfn "$full" "$WINEPREFIX/dosdevices/t:"
  mkdir -p "$work/big_payload"; head -c 1500000 /dev/urandom > "$work/big_payload/big.bin"; echo x > "$work/big_payload/small.txt"
  "$kex" sfx -m "$sfx" "$work/big.exe" "$work/big_payload/" >/dev/null
  code=$(quiet "$work/big.exe" full.log '-dT:\dest')
  check "quiet full drive exit code" 5 "$code"
  check_contains "log gives both figures" "文件需要 1,500,002 字节, T:\\dest 上只有 1,048,576 字节可用" "$(logged full.log)"
  check "no file is written on the full drive" "" "$(find "$full" -type f)"
  code=$(quiet "$work/plain.exe" fits.log '-dT:\fits')
  check "an install that fits goes on" "0 guide" "$code $(dos "$full/fits/payload/docs/guide.txt" 2>&1)"
  wine "$work/big.exe" -s '-dT:\dest2' & pid=$!
  drive wait "错误" 30 >/dev/null
  drive click "错误" 1
  drive wait "Kexpad 自解压文件" 20 >/dev/null
  check_contains "-s shows the free-space error in the dialog" "文件需要 1,500,002 字节" "$(drive text "Kexpad 自解压文件" 103)"
  shot free_space_error
  drive click "Kexpad 自解压文件" 1
  wait $pid; check "-s full drive exit code" 5 $?
  rm -f "$WINEPREFIX/dosdevices/t:"
  umount "$full"
else
  echo "SKIP full drive: a tmpfs cannot be mounted here"
fi
full=""

# The switches of other installers, and a log that cannot be written.
wine "$work/plain.exe" /S "/D=$(win "$work/nsis")" >/dev/null 2>&1
check "/S /D=FOLDER install" guide "$(dos "$work/nsis/payload/docs/guide.txt" 2>&1)"
timeout 30 wine "$work/plain.exe" -s -q '-log=C:\no\such\folder\x.log' "-d$(win "$work/nolog")" >/dev/null 2>&1; code=$?
check "an unwritable log changes nothing" "0 guide" "$code $(dos "$work/nolog/payload/docs/guide.txt" 2>&1)"

# Elevation: the copy's exit code comes back; the password goes over the pipe only.
mkdir -p "$work/elev_payload"; cp "$bin/probe.exe" "$work/elev_payload/"; echo "secret data" > "$work/elev_payload/data.txt"
printf 'Setup=probe.exe\r\n' > "$work/elev_script.txt"
"$kex" sfx -m "$sfx" -pKexSecret -z "$work/elev_script.txt" "$work/elev.exe" "$work/elev_payload/" >/dev/null
elevate() { timeout 60 wine "$bin/elevation_harness.exe" "$@" 2>/dev/null | tr -d '\r'; }
export KEX_PROBE_LOG KEX_PROBE_ENV KEX_PROBE_SLEEP
KEX_PROBE_LOG=$(win "$work/elev_probe.log") KEX_PROBE_ENV=1
out=$(elevate -pKexSecret -q "-log=$(win "$work/elev.log")" relaunch "$(win "$work/elev.exe")" "$(win "$work/elev_dest")")
until_ended "$work/elev_probe.log"
check "elevated copy started and waited for" "started 1|code 0" "$(paste -sd'|' <<<"$out")"
check "the elevated copy extracted with the handed-over password" "secret data" "$(dos "$work/elev_dest/data.txt" 2>&1)"
check_contains "log: the password was handed over" "密码已通过专用通道交给提升的副本" "$(logged elev.log)"
check_contains "log: the copy's exit code" "提升的副本已结束, 退出代码 0" "$(logged elev.log)"
check_contains "the copy logs into the same file" "目标文件夹 $(win "$work/elev_dest")" "$(logged elev.log)"
copycmd=$(grep '^env|sfxcmd=' "$work/elev_probe.log")
check_contains "the copy runs with -el and the pipe" "-el -s -q" "$copycmd"
check_contains "the copy is told the pipe's name" " -ch=kexsfx-" "$copycmd"
check "no command line or environment of the copy holds the password" "0 yes" \
  "$(grep -c KexSecret "$work/elev_probe.log") $(grep -q '^env|' "$work/elev_probe.log" && echo yes)"
check "no file of the copy holds the password" "" "$(grep -rl KexSecret "$work/elev_dest" "$work/elev.log")"
out=$(elevate -q relaunch "$(win "$work/crc.exe")" "$(win "$work/elev_crc")")
check "the copy's CRC error is the exit code" "started 1|code 3" "$(paste -sd'|' <<<"$out")"
# A process that is not the copy gets nothing from the pipe.
rm -f "$work/intruder_probe.log"
KEX_PROBE_LOG=$(win "$work/intruder_probe.log") KEX_PROBE_ENV= KEX_PROBE_SLEEP=4000
elevate -pKexSecret "-log=$(win "$work/intruder.log")" relaunch "$(win "$bin/probe.exe")" "$(win "$work/elev_x")" > "$work/first" & pid=$!
for _ in $(seq 1 100); do grep -q '^start' "$work/intruder_probe.log" 2>/dev/null && break; sleep 0.1; done
pipe=$(grep '^start' "$work/intruder_probe.log" | sed -n 's/.*-ch=\([0-9a-z-]*\).*/\1/p')
check_contains "the stand-in copy was told a pipe" "kexsfx-" "$pipe"
check "another process gets no password from the pipe" "got []" "$(elevate connect "$pipe")"
wait $pid
check "the first process still waits for its copy" "started 1|code 0" "$(tr -d '\r' <"$work/first" | paste -sd'|')"
check "no hand-over to a copy that never connected" 0 "$(grep -c 密码已通过专用通道 "$work/intruder.log")"
check_contains "the other process was turned away by the client check" "密码通道拒绝了一个不是提升的副本的进程" "$(logged intruder.log)"
KEX_PROBE_ENV= KEX_PROBE_SLEEP=

fi

echo "sfx end to end ($section): $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Screenshots of the module's dialogs without a catalog under Wine and Xvfb: the start dialog,
# the licence, the replace, password and next-volume prompts and an error box, for the ANSI
# code pages 1252 (English) and 936 (Chinese) at 96, 144 and 192 DPI (Wine's LogPixels).
# The installer and the files the prompts name lie in the prefix user's Downloads folder and run
# from there, as a downloaded installer does: its default destination is that folder, and no
# path of the machine taking the shots shows. Needs the cross and native builds.
# Usage: screenshots.sh [OUTDIR]  (default build/shots)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build/shots}
sfx=$top/build/cross/sfx/kexsfx.exe bin=$top/build/cross/tests/sfx kex=$top/build/native/cli/kex
work=$(mktemp -d)
mkdir -p "$out" "$work/payload"
echo readme >"$work/payload/readme.txt"
"$kex" sfx -m "$sfx" "$work/plain.exe" "$work/payload" >/dev/null
printf 'License=Licence\r\n{\r\nUse this tool kindly.\r\n使用本工具。\r\n}\r\n' >"$work/license.txt"
echo old >"$work/existing.txt"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,ieframe=;winemenubuilder.exe=d"
for n in $(seq 230 249); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
Xvfb :$n -screen 0 1700x1300x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$n
trap 'wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
. "$top/scripts/wine_prefix.sh"
win() { printf '%s' "$1" | sed 's|/|\\|g; s|^|Z:|'; }
drive() { wine "$bin/kexdrive.exe" "$@" 2>/dev/null | tr -d '\r'; }
# shoot NAME CAPTION COMMAND...: starts the command, waits for the dialog, saves the screen, closes.
shoot() {
  local name=$1 caption=$2
  shift 2
  "$@" >/dev/null 2>&1 &
  local pid=$!
  if drive wait "$caption" 30 >/dev/null; then
    sleep 1
    # The desktop (1680 x 1280) without the screen's black margin, then trimmed to the window.
    import -display ":$n" -window root -crop 1680x1280+0+0 +repage -trim +repage "$out/$name.png" 2>/dev/null
  else
    echo "screenshots.sh: no dialog '$caption' for $name" >&2
  fi
  drive click "$caption" 2 >/dev/null
  sleep 0.5
  wineserver -k >/dev/null 2>&1
  wait $pid 2>/dev/null
}
for cp in 1252 936; do
  if [ $cp = 1252 ]; then
    export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
    start="Kexpad Self-Extractor" licence="Licence" replace="Confirm file replace" password="Enter password"
    volume="Next volume required" error="Error"
  else
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
    start="Kexpad 自解压文件" licence="Licence" replace="确认文件替换" password="输入密码" volume="需要下一压缩卷"
    error="错误"
  fi
  export WINEPREFIX=$top/build/wine/shots$cp
  kex_wine_prefix "$WINEPREFIX" $cp 1680x1280 || { echo "screenshots.sh: no working Wine prefix" >&2; exit 1; }
  downloads=$WINEPREFIX/drive_c/users/$(id -un)/Downloads
  mkdir -p "$downloads"
  cp "$work/plain.exe" "$work/existing.txt" "$downloads/"
  cd "$downloads" || exit 1
  for dpi in 96 144 192; do
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
    wineserver -w
    shoot "start_${cp}_$dpi" "$start" wine plain.exe
    shoot "license_${cp}_$dpi" "$licence" wine "$bin/prompt_harness.exe" license "$(win "$work/license.txt")"
    shoot "replace_${cp}_$dpi" "$replace" wine "$bin/prompt_harness.exe" replace existing.txt 12345 1
    shoot "password_${cp}_$dpi" "$password" wine "$bin/prompt_harness.exe" password 'secret.doc'
    shoot "volume_${cp}_$dpi" "$volume" wine "$bin/prompt_harness.exe" volume 'C:\vol\data.part2.kex'
    shoot "error_${cp}_$dpi" "$error" wine plain.exe -s "-dexisting.txt\\sub"
  done
done
ls "$out"

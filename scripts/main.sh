#!/usr/bin/env bash
# The main job: set up, build everything, write a small example archive with `kex a` and list
# it with `kex l`, make the demo installer from examples/, run it under Wine headless (Xvfb) in
# silent mode into a temporary folder, show what was extracted, and take a screenshot of its
# start dialog in a normal run (build/demo/start_dialog.png).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
kex="$top/build/native/cli/kex"
module="$top/build/cross/sfx/kexsfx.exe"
kexdrive="$top/build/cross/tests/sfx/kexdrive.exe"
demo="$top/build/demo"
rm -rf "$demo/example"
mkdir -p "$demo/example/files/docs"
printf 'Kexpad SFX example\n' >"$demo/example/files/readme.txt"
printf 'A document in a folder.\n' >"$demo/example/files/docs/guide.txt"
printf 'Title=Kexpad SFX 示例\nSilent=1\n' >"$demo/example/comment.txt"
(cd "$demo/example" && "$kex" a -z comment.txt example.kex files)
"$kex" l "$demo/example/example.kex"

echo "== the demo installer"
"$kex" sfx --module "$module" -mt=auto -z "$top/examples/demo/script.txt" "$demo/kexdemo.exe" "$top/examples/demo/payload/"
"$kex" sfx --module "$module" -mt=auto -c "$top/texts/english.catalog" -z "$top/examples/demo/script.txt" \
  "$demo/kexdemo-en.exe" "$top/examples/demo/payload/"
echo "kexsfx.exe: $(stat -c %s "$module") bytes"
"$kex" l "$demo/kexdemo.exe"

# Wine in a prefix of our own, on a display of our own.
export WINEPREFIX="$top/build/wine/demo" WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# No Gecko: the browser control (ieframe) is off too, so the HTML view falls back at once.
export WINEDLLOVERRIDES="mscoree,mshtml,ieframe=;winemenubuilder.exe=d"
for n in $(seq 70 99); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$n
out=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; kill $xvfb 2>/dev/null || true; rm -rf "$out"' EXIT
sleep 1
# A virtual desktop, so that the screenshots show the windows with their frames.
. "$top/scripts/wine_prefix.sh"
kex_wine_prefix "$WINEPREFIX" 936 1024x768
drive() { wine "$kexdrive" "$@" 2>/dev/null | tr -d '\r'; }

echo "== silent run (-s) into $out"
set +e
wine "$demo/kexdemo.exe" -s "-dZ:$(printf '%s' "$out" | sed 's|/|\\|g')"
code=$?
set -e
echo "exit code: $code"
echo "extracted:"
(cd "$out" && find . -mindepth 1 | sort | sed 's|^\./|  |')
[ "$code" -eq 0 ] && [ -f "$out/readme.txt" ] && [ -f "$out/docs/guide.txt" ] ||
  { echo "main: the silent run did not install the demo files" >&2; exit 1; }

echo "== start dialog (normal runs, without and with the English catalog)"
shoot() {  # shoot INSTALLER LICENCE-CAPTION START-CAPTION PNG
  wine "$1" & local pid=$!
  drive wait "$2" 60 >/dev/null
  drive click "$2" 1
  drive wait "$3" 60 >/dev/null
  import -display ":$n" -window root "$4"
  drive click "$3" 2
  wait $pid || true
  echo "screenshot: $4"
}
shoot "$demo/kexdemo.exe" "Licence agreement" "Kexpad demo installer" "$demo/start_dialog.png"
shoot "$demo/kexdemo-en.exe" "Licence agreement" "Kexpad demo installer" "$demo/start_dialog_en.png"

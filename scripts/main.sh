#!/usr/bin/env bash
# The main job: set up, build everything, write a small example archive with `kex a` and list
# it with `kex l`, make the demo installer from examples/, run it under Wine headless in silent
# mode into a temporary folder, show what was extracted, and take a screenshot of its start
# dialog (build/demo/start_dialog.png).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
kex="$top/build/native/cli/kex"
demo="$top/build/demo"
rm -rf "$demo/example"
mkdir -p "$demo/example/files/docs"
printf 'Kexpad SFX example\n' >"$demo/example/files/readme.txt"
printf 'A document in a folder.\n' >"$demo/example/files/docs/guide.txt"
printf 'Title=Kexpad SFX 示例\nSilent=1\n' >"$demo/example/comment.txt"
(cd "$demo/example" && "$kex" a -r -z comment.txt example.kex files)
"$kex" l "$demo/example/example.kex"

"$kex" sfx -m "$top/build/cross/sfx/kexsfx.exe" -c "$top/texts/english.catalog" \
  -z "$top/examples/demo/script.txt" "$demo/kexdemo.exe" "$top/examples/demo/payload"
ls -l "$demo/kexdemo.exe"

export WINEPREFIX="$top/build/wine/demo" WINEDEBUG=-all LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -f "$WINEPREFIX/.kex-ready" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; touch "$WINEPREFIX/.kex-ready"; }
Xvfb :77 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
export DISPLAY=:77
trap 'wineserver -k >/dev/null 2>&1 || true; kill $xvfb 2>/dev/null || true' EXIT
sleep 1
out=$(mktemp -d)
set +e
wine "$demo/kexdemo.exe" -s "-dZ:$(printf '%s' "$out" | sed 's|/|\\|g')"
code=$?
set -e
echo "silent run exit code: $code"
echo "extracted into $out:"; (cd "$out" && find . | sort)
wine "$demo/kexdemo.exe" & pid=$!
sleep 8
import -display :77 -window root "$demo/start_dialog.png"
echo "screenshot: $demo/start_dialog.png"
wine "$top/build/cross/tests/sfx/kexdrive.exe" click '*' 2 >/dev/null 2>&1 || true
wait $pid || true

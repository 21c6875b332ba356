#!/usr/bin/env bash
# End-to-end: `kex sfx -v` makes an installer whose archive is a volume set (the installer is the
# first volume, named so that the next names follow); run silently under Wine it extracts the
# whole payload, in both namings. Cross build only.
# Usage: sfx_volumes_wine_test.sh KEX KEX_EXE   (kexsfx.exe is found beside the cross build's kex.exe)
set -euo pipefail
kex=$1
module=$(cd "$(dirname "$2")/../sfx" && pwd)/kexsfx.exe
. "$(dirname "$0")/common.sh"
[ -f "$module" ] || fail "no module at $module"

mkdir -p "$work/payload/sub"
head -c 300000 /dev/urandom >"$work/payload/big.bin"
printf 'hello\n' >"$work/payload/sub/a.txt"

run_installer() {  # installer, destination folder (below $work)
  (cd "$work" && timeout 300 xvfb-run -a "$here/../wine_run.sh" 936 "./$1" -s "-d$2") >/dev/null 2>&1
}

cd "$work"
# -v counts the module in: the installer (about 160 KB of module) is at most 200 KB too.
"$kex" sfx -m "$module" -v 200k setup.exe payload/ >/dev/null
[ -f setup.part1.exe ] && [ -f setup.part2.kex ] && [ -f setup.part3.kex ] && [ ! -e setup.part1.kex ] ||
  fail "new-named set: $(ls)"
for f in setup.part*; do [ "$(stat -c %s "$f")" -le 204800 ] || fail "$f is larger than -v 200k"; done
run_installer setup.part1.exe new || fail "the new-named installer failed"
diff -r payload new || fail "the new-named installer extracted other files"

"$kex" sfx -m "$module" -v 200k -vn old.exe payload/ >/dev/null
[ -f old.exe ] && [ -f old.k00 ] && [ -f old.k01 ] && [ ! -e old.kex ] || fail "old-named set: $(ls)"
run_installer old.exe old || fail "the old-named installer failed"
diff -r payload old || fail "the old-named installer extracted other files"
echo "sfx volumes e2e: ok"

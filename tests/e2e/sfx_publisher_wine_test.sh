#!/usr/bin/env bash
# End-to-end: the publisher's installer. `kex sfx -i -V -b -e` makes an installer whose icon
# images, version strings and manifest Windows reads back (resinfo), that `kex l` describes and
# that installs silently under Wine byte for byte. Then it is signed with osslsigncode and a
# throwaway certificate: verify passes, the signed installer installs and `kex l/t/x` read it; a
# byte changed in the archive part fails verify; a signed module is refused. Cross build only.
# Usage: sfx_publisher_wine_test.sh KEX KEX_EXE   (kexsfx.exe and resinfo.exe found in the cross build)
set -euo pipefail
# Every Wine program of the run shares one display: a console program started without one
# would leave the prefix's session without a display for the installers after it.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
kex=$1 kexexe=$2
cross=$(cd "$(dirname "$2")/.." && pwd)
module=$cross/sfx/kexsfx.exe resinfo=$cross/tests/sfx/resinfo.exe
. "$(dirname "$0")/common.sh"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8  # kex l's English labels are read below
wine_run() { timeout 300 "$here/../wine_run.sh" 936 "$@" 2>/dev/null | tr -d '\r'; }
[ -f "$module" ] && [ -f "$resinfo" ] || fail "no module or resinfo in $cross"

cd "$work"
mkdir -p payload/docs
head -c 200000 /dev/urandom >payload/data.bin
printf 'readme\n' >payload/readme.txt
printf 'guide\n' >payload/docs/guide.txt
convert -size 256x256 gradient:'#2244aa-#ffcc00' -define icon:auto-resize=256,48,32,16 app.ico
convert -size 100x150 gradient:'#aa2222-#ffcc00' BMP3:picture.bmp

# --- Icon, version, picture and execution level.
"$kex" sfx -m "$module" -i app.ico -b picture.bmp -e highestAvailable -V "ProductName=Kex Demo 演示" \
  -V FileDescription="Demo installer" -V CompanyName="Example Co" -V ProductVersion=3.1.4.1 \
  -V LegalCopyright="(c) 2026 Example Co" setup.exe payload >/dev/null || fail "kex sfx with -i -V -b -e"
icons=$(wine_run "$resinfo" icons setup.exe app.ico) || fail "resinfo icons: $icons"
[ "$icons" = $'same 4\nicon 32 loads\nshell icons 1' ] || fail "icons read back: $icons"
version=$(wine_run "$resinfo" version setup.exe ProductName FileDescription CompanyName ProductVersion FileVersion \
  LegalCopyright) || fail "resinfo version: $version"
expected=$'file 3.1.4.1\nproduct 3.1.4.1\ntranslation 080404b0\nProductName=Kex Demo 演示
FileDescription=Demo installer\nCompanyName=Example Co\nProductVersion=3.1.4.1\nFileVersion=3.1.4.1
LegalCopyright=(c) 2026 Example Co'
[ "$version" = "$expected" ] || fail "version read back: $version"
wine_run "$resinfo" manifest setup.exe | grep -q 'requestedExecutionLevel level="highestAvailable"' ||
  fail "the manifest does not ask for highestAvailable"
"$kex" l setup.exe | grep -qx '  ProductName: Kex Demo 演示' || fail "kex l shows no version: $("$kex" l setup.exe)"
wine_run ./setup.exe -s -dplain >/dev/null || fail "silent install"
diff -r payload plain/payload || fail "the installer extracted other files"

# --- Damaged icons and bad version settings are refused, nothing written.
head -c 100 app.ico >cut.ico
printf 'not an icon at all' >text.ico
for bad in "-i cut.ico:lies outside the file" "-i text.ico:not an icon file" "-V Titel=Demo:unknown version key" \
           "-V ProductName=:is empty" "-e admin:unknown execution level"; do
  option=${bad%%:*} reason=${bad#*:}
  set +e
  # shellcheck disable=SC2086
  message=$("$kex" sfx -m "$module" $option bad.exe payload 2>&1)
  code=$?
  set -e
  [ "$code" = 2 ] || fail "$option gave exit code $code"
  [[ "$message" == *"$reason"* ]] || fail "$option: [$message] does not say [$reason]"
  [ ! -e bad.exe ] || fail "$option left bad.exe"
done

# --- Signed after kex sfx: verify, install, list, test, extract.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=Kex Test Publisher" \
  >/dev/null 2>&1 || fail "openssl could not make the certificate"
osslsigncode sign -certs cert.pem -key key.pem -n "Kex Demo" -in setup.exe -out signed.exe >/dev/null ||
  fail "osslsigncode sign"
osslsigncode verify -CAfile cert.pem -in signed.exe >verify.log 2>&1 || fail "verify: $(cat verify.log)"
[ "$(stat -c %s signed.exe)" -gt "$(stat -c %s setup.exe)" ] || fail "no certificate table was appended"
wine_run ./signed.exe -s -dsigned >/dev/null || fail "the signed installer did not install"
diff -r payload signed/payload || fail "the signed installer extracted other files"
"$kex" t signed.exe >/dev/null || fail "kex t on the signed installer"
wine_run "$kexexe" t signed.exe >/dev/null || fail "kex.exe t on the signed installer"
"$kex" l signed.exe | grep -q '^3 files, 2 folders' || fail "kex l on the signed installer: $("$kex" l signed.exe)"
mkdir extracted && (cd extracted && "$kex" x ../signed.exe >/dev/null) || fail "kex x on the signed installer"
diff -r payload extracted/payload || fail "kex x extracted other files"

# A byte of the archive part changed: the signature no longer holds.
offset=$("$kex" l signed.exe | sed -n 's/^Offset: *//p')
cp signed.exe tampered.exe
printf 'X' | dd of=tampered.exe bs=1 seek=$((offset + 5000)) conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile cert.pem -in tampered.exe >/dev/null 2>&1; then fail "verify passed a changed archive"; fi

# A signed module is refused: the signature must be made last.
set +e
message=$("$kex" sfx -m signed.exe again.exe payload 2>&1)
code=$?
set -e
[ "$code" = 2 ] && [[ "$message" == *"is signed"* ]] && [ ! -e again.exe ] ||
  fail "a signed module: code $code, [$message]"
echo "sfx publisher e2e: ok"

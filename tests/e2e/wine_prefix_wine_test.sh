#!/usr/bin/env bash
# scripts/wine_prefix.sh: a prefix marked ready whose Windows folder is gone is made again and
# runs programs; a wineboot that leaves a prefix without its Windows folder (as one cut short on
# a busy machine may) is tried twice, then the helper fails and the prefix stays unmarked.
# Prefixes are made in the scratch folder. Usage: wine_prefix_wine_test.sh KEX KEX_EXE
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$here/../../scripts/wine_prefix.sh"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
echo_ok() { WINEPREFIX=$1 wine cmd /c echo ok 2>/dev/null | tr -d '\r'; }
on_exit() { for p in "$work"/p*; do WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true; done; rm -rf "$work"; }
trap on_exit EXIT

# A prefix made, marked, then broken: the next call makes it again.
kex_wine_prefix "$work/p1252" 1252 || fail "no prefix made"
[ -f "$work/p1252/.kex-ready" ] || fail "a working prefix is not marked ready"
grep -q '^"ACP"="1252"$' "$work/p1252/system.reg" || fail "the prefix is not on code page 1252"
rm -rf "$work/p1252/drive_c/windows"
said=$(kex_wine_prefix "$work/p1252" 1252 2>&1) || fail "the broken prefix was not made again: $said"
[[ $said == *"is broken; making it again"* ]] || fail "no word of the rebuild: $said"
[ "$(echo_ok "$work/p1252")" = ok ] || fail "the rebuilt prefix does not run cmd"

# A stand-in wineboot that always leaves the prefix without drive_c/windows: two tries, code 1.
mkdir "$work/bin"
cat >"$work/bin/wineboot" <<EOF
#!/bin/sh
$(command -v wineboot) "\$@"; $(command -v wineserver) -w; rm -rf "\$WINEPREFIX/drive_c/windows"
EOF
chmod +x "$work/bin/wineboot"
set +e
said=$(PATH=$work/bin:$PATH kex_wine_prefix "$work/p936" 936 2>&1)
code=$?
set -e
[ "$code" = 1 ] || fail "a prefix that never works: code $code, expected 1 ($said)"
[ ! -e "$work/p936/.kex-ready" ] || fail "a prefix that does not work was marked ready"
[ "$(grep -c 'gave no working prefix' <<<"$said")" = 2 ] || fail "not two tries: $said"
echo "wine prefix e2e: ok"

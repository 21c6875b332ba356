#!/usr/bin/env bash
# Runs one cross-compiled test program under Wine with a given ANSI code page.
# Usage: wine_run.sh CODEPAGE PROGRAM [ARGS...]   (CODEPAGE 936 or 1252)
# Each code page gets its own prefix under build/, made once (wineboot takes ~10 s) by
# scripts/wine_prefix.sh.
set -euo pipefail
cp=$1; shift
case "$cp" in
  936) export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 ;;
  1252) export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 ;;
  *) echo "wine_run.sh: unknown code page $cp" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${KEX_WINE_ROOT:-$here/build/wine}/prefix$cp
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
. "$here/scripts/wine_prefix.sh"
kex_wine_prefix "$WINEPREFIX" "$cp"
exec wine "$@"

#!/usr/bin/env bash
# Installer benchmark: silent installs of the corpus's tree/ under Wine, whole process, our
# installers (kex sfx defaults, -m5 -s, -mt=auto -m5 -s) beside NSIS 3 (zlib, LZMA solid; left
# out when makensis is not installed), and ours through the dialog (-s2: shown, starts at once).
# All rows run in one session, pinned to the same CPUs, in alternating order over the rounds;
# prints installer size, median and range of the wall times, and the median against NSIS's
# (also as the median and range of the ratios within each round).
# A tiny installer (one small file) shows the fixed cost. Wine runs a virtual desktop, as the
# end-to-end tests do: without a window manager on the display, every window that was ever
# mapped costs 2 s when it is destroyed (Wine waits for a withdrawal that never comes), which
# no Windows desktop does; KEX_BENCH_DESKTOP=0 runs without one. With KEX_BENCH_TRACE=1 it also
# counts the window calls of one silent install of ours (a relay trace of tree/res): the
# module's own user32 calls on messages, dialog items and windows.
# Usage: bench/installer.sh [CORPUS_DIR] [ROUNDS] [CPUS]   (default /tmp/kexcorpus, 5, 0-3)
set -euo pipefail
. "$(dirname "$0")/common.sh"
corpus=${1:-/tmp/kexcorpus}
rounds=${2:-5}
cpus=${3:-0-3}
bench_corpus "$corpus" tree
bench_build native kex
bench_build cross kexsfx
kex=$top/build/native/cli/kex
module=$top/build/cross/sfx/kexsfx.exe
work=$top/build/bench-installer
rm -rf "$work" && mkdir -p "$work"

# Wine: a prefix of our own, a display of our own, one wineserver kept up for the whole session
# so that no row pays for its start.
export WINEPREFIX=$top/build/wine/bench-installer WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,ieframe=;winemenubuilder.exe=d"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
for n in $(seq 200 230); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$n
cleanup() { wineserver -k >/dev/null 2>&1 || true; kill $xvfb 2>/dev/null || true; }
trap cleanup EXIT
. "$top/scripts/wine_prefix.sh"
kex_wine_prefix "$WINEPREFIX" 1252
if [ "${KEX_BENCH_DESKTOP:-1}" = 1 ]; then
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
else
  wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 || true
fi
wineserver -w
taskset -c "$cpus" wineserver -p
win() { printf 'Z:%s' "$1" | sed 's|/|\\|g'; }

# The installers.
mkdir -p "$work/tiny"
echo "one small file" > "$work/tiny/readme.txt"
rows=() exes=() args=()
add_row() { rows+=("$1"); exes+=("$2"); args+=("$3"); }
(cd "$corpus" && "$kex" sfx -m "$module" "$work/kex_default.exe" tree >/dev/null)
(cd "$corpus" && "$kex" sfx -m "$module" -m5 -s "$work/kex_m5s.exe" tree >/dev/null)
(cd "$corpus" && "$kex" sfx -m "$module" -mt=auto -m5 -s "$work/kex_auto.exe" tree >/dev/null)
(cd "$work" && "$kex" sfx -m "$module" "$work/kex_tiny.exe" tiny >/dev/null)
if command -v makensis >/dev/null; then
  for kind in zlib lzma tiny; do
    case $kind in
      zlib) compressor="zlib" source=$corpus/tree ;;
      lzma) compressor="/SOLID lzma" source=$corpus/tree ;;
      tiny) compressor="zlib" source=$work/tiny ;;
    esac
    cat > "$work/nsis_$kind.nsi" <<EOF
Unicode true
SetCompressor $compressor
OutFile "$work/nsis_$kind.exe"
InstallDir "\$TEMP\\nsis_$kind"
RequestExecutionLevel user
Section
SetOutPath "\$INSTDIR"
File /r "$source/*"
SectionEnd
EOF
    makensis -V1 "$work/nsis_$kind.nsi" >/dev/null
  done
  add_row "NSIS 3, zlib" nsis_zlib.exe "/S /D=$(win "$work/out")"
  add_row "NSIS 3, LZMA solid" nsis_lzma.exe "/S /D=$(win "$work/out")"
  add_row "NSIS 3, tiny" nsis_tiny.exe "/S /D=$(win "$work/out")"
fi
add_row "ours, defaults" kex_default.exe "-s -d$(win "$work/out")"
add_row "ours, -m5 -s" kex_m5s.exe "-s -d$(win "$work/out")"
add_row "ours, -mt=auto -m5 -s" kex_auto.exe "-s -d$(win "$work/out")"
add_row "ours, tiny" kex_tiny.exe "-s -d$(win "$work/out")"
add_row "ours, defaults, dialog" kex_default.exe "-s2 -d$(win "$work/out")"
add_row "ours, -m5 -s, dialog" kex_m5s.exe "-s2 -d$(win "$work/out")"

# One install: a fresh destination, the whole process timed, the files checked afterwards.
install() {  # install INDEX -> seconds on stdout
  local i=$1 a b
  rm -rf "$work/out"
  a=$(date +%s.%N)
  # shellcheck disable=SC2086  # the arguments are split on purpose
  taskset -c "$cpus" wine "$work/${exes[$i]}" ${args[$i]} >/dev/null 2>&1 || true
  b=$(date +%s.%N)
  local expect=5
  [[ ${exes[$i]} == *tiny* ]] && expect=1
  local got; got=$(find "$work/out" -type f 2>/dev/null | wc -l)
  if [ "$expect" = 1 ] && [ "$got" != 1 ]; then echo "installer.sh: ${rows[$i]} wrote $got files" >&2; fi
  if [ "$expect" = 5 ] && [ "$got" -lt 5000 ]; then echo "installer.sh: ${rows[$i]} wrote $got files" >&2; fi
  echo "$a $b" | awk '{ printf "%.3f\n", $2 - $1 }'
}

count=${#rows[@]}
declare -A times
for r in $(seq 1 "$rounds"); do
  for k in $(seq 0 $((count - 1))); do
    i=$k
    (( r % 2 == 0 )) && i=$((count - 1 - k))
    times[$i]+="$(install "$i") "
  done
done

echo "silent install of tree/ ($(find "$corpus/tree" -type f | wc -l) files), Wine, CPUs $cpus, $rounds rounds"
printf '  %-26s %9s %8s %15s\n' installer "size MB" median range
declare -A median
for i in $(seq 0 $((count - 1))); do
  # shellcheck disable=SC2086
  read -r m lo hi <<<"$(stats ${times[$i]})"
  median[$i]=$m
  size=$(stat -c %s "$work/${exes[$i]}")
  awk -v n="${rows[$i]}" -v s="$size" -v m="$m" -v lo="$lo" -v hi="$hi" \
    'BEGIN { printf "  %-26s %9.2f %7.2fs %6.2f..%6.2fs\n", n, s / 1e6, m, lo, hi }'
done
# The ratio of the two medians, then the median and range of the ratios within each round: the
# two rows of one round ran seconds apart, so a load that changes over the session (the machine
# is shared) moves a round's ratio less than it moves the medians.
ratio() {  # ratio NAME_A NAME_B
  local a b ta tb
  for i in $(seq 0 $((count - 1))); do
    [ "${rows[$i]}" = "$1" ] && a=${median[$i]} ta=${times[$i]}
    [ "${rows[$i]}" = "$2" ] && b=${median[$i]} tb=${times[$i]}
  done
  [ -n "${a:-}" ] && [ -n "${b:-}" ] || return 0
  # shellcheck disable=SC2046  # one number per round
  read -r m lo hi <<<"$(stats $(awk -v ta="$ta" -v tb="$tb" \
    'BEGIN { n = split(ta, x); split(tb, y); for (r = 1; r <= n; r++) printf "%.4f\n", x[r] / y[r] }'))"
  awk -v a="$a" -v b="$b" -v x="$1" -v y="$2" -v m="$m" -v lo="$lo" -v hi="$hi" \
    'BEGIN { printf "  %-24s / %-24s %5.2f   per round %5.2f (%.2f..%.2f)\n", x, y, a / b, m, lo, hi }'
}
echo "median time ratios, and the ratios within each round"
ratio "ours, defaults" "NSIS 3, zlib"
ratio "ours, -m5 -s" "NSIS 3, LZMA solid"
ratio "ours, tiny" "NSIS 3, tiny"
ratio "ours, defaults, dialog" "ours, defaults"
ratio "ours, -m5 -s, dialog" "ours, -m5 -s"

if [ "${KEX_BENCH_TRACE:-0}" = 1 ]; then
  (cd "$corpus/tree" && "$kex" sfx -m "$module" "$work/kex_res.exe" res >/dev/null)
  rm -rf "$work/out"
  WINEDEBUG=+relay taskset -c "$cpus" wine "$work/kex_res.exe" -s "-d$(win "$work/out")" \
    2>"$work/relay.log" >/dev/null || true
  # The module's image is at 0x400000: its own calls return there.
  own='Call user32\.[A-Za-z]*(Message|DlgItem|Window)[A-Za-z]*\(.*ret=004[0-9a-f]{5}$'
  echo "window calls of a silent install of tree/res ($(find "$work/out" -type f | wc -l) files):" \
    "$(grep -cE "$own" "$work/relay.log")"
  grep -oE "$own" "$work/relay.log" | cut -d'(' -f1 | sort | uniq -c | sort -rn | head -6
  echo "  dialog shown: $(grep -cE 'Call dialog proc 004[0-9A-Fa-f]{5} \(hwnd=[0-9a-f]+,msg=WM_SHOWWINDOW,wp=00000001' \
    "$work/relay.log") times"
  rm -f "$work/relay.log"
fi

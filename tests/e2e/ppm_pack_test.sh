#!/usr/bin/env bash
# End-to-end: `kex a -mt=ppm|auto|lz` with PPM orders and memory sizes, read back by `kex t` and
# `kex x`, natively and (when KEX_EXE is given) through kex.exe under Wine, the module's decoder.
# Bad switch values are refused. Usage: ppm_pack_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
kex_exe=${2:-}
. "$(dirname "$0")/common.sh"
fixtures=$here/../fixtures/ppmd7z
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8  # kex l's English labels are read below

mkdir -p "$work/src/docs"
cp "$fixtures/gpl3.txt" "$fixtures/salad.txt" "$work/src/docs/"
cp "$fixtures/pe400k.bin" "$fixtures/random.bin" "$fixtures/runs.bin" "$work/src/"
: >"$work/src/empty.txt"

size_of() { stat -c %s "$1"; }
name_of() { echo "$1" | tr -c 'a-z0-9\n' '_'; }
for args in "-mt=ppm" "-mt=ppm -mo=2 -mm=1" "-mt=ppm -mo=64 -mm=8" "-mt=ppm -mo=22 -mm=256" "-mt=auto" "-mt=lz" \
            "-s -mt=auto" "-s -mt=ppm -mo=8" "-s -mt=auto -m5"; do
  name=$(name_of "$args")
  # shellcheck disable=SC2086
  (cd "$work/src" && "$kex" a -r $args "$work/$name.kex" docs pe400k.bin random.bin runs.bin empty.txt >/dev/null) ||
    fail "kex a $args"
  "$kex" t "$work/$name.kex" >/dev/null || fail "kex t after kex a $args"
  "$kex" x -o "$work/out_$name" "$work/$name.kex" </dev/null >/dev/null || fail "kex x after kex a $args"
  diff -r "$work/src" "$work/out_$name" || fail "extracted tree differs after kex a $args"
done

# PPM packs the text far below its size; auto packs the large word salad with PPM (it saves far
# more than a byte in 20 against LZ there) and the rest with LZ.
ppm=$(size_of "$work/$(name_of -mt=ppm).kex")
lz=$(size_of "$work/$(name_of -mt=lz).kex")
[ "$ppm" -lt "$lz" ] || fail "PPM archive ($ppm) not smaller than the LZ one ($lz)"
"$kex" l "$work/$(name_of -mt=auto).kex" | grep -q 'docs\\salad.txt' || fail "auto archive lists no salad.txt"
# A solid stream that switches between the coders: every entry after the first is solid.
solid=$("$kex" l "$work/$(name_of "-s -mt=auto").kex")
grep -q 'Flags:.*solid' <<<"$solid" || fail "-s archive not marked solid: $solid"
[ "$(grep -c ' S[-A-Z]* ' <<<"$solid" || true)" -ge 4 ] || fail "-s entries not marked solid: $solid"

# One stream of PPM entries comes out the same on any number of threads; with LZ entries too
# (parsed in segments on threads, so other bytes) it unpacks to the same files.
for args in "-s -mt=ppm" "-s -mt=auto -m5"; do
  for j in 1 3; do
    # shellcheck disable=SC2086
    (cd "$work/src" && "$kex" a -r $args -j$j "$work/threads$j.kex" docs pe400k.bin random.bin runs.bin empty.txt \
      >/dev/null) || fail "kex a $args -j$j"
  done
  if [ "$args" = "-s -mt=ppm" ]; then
    cmp -s "$work/threads1.kex" "$work/threads3.kex" || fail "kex a $args: -j1 and -j3 archives differ"
  fi
  for j in 1 3; do
    "$kex" x -o "$work/out_threads" "$work/threads$j.kex" </dev/null >/dev/null || fail "kex x after kex a $args -j$j"
    diff -r "$work/src" "$work/out_threads" || fail "extracted tree differs after kex a $args -j$j"
    rm -rf "$work/out_threads"
  done
done

for bad in "-mt=zip" "-mo=1" "-mo=65" "-mm=0" "-mm=257" "-mo=x"; do
  if "$kex" a "$bad" "$work/bad.kex" "$work/src/empty.txt" >/dev/null 2>&1; then fail "accepted $bad"; fi
done

# Files far larger than what 400 MB of address space leaves beside the coders are read and
# packed a piece at a time, solid or not (they were read whole, and such a run ended with code
# 8): a 250 MB one of zeros (LZ for -mt=auto) and a 150 MB one that starts with 1.5 MB of text
# (PPM). Sparse, so that they cost no disk; not under the sanitizers, which reserve more.
if ! grep -qa __asan_init "$kex"; then
  mkdir -p "$work/large"
  python3 - "$work/large/text.txt" <<'EOF'
import random, sys
rng = random.Random(9)
words = b"installer archive window block entry and Huffman distance filter solid stream model".split()
out = bytearray()
while len(out) < 1500000:
    out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
with open(sys.argv[1], "wb") as f:
    f.write(out)
    f.truncate(150 << 20)
EOF
  truncate -s 250M "$work/large/zeros.bin"
  cp "$fixtures/salad.txt" "$work/large/"
  for args in "-m5 -s" "-s -mt=ppm" "-mt=ppm" "-mt=auto"; do
    name=large_$(name_of "$args")
    set +e
    # shellcheck disable=SC2086
    (ulimit -v 400000 && cd "$work" && "$kex" a -r $args -j1 "$name.kex" large >/dev/null 2>"$work/$name.err")
    code=$?
    set -e
    [ "$code" = 0 ] || fail "kex a $args of large files under a 400 MB limit gave exit $code: $(cat "$work/$name.err")"
    "$kex" t "$work/$name.kex" >/dev/null || fail "kex t after kex a $args of large files"
    rm -f "$work/$name.kex"
  done
fi

if [ -n "$kex_exe" ]; then
  (cd "$work" && "$here/../wine_run.sh" 936 "$kex_exe" x -o wine "$(name_of "-s -mt=auto").kex" </dev/null >/dev/null 2>&1) ||
    fail "kex.exe x under Wine"
  diff -r "$work/src" "$work/wine" || fail "Wine extraction of the PPM/LZ archive differs"
  (cd "$work" && "$here/../wine_run.sh" 1252 "$kex_exe" t "$(name_of "-mt=ppm -mo=64 -mm=8").kex" </dev/null >/dev/null 2>&1) ||
    fail "kex.exe t under Wine"
fi
echo "ppm_pack_test: ok"

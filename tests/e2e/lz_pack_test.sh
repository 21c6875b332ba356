#!/usr/bin/env bash
# End-to-end: `kex a` at every level (-m0..-m5), one stream per file and solid (-s), on a tree of
# text, x86 code, random bytes, runs, records, empty and one-byte files, a file past the 4 MB
# window and a folder of many small files; `kex t` and `kex x` give the tree back byte for byte,
# natively and (when KEX_EXE is given) through kex.exe under Wine. `kex l` shows the methods,
# the solid flags and a packed comment. Usage: lz_pack_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
kex_exe=${2:-}
. "$(dirname "$0")/common.sh"

src=$work/src
mkdir -p "$src/small" "$src/bin"
python3 - "$src" <<'EOF'
import os, random, sys
src = sys.argv[1]
rng = random.Random(2024)  # seed of every generated file
words = b"installer archive window block entry and Huffman distance filter solid stream".split()
def text(n):
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
    return bytes(out[:n])
open(f"{src}/readme.txt", "wb").write(text(300000))
open(f"{src}/random.bin", "wb").write(bytes(rng.getrandbits(8) for _ in range(100000)))
open(f"{src}/runs.bin", "wb").write(b"".join(bytes([rng.getrandbits(8)]) * rng.randint(1, 3000) for _ in range(200)))
records = bytearray()
for i in range(40000):
    records += i.to_bytes(4, "little") + (1000 + 7 * i).to_bytes(4, "little") + bytes([i % 4, 0, 0, 0])
open(f"{src}/records.dat", "wb").write(records)
open(f"{src}/empty.txt", "wb").close()
open(f"{src}/one.txt", "wb").write(b"x")
# Past the window: text with copies from just under 4 MB back.
big = bytearray(text(4200000))
while len(big) < 5500000:
    start = len(big) - 4190000 + rng.randint(0, 100000)
    big += big[start:start + rng.randint(1000, 50000)] + text(rng.randint(10, 2000))
open(f"{src}/big.log", "wb").write(bytes(big))
for i in range(120):
    open(f"{src}/small/note{i:03d}.txt", "wb").write(text(rng.randint(0, 3000)))
EOF
# x86 code: the mingw runtime when installed, else a fixture DLL.
dll=$(ls /usr/lib/gcc/i686-w64-mingw32/*/libgcc_s_dw2-1.dll 2>/dev/null | head -n1 || true)
if [ -n "$dll" ]; then cp "$dll" "$src/bin/libgcc.dll"; else cp "$here/../fixtures/ppmd7z/pe400k.bin" "$src/bin/code.dll"; fi
python3 - "$work/comment.txt" <<'EOF'
import sys
lines = ["Title=Kexpad SFX 示例", "Silent=1"] + [f"Shortcut=D, \"bin\\\\tool{i}.exe\", \"\", \"Tool {i}\", \"tool{i}\"" for i in range(40)]
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(lines) + "\n")
EOF

methods=(store fastest fast normal good best)
# pack_and_check LEVEL SOLID: packs the tree into mLEVEL[s].kex, reads it back and checks its
# listing. The twelve run side by side: the tree is below one 8 MB segment, so each packer
# works on one thread, and one after the other they took minutes under the sanitizers.
pack_and_check() {
  local level=$1 solid=$2 name="m$1${2:+s}" list line
  # shellcheck disable=SC2086
  (cd "$src" && "$kex" a -m$level $solid -r -z "$work/comment.txt" "$work/$name.kex" . >/dev/null) ||
    fail "kex a -m$level $solid"
  "$kex" t "$work/$name.kex" </dev/null >/dev/null || fail "kex t of $name"
  "$kex" x -o "$work/out_$name" "$work/$name.kex" </dev/null >/dev/null || fail "kex x of $name"
  diff -r "$src" "$work/out_$name" || fail "tree extracted from $name differs"
  rm -rf "$work/out_$name"
  list=$("$kex" l "$work/$name.kex")
  grep -qF 'Shortcut=D, "bin\\tool39.exe"' <<<"$list" || fail "$name: comment not listed"
  line=$(grep -F 'readme.txt' <<<"$list")
  grep -q " ${methods[$level]} " <<<"$line" || fail "$name: readme.txt method: $line"
  if [ -n "$solid" ] && [ "$level" -gt 0 ]; then
    [ "$(grep -cE ' S---- ' <<<"$list")" -ge 125 ] || fail "$name: solid entries not flagged"
  fi
}
jobs=()
for level in 0 1 2 3 4 5; do
  for solid in "" "-s"; do
    pack_and_check "$level" "$solid" &
    jobs+=("$!:m$level${solid:+s}")
  done
done
failed=""
for job in "${jobs[@]}"; do
  wait "${job%%:*}" || failed+=" ${job#*:}"
done
[ -z "$failed" ] || fail "packing or reading back failed for$failed (the reasons are above)"

size_of() { stat -c %s "$1"; }
# Each level packs the tree below the one before it (within a small margin for -m2/-m3 on
# random data), solid below separate, and everything far below the stored archive.
stored=$(size_of "$work/m0.kex")
for level in 1 2 3 4 5; do
  [ "$(size_of "$work/m$level.kex")" -lt $((stored * 6 / 10)) ] || fail "-m$level packs too little"
  [ "$(size_of "$work/m${level}s.kex")" -lt "$(size_of "$work/m$level.kex")" ] || fail "-m$level -s not smaller"
done
[ "$(size_of "$work/m5.kex")" -lt "$(size_of "$work/m1.kex")" ] || fail "-m5 not smaller than -m1"
[ "$(size_of "$work/m4s.kex")" -lt "$(size_of "$work/m3s.kex")" ] || fail "-m4 -s not smaller than -m3 -s"
# The random file does not shrink: stored in a per-file archive.
grep -F 'random.bin' <<<"$("$kex" l "$work/m3.kex")" | grep -q ' store ' || fail "random.bin not stored"
if "$kex" a -m6 "$work/bad.kex" "$src/one.txt" >/dev/null 2>&1; then fail "-m6 accepted"; fi

# Memory that runs out while packing ends the run with code 8 and leaves no temporary (sixteen
# parsers do not fit in 700 MB of address space; not under the sanitizers, which reserve more).
python3 - "$work/many.txt" <<'EOF'
import random, sys
rng = random.Random(5)
words = b"installer archive window block entry and Huffman distance filter solid stream".split()
out = bytearray()
while len(out) < 12000000:
    out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
open(sys.argv[1], "wb").write(out)
EOF
if ! grep -qa __asan_init "$kex"; then
  set +e
  (ulimit -v 700000 && cd "$work" && "$kex" a -m4 -j16 -s short.kex many.txt >/dev/null 2>"$work/short.err")
  code=$?
  set -e
  [ "$code" = 8 ] || fail "kex a out of memory gave exit $code, expected 8: $(cat "$work/short.err")"
  [ -z "$(find "$work" -name 'short.kex*')" ] || fail "kex a out of memory left $(find "$work" -name 'short.kex*')"
  # -m5 -s tries runs of text on several threads at once; in 450 MB of address space they run out
  # of memory there (an LZ trial's encoder or parse) while the others still pack: one message,
  # code 8, no temporary, every time (at 600 MB -j4 sometimes fits).
  mkdir -p "$work/runs"
  for i in 1 2 3 4 5 6 7 8 9 10 11 12; do head -c $((2000000 + i * 1000)) "$work/many.txt" >"$work/runs/t$i.txt"; done
  for round in 1 2 3; do
    for j in 4 8; do
      set +e
      (ulimit -v 450000 && cd "$work" && "$kex" a -m5 -s -j$j runs.kex runs >/dev/null 2>"$work/runs.err")
      code=$?
      set -e
      [ "$code" = 8 ] || fail "kex a -m5 -s -j$j out of memory gave exit $code, expected 8: $(cat "$work/runs.err")"
      [ "$(grep -c . "$work/runs.err")" = 1 ] || fail "kex a -m5 -s -j$j said more than message 107: $(cat "$work/runs.err")"
      [ -z "$(find "$work" -name 'runs.kex*')" ] || fail "kex a -m5 -s -j$j left $(find "$work" -name 'runs.kex*')"
    done
  done
fi

if [ -n "$kex_exe" ]; then
  # More threads than a 32-bit process has room for: kex.exe packs with fewer (it ran out of
  # memory starting 64 match finders).
  (cd "$work" && "$here/../wine_run.sh" 1252 "$kex_exe" a -m4 -j64 -s many.kex many.txt </dev/null >/dev/null 2>&1) ||
    fail "kex.exe a -m4 -j64 -s under Wine"
  "$kex" t "$work/many.kex" </dev/null >/dev/null || fail "kex t of kex.exe's -j64 archive"
  for name in m5s m1; do
    (cd "$work" && "$here/../wine_run.sh" 936 "$kex_exe" x -o "wine_$name" "$name.kex" </dev/null >/dev/null 2>&1) ||
      fail "kex.exe x of $name under Wine"
    diff -r "$src" "$work/wine_$name" || fail "Wine extraction of $name differs"
  done
fi
echo "lz_pack_test: ok"

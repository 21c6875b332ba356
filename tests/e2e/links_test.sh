#!/usr/bin/env bash
# End-to-end: kex a on trees with symbolic links (to a sibling folder, to an ancestor: a loop,
# to nothing) and a hard link. Without -L each link is skipped with a message naming it; with
# -L the targets are added; either way every file is stored once and the walk ends. A link
# named on the command line is followed. With KEX_EXE, kex.exe under Wine packs the same tree:
# Wine shows the links as the folders they point to, and the walk must end all the same.
# Usage: links_test.sh KEX [KEX_EXE]
set -euo pipefail
kex=$1
. "$(dirname "$0")/common.sh"
cd "$work"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8

mkdir -p t/a t/b
printf 'one\n' >t/a/f.txt
ln t/a/f.txt t/b/hard.txt  # one file, two names
ln -s ../a t/b/toA         # a sibling folder
ln -s .. t/a/up            # an ancestor: a loop
ln -s nowhere t/dangling
ln -s t named              # a link named on the command line

# What a listing holds: its folder entries and its file entries, counted; its names.
count() { "$kex" l "$1" | awk -v want="$2" 'f && NF >= 9 && (($8 ~ /D$/) == (want == "folders")) {n++} /^ +Size/ {f=1} END {print n + 0}'; }
names() { "$kex" l "$1" | awk 'f && NF >= 9 {print $NF} /^ +Size/ {f=1}'; }

# The folders reached first depend on the order the system lists them in, so the cases count
# entries: every folder once, the one file once, whichever of its names comes first.
# CODE | COMMAND LINE | FOLDERS | MESSAGES (";"-separated)
cases=(
  "1|a A.kex t|3|symbolic link t\\b\\toA;symbolic link t\\a\\up;symbolic link t\\dangling;a hard link to a file already added"
  "1|a -L A.kex t|3|that folder is already added;a hard link to a file already added;Cannot open t\\dangling"
  "1|a A.kex named|3|symbolic link named\\b\\toA;symbolic link named\\a\\up"
  "1|a A.kex t/a t/b|2|a hard link to a file already added;symbolic link t/a\\up"
)
for row in "${cases[@]}"; do
  IFS='|' read -r code line folders messages <<<"$row"
  rm -f A.kex
  read -ra words <<<"$line"
  set +e
  timeout 60 "$kex" "${words[@]}" >/dev/null 2>err.txt </dev/null
  got=$?
  set -e
  [ "$got" = "$code" ] || fail "kex $line: exit $got, expected $code: $(cat err.txt)"
  [ "$(count A.kex folders)" = "$folders" ] || fail "kex $line stored $(count A.kex folders) folders: $(names A.kex)"
  [ "$(count A.kex files)" = 1 ] || fail "kex $line stored the one file $(count A.kex files) times: $(names A.kex)"
  ! names A.kex | grep -qE 'up|dangling' || fail "kex $line stored a link: $(names A.kex)"
  IFS=';' read -ra wanted <<<"$messages"
  for m in "${wanted[@]}"; do grep -qF -- "$m" err.txt || fail "kex $line: no message '$m' in: $(cat err.txt)"; done
  rm -rf out && "$kex" x -o out A.kex >/dev/null 2>&1 </dev/null
  [ "$(find out -type f -exec cat {} +)" = one ] || fail "kex $line: the extracted file differs"
done
if [ -n "${2:-}" ]; then
  set +e
  (timeout 120 "$here/../wine_run.sh" 1252 "$2" a W.kex t >/dev/null 2>err.txt </dev/null)
  got=$?
  set -e
  [ "$got" = 1 ] || fail "kex.exe a W.kex t: exit $got, expected 1: $(head -c 2000 err.txt)"
  [ "$(count W.kex files)" = 1 ] || fail "kex.exe stored the one file $(count W.kex files) times: $(names W.kex)"
  grep -qF 'that folder is already added' err.txt || fail "kex.exe: no message for the loop: $(head -c 2000 err.txt)"
fi
echo "links e2e: ok"

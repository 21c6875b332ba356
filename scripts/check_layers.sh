#!/usr/bin/env bash
# Checks that the source folders include only downward: every `#include "folder/..."` must name a
# folder on a lower floor than the including file's own (see docs/layout.md). Lists each upward or
# sideways include as "file:line: folder (floor N) -> folder (floor M)" and fails if there is any;
# an unknown folder (new, not yet given a floor) fails too. tests/, fuzz/ and bench/ sit above
# everything and are not checked.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# The floors, lowest first. A folder may include its own files and those of lower floors only;
# folders on one floor do not include each other.
floors=(
  "platform resources"
  "crypt"
  "texts"
  "run"
  "unpack"
  "archive"
  "extract"
  "htmlview"
  "sfx"
  "pack"
  "cli"
)

declare -A floorOf
for i in "${!floors[@]}"; do
  for f in ${floors[$i]}; do floorOf[$f]=$i; done
done

bad=0
while IFS= read -r src; do
  dir=${src%%/*}
  case "$dir" in tests|fuzz|bench|examples|docs|scripts|cmake|.ci) continue ;; esac
  if [ -z "${floorOf[$dir]+x}" ]; then
    echo "$src: folder $dir has no floor in scripts/check_layers.sh"
    bad=1
    continue
  fi
  from=${floorOf[$dir]}
  while IFS=: read -r line inc; do
    target=${inc%%/*}
    [ "$target" = "$inc" ] && continue  # same folder or a system header
    [ "$target" = "$dir" ] && continue
    if [ -z "${floorOf[$target]+x}" ]; then
      echo "$src:$line: includes $inc from a folder without a floor"
      bad=1
    elif [ "${floorOf[$target]}" -ge "$from" ]; then
      echo "$src:$line: $dir (floor $from) -> $target (floor ${floorOf[$target]}): $inc"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" |
           sed 's/^\([0-9]*\):.*"\([^"]*\)".*/\1:\2/' || true)
done < <(git ls-files '*.h' '*.cpp' '*.c' '*.inc' '*.rc' '*.rci')

if [ "$bad" -ne 0 ]; then
  echo "check_layers: includes that run upward or sideways (see docs/layout.md)" >&2
  exit 1
fi
echo "check_layers: every include runs downward"

#!/usr/bin/env bash
# The main job: set up, build everything, write a small example archive and list it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"$top/build/native/cli/kex" --help

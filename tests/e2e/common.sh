# Sourced first by every end-to-end script here (it is no test itself): $here, this folder;
# $work, a scratch folder removed when the script exits (a script with more to undo on exit sets
# its own EXIT trap, which removes $work too); fail MESSAGE, which ends the script with code 1.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

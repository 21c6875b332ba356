# Sourced by the benchmark scripts: $top, the checkout; bench_corpus DIR FILE makes the corpus in
# DIR when FILE is not there yet; bench_build CONFIG TARGET... configures build/native or
# build/cross as scripts/build.sh does and builds only the targets (KEX_JOBS jobs, default 4);
# stats NUMBERS... prints their median, least and greatest.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bench_corpus() { [ -e "$1/$2" ] || /work/shared/bench/make_corpus.sh "$1"; }

bench_build() {
  local config=$1 args
  shift
  case "$config" in
    native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    cross) args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel) ;;
    *) echo "bench_build: unknown configuration $config" >&2; return 2 ;;
  esac
  cmake -S "$top" -B "$top/build/$config" -G Ninja "${args[@]}" >/dev/null
  cmake --build "$top/build/$config" -j "${KEX_JOBS:-4}" --target "$@" >/dev/null
}

stats() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END {
    m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print m, t[1], t[NR] }'
}

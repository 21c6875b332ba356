#!/usr/bin/env bash
# Configures and builds every configuration below build/:
#   build/native  g++, the tools and the test suites
#   build/cross   i686-w64-mingw32: kexsfx.exe, kex.exe, the portable suites as .exe
#   build/asan    clang with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzers
# Usage: build.sh [native|cross|asan ...]   (default: all three)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KEX_JOBS:-$(nproc 2>/dev/null || echo 2)}
configs=("$@")
[ ${#configs[@]} -gt 0 ] || configs=(native cross asan)
for c in "${configs[@]}"; do
  case "$c" in
    native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    cross)  args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel) ;;
    asan)   args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
                  -DKEX_SANITIZE=ON -DKEX_FUZZ=ON) ;;
    *) echo "build.sh: unknown configuration $c" >&2; exit 2 ;;
  esac
  cmake -S "$top" -B "$top/build/$c" -G Ninja "${args[@]}" >/dev/null
  cmake --build "$top/build/$c" -j "$jobs"
done

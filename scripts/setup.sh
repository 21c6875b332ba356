#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Idempotent: when every
# package is present and the locale exists it returns after a few dpkg queries.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev
  clang libclang-rt-14-dev llvm
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 wine64
  xvfb xauth x11-utils imagemagick fonts-wqy-microhei locales
  xz-utils gzip osslsigncode openssl
)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_arch=1
else
  need_arch=0
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "$need_arch" = 1 ]; then
  $SUDO dpkg --add-architecture i386
fi
if [ "${#missing[@]}" -gt 0 ] || [ "$need_arch" = 1 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for loc in zh_CN en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf8$"; then
    if ! grep -q "^${loc}.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "${loc}.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    need_locale=1
  fi
done
if [ "${need_locale:-0}" = 1 ]; then
  $SUDO locale-gen >/dev/null
fi
echo "setup: ok"

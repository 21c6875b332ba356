#!/usr/bin/env bash
# Crypto benchmark: the machine's SHA-1 throughput from `openssl speed sha1` (16 KB blocks),
# then bench_crypt, which sets the time of one key derivation against the bound that throughput
# gives (bytes hashed / throughput; goal: within 1.5 times) and measures AES-128 CBC in MB/s.
# Usage: bench_crypt.sh [BUILD_DIR]   (default build/native; build it first)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/native}
echo "== openssl speed sha1 (16384-byte blocks)"
line=$(openssl speed -seconds 2 -bytes 16384 sha1 2>/dev/null | grep '^sha1 ')
echo "$line"
# openssl prints thousands of bytes per second, with a trailing k.
kbytes=$(echo "$line" | awk '{print $NF}' | tr -d k)
rate=$(awk -v k="$kbytes" 'BEGIN { printf "%.0f", k * 1000 }')
echo "== bench_crypt (SHA-1 bound $rate bytes/s)"
"$build/bench/bench_crypt" "$rate"

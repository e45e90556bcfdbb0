#!/usr/bin/env bash
# Installs the Debian packages a build needs, once. Usage: install-deps.sh [tests]
set -euo pipefail
# zstd packs the stand-in compiler's cache of precompiled headers.
packages=(cmake ninja-build g++ bison flex mingw-w64 mingw-w64-tools libwine-dev wine wine64
          qtbase5-dev qtbase5-dev-tools zstd)
if [ "${1:-}" = tests ]; then
  # clang and its runtime libraries build the fuzzer of the front end (bench/fuzz).
  packages+=(libgtest-dev xvfb xauth clang libclang-rt-14-dev)
  # The header corpus and the real DLL of the end-to-end suite.
  packages+=(libz-mingw-w64-dev libsqlite3-dev liblua5.4-dev libcjson-dev libbz2-dev libpng-dev
             libexpat1-dev libyaml-dev libjansson-dev libzstd-dev liblz4-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The end-to-end suite runs 32-bit Windows programs under emulation.
if [ "${1:-}" = tests ]; then
  "$(dirname "$0")/../tests/e2e/install-emulation.sh"
fi

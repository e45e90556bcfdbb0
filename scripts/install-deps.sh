#!/usr/bin/env bash
# Installs the Debian packages a build needs, once. Usage: install-deps.sh [tests]
set -euo pipefail
packages=(cmake ninja-build g++ bison flex mingw-w64 mingw-w64-tools libwine-dev wine wine64
          qtbase5-dev qtbase5-dev-tools)
if [ "${1:-}" = tests ]; then
  # clang and its runtime libraries build the fuzzer of the front end (bench/fuzz).
  packages+=(libgtest-dev xvfb xauth clang libclang-rt-14-dev)
  # The header corpus and the real DLL of the end-to-end suite.
  packages+=(libz-mingw-w64-dev libsqlite3-dev liblua5.4-dev libcjson-dev libbz2-dev libpng-dev
             libexpat1-dev libyaml-dev libjansson-dev libzstd-dev liblz4-dev)
  # The wide corpus (tests/corpus/wide-corpus.txt): libraries of every kind.
  packages+=(libgpg-error-mingw-w64-dev libgcrypt-mingw-w64-dev libassuan-mingw-w64-dev libksba-mingw-w64-dev
             libnpth-mingw-w64-dev libusb-1.0-0-dev libftdi1-dev libmodbus-dev libserialport-dev libgpiod-dev
             libsane-dev libhidapi-dev libsodium-dev libsndfile1-dev libogg-dev libvorbis-dev libflac-dev libopus-dev
             libmpg123-dev libtiff-dev libwebp-dev libmariadb-dev libgdbm-dev liblmdb-dev libpcap-dev)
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

#!/usr/bin/env bash
# Builds Tarnwick and makes its Debian package, build/tarnwick_<version>_amd64.deb.
# Install it with: apt-get install ./build/tarnwick_<version>_amd64.deb
# or unpack it anywhere with dpkg -x and run usr/bin/tarnwick where it lies.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTARNWICK_TESTS=OFF
(cd build && cpack -G DEB)
ls -l build/tarnwick_*_amd64.deb

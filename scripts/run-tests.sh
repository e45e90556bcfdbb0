#!/usr/bin/env bash
# Sets up, builds and runs every test suite, checks that the Windows build of
# the console program (tarnwick.exe) still cross-compiles, then runs the unit
# and pipeline suites again with the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh tests
scripts/build.sh -DTARNWICK_TESTS=ON
# The end-to-end suite runs the Windows build under Wine, so it comes first.
cmake -S . -B build-win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTARNWICK_TESTS=OFF -DTARNWICK_GUI=OFF -DTARNWICK_SUPPORT=OFF
cmake --build build-win64 --target tarnwick
echo "Windows build: build-win64/driver/tarnwick.exe"
ctest --test-dir build --output-on-failure -j2
scripts/run-sanitized-tests.sh

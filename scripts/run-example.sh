#!/usr/bin/env bash
# Sets up, builds and runs Tarnwick on the bundled example: the 32-bit
# sensorlib DLL is wrapped for 64-bit callers, and the product directory is
# listed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTARNWICK_TESTS=OFF
work="$PWD/build/example-run"
rm -rf "$work"
mkdir -p "$work"
cp build/examples/sensorlib/sensorlib.h build/examples/sensorlib/sensorlib.dll "$work/"
build/driver/tarnwick "$work/sensorlib.h"
echo
echo "Products in $work/Wrapper_sensorlib:"
ls -l "$work/Wrapper_sensorlib/"

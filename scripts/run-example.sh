#!/usr/bin/env bash
# Sets up, builds and runs Tarnwick on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTARNWICK_TESTS=OFF
build/driver/tarnwick -h

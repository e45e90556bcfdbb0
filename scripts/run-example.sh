#!/usr/bin/env bash
# Sets up, builds and runs Tarnwick on the bundled example. Until the
# pipeline is complete this shows the banner and the help page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DTARNWICK_TESTS=OFF
build/driver/tarnwick -h

#!/usr/bin/env bash
# Sets up, builds and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh tests
scripts/build.sh -DTARNWICK_TESTS=ON
ctest --test-dir build --output-on-failure -j2

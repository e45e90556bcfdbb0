#!/usr/bin/env bash
# Configures and builds Tarnwick into build/ (Ninja, release with checks).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build

#!/usr/bin/env bash
# Configures and builds Tarnwick into build/ (Ninja, release with checks).
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache, where installed, keeps rebuilds of a work tree short.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
cmake --build build

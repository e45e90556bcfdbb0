#!/usr/bin/env bash
# Builds the unit and pipeline suites (tests/unit: one program per folder,
# with the console program and the stand-in tools they run) with
# AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# them. The Wine, GUI and product suites stay with the plain build: they add
# little here and much time. Any report fails the test that caused it.
#
# Time on the shared 2-core machine, measured under load: the instrumented
# build about 15 to 25 minutes from an empty cache (ccache makes later runs
# much shorter), the tests a little over one minute.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
suites=(core driver platform frontend model emit generators pipeline support)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON \
  -DTARNWICK_TESTS=ON -DTARNWICK_GUI=OFF "${launcher[@]}"
# The whole runs of the pipeline suite link the COM support library.
cmake --build build-asan --target "${suites[@]/#/test_}" tarnwick_com

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
labels="^($(IFS='|'; echo "${suites[*]}"))\$"
# Wine runs the built DLLs in the support suite; that is the end-to-end
# suites' business.
ctest --test-dir build-asan --output-on-failure -j2 -L "$labels" -E 'RunUnderWine'

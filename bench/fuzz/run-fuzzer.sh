#!/usr/bin/env bash
# Builds the libFuzzer target of the header front end and runs it.
#
#   bench/fuzz/run-fuzzer.sh [SECONDS] [BUILD_DIR]
#
# SECONDS (default 60) is the fuzzing time; BUILD_DIR (default build-fuzz)
# holds the clang build (scanner, parser, declarations, layout and printers
# with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage),
# the seeds, the growing corpus (BUILD_DIR/corpus, kept between runs) and
# what the fuzzer finds (BUILD_DIR/findings: crash-*, timeout-*, oom-*, and
# the log fuzz-0.log). One job only: the machine is shared.
#
# Seeds: the preprocessed headers of the tests, the headers of the example
# and of the end-to-end DLL, the regression cases of earlier findings, and
# library headers of the host as the Microsoft preprocessor would leave them
# (the stand-in cl when build/ has it, else mingw-w64's preprocessor with the
# Microsoft compiler's macros).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build="$(realpath -m "${2:-build-fuzz}")"
root="$(pwd)"
dict="$root/bench/fuzz/c_header.dict"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF -DTARNWICK_GUI=OFF -DTARNWICK_SUPPORT=OFF >/dev/null
cmake --build "$build" --target tarnwick-fuzz-header -j2

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/findings"
cp tests/unit/frontend/headers/*.i "$seeds/"
cp tests/unit/emit/hostile/* "$seeds/"
# The stand-in cl of the plain build (build/) preprocesses as a run does;
# without it, mingw-w64's preprocessor with the Microsoft compiler's macros.
stand_in_cl="$root/build/data/bin/cl-x86"
preprocess() {  # FILE OUTPUT
  if [ -x "$stand_in_cl" ] && "$stand_in_cl" /nologo /D_TARNWICK /P "/Fi$2" "$1" >/dev/null 2>&1; then
    return
  fi
  i686-w64-mingw32-gcc -E -P -U__GNUC__ -D_MSC_VER=1929 -D_WIN32 -idirafter /usr/include \
    -x c "$1" -o "$2" 2>/dev/null || rm -f "$2"
}
for header in examples/sensorlib/sensorlib.h tests/e2e/dll/e2etest.h; do
  preprocess "$header" "$seeds/$(basename "$header" .h).i"
done
for header in zlib.h sqlite3.h png.h expat.h; do
  if [ -f "/usr/include/$header" ]; then
    preprocess "/usr/include/$header" "$seeds/host-$(basename "$header" .h).i"
  fi
done

cd "$build/findings"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# -max_len leaves room for the largest seed; -timeout catches inputs that
# take more than linear time.
exec "$build/bench/tarnwick-fuzz-header" "$build/corpus" "$seeds" \
  -dict="$dict" -max_total_time="$seconds" -jobs=1 -workers=1 \
  -timeout=20 -rss_limit_mb=2048 -max_len=262144 -artifact_prefix=./ -print_final_stats=1

#!/bin/bash
# The soak of the bridge (bench/soak/soak_client.c): calls from several
# threads of one caller through the e2etest wrapper, a mix of numbers,
# strings, buffers, handles created and freed all the time, and callbacks, with the
# server killed every so many calls. Prints a line per server and a summary;
# exit status 0 when every call was right or failed with its last error and
# the working sets held.
#
# usage: bench/soak/run_soak.sh [build folder] [calls] [direction] [kill every] [threads]
#   calls       default 1000000
#   direction   normal (64-bit caller, 32-bit server) or reversed (option X:
#               32-bit caller, 64-bit server); default normal
#   kill every  default 100000 calls
#   threads     default 8
# Needs the end-to-end suite's prefix with the registered products: run
# `ctest --test-dir build -L e2e` first (the reversed direction's products
# come from its e2e_reversed step).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
calls=${2:-1000000}
direction=${3:-normal}
kill_every=${4:-100000}
threads=${5:-8}
e2e=$build/tests/e2e
work=$e2e/work
case "$direction" in
  normal) bits=64 gcc=x86_64-w64-mingw32-gcc ;;
  reversed) bits=32 gcc=i686-w64-mingw32-gcc ;;
  *) echo "direction is normal or reversed, not $direction" >&2; exit 2 ;;
esac
wrapper=$work/$direction/out/Wrapper_e2etest/e2etest_$bits.dll
if [ ! -f "$wrapper" ] || [ ! -f "$work/prefix/system.reg" ]; then
  echo "no registered $direction products in $work; run the end-to-end suite first" >&2
  exit 1
fi

here=$root/bench/soak
client=$work/soak_client_$bits.exe
"$gcc" -O2 -std=gnu99 -Wall -Wextra -Werror -I"$root/tests/e2e/dll" -o "$client" "$here/soak_client.c" -lpsapi

. "$root/bench/e2e_prefix.sh"
# The servers COM starts inherit the client's output: a file, not a pipe.
log=$work/soak-$direction.txt
status=0
wine_env_run "$work/prefix" "$(winpath "$client")" "$(winpath "$wrapper")" "$calls" "$kill_every" "$threads" \
  >"$log.raw" 2>/dev/null || status=$?
tr -d '\r' <"$log.raw" | tee "$log"
exit $status

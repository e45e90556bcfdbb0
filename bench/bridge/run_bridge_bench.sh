#!/bin/bash
# Calls per second of int e2e_add(int, int): through the bridge (64-bit
# client, 32-bit server made by Tarnwick), as a plain COM call into a
# hand-written 32-bit server (the cost of COM itself), over a raw named pipe
# between a 64-bit and a 32-bit process, and as a direct call; prints the
# ratios. Five rounds (or as many as asked), each measuring every way; the
# goal is the median of the rounds' bridge/COM ratio (the time of a bridged
# call over that of a plain COM call) at 1.05 or below. Each round also times
# a bridged call whose callback the DLL calls once against a plain bridged
# call (goal: at most twice its time).
#
# usage: bench/bridge/run_bridge_bench.sh [build folder] [calls] [rounds]
# Needs the end-to-end suite's prefix with the registered products: run
# `ctest --test-dir build -L e2e` first (the build folder defaults to build).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
calls=${2:-5000}
rounds=${3:-5}
e2e=$build/tests/e2e
work=$e2e/work
products=$work/normal/out/Wrapper_e2etest
if [ ! -f "$products/e2etest_64.dll" ] || [ ! -f "$work/prefix/system.reg" ]; then
  echo "no registered products in $work; run the end-to-end suite first" >&2
  exit 1
fi

here=$root/bench/bridge
flags=(-O2 -std=gnu99 -Wall -Wextra -Werror)
x86_64-w64-mingw32-gcc "${flags[@]}" -o "$work/bench_client_64.exe" "$here/bench_client.c" -lole32 -luuid
i686-w64-mingw32-gcc "${flags[@]}" -o "$work/bench_com_server_32.exe" "$here/bench_com_server.c" -lole32 -luuid
i686-w64-mingw32-gcc "${flags[@]}" -o "$work/bench_pipe_server_32.exe" "$here/bench_pipe_server.c"

. "$root/bench/e2e_prefix.sh"
# The median of the numbers given.
median_of() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratios=()
callbacks=()
for round in $(seq 1 "$rounds"); do
  echo "round $round"
  output=$(wine_env_run "$work/prefix" "$(winpath "$work/bench_client_64.exe")" \
    "$(winpath "$products/e2etest_64.dll")" "$(winpath "$e2e/dll64/e2etest.dll")" \
    "$(winpath "$work/bench_com_server_32.exe")" "$(winpath "$work/bench_pipe_server_32.exe")" \
    "$calls" 2>/dev/null | tr -d '\r')
  echo "$output" | sed 's/^/  /'
  ratio=$(echo "$output" | awk '$1 == "bridge/com" { print $3 }')
  [ -n "$ratio" ] || { echo "round $round printed no bridge/com ratio" >&2; exit 1; }
  ratios+=("$ratio")
  callback=$(echo "$output" | awk '$1 == "callback/forward" { print $3 }')
  [ -z "$callback" ] || callbacks+=("$callback")
done
# The time of a bridged call over that of a plain COM call: 1.05 is 5 % slower.
echo "bridge/com per round: ${ratios[*]}"
median=$(median_of "${ratios[@]}")
echo "bridge/com median of $rounds rounds: $median (goal: 1.05 or below)"
# A call that calls the caller back once over a plain forward call.
if [ ${#callbacks[@]} -gt 0 ]; then
  median=$(median_of "${callbacks[@]}")
  echo "callback/forward median of $rounds rounds: $median (goal: 2 or below)"
fi

#!/bin/bash
# printf-style calls under Wine (format_test.c), in a fresh prefix.
#
# usage: run_format_test.sh 64 <programs> <work>
#            the 64-bit program: every case directly and through the
#            words, the record's bytes, the 64-bit words, damaged records,
#            the failure texts, and the line OutputDebugStringA writes
#        run_format_test.sh cross <programs> <work> <preload>
#            the 32-bit program the same way (Wine's i386 loader under
#            qemu-i386, see tests/e2e/emulation/wow64-env.sh), and the
#            records of each bitness called by the other
#
# <programs> holds win32/ and win64/, each with format_test.exe and
# format_dll.dll; <preload> the trap-number fix of the i386 loader.
set -u

mode=${1:?64 or cross}
programs=${2:?folder with the test programs missing}
work=${3:?work folder missing}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine/wine-env.sh"

prefix=$work/prefix
failures=0

if [ "$mode" = cross ]; then
  preload=${4:?preload folder missing}
  . "$here/../e2e/emulation/wow64-env.sh"
  wow64_env_setup "$work/loader" "$preload"
fi

# run <log> <bits> <args...>: the program's output is shown and kept in
# $work/<log>.txt without carriage returns; its exit status is returned.
# WINE_CHANNELS, when set, names the Wine debug channels to show.
run() {
  local log=$1 bits=$2
  shift 2
  (cd "$programs/win$bits" && timeout -k 5 600 bash -c '
     . "$1/../wine/wine-env.sh"
     wine_env_vars "$2"
     [ -n "${WINE_CHANNELS:-}" ] && export WINEDEBUG=$WINE_CHANNELS
     shift 2
     exec "$WINE64" ./format_test.exe "$@"' \
     run "$here" "$prefix" "$@") >"$work/$log.out" 2>"$work/$log.err"
  local status=$?
  tr -d '\r' <"$work/$log.out" >"$work/$log.txt"
  cat "$work/$log.txt"
  return $status
}

step() {
  local description=$1
  shift
  if run "$@"; then
    echo "ok: $description"
  else
    echo "FAIL: $description"
    failures=$((failures + 1))
  fi
}

# The failure line reaches a debugger: Wine shows it with +debugstr.
check_report() {
  local bits=$1
  WINE_CHANNELS=+debugstr run "report_$bits" "$bits" report >/dev/null
  if grep -q 'OutputDebugStringA "fmtdll_format: conversion \\"%n\\" of the format is refused; the call is not made"' \
       "$work/report_$bits.err" && grep -q '^last error 87$' "$work/report_$bits.txt"; then
    echo "ok: $bits-bit: the debugger line of a refused conversion, last error 87"
  else
    echo "FAIL: $bits-bit: no debugger line or last error: $(cat "$work/report_$bits.txt")"
    failures=$((failures + 1))
  fi
}

cleanup() {
  wine_env_stop "$prefix"
}

mkdir -p "$work"
rm -f "$work"/*.txt "$work"/*.out "$work"/*.err "$work"/*.bin
if [ "$mode" = cross ]; then
  wow64_env_create "$prefix" || { echo "FAIL: no Wine prefix for both bitnesses"; exit 1; }
else
  wine_env_create "$prefix" || { echo "FAIL: no Wine prefix"; exit 1; }
fi
trap cleanup EXIT
wine_env_start "$prefix"

records=$(printf 'Z:%s' "${work//\//\\}")
if [ "$mode" = cross ]; then
  step "32-bit: every case in one process" check_32 32 check
  check_report 32
  step "64-bit caller's records" record_64 64 record "$records\\records_64.bin"
  step "32-bit caller's records" record_32 32 record "$records\\records_32.bin"
  step "a 32-bit DLL called with a 64-bit caller's records" replay_64_into_32 32 replay "$records\\records_64.bin"
  step "a 64-bit DLL called with a 32-bit caller's records" replay_32_into_64 64 replay "$records\\records_32.bin"
else
  step "64-bit: every case in one process" check_64 64 check
  check_report 64
fi

echo
if [ $failures -eq 0 ]; then
  echo "all printf-style checks passed ($mode)"
  exit 0
fi
echo "$failures printf-style step(s) failed ($mode)"
exit 1

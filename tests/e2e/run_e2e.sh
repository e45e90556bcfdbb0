#!/bin/bash
# One step of the end-to-end suite: run_e2e.sh <step>
#
#   setup          private Wine loader, a fresh WoW64 prefix, its wineserver;
#                  Tarnwick wraps the 32-bit e2etest DLL (normal direction)
#                  and the products are registered with NAME_reg.bat
#   direct         both clients against the plain DLLs (the formulas hold)
#   normal_calls   the 64-bit client calls every function through the bridge
#   normal_threads four threads at once (Global Interface Table), and four
#                  first calls at the same moment
#   normal_memory  AllocHeap, WriteMem, ReadMem, FreeHeap in the 32-bit server
#   watchdog       a server per client; a server ends after its client
#   killed_server  the server is ended under its client
#   sta            option S
#   logging        option L with the server's /Logging switch
#   reg_helper     option R: Tarnwick builds and runs the registration helper
#   dll_folder     the DLL and its own import loaded from the /DllPath folder
#   reversed       option X: a 32-bit client (emulated) calls a 64-bit DLL
#   windows_build  tarnwick.exe under Wine
#   zlib_normal    the mingw-w64 zlib1.dll (32-bit) wrapped from its own
#                  zlib.h; a 64-bit client gets the results of a direct call
#   zlib_reversed  the same with option X: 64-bit zlib1.dll, 32-bit client
#   gcrypt_normal  libgcrypt-20.dll (32-bit) of mingw-w64 wrapped from its
#                  own gcrypt.h: digests, a cipher, the progress callback
#   gcrypt_reversed  the same with option X
#   gpgrt_normal   libgpg-error-0.dll (32-bit) wrapped from gpg-error.h: its
#                  printf-style functions, a string it allocates, error texts
#   gpgrt_reversed the same with option X
#   cleanup        stops the wineserver
#
# Environment (set by CTest): E2E_BUILD (the suite's build folder with the
# DLLs, clients and preload library), E2E_TARNWICK, E2E_WINDOWS_TARNWICK,
# TARNWICK_QEMU_I386. Exit status 0 passed, 1 failed, 77 skipped.
set -u

step=${1:?step missing}
here=$(cd "$(dirname "$0")" && pwd)
build=${E2E_BUILD:?}
work=$build/work
prefix=$work/prefix
failures=0

. "$here/../wine/wine-env.sh"
. "$here/emulation/wow64-env.sh"
wow64_env_setup "$work/loader" "$build/preload"
# The wineserver outlives the gaps between steps (Tarnwick runs take a
# while); the cleanup step stops it.
export WINE_ENV_PERSIST=900
# Windows programs started by Tarnwick itself (registration helper) use the
# same loader and prefix.
export TARNWICK_WINE=$WINE64

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

pass() {
  echo "ok: $*"
}

finish() {
  if [ $failures -eq 0 ]; then
    echo "step $step passed"
    exit 0
  fi
  echo "step $step: $failures check(s) failed"
  exit 1
}

# A Windows path for a path of this machine (Wine's drive Z: is /).
winpath() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# Runs a Windows program in the prefix with a time limit; output goes to a
# file because a server started by COM inherits the client's output.
run() {
  timeout -k 5 "${E2E_TIMEOUT:-300}" bash -c '. "$1/../wine/wine-env.sh"; shift; wine_env_run "$@"' \
    run "$here" "$prefix" "$@"
}

# run_client <log> <bits> <mode> <dll> [args...]: the client's output is
# shown and kept in $work/<log>.txt without carriage returns.
run_client() {
  local log=$1 bits=$2
  shift 2
  run "$(winpath "$build/e2e_client_$bits.exe")" "$@" >"$work/$log.raw" 2>"$work/$log.err"
  local status=$?
  tr -d '\r' <"$work/$log.raw" >"$work/$log.txt"
  sed 's/^/    /' "$work/$log.txt"
  return $status
}

# wrap <name> <dll folder> <options...>: Tarnwick on a copy of the header
# and DLL in $work/<name>; the products end in $work/<name>/out/Wrapper_e2etest,
# with the wrapped DLL copied beside the server, as an installation has it.
wrap() {
  local name=$1 dlls=$2
  shift 2
  local dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$build/$dlls/e2etest.h" "$build/$dlls/e2etest.dll" "$dir/"
  # WRAP_ABSOLUTE=1: every path Tarnwick gets holds the folder's name.
  local paths=(-o:out -b:build ./e2etest.h)
  [ -n "${WRAP_ABSOLUTE:-}" ] && paths=("-o:$dir/out" "-b:$dir/build" "$dir/e2etest.h")
  (cd "$dir" && timeout 900 "$E2E_TARNWICK" "$@" "${paths[@]}") >"$dir/tarnwick.log" 2>&1
  local status=$?
  if [ $status -ne 0 ] || ! grep -q '^Wrapper success' "$dir/tarnwick.log"; then
    cat "$dir/tarnwick.log"
    fail "tarnwick $* (exit status $status)"
    return 1
  fi
  cp "$dir/e2etest.dll" "$dir/out/Wrapper_e2etest/"
  pass "tarnwick $* built the products"
}

products() {
  echo "$work/$1/out/Wrapper_e2etest"
}

# run_batch <log> <folder> <batch file> [arguments]: a registration batch file
# with Wine's cmd, its output in <log>. On a loaded machine Wine now and then
# fails to start a program: cmd then says it "Can't recognize" a program that
# is there (regsvr32), or the log stays empty. Such a run is made once more,
# and the log says so; any other failure stands.
run_batch() {
  local log=$1 folder=$2
  shift 2
  (cd "$folder" && run cmd /c "$@") >"$log" 2>&1
  local status=$?
  if [ $status -ne 0 ] && { [ ! -s "$log" ] || grep -q "^Can't recognize" "$log"; }; then
    mv "$log" "$log.first"
    (cd "$folder" && run cmd /c "$@") >"$log" 2>&1
    status=$?
    echo "(run again: Wine did not start a program the first time; that run's output is in ${log##*/}.first)" >>"$log"
  fi
  return $status
}

# register <name> [arguments of the batch file]: NAME_reg.bat with Wine's
# cmd, started by its full path from another folder (as "Run as
# administrator" does from System32); it finds the products in its own.
register() {
  local name=$1
  shift
  run_batch "$work/$name-reg.log" "$work" "$(winpath "$(products "$name")")\\e2etest_reg.bat" "$@"
  local status=$?
  if grep -q 'Registering e2etest.exe' "$work/$name-reg.log" && ! grep -q 'failed' "$work/$name-reg.log" \
     && [ $status -eq 0 ]; then
    pass "e2etest_reg.bat ran"
  else
    fail "e2etest_reg.bat (exit status $status): $(cat "$work/$name-reg.log")"
  fi
}

wrapper() {
  winpath "$(products "$1")/e2etest_$2.dll"
}

server_pid_in() {
  awk '/^server / { print $2; exit }' "$work/$1.txt"
}

step_setup() {
  mkdir -p "$work"
  wine_env_stop "$prefix" 2>/dev/null
  wow64_env_create "$prefix" || { fail "no WoW64 prefix"; finish; }
  pass "WoW64 prefix with $(ls "$prefix/drive_c/windows/syswow64" | wc -l) files in syswow64"
  # Detached from the output of the test, which CTest reads until every
  # process holding it has ended.
  wine_env_start "$prefix" </dev/null >/dev/null 2>&1
  wrap normal dll32 && register normal && check_crossing_warnings normal
}

step_direct() {
  run_client direct64 64 check "$(winpath "$build/dll64/e2etest.dll")" 64 \
    && pass "64-bit client, 64-bit DLL" || fail "64-bit client, 64-bit DLL"
  run_client direct32 32 check "$(winpath "$build/dll32/e2etest.dll")" 32 \
    && pass "32-bit client, 32-bit DLL (emulated)" || fail "32-bit client, 32-bit DLL (emulated)"
}

# Cases whose results do not cross the bridge yet, in either direction. They
# run every time and are reported, so a fix shows up at once.
known_failures=""

# Every case in its own client process: after a failed call the wrapper DLL
# answers every later call with defaults, which would hide the cases after it.
calls_case_by_case() {
  local name=$1 client_bits=$2 server_bits=$3 dll=$4 case known=" $known_failures "
  for case in pointer_bits counter add scale mul64 process_id make_point make_packet name bytes \
              origin table stdcall length upper checksum fill arrays sized_arrays divmod wide_out \
              area move flags value_bits handles handle_pointers handle_arrays callbacks stored_callbacks handed_back format length_buffers several enum_result \
              union_result null_results long_name blob stdcall_pointers owned; do
    if run_client "$name-$case" "$client_bits" check "$dll" "$server_bits" "$case"; then
      pass "$case"
      [[ $known == *" $case "* ]] && echo "NOTE: $case passes now; take it off the known failures"
    elif [[ $known == *" $case "* ]]; then
      echo "KNOWN FAILURE: $case through the bridge"
    else
      fail "$case through the bridge"
    fi
  done
}

step_normal_calls() {
  calls_case_by_case normal 64 32 "$(wrapper normal 64)"
}

step_normal_threads() {
  run_client normal-threads 64 threads "$(wrapper normal 64)" 32 \
    && pass "four threads through the Global Interface Table" || fail "four threads"
  run_client normal-first-calls 64 first_calls "$(wrapper normal 64)" 32 \
    && pass "the first calls of four threads at the same moment" || fail "four first calls at once"
}

# The warnings of the run name what does not cross as it is written.
check_crossing_warnings() {
  local log=$work/$1/tarnwick.log line
  for line in 'W2404 .*: Function e2e_slot passes a void pointer as a handle' \
              'W2404 .*: Function e2e_slot_value passes a void pointer as a handle' \
              'W2405 .*: Function e2e_sum_ints is not forwarded \(variable argument list\)' \
              'W2407 .*: No length for buffer data of function e2e_checksum_1k, marshaling 1024 elements' \
              'W2407 .*: No length for buffer text of function e2e_upper, marshaling 1024 elements'; do
    grep -Eq "$line" "$log" && pass "warning $line" || fail "no warning $line"
  done
  grep -Eq 'W2405 .*e2e_v?format' "$log" && fail "a printf-style function does not cross" \
    || pass "printf-style functions cross"
  grep -Eq 'W2405 .*e2e_(apply|sort|set_handler|emit_data)' "$log" && fail "a function with a callback does not cross" \
    || pass "functions with callbacks cross"
  grep -q 'W2407 .*e2e_fill_bytes' "$log" && fail "a buffer with its length got W2407" \
    || pass "buffers with a length parameter get no warning"
  grep -q 'W2404 .*e2e_fill_void' "$log" && fail "a void pointer with its length was taken as a handle" \
    || pass "a void pointer with a length is a buffer"
}

step_normal_memory() {
  run_client normal-memory 64 memory "$(wrapper normal 64)" e2etest \
    && pass "memory services in the 32-bit server" || fail "memory services"
}

# Waits until the client has printed its server's process id on a line of
# its own; the "." after the output keeps a line still being written from
# counting ("server 10" of "server 1008").
wait_for_server_line() {
  local log=$1
  for _ in $(seq 1 300); do
    [ -n "$({ tr -d '\r' <"$work/$log.raw" 2>/dev/null; echo .; } | awk '/^server [0-9]+$/')" ] && break
    sleep 0.2
  done
  tr -d '\r' <"$work/$log.raw" >"$work/$log.txt"
}

step_watchdog() {
  local release=$work/release first second
  # The outputs of an earlier run would show a server line before the
  # clients of this one have written theirs.
  rm -f "$release" "$work/hold1.raw" "$work/hold2.raw"
  run_client hold1 64 hold "$(wrapper normal 64)" "$(winpath "$release")" &
  local holder1=$!
  wait_for_server_line hold1
  run_client hold2 64 hold "$(wrapper normal 64)" "$(winpath "$release")" &
  local holder2=$!
  wait_for_server_line hold2
  first=$(server_pid_in hold1)
  second=$(server_pid_in hold2)
  if [ -n "$first" ] && [ -n "$second" ] && [ "$first" != "$second" ]; then
    pass "two concurrent clients have two servers ($first, $second)"
  else
    fail "server processes '$first' and '$second'"
  fi
  run_client running 64 waitexit "${first:-0}" 500 \
    && fail "server $first ended while its client still ran" \
    || pass "the server runs while its client runs"
  touch "$release"
  wait $holder1 && wait $holder2 && pass "both clients ended normally" || fail "a holding client failed"
  run_client ended1 64 waitexit "${first:-0}" 15000 \
    && pass "server $first ended after its client" || fail "server $first still runs after its client ended"
  run_client ended2 64 waitexit "${second:-0}" 15000 \
    && pass "server $second ended after its client" || fail "server $second still runs after its client ended"
}

step_killed_server() {
  run_client killed 64 killed "$(wrapper normal 64)" \
    && pass "a killed server: the next call fails in bounded time, the calls of the next second fail at once, then a new server serves every thread" \
    || fail "killed server"
}

step_sta() {
  wrap sta dll32 -s && register sta || finish
  grep -q COINIT_APARTMENTTHREADED "$work/sta/build/Wrapper_e2etest/Wrapper_dll/e2etest_64.c" \
    && pass "the wrapper initialises a single-threaded apartment" || fail "no COINIT_APARTMENTTHREADED"
  run_client sta-calls 64 check "$(wrapper sta 64)" 32 - $known_failures \
    && pass "calls with single-threaded apartments" || fail "calls with single-threaded apartments"
  run_client sta-threads 64 threads "$(wrapper sta 64)" 32 \
    && pass "four threads with single-threaded apartments" || fail "four threads, single-threaded"
}

step_logging() {
  local log=$prefix/drive_c/e2e_server.log
  rm -f "$log"
  wrap logging dll32 '-l:C:\e2e_server.log' && register logging /Logging || finish
  run_client logging-calls 64 check "$(wrapper logging 64)" 32 add divmod length \
    && pass "calls with logging on" || fail "calls with logging on"
  sleep 1
  if [ ! -f "$log" ]; then
    fail "no log file C:\\e2e_server.log"
    return
  fi
  tr -d '\r' <"$log" >"$work/server-log.txt"
  sed 's/^/    /' "$work/server-log.txt"
  local line
  for line in '^Start logging wrapper process with current directory ' \
              '^e2e_add \(2, 40\) -> 42 $' \
              '^e2e_divmod \(47, 5, 0x[0-9A-Fa-f]+, 0x[0-9A-Fa-f]+\)  $' \
              '^e2e_length \("across the bridge"\) -> 17 $'; do
    grep -Eq "$line" "$work/server-log.txt" && pass "log line $line" || fail "no log line $line"
  done
}

step_reg_helper() {
  # The helper is built and run by Tarnwick; it registers the products of
  # the product folder by their full paths. The folder's name holds what a
  # command interpreter would take for commands and a "(x86)" with blanks:
  # neither Tarnwick nor the helper may run anything from it.
  local name='helper&mkdir PWNED&x (x86)'
  wine_env_vars "$prefix"
  WRAP_ABSOLUTE=1 wrap "$name" dll32 -r -v || finish
  grep -q '_reg.exe" -f:e2etest "-b:' "$work/$name/tarnwick.log" \
    && pass "Tarnwick ran the registration helper" || fail "no registration command in the output"
  if [ -z "$(find "$work" "$prefix/drive_c" -maxdepth 4 -name PWNED)" ]; then
    pass "no command ran from the folder's name"
  else
    fail "a command from the folder's name ran: $(find "$work" "$prefix/drive_c" -maxdepth 4 -name PWNED)"
  fi
  local clsid
  clsid=$(sed -n 's/^  uuid(\(.*\)), *\r*$/\1/p' "$work/$name/build/Wrapper_e2etest/Wrapper_idl/e2etest.idl" | tail -n 1)
  # A 32-bit server registers its class in the 32-bit view of the registry.
  run reg query "HKCR\\CLSID\\{$clsid}\\LocalServer32" /ve /reg:32 2>/dev/null | tr -d '\r' >"$work/helper-class.txt"
  grep -qiF 'PWNED&x (x86)\out\Wrapper_e2etest\e2etest_32.exe' "$work/helper-class.txt" \
    && pass "the class {$clsid} names the helper's server" \
    || fail "class {$clsid}: $(cat "$work/helper-class.txt")"
  # The wrapped DLL was copied after the registration; the server loads it
  # only when the first call arrives.
  run_client helper-calls 64 check "$(wrapper "$name" 64)" 32 pointer_bits add name divmod area \
    && pass "calls after the helper's registration" || fail "calls after the helper's registration"
}

step_dll_folder() {
  # The wrapped DLL and the DLL it imports in a folder of their own, named at
  # registration with /DllPath; the server runs from another folder and must
  # find the import beside the DLL, not in its own or the current folder.
  wrap dllfolder dll32dep || finish
  local lib=$work/dllfolder/lib
  mkdir -p "$lib"
  mv "$(products dllfolder)/e2etest.dll" "$lib/"
  cp "$build/dll32dep/e2edep.dll" "$lib/"
  register dllfolder "/DllPath:$(winpath "$lib/e2etest.dll")" || finish
  run_client dllfolder-calls 64 check "$(wrapper dllfolder 64)" 32 add divmod length \
    && pass "calls into a DLL from the registered folder, its import beside it" \
    || fail "calls into a DLL from the registered folder"
}

step_reversed() {
  wrap reversed dll64 -x && register reversed || finish
  calls_case_by_case reversed 32 64 "$(wrapper reversed 32)"
  run_client reversed-first-calls 32 first_calls "$(wrapper reversed 32)" 64 \
    && pass "the first calls of four threads at the same moment, reversed" || fail "four first calls at once, reversed"
  run_client reversed-memory 32 memory "$(wrapper reversed 32)" e2etest \
    && pass "memory services in the 64-bit server" || fail "memory services, reversed"
}

step_windows_build() {
  if [ ! -f "$E2E_WINDOWS_TARNWICK" ]; then
    echo "no Windows build at $E2E_WINDOWS_TARNWICK"
    exit 77
  fi
  local exe
  exe=$(winpath "$E2E_WINDOWS_TARNWICK")
  local arguments
  # Cases that end before tool discovery: the Windows build reads the
  # prefix's registry, the native one its .reg files.
  for arguments in "-h" "" "-q" "-c ./x.h" "-t:VS1999 ./x.h" "./a.h ./b.h"; do
    # shellcheck disable=SC2086
    "$E2E_TARNWICK" $arguments >"$work/native.out" 2>&1
    local native_status=$?
    # shellcheck disable=SC2086
    run "$exe" $arguments >"$work/windows.raw" 2>&1
    local windows_status=$?
    tr -d '\r' <"$work/windows.raw" >"$work/windows.out"
    if cmp -s "$work/native.out" "$work/windows.out" && [ $native_status -eq $windows_status ]; then
      pass "tarnwick.exe ${arguments:-(no arguments)}: same output and exit status $windows_status"
    else
      diff "$work/native.out" "$work/windows.out" | head -20
      fail "tarnwick.exe ${arguments:-(no arguments)}: exit status $windows_status, native $native_status"
    fi
  done
  windows_build_detection "$exe"
}

# reg add in the prefix; the keys are the ones a 64-bit program reads
# under Software\Wow6432Node.
reg_add() {
  run reg add "$1" /v "$2" /d "$3" /f >/dev/null 2>&1 || fail "reg add $1 $2"
}

# A fake Visual Studio 2017 and Windows SDK 10 (registry entries and the
# compiler's version file, no compiler): tarnwick.exe detects them, prints
# the preprocessor command with their paths and fails for lack of cl.exe.
windows_build_detection() {
  local exe=$1 drive=$prefix/drive_c
  local key='HKLM\Software\Wow6432Node'
  mkdir -p "$drive/FakeVS2017/VC/Auxiliary/Build" "$drive/FakeSDK10" "$drive/Tarnwick" "$drive/job"
  printf '14.16.27023\r\n' >"$drive/FakeVS2017/VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt"
  reg_add "$key\Orvane\Tarnwick" Installpath 'C:\Tarnwick'
  reg_add "$key\Microsoft\VisualStudio\SxS\VS7" 15.0 'C:\FakeVS2017\'
  reg_add "$key\Microsoft\Microsoft SDKs\Windows\v10.0" InstallationFolder 'C:\FakeSDK10'
  reg_add "$key\Microsoft\Microsoft SDKs\Windows\v10.0" ProductVersion 10.0.17763
  cp "$build/dll32/e2etest.h" "$drive/job/"
  (cd "$drive/job" && run "$exe" -v -i e2etest.h) >"$work/detect.raw" 2>&1
  local status=$?
  tr -d '\r' <"$work/detect.raw" | grep -v ':fixme:\|:err:' >"$work/detect.txt"
  sed 's/^/    /' "$work/detect.txt"
  local include='C:\\FakeSDK10\Include\10.0.17763.0'
  local line
  while IFS= read -r line; do
    grep -qxF -- "$line" "$work/detect.txt" && pass "line: $line" || fail "no line: $line"
  done <<LINES
  Detected VisualStudio 2017 installation, using Visual C++ 14.1 compiler
  Windows SDK above 10.0.14393.x detected, using new bin layout
Info I1100: Starting preprocessor
LINES
  local command="\\bin\\Hostx86\\x86\\cl.exe /nologo /D_TARNWICK /P /C /I \"$include\\um\" /I \"$include\\ucrt\" /I \"$include\\shared\" /Fi\""
  grep '^>>> ' "$work/detect.txt" | grep -F 'FakeVS2017' | grep -F '14.16.27023' | grep -qF -- "$command" \
    && pass "the preprocessor command names the fake installation" \
    || fail "no preprocessor command with $command"
  grep -q "^  Can't open file \".*e2etest.i\" !$" "$work/detect.txt" \
    && pass "no compiler: the preprocessed file is missing" || fail "no missing-file line"
  [ $status -eq 1 ] && pass "exit status 1" || fail "exit status $status, expected 1"
}

# The folder of Debian's mingw-w64 packages of a bitness.
mingw_root() {
  if [ "$1" = 64 ]; then echo /usr/x86_64-w64-mingw32; else echo /usr/i686-w64-mingw32; fi
}

# wrap_package <name> <bits> "<headers>" "<DLLs>" [options...]: Tarnwick on the
# first of <headers> (with the others beside it), from the include folder of
# Debian's mingw-w64 packages of that bitness, with the first of <DLLs> (paths
# under /usr/<triplet>); every DLL is copied beside the server, as an
# installation has it, so the wrapped one finds those it imports.
wrap_package() {
  local name=$1 bits=$2 headers=($3) dlls=($4)
  shift 4
  local root
  root=$(mingw_root "$bits")
  local dir=$work/$name header=${headers[0]} file
  local stem=${header%.h}
  for file in "${headers[@]/#/$root/include/}" "${dlls[@]/#/$root/}"; do
    if [ ! -f "$file" ]; then
      echo "$file is missing: the mingw-w64 package of $header is not installed"
      exit 77
    fi
  done
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "${headers[@]/#/$root/include/}" "${dlls[@]/#/$root/}" "$dir/"
  local dll
  dll=$(basename "${dlls[0]}")
  (cd "$dir" && timeout 900 "$E2E_TARNWICK" "$@" "-d:$dir/$dll" -o:out -b:build "./$header") >"$dir/tarnwick.log" 2>&1
  local status=$?
  sed 's/^/    /' "$dir/tarnwick.log" | grep -E 'W24|Wrapper success|E[0-9]{4}|F[0-9]{4}'
  if [ $status -ne 0 ] || ! grep -q '^Wrapper success' "$dir/tarnwick.log"; then
    cat "$dir/tarnwick.log"
    fail "tarnwick $* on $header (exit status $status)"
    return 1
  fi
  for file in "${dlls[@]}"; do
    cp "$dir/$(basename "$file")" "$dir/out/Wrapper_$stem/"
  done
  run_batch "$work/$name-reg.log" "$dir/out/Wrapper_$stem" "${stem}_reg.bat"
  grep -q "Registering $stem.exe" "$work/$name-reg.log" && ! grep -q 'failed' "$work/$name-reg.log" \
    && pass "$header wrapped and registered" || fail "${stem}_reg.bat: $(cat "$work/$name-reg.log")"
}

# same_results <name> <what> <client> <bits> <DLL> <wrapper> [arguments...]:
# the client of that bitness (<client>_<bits>.exe) prints the same lines
# through the bridge as with a direct call of the package's DLL of its own
# bitness (<DLL>, a path under the packages' folder).
same_results() {
  local name=$1 what=$2 client=$3 bits=$4 direct=$5 bridged=$6
  shift 6
  client=$(winpath "$build/${client}_$bits.exe")
  direct=$(winpath "$(mingw_root "$bits")/$direct")
  run "$client" "$direct" "$@" 2>/dev/null | tr -d '\r' >"$work/$name$*-direct.txt"
  run "$client" "$bridged" "$@" 2>/dev/null | tr -d '\r' >"$work/$name$*-bridge.txt"
  sed 's/^/    /' "$work/$name$*-bridge.txt"
  if [ -s "$work/$name$*-direct.txt" ] && cmp -s "$work/$name$*-direct.txt" "$work/$name$*-bridge.txt"; then
    pass "every $what result through the bridge equals the direct call's ($(wc -l <"$work/$name$*-direct.txt") lines)"
  else
    diff "$work/$name$*-direct.txt" "$work/$name$*-bridge.txt" | head -20
    fail "$what results differ between the direct call and the bridge"
  fi
}

# zlib_calls <name> <client bits> <wrapper>: the client's results through the
# bridge equal those of a direct call of the client's own zlib1.dll.
zlib_calls() {
  local name=$1 bits=$2 bridged=$3
  same_results "$name" zlib zlib_client "$bits" lib/zlib1.dll "$bridged"
  # gzprintf is printf-style: it crosses, and zlib answers a null file itself.
  same_results "$name" gzprintf zlib_client "$bits" lib/zlib1.dll "$bridged" printf
  grep -q '^gzprintf ' "$work/${name}printf-bridge.txt" || fail "gzprintf printed nothing"
  grep -Eq '^Warning W2405 .*gzprintf' "$work/$name/tarnwick.log" \
    && fail "a warning W2405 names gzprintf" || pass "no warning W2405 names gzprintf"
}

step_zlib_normal() {
  wrap_package zlib-normal 32 "zlib.h zconf.h" lib/zlib1.dll || finish
  zlib_calls zlib-normal 64 "$(winpath "$work/zlib-normal/out/Wrapper_zlib/zlib_64.dll")"
}

step_zlib_reversed() {
  wrap_package zlib-reversed 64 "zlib.h zconf.h" lib/zlib1.dll -x || finish
  zlib_calls zlib-reversed 32 "$(winpath "$work/zlib-reversed/out/Wrapper_zlib/zlib_32.dll")"
}

# held_back <name> <function> <reason>: Tarnwick's run named the function with
# warning W2405 and that reason (it cannot cross; its export only fails).
held_back() {
  grep -qF "Function $2 is not forwarded ($3)" "$work/$1/tarnwick.log" \
    && pass "$2 does not cross: $3" || fail "no warning W2405 for $2 ($3)"
}

# gcrypt_calls <name> <client bits> <wrapper>: libgcrypt's digests, a cipher
# handle and the progress handler of prime generation give the client the
# results of a direct call; libgpg-error-0.dll lies beside both DLLs.
gcrypt_calls() {
  local name=$1 bits=$2 bridged=$3
  same_results "$name" libgcrypt gcrypt_client "$bits" bin/libgcrypt-20.dll "$bridged"
  held_back "$name" gcry_control "variable argument list"
  held_back "$name" gcry_prime_generate "pointer to a handle in parameter factors"
  grep -qF 'Function gcry_md_hash_buffer passes a void pointer as a handle' "$work/$name/tarnwick.log" \
    && pass "warning W2404 names gcry_md_hash_buffer" || fail "no warning W2404 for gcry_md_hash_buffer"
}

# gpgrt_calls <name> <client bits> <wrapper>: libgpg-error's printf-style
# functions and its error texts give the client the results of a direct call.
gpgrt_calls() {
  local name=$1 bits=$2 bridged=$3
  same_results "$name" libgpg-error gpgrt_client "$bits" bin/libgpg-error-0.dll "$bridged"
  grep -Eq '^Warning W2405 .*gpgrt_(snprintf|bsprintf)' "$work/$name/tarnwick.log" \
    && fail "a warning W2405 names gpgrt_snprintf or gpgrt_bsprintf" || pass "the printf-style functions cross"
}

step_gcrypt_normal() {
  wrap_package gcrypt-normal 32 gcrypt.h "bin/libgcrypt-20.dll bin/libgpg-error-0.dll" || finish
  gcrypt_calls gcrypt-normal 64 "$(winpath "$work/gcrypt-normal/out/Wrapper_gcrypt/gcrypt_64.dll")"
}

step_gcrypt_reversed() {
  wrap_package gcrypt-reversed 64 gcrypt.h "bin/libgcrypt-20.dll bin/libgpg-error-0.dll" -x || finish
  gcrypt_calls gcrypt-reversed 32 "$(winpath "$work/gcrypt-reversed/out/Wrapper_gcrypt/gcrypt_32.dll")"
}

step_gpgrt_normal() {
  wrap_package gpgrt-normal 32 gpg-error.h bin/libgpg-error-0.dll || finish
  gpgrt_calls gpgrt-normal 64 "$(winpath "$work/gpgrt-normal/out/Wrapper_gpg-error/gpg-error_64.dll")"
}

step_gpgrt_reversed() {
  wrap_package gpgrt-reversed 64 gpg-error.h bin/libgpg-error-0.dll -x || finish
  gpgrt_calls gpgrt-reversed 32 "$(winpath "$work/gpgrt-reversed/out/Wrapper_gpg-error/gpg-error_32.dll")"
}

step_cleanup() {
  wine_env_stop "$prefix"
  pass "wineserver stopped"
}

# One compound command, so the script is read to its end before it runs.
{
case "$step" in
  setup | direct | normal_calls | normal_threads | normal_memory | watchdog | killed_server | sta \
  | logging | reg_helper | dll_folder | reversed | windows_build | zlib_normal | zlib_reversed \
  | gcrypt_normal | gcrypt_reversed | gpgrt_normal | gpgrt_reversed | cleanup)
    "step_$step"
    ;;
  *)
    echo "unknown step $step" >&2
    exit 2
    ;;
esac
finish
}

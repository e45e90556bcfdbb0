#!/bin/bash
# The COM support library under Wine, end to end, in a fresh 64-bit prefix:
# registration (regsvr32 for the proxy/stub DLL, /RegServer for the server),
# the registry entries, every method from a client, a second thread through
# the Global Interface Table, one server process per client, the server's
# end after its client (normal exit and killed client), a server that cannot
# load its DLL, both apartments, and /UnRegServer.
#
# usage: run_com_test.sh <folder with the test programs> <work folder>
set -u

programs=${1:?folder with the test programs missing}
work=${2:?work folder missing}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine/wine-env.sh"

prefix=$work/prefix
drive=$prefix/drive_c/comtest
bin='C:\comtest\bin'
dll_path='C:\comtest\dll\testlib.dll'
client="$bin\\testlib_client.exe"
iid='{6B1C2F0E-4D8A-4C3E-9B7A-2E5F10C4A901}'
clsid='{6B1C2F0E-4D8A-4C3E-9B7A-2E5F10C4A902}'
progid='testlib_64.Otestlib.1'
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

pass() {
  echo "ok: $*"
}

expect() {
  local description=$1 actual=$2 expected=$3
  if [ "$actual" = "$expected" ]; then
    pass "$description"
  else
    fail "$description: got '$actual', expected '$expected'"
  fi
}

# Every Windows program runs with a time limit, from the work folder (which
# holds no testlib.dll, so only the registered path finds it); output goes
# to files because a server started by COM inherits the client's output.
run() {
  (cd "$work" && timeout -k 5 120 bash "$here/../wine/wine-env.sh" run "$prefix" "$@")
}

run_client() {
  local log=$1
  shift
  run "$client" "$@" >"$work/$log" 2>&1
  local status=$?
  tr -d '\r' <"$work/$log" >"$work/$log.txt"
  return $status
}

server_pid_in() {
  awk '/^server / { print $2; exit }' "$work/$1.txt"
}

# Data of a registry value ("" for the default value), or nothing.
reg_value() {
  local key=$1 name=$2
  local option=(/ve)
  [ -n "$name" ] && option=(/v "$name")
  run reg query "$key" "${option[@]}" 2>/dev/null | tr -d '\r' \
    | sed -n 's/^    .*    REG_[A-Z_]*    //p'
}

key_exists() {
  run reg query "$1" >/dev/null 2>&1
}

# Every method and the second thread, from clients of both apartments.
check_calls() {
  local server=$1 apartment
  for apartment in mta sta; do
    if run_client "calls_${server}_$apartment" calls $apartment; then
      pass "$server: every method and the second thread, $apartment client"
    else
      fail "$server, $apartment client: $(cat "$work/calls_${server}_$apartment.txt")"
    fi
  done
}

cleanup() {
  wine_env_stop "$prefix"
}

echo "== prefix"
mkdir -p "$work"
wine_env_create "$prefix" || { echo "FAIL: no Wine prefix"; exit 1; }
trap cleanup EXIT
wine_env_start "$prefix"
mkdir -p "$drive/bin" "$drive/dll"
cp "$programs"/testlib_mta.exe "$programs"/testlib_sta.exe "$programs"/testlib_client.exe \
   "$programs"/testlib_proxy.dll "$drive/bin/"
cp "$programs"/testlib.dll "$drive/dll/"

echo "== command line"
run "$bin\\testlib_mta.exe" >"$work/usage.out" 2>"$work/usage.err"
status=$?
[ $status -ne 0 ] && pass "no switch: exit status $status" || fail "no switch: exit status 0"
grep -q '^testlib_64: usage: /RegServer' "$work/usage.err" \
  && pass "no switch: usage on standard error" || fail "no switch: no usage line"
run "$bin\\testlib_mta.exe" /Bogus >/dev/null 2>"$work/bogus.err"
status=$?
[ $status -ne 0 ] && grep -q 'unknown argument: /Bogus' "$work/bogus.err" \
  && pass "unknown switch refused" || fail "unknown switch: status $status"

echo "== registration"
run regsvr32 /s "$bin\\testlib_proxy.dll"
expect "regsvr32 of the proxy/stub DLL" "$?" 0
expect "interface name" "$(reg_value "HKCR\\Interface\\$iid" '')" "Itestlib"
expect "interface proxy/stub class" "$(reg_value "HKCR\\Interface\\$iid\\ProxyStubClsid32" '')" "$iid"

run "$bin\\testlib_mta.exe" /RegServer /Logging "/DllPath:$dll_path"
expect "/RegServer /Logging /DllPath: exit status" "$?" 0
expect "class description" "$(reg_value "HKCR\\CLSID\\$clsid" '')" "COM WRAPPER SERVER"
expect "LocalServer32" "$(reg_value "HKCR\\CLSID\\$clsid\\LocalServer32" '')" "\"$bin\\testlib_mta.exe\""
expect "class ProgID" "$(reg_value "HKCR\\CLSID\\$clsid\\ProgID" '')" "$progid"
expect "ProgID description" "$(reg_value "HKCR\\$progid" '')" "COM WRAPPER SERVER"
expect "ProgID class" "$(reg_value "HKCR\\$progid\\CLSID" '')" "$clsid"
expect "stored logging switch" "$(reg_value "HKCR\\CLSID\\$clsid" Logging)" "0x1"
expect "stored DLL path" "$(reg_value "HKCR\\CLSID\\$clsid" DllPath)" "$dll_path"
run_client progid progid && pass "ProgID resolves" || fail "ProgID: $(cat "$work/progid.txt")"

echo "== calls (multithreaded server)"
check_calls mta_server
log=$drive/testlib.log
grep -q '^Start logging wrapper process' "$log" 2>/dev/null \
  && grep -q '^add (2, 40) -> 42' "$log" \
  && pass "logging switched on by /Logging" || fail "no log lines in $log"

echo "== one server per client, ending with its client"
rm -f "$drive/release"
run_client hold hold mta 'C:\comtest\release' &
holder=$!
for _ in $(seq 1 100); do
  [ -n "$(awk '/^server /' "$work/hold" 2>/dev/null)" ] && break
  sleep 0.2
done
tr -d '\r' <"$work/hold" >"$work/hold.txt"
first=$(server_pid_in hold)
run_client second calls mta || fail "second client: $(cat "$work/second.txt")"
second=$(server_pid_in second)
if [ -n "$first" ] && [ -n "$second" ] && [ "$first" != "$second" ]; then
  pass "a second client gets its own server ($first, $second)"
else
  fail "server processes '$first' and '$second'"
fi
run_client running waitexit "${first:-0}" 500 \
  && fail "server $first ended while its client still held it" \
  || pass "the first server runs while its client holds it"
touch "$drive/release"
wait $holder
expect "holding client's exit status" "$?" 0
run_client ended waitexit "${first:-0}" 10000 \
  && pass "the server ends after its client released it" \
  || fail "server $first still runs after its client ended"

run_client abandon abandon mta
expect "killed client's exit status" "$?" 3
orphan=$(server_pid_in abandon)
[ -n "$orphan" ] || fail "killed client reported no server"
run_client orphan waitexit "${orphan:-0}" 10000 \
  && pass "the watchdog ends the server of a killed client" \
  || fail "server $orphan still runs after its client was killed"

echo "== registration without switches; a DLL that cannot be loaded"
run "$bin\\testlib_mta.exe" /RegServer
expect "/RegServer exit status" "$?" 0
expect "logging switched off" "$(reg_value "HKCR\\CLSID\\$clsid" Logging)" "0x0"
expect "no DLL path" "$(reg_value "HKCR\\CLSID\\$clsid" DllPath)" ""
run_client unloadable unloadable mta \
  && pass "a server without its DLL ends and the next call fails" \
  || fail "unloadable: $(cat "$work/unloadable.txt")"

echo "== single-threaded server"
run "$bin\\testlib_sta.exe" /RegServer "/DllPath:$dll_path"
expect "/RegServer of the single-threaded server" "$?" 0
expect "LocalServer32 names it" "$(reg_value "HKCR\\CLSID\\$clsid\\LocalServer32" '')" "\"$bin\\testlib_sta.exe\""
check_calls sta_server
run_client sta_abandon abandon sta
orphan=$(server_pid_in sta_abandon)
run_client sta_orphan waitexit "${orphan:-0}" 10000 \
  && pass "the watchdog ends a single-threaded server" \
  || fail "single-threaded server $orphan still runs after its client was killed"

echo "== unregistration"
run "$bin\\testlib_sta.exe" /UnRegServer
expect "/UnRegServer exit status" "$?" 0
key_exists "HKCR\\CLSID\\$clsid" && fail "class key left behind" || pass "class key removed"
key_exists "HKCR\\$progid" && fail "ProgID key left behind" || pass "ProgID key removed"
run_client unregistered unregistered \
  && pass "the class is no longer creatable" || fail "$(cat "$work/unregistered.txt")"
run "$bin\\testlib_sta.exe" /UnRegServer
expect "/UnRegServer of an unregistered class" "$?" 0

other='{00000000-1111-2222-3333-444444444444}'
run "$bin\\testlib_mta.exe" /RegServer
run reg add "HKCR\\$progid\\CLSID" /ve /d "$other" /f >/dev/null 2>&1
run "$bin\\testlib_mta.exe" /UnRegServer
expect "a ProgID taken over by another class stays" "$(reg_value "HKCR\\$progid\\CLSID" '')" "$other"
key_exists "HKCR\\CLSID\\$clsid" && fail "class key left behind" || pass "class key removed"

echo
if [ $failures -eq 0 ]; then
  echo "all COM checks passed"
  exit 0
fi
echo "$failures COM check(s) failed"
exit 1

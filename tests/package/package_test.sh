#!/bin/bash
# Makes the Debian package from the build folder, unpacks it into a scratch
# root with dpkg -x and wraps the bundled example with the unpacked tarnwick:
#
#   package_test.sh <build dir> <work dir>
#
# The unpacked program runs in place, as a user without root or with another
# version installed would run it: it finds its data directory, registry file
# included, beside itself (<root>/usr/share/tarnwick), and the packaged
# registry file names no installation folder that would lead elsewhere.
set -u
build=${1:?build folder missing}
work=${2:?work folder missing}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$work"
mkdir -p "$work"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
package="$work/tarnwick_${version}_amd64.deb"

if ! (cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
[ -f "$package" ] || { ls "$work"; echo "FAIL: no $package"; exit 1; }
pass "$(basename "$package")"

# The control fields a Debian user's apt reads.
depends=$(dpkg-deb -f "$package" Depends)
for needed in mingw-w64 mingw-w64-tools libwine-dev libqt5widgets5 libqt5gui5 libqt5core5a; do
  [[ ", $depends," == *", $needed,"* ]] && pass "Depends: $needed" || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-deb -f "$package" Recommends)
[[ "$recommends" == *wine* ]] && pass "Recommends: $recommends" || fail "Recommends lacks Wine: $recommends"
[ "$(dpkg-deb -f "$package" Architecture)" = amd64 ] && pass "Architecture: amd64" || fail "Architecture"

root="$work/root"
dpkg -x "$package" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
share="$root/usr/share/tarnwick"
for file in usr/bin/tarnwick usr/bin/tarnwick-gui \
            usr/share/tarnwick/com.h usr/share/tarnwick/com_format.h \
            usr/share/tarnwick/com_32.lib usr/share/tarnwick/com_64.lib \
            usr/share/tarnwick/registry.reg usr/share/tarnwick/bin/tarnwick-tool \
            usr/share/tarnwick/bin/cl-x86 usr/share/tarnwick/bin/cl-x64 usr/share/tarnwick/bin/lib \
            usr/share/tarnwick/bin/dumpbin usr/share/tarnwick/bin/rc usr/share/tarnwick/bin/midl \
            usr/share/tarnwick/bin/mt usr/share/tarnwick/bin/mt.exe \
            usr/share/tarnwick/pics/tarnwickbanner.png \
            usr/share/tarnwick/examples/sensorlib/sensorlib.h usr/share/tarnwick/examples/sensorlib/sensorlib.dll \
            usr/share/tarnwick/examples/sensorlib/x64/sensorlib.dll \
            usr/share/applications/tarnwick-gui.desktop usr/share/icons/hicolor/scalable/apps/tarnwick-gui.svg \
            usr/share/man/man1/tarnwick.1.gz usr/share/doc/tarnwick/guide.md; do
  [ -e "$root/$file" ] && pass "$file" || fail "$file missing"
done
# Programs only in bin/: no pictures or other data among them.
extra=$(find "$root/usr/bin" -mindepth 1 ! -name tarnwick ! -name tarnwick-gui)
[ -z "$extra" ] && pass "usr/bin holds only the two programs" || fail "usr/bin holds $extra"
grep -q '^Exec=tarnwick-gui$' "$root/usr/share/applications/tarnwick-gui.desktop" \
  && grep -q '^Icon=tarnwick-gui$' "$root/usr/share/applications/tarnwick-gui.desktop" \
  && pass "desktop entry starts tarnwick-gui with its icon" || fail "desktop entry"
manual=$(zcat "$root/usr/share/man/man1/tarnwick.1.gz")
for section in OPTIONS EXAMPLES "EXIT STATUS" ENVIRONMENT TARNWICK_REGISTRY TARNWICK_WINE INCLUDE; do
  [[ "$manual" == *"$section"* ]] && pass "manual page: $section" || fail "manual page lacks $section"
done

# The unpacked TarnwickGui starts (its libraries are the system's Qt).
if command -v xvfb-run >/dev/null; then
  if xvfb-run --auto-servernum bash "$(dirname "$0")/../gui/gui_starts.sh" "$root/usr/bin/tarnwick-gui" \
       >"$work/gui.txt" 2>&1; then
    pass "usr/bin/tarnwick-gui starts"
  else
    fail "usr/bin/tarnwick-gui: $(cat "$work/gui.txt")"
  fi
fi

grep -qi installpath "$share/registry.reg" && fail "registry.reg names a folder: $(cat "$share/registry.reg")" \
  || pass "registry.reg names no installation folder"

# The unpacked program on the packaged example, as the manual page shows it,
# with nothing but its own files.
job="$work/job"
mkdir -p "$job"
cp "$share/examples/sensorlib/sensorlib.h" "$share/examples/sensorlib/sensorlib.dll" "$job/"
(cd "$job" && env -u TARNWICK_REGISTRY "$root/usr/bin/tarnwick" -v "$job/sensorlib.h") \
  >"$work/run.txt" 2>&1 </dev/null
status=$?
[ $status -eq 0 ] && pass "exit code 0" || fail "exit code $status"
[ "$(tail -c 15 "$work/run.txt")" = "Wrapper success" ] && pass "ends with Wrapper success" \
  || fail "run does not end with Wrapper success"
# Every tool the run started is the unpacked one.
if grep -q '^>>> "/usr/share/tarnwick' "$work/run.txt" || grep -qF "$build/data" "$work/run.txt"; then
  fail "the run used tools outside the scratch root"
else
  pass "tools from the scratch root"
fi
for product in sensorlib_32.exe sensorlib_64.dll sensorlib_stub.dll sensorlib_proxy.dll \
               sensorlib_reg.bat sensorlib_unreg.bat sensorlib_crossing.txt sensorlib_crossing.html; do
  [ -s "$job/Wrapper_sensorlib/$product" ] && pass "product $product" || fail "product $product missing"
done

if [ $failures -ne 0 ]; then
  echo "---- run output"
  cat "$work/run.txt"
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

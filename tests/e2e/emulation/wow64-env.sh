#!/bin/bash
# Runs 32-bit Windows programs under Wine on a kernel that cannot execute
# 32-bit x86 code: Wine's i386 loader runs under qemu-i386.
#
# Source it, then:
#   wow64_env_setup <loader dir> <preload dir>
#       makes a private copy of Wine's loader directory in <loader dir>
#       (skipped when present) and exports WINE64, WINESERVER64 and
#       LD_PRELOAD for tests/wine/wine-env.sh, whose functions then create,
#       start, stop and run a prefix that runs both bitnesses;
#       <preload dir> holds lib/i386-linux-gnu/libtarnwick_trapfix.so and
#       its empty 64-bit twin lib/x86_64-linux-gnu/libtarnwick_trapfix.so.
#   wow64_env_create <prefix dir>
#       a fresh prefix with a filled syswow64 (wine_env_create with Wine's
#       32-bit DLL folder on WINEDLLPATH; afterwards it is not needed).
#
# Settings: TARNWICK_QEMU_I386 (default /opt/tarnwick-qemu/usr/bin/qemu-i386,
# where tests/e2e/install-emulation.sh puts it).
#
# How it works: the 64-bit loader starts a 32-bit program by exec'ing
# "<its dir>/wine-preloader <its dir>/wine args...". Debian ships no
# preloader, so the copy holds a script in that slot that runs the i386
# loader under QEMU (WINELOADERNOEXEC keeps that loader from re-exec'ing
# itself). The copies of wine64 and wine find their DLLs and the wineserver
# through paths relative to their own folder, hence the symlinks. The
# system's /usr/lib/wine is left untouched.

: "${TARNWICK_QEMU_I386:=/opt/tarnwick-qemu/usr/bin/qemu-i386}"

wow64_env_setup() {
  local root=${1:?loader folder missing} preload=${2:?preload folder missing}
  local bin=$root/lib/wine
  if [ ! -x "$bin/wine-preloader" ]; then
    rm -rf "$root"
    mkdir -p "$bin" "$root/share"
    cp /usr/lib/wine/wine64 /usr/lib/wine/wine "$bin/"
    ln -s /usr/lib/x86_64-linux-gnu "$root/lib/x86_64-linux-gnu"
    ln -s /usr/lib/i386-linux-gnu "$root/lib/i386-linux-gnu"
    ln -s /usr/share/wine "$root/share/wine"
    printf '#!/bin/sh\nexec /usr/lib/wine/wineserver64 "$@"\n' >"$bin/wineserver"
    printf '#!/bin/sh\nWINELOADERNOEXEC=1 exec "%s" -L / "$@"\n' "$TARNWICK_QEMU_I386" \
      >"$bin/wine-preloader.new"
    chmod +x "$bin/wineserver" "$bin/wine-preloader.new"
    mv "$bin/wine-preloader.new" "$bin/wine-preloader"
  fi
  export WINE64=$bin/wine64
  export WINESERVER64=/usr/lib/wine/wineserver64
  # $LIB is expanded by the dynamic loader of each process: the i386 loader
  # under QEMU gets the trap fix, 64-bit processes its empty twin.
  export LD_PRELOAD="$preload/\$LIB/libtarnwick_trapfix.so"
}

wow64_env_create() {
  local prefix=${1:?prefix folder missing}
  WINEDLLPATH=/usr/lib/i386-linux-gnu/wine wine_env_create "$prefix" || return 1
  if [ ! -f "$prefix/drive_c/windows/syswow64/regsvr32.exe" ]; then
    echo "wow64-env: $prefix has no 32-bit system folder" >&2
    return 1
  fi
}

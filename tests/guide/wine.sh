#!/bin/bash
# `wine` for the guide's Wine commands on a kernel that cannot run 32-bit x86
# code: Wine's 64-bit loader with the end-to-end suite's emulation of the
# 32-bit side (tests/e2e/emulation). The guide sets WINEPREFIX itself.
#
# Settings (environment): GUIDE_WINE_LOADER (a folder for the private copy of
# Wine's loader), GUIDE_WINE_PRELOAD (the folder with the trap-number fix the
# end-to-end suite builds), TARNWICK_QEMU_I386.
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
# shellcheck source=../e2e/emulation/wow64-env.sh
. "$here/../e2e/emulation/wow64-env.sh"
wow64_env_setup "${GUIDE_WINE_LOADER:?}" "${GUIDE_WINE_PRELOAD:?}" || exit 1
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# A new prefix gets its 32-bit system folder from Wine's i386 DLLs.
if [ "${1:-}" = wineboot ]; then
  export WINEDLLPATH=/usr/lib/i386-linux-gnu/wine
fi
exec "$WINE64" "$@"

#!/bin/bash
# A headless 64-bit Wine environment for tests that run Windows programs.
#
# Use it as a command:
#   wine-env.sh create <prefix dir>     make a fresh prefix (an earlier
#                                       prefix in that folder is removed)
#   wine-env.sh start <prefix dir>      start the prefix's persistent wineserver
#   wine-env.sh stop <prefix dir>       stop it (waits until it has ended)
#   wine-env.sh run <prefix dir> <program> [args...]
#                                       run a program in the prefix
# or source it and call the functions wine_env_create, wine_env_start,
# wine_env_stop and wine_env_run with the same arguments.
#
# Settings (environment):
#   WINE64        the 64-bit loader (default /usr/lib/wine/wine64; Debian's
#                 `wine` wrapper prefers the 32-bit loader, which not every
#                 kernel can execute)
#   WINESERVER64  the wineserver (default /usr/lib/wine/wineserver64)
#   WINE_ENV_PERSIST  seconds an idle wineserver stays alive after `start`
#                 (default 60)
#
# Why a persistent wineserver: every command starts one when none runs,
# which costs about 3 s; with one kept alive a command costs about 0.2 s.
# Stop it at the end of a test run so that no Wine process outlives it.
#
# Programs run with WINEDEBUG=-all and without the Mono and Gecko installers
# (mscoree, mshtml disabled) so nothing prompts, and without
# winemenubuilder so nothing is written outside the prefix. No X server is
# needed for console programs, regsvr32 and out-of-process COM.
#
# A program started by COM inherits the client's standard output: redirect a
# client's output to a file, or a pipe reader waits until the server ends.

: "${WINE64:=/usr/lib/wine/wine64}"
: "${WINESERVER64:=/usr/lib/wine/wineserver64}"
: "${WINE_ENV_PERSIST:=60}"

wine_env_vars() {
  local prefix=$1
  export WINEPREFIX="$prefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
}

wine_env_create() {
  local prefix=${1:?prefix folder missing}
  case "$prefix" in
    /*) ;;
    *) prefix="$PWD/$prefix" ;;
  esac
  # Only a Wine prefix or an empty folder is replaced, never other data.
  if [ -d "$prefix" ] && [ ! -f "$prefix/system.reg" ] && [ -n "$(ls -A "$prefix")" ]; then
    echo "wine-env: $prefix exists and is not a Wine prefix" >&2
    return 1
  fi
  (
    wine_env_vars "$prefix"
    "$WINESERVER64" -k >/dev/null 2>&1
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    "$WINE64" wineboot --init >/dev/null 2>&1
    "$WINESERVER64" -w
    test -f "$prefix/system.reg" || {
      echo "wine-env: could not create a prefix in $prefix" >&2
      exit 1
    }
  )
}

wine_env_start() {
  local prefix=${1:?prefix folder missing}
  (
    wine_env_vars "$prefix"
    # The server outlives this call: it must not hold the caller's output
    # open, or a test runner reading that pipe waits until the server exits.
    "$WINESERVER64" -p"$WINE_ENV_PERSIST" </dev/null >/dev/null 2>&1
  )
}

wine_env_stop() {
  local prefix=${1:?prefix folder missing}
  (
    wine_env_vars "$prefix"
    "$WINESERVER64" -k >/dev/null 2>&1
    "$WINESERVER64" -w
  )
  return 0
}

wine_env_run() {
  local prefix=${1:?prefix folder missing}
  shift
  (
    wine_env_vars "$prefix"
    exec "$WINE64" "$@"
  )
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  command=${1:-}
  shift || true
  case "$command" in
    create) wine_env_create "$@" ;;
    start) wine_env_start "$@" ;;
    stop) wine_env_stop "$@" ;;
    run) wine_env_run "$@" ;;
    *)
      echo "usage: $0 create|start|stop <prefix dir> | run <prefix dir> <program> [args...]" >&2
      exit 2
      ;;
  esac
fi

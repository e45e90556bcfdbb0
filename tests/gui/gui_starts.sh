#!/bin/sh
# Starts tarnwick-gui on an X server and checks that it is still up after a
# few seconds. Usage: gui_starts.sh <tarnwick-gui>   (run under xvfb-run)
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home QT_QPA_PLATFORM=xcb "$1" &
pid=$!
sleep 3
if kill -0 "$pid" 2>/dev/null; then
  kill "$pid"
  wait "$pid" || true
  echo "tarnwick-gui is up"
  exit 0
fi
wait "$pid" || true
echo "tarnwick-gui ended during start-up" >&2
exit 1

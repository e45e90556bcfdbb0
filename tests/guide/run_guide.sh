#!/bin/bash
# Runs the shell commands of the user guide, so that the guide cannot go
# stale:
#
#   run_guide.sh <guide.md> <work dir> run|wine
#
# Every ```sh block of the guide carries a marker comment on the line before
# it:
#   <!-- guide-test: run -->    run by this script in both modes
#   <!-- guide-test: wine -->   run only in wine mode (needs a Wine prefix
#                               that runs both bitnesses)
#   <!-- guide-test: skip: <why> -->  not run; the reason is shown
# A ```text block marked <!-- guide-test: output --> must equal what the run
# block before it printed, byte for byte apart from carriage returns (files
# the Windows tools write and the output of Windows programs end their
# lines with them).
#
# The blocks run one after another in a fresh home folder inside the work
# dir, each with `set -euo pipefail`; the working directory and exported
# variables carry over from block to block. `tarnwick` is this build's
# program (GUIDE_TARNWICK). In wine mode `wine` is GUIDE_WINE (a loader
# that runs both bitnesses) and `wineserver` Wine's 64-bit server. Exit status 0 passed, 1 failed, 77 skipped.
set -u
guide=${1:?guide missing}
work=${2:?work folder missing}
mode=${3:?mode missing}
tarnwick=${GUIDE_TARNWICK:?GUIDE_TARNWICK missing}

if [ "$mode" = wine ] && [ -z "${GUIDE_WINE:-}" ]; then
  echo "no Wine loader that runs both bitnesses: skipped"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/blocks" "$work/home" "$work/bin"
ln -s "$tarnwick" "$work/bin/tarnwick"
if [ "$mode" = wine ]; then
  ln -s "$GUIDE_WINE" "$work/bin/wine"
  ln -s /usr/lib/wine/wineserver64 "$work/bin/wineserver"
fi

# Cut the guide into blocks: NNN.sh (with NNN.kind) and NNN.expected.
awk -v dir="$work/blocks" '
  /^<!-- guide-test: / {
    marker = $0
    sub(/^<!-- guide-test: /, "", marker)
    sub(/ -->$/, "", marker)
    next_kind = marker
    next
  }
  /^```/ && !inside {
    inside = 1
    info = substr($0, 4)
    kind = next_kind
    next_kind = ""
    if (info == "sh" || kind == "output") {
      count++
      name = sprintf("%s/%03d", dir, count)
      if (kind == "") kind = "unmarked"
      if (kind == "output") file = name ".expected"
      else { file = name ".sh"; print kind > (name ".kind"); close(name ".kind") }
      printf "" > file
    } else {
      file = ""
    }
    next
  }
  /^```/ && inside { inside = 0; if (file != "") close(file); file = ""; next }
  inside && file != "" { print >> file }
' "$guide"

# The Wine part leaves no wineserver running and no prefix (some 700 MB)
# behind.
stop_wine() {
  (
    # shellcheck disable=SC1091
    source "$work/state.env"
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
      /usr/lib/wine/wineserver64 -k
      /usr/lib/wine/wineserver64 -w
      rm -rf "$WINEPREFIX"
    fi
  ) >/dev/null 2>&1
}
if [ "$mode" = wine ]; then
  trap stop_wine EXIT
fi

export HOME="$work/home"
export PATH="$work/bin:$PATH"
cd "$HOME"
export -p > "$work/state.env"
pwd > "$work/state.cwd"

ran=0
previous_output=
for block in "$work"/blocks/*; do
  case "$block" in
    *.expected)
      # The output of a block this mode does not run.
      if [ "$previous_output" = none ]; then
        continue
      fi
      if [ -z "$previous_output" ]; then
        echo "FAIL: output block $(basename "$block") follows no run block"
        exit 1
      fi
      tr -d '\r' < "$previous_output" > "$previous_output.lf"
      if ! diff -u "$block" "$previous_output.lf"; then
        echo "FAIL: the output of $(basename "$previous_output" .out) differs from the guide"
        exit 1
      fi
      echo "ok: output of $(basename "$previous_output" .out) as in the guide"
      previous_output=
      continue
      ;;
    *.kind) continue ;;
  esac
  number=$(basename "$block" .sh)
  kind=$(cat "$work/blocks/$number.kind")
  previous_output=none
  case "$kind" in
    run) ;;
    wine) [ "$mode" = wine ] || continue ;;
    skip:*) echo "not run: block $number (${kind#skip: })"; continue ;;
    *) echo "FAIL: block $number has no or an unknown guide-test marker: $kind"; exit 1 ;;
  esac
  echo "---- block $number"
  sed 's/^/  $ /' "$block"
  output="$work/blocks/$number.out"
  (
    # shellcheck disable=SC1090
    source "$work/state.env"
    cd "$(cat "$work/state.cwd")"
    set -euo pipefail
    # shellcheck disable=SC1090
    source "$block"
    export -p > "$work/state.env"
    pwd > "$work/state.cwd"
  ) > "$output" 2>&1
  status=$?
  cat "$output"
  [ -z "$(tail -c 1 "$output")" ] || echo
  if [ $status -ne 0 ]; then
    echo "FAIL: block $number ended with status $status"
    exit 1
  fi
  previous_output=$output
  ran=$((ran + 1))
done
[ $ran -gt 0 ] || { echo "FAIL: no block ran"; exit 1; }
echo "all $ran blocks ran"

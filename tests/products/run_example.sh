#!/bin/bash
# One whole tarnwick run on a copy of the bundled example, recorded for the
# product checks (test_products) to inspect:
#
#   run_example.sh <tarnwick> <example dir> <work dir> normal|reversed|register
#
#   normal    the README's main command: the 32-bit DLL beside its header,
#             build and product directory derived from the header's folder
#   reversed  option X: the 64-bit DLL in x64/, named with -d:, separate
#             build (-b:) and output (-o:) paths
#   register  as normal, with options R and A; when Wine is installed the
#             registration runs in a fresh prefix of its own
#
# The work directory is made afresh; the run leaves stdout.txt, stderr.txt
# and exit_code.txt there. This script fails only when it cannot prepare the
# run; what the run did is for the checks to judge.
set -u

tarnwick=${1:?tarnwick program missing}
example=${2:?example directory missing}
work=${3:?work directory missing}
kind=${4:?run kind missing}

# A generous bound, so a registration that waits for input cannot hang the
# suite; 124 in exit_code.txt means it was hit.
: "${PRODUCTS_RUN_TIMEOUT:=840}"

rm -rf "$work"
mkdir -p "$work" || exit 1
cp "$example/sensorlib.h" "$work/" || exit 1

arguments=(-v)
case "$kind" in
  normal)
    cp "$example/sensorlib.dll" "$work/" || exit 1
    ;;
  reversed)
    mkdir -p "$work/x64" || exit 1
    cp "$example/x64/sensorlib.dll" "$work/x64/" || exit 1
    arguments+=(-x "-d:$work/x64/sensorlib.dll" "-b:$work/build" "-o:$work/out")
    ;;
  register)
    cp "$example/sensorlib.dll" "$work/" || exit 1
    arguments+=(-r -a)
    ;;
  *)
    echo "run_example.sh: unknown run kind '$kind'" >&2
    exit 2
    ;;
esac
arguments+=("$work/sensorlib.h")

prefix=
if [ "$kind" = register ] && [ -x "${WINE64:-/usr/lib/wine/wine64}" ]; then
  wine_env="$(dirname "$0")/../wine/wine-env.sh"
  # shellcheck source=../wine/wine-env.sh
  source "$wine_env"
  prefix="$work/wineprefix"
  wine_env_create "$prefix" || exit 1
  wine_env_start "$prefix" || exit 1
  # The prefix (some 700 MB) goes when the run is over.
  trap 'wine_env_stop "$prefix"; rm -rf "$prefix"' EXIT
  wine_env_vars "$prefix"
fi

cd "$work" || exit 1
timeout --kill-after=20 "$PRODUCTS_RUN_TIMEOUT" "$tarnwick" "${arguments[@]}" \
  > "$work/stdout.txt" 2> "$work/stderr.txt" < /dev/null
echo $? > "$work/exit_code.txt"
if [ -n "$prefix" ]; then
  echo "$prefix" > "$work/wine_prefix.txt"
fi
exit 0

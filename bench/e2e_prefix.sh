# Sourced by the benchmarks that run on the end-to-end suite's prefix, with
# $root, $e2e and $work set: Wine's loaders of both bitnesses, winpath, and
# the prefix's wineserver, started unless one runs already (the suite's, or
# another benchmark's, which is left running).
. "$root/tests/wine/wine-env.sh"
. "$root/tests/e2e/emulation/wow64-env.sh"
wow64_env_setup "$work/loader" "$e2e/preload"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

if wine_env_start "$work/prefix"; then
  trap 'wine_env_stop "$work/prefix"' EXIT
fi

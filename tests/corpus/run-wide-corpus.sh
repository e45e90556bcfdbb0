#!/bin/bash
# The whole runs of the wide corpus (wide-corpus.txt), side by side: each
# header through tarnwick -i, midl and a whole run that builds the six
# products. CI checks these headers only up to the IDL file; run this before
# resolving work on the front end or the generators.
#
#   tests/corpus/run-wide-corpus.sh [build dir] [parallel runs]
#
# Each case's output lands in <build dir>/tests/corpus/wide/<name>.log; the
# summary lists every case that did not pass and whether expected-failures.txt
# expects it, then ends with "N passed, N failed". The script fails when a
# case fails unexpectedly or a listed case passes (then take it off the list).
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd) || exit 1
jobs=${2:-$(nproc)}
tarnwick=$build/driver/tarnwick
bin=$build/data/bin
out=$build/tests/corpus/wide
mkdir -p "$out"
rm -f "$out"/*.status

run_case() {
  local line=$1 name fields
  IFS='|' read -r -a fields <<< "${line//@/$here}"
  name=${fields[0]}
  bash "$here/run_corpus_case.sh" "$tarnwick" "$bin" "$out/work/$name" "${fields[@]:1}" > "$out/$name.log" 2>&1
  echo $? > "$out/$name.status"
}
export -f run_case
export here tarnwick bin out

grep -v -e '^#' -e '^$' "$here/wide-corpus.txt" | xargs -d '\n' -P "$jobs" -I{} bash -c 'run_case "$1"' _ {}

passed=0 failed=0 skipped=0 surprises=0
while IFS='|' read -r name _; do
  case "$name" in ''|'#'*) continue ;; esac
  status=$(cat "$out/$name.status" 2>/dev/null || echo 1)
  expected=$(grep -c "^$name " "$here/expected-failures.txt")
  if [ "$status" = 77 ]; then
    skipped=$((skipped + 1))
    echo "skipped   $name"
  elif [ "$status" = 0 ]; then
    passed=$((passed + 1))
    if [ "$expected" != 0 ]; then
      surprises=$((surprises + 1))
      echo "PASSES    $name (listed in expected-failures.txt)"
    fi
  else
    failed=$((failed + 1))
    if [ "$expected" != 0 ]; then
      echo "expected  $name: $(grep -m1 -E 'FAILED|error' "$out/$name.log")"
    else
      surprises=$((surprises + 1))
      echo "FAILED    $name: $(grep -m1 -E 'FAILED|error' "$out/$name.log")"
    fi
  fi
done < "$here/wide-corpus.txt"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$surprises" = 0 ]

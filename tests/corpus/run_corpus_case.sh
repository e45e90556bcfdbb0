#!/bin/bash
# One case of the header corpus: a real library header, copied with its
# siblings into a fresh folder, goes through tarnwick -i, the IDL file it
# gives compiles with the stand-in midl for both bitnesses, and a whole run
# (no DLL: the server is linked without ordinals) builds the six products.
# With --idl-only the case stops after midl (the quick check of the wide
# corpus; run-wide-corpus.sh makes the whole runs).
#
#   run_corpus_case.sh [--idl-only] <tarnwick> <bin dir> <work dir> <header> [sibling...]
#
# A sibling is a file or a folder. One inside the header's folder keeps its
# place relative to the header (umbrella headers include "lib/part.h"); one
# written as <include folder>//<path> is placed at <path> beside the header
# (/usr/include//ogg/ogg.h for "#include <ogg/ogg.h>"); any other is copied
# beside the header.
#
# It prints how many of the header's functions cross and, for the others,
# how many each reason of W2405 keeps back, and checks that the crossing
# report's summary says the same.
#
# Exits 77 (skipped) when the header is not installed or when the mingw-w64
# C compiler itself does not accept it for 32-bit Windows.
set -u

idl_only=0
if [ "${1:-}" = --idl-only ]; then
  idl_only=1
  shift
fi
tarnwick=${1:?tarnwick program missing}
bin=${2:?stand-in tool folder missing}
work=${3:?work directory missing}
header=${4:?header missing}
shift 4

for file in "$header" "$@"; do
  if [ ! -e "$file" ]; then
    echo "SKIPPED: $file is not installed"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work" || exit 1
header_dir=$(dirname "$header")
cp "$header" "$work/" || exit 1
for sibling in "$@"; do
  case "$sibling" in
    *//*) place="$work/${sibling#*//}" ;;
    "$header_dir"/*) place="$work/${sibling#"$header_dir"/}" ;;
    *) place="$work/$(basename "$sibling")" ;;
  esac
  mkdir -p "$(dirname "$place")" || exit 1
  cp -r "$sibling" "$place" || exit 1
done
name=$(basename "$header")
base=${name%.*}

if ! i686-w64-mingw32-gcc -fsyntax-only -x c -I "$work" "$work/$name" 2> "$work/gcc.txt"; then
  echo "SKIPPED: i686-w64-mingw32-gcc does not accept $name:"
  head -n 5 "$work/gcc.txt"
  exit 77
fi

# As a user gives a library's include folder: the siblings are found by
# "#include <...>" too.
export INCLUDE="$work"
"$tarnwick" -V -i "$work/$name" > "$work/stdout.txt" 2> "$work/stderr.txt"
status=$?
if [ $status -ne 0 ] || ! grep -q "Wrapper success" "$work/stdout.txt"; then
  grep -v '^>>> ' "$work/stdout.txt"
  echo "FAILED: tarnwick -i exited $status"
  cat "$work/stderr.txt"
  exit 1
fi

# The interface has one method per function that crosses, beside the
# wrapper's services, the callback interface's methods and those that call the
# functions the DLL hands back; each other function has its W2405 line, whose reason
# names a parameter (left out here, so that one line counts all of a kind).
# The IDL file is named for the header's name made an identifier.
idl_name=$(printf '%s' "$base" | sed -e 's/[^A-Za-z0-9_]/_/g' -e 's/^[0-9]/_&/')
idl="$work/Wrapper_$base/Wrapper_idl/$idl_name.idl"
services="^ *HRESULT __stdcall (PidWatchDog|${idl_name}_(ReadMem|WriteMem|AllocHeap|FreeHeap)|Callback[0-9]+|tarnwick_call_[0-9]+)\\("
crossing=$(grep '^ *HRESULT ' "$idl" | grep -c -v -E "$services")
held_back=$(grep -c '^Warning W2405 ' "$work/stdout.txt")
summary=$(
  echo "$crossing of $((crossing + held_back)) functions cross"
  grep '^Warning W2405 ' "$work/stdout.txt" |
    sed -e 's/.* is not forwarded (\(.*\)); its export only fails$/\1/' -e 's/\(parameter\) [A-Za-z_0-9]*$/\1/' \
        -e 's/^\(array parameter\) [A-Za-z_0-9]* \(without size\)$/\1 \2/' \
        -e 's/^\(callback parameter\) [A-Za-z_0-9]*: .*$/\1/' \
        -e 's/^\(function pointer result\): .*$/\1/' \
        -e 's/^\(pointer to a callback in parameter\) [A-Za-z_0-9]*: .*$/\1/' |
    sort | uniq -c | sort -k1,1rn -k2 | sed 's/^ *\([0-9]*\) \(.*\)/  \1: \2/'
)
printf '%s\n' "$summary"

# The crossing report's summary (the lines after its title, up to the first
# empty one) says the same.
report="$work/Wrapper_$base/Wrapper_idl/${base}_crossing.txt"
if [ ! -s "$report" ]; then
  echo "FAILED: no crossing report $report"
  exit 1
fi
report_summary=$(tr -d '\r' < "$report" | sed -n '2,/^$/p' | sed '/^$/d')
if [ "$(printf '%s\n' "$report_summary" | sort)" != "$(printf '%s\n' "$summary" | sort)" ]; then
  echo "FAILED: the crossing report's summary differs from the W2405 lines:"
  printf '%s\n' "$report_summary"
  exit 1
fi

for target in win32 amd64; do
  out="$work/midl-$target"
  mkdir -p "$out"
  if ! "$bin/midl" /Os /nologo /client none "/$target" /out "$out" "$idl" > "$out/log.txt" 2>&1; then
    echo "FAILED: midl /$target rejects $idl:"
    cat "$out/log.txt"
    exit 1
  fi
done
if [ $idl_only -eq 1 ]; then
  echo "PASSED: $name (IDL file)"
  exit 0
fi
"$tarnwick" "$work/$name" > "$work/whole.txt" 2> "$work/whole-stderr.txt"
status=$?
tail -n 3 "$work/whole.txt"
if [ $status -ne 0 ] || ! grep -q "Wrapper success" "$work/whole.txt"; then
  echo "FAILED: the whole run exited $status"
  grep -E '^(Error|Fatal)' "$work/whole.txt" | head -n 5
  head -n 30 "$work/whole-stderr.txt"
  exit 1
fi
products="$work/Wrapper_$base"
for product in "${base}_32.exe" "${base}_64.dll" "${base}_stub.dll" "${base}_proxy.dll" "${base}_reg.bat" \
               "${base}_unreg.bat"; do
  if [ ! -s "$products/$product" ]; then
    echo "FAILED: no product $product"
    exit 1
  fi
done
echo "PASSED: $name"

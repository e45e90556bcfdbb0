#!/bin/bash
# One case of the header corpus: a real library header, copied with its
# siblings into a fresh folder, goes through tarnwick -i, the IDL file it
# gives compiles with the stand-in midl for both bitnesses, and a whole run
# (no DLL: the server is linked without ordinals) builds the six products.
#
#   run_corpus_case.sh <tarnwick> <bin dir> <work dir> <header> [sibling...]
#
# Exits 77 (skipped) when the header is not installed or when the mingw-w64
# C compiler itself does not accept it for 32-bit Windows.
set -u

tarnwick=${1:?tarnwick program missing}
bin=${2:?stand-in tool folder missing}
work=${3:?work directory missing}
header=${4:?header missing}
shift 4

for file in "$header" "$@"; do
  if [ ! -f "$file" ]; then
    echo "SKIPPED: $file is not installed"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work" || exit 1
cp "$header" "$@" "$work/" || exit 1
name=$(basename "$header")
base=${name%.*}

if ! i686-w64-mingw32-gcc -fsyntax-only -x c -I "$work" "$work/$name" 2> "$work/gcc.txt"; then
  echo "SKIPPED: i686-w64-mingw32-gcc does not accept $name:"
  head -n 5 "$work/gcc.txt"
  exit 77
fi

"$tarnwick" -i "$work/$name" > "$work/stdout.txt" 2> "$work/stderr.txt"
status=$?
cat "$work/stdout.txt"
if [ $status -ne 0 ] || ! grep -q "Wrapper success" "$work/stdout.txt"; then
  echo "FAILED: tarnwick -i exited $status"
  cat "$work/stderr.txt"
  exit 1
fi

idl="$work/Wrapper_$base/Wrapper_idl/$base.idl"
for target in win32 amd64; do
  out="$work/midl-$target"
  mkdir -p "$out"
  if ! "$bin/midl" /Os /nologo /client none "/$target" /out "$out" "$idl" > "$out/log.txt" 2>&1; then
    echo "FAILED: midl /$target rejects $idl:"
    cat "$out/log.txt"
    exit 1
  fi
done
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

# Mends widl 7.0's interpreted (-Oif) proxy code for [out] pointer-to-pointer
# parameters such as [out, ref, string] char **retval. Run as
#   awk -f fix_widl_out_pointers.awk NAME_p.c NAME_p.c > fixed_p.c
# (the file twice: the first pass reads the type format string).
#
# widl describes such a parameter as
#   /* N (char **) */  0x11, 0x14, NdrFcShort(0x2),   outer FC_RP, pointer_deref
#   /* N+4 (char *) */ 0x11, 0x8, ...                  inner pointer
# but gives the parameter the type offset N+4 instead of N, so the caller
# receives NULL with S_OK (or 0x800706C6), and it applies `ref` to the
# inner pointer too. Both are corrected: the parameter gets offset N and the
# inner pointer becomes unique (FC_UP), which lets a NULL result through.

function hex4(value) { return sprintf("0x%x", value) }

FNR == NR {
  if (match($0, /^\/\* [0-9]+ \(.*\*\*\) \*\/$/)) {
    split($0, words, " ")
    candidate = words[2] + 0
    next
  }
  if (candidate != "" && $0 ~ /0x11, 0x14,/) {
    double_pointer = candidate
    next
  }
  if (double_pointer != "" && $0 ~ /NdrFcShort\(0x2\),[ \t]*\/\* Offset= 2/) {
    inner[double_pointer + 4] = double_pointer
  }
  candidate = ""
  double_pointer = ""
  next
}

{
  if ($0 ~ /\/\* flags: .*out/) {
    out_parameter = 1
  } else if (out_parameter && match($0, /\/\* type offset = [0-9]+ \*\//)) {
    offset = substr($0, RSTART + 16, RLENGTH - 19) + 0
    if (offset in inner) {
      sub(/NdrFcShort\(0x[0-9a-fA-F]+\)/, "NdrFcShort(" hex4(inner[offset]) ")")
      sub(/type offset = [0-9]+/, "type offset = " inner[offset])
    }
    out_parameter = 0
  } else if ($0 ~ /\/\* flags: /) {
    out_parameter = 0
  }
  if (match($0, /^\/\* [0-9]+ \(.*\) \*\/$/)) {
    split($0, words, " ")
    pending_inner = ((words[2] + 0) in inner)
  } else if (pending_inner && $0 ~ /0x11, 0x8,/) {
    sub(/0x11, 0x8,/, "0x12, 0x8,")
    sub(/FC_RP/, "FC_UP")
    pending_inner = 0
  } else {
    pending_inner = 0
  }
  print
}

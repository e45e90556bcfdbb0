/* "signed" alone for int (z3's Z3_mk_fpa_numeral_int). */
signed __stdcall numeral_int(signed v, unsigned u);

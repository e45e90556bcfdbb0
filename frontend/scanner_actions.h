// What the generated scanner's rules call: position keeping, literal
// conversion and the input reader. Only scanner.l and scanner.cpp use this.
#pragma once

#include <cstddef>

#include "frontend/frontend.h"

namespace tarnwick {

// Positions: apply the token's characters to the running position and mark
// where it starts.
void mark_token(FrontEnd& fe, const char* text, size_t length);
void skip_block_comment(FrontEnd& fe, const char* text, size_t length, bool closed);
void skip_line_comment(FrontEnd& fe, const char* text, size_t length);
void read_line_directive(FrontEnd& fe, void* flex_state);
void report_illegal_character(FrontEnd& fe);

// Token values; each returns the token number (ERROR after a malformed literal).
int identifier_token(FrontEnd& fe, const char* text, size_t length);
int integer_token(FrontEnd& fe, const char* digits, int base);
int character_token(FrontEnd& fe, const char* text);
int floating_token(FrontEnd& fe, const char* text);
int string_token(FrontEnd& fe, const char* text, size_t length);
int pragma_token(FrontEnd& fe, const char* text, size_t length);
int asm_token(FrontEnd& fe, const char* text, size_t length);

// The parenthesised group of "__declspec(", "__pragma(" or "_Pragma(", read
// piece by piece so that nesting and strings may run to any length. `start`
// is the keyword with its "("; a declspec keeps the text between the outer
// parentheses, the pragma forms are dropped.
void begin_group(FrontEnd& fe, const char* start, size_t length, bool keep);
void extend_group(FrontEnd& fe, const char* text, size_t length);
void open_nested_group(FrontEnd& fe);
// At a ")": 0 while the group is still open; when it closes, DECLSPEC for a
// kept group and -1 for a dropped one.
int close_group(FrontEnd& fe);
// The input ended inside a group: DECLSPEC with the text so far for a kept
// group (the parser then reports the end of input), else 0.
int end_group_at_end_of_input(FrontEnd& fe);

// Input: fills `buffer` with up to max_size bytes, 0 at the end.
size_t read_scanner_input(FrontEnd& fe, char* buffer, size_t max_size);
// A failure of the input machinery: its text on standard error, exit code 2.
[[noreturn]] void scanner_input_failure(FrontEnd& fe, const char* message);

// The generated scanner's own entry points (scanner.l).
int scanner_read_char(void* flex_state);
void* create_flex_state(FrontEnd& fe);
void destroy_flex_state(void* flex_state);
int scan_next(void* flex_state);

}  // namespace tarnwick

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
int declspec_token(FrontEnd& fe, const char* text, size_t length);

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

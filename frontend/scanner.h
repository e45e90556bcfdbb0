// The scanner: turns the preprocessed header into the parser's tokens.
//
// next_token returns the token number (the parser's token kinds, character
// tokens as their character code, 0 at end of input) and leaves the value in
// fe.token_value and the position in fe.token_location.
#pragma once

#include <cstdio>
#include <string>

#include "frontend/frontend.h"

namespace tarnwick {

// Where the scanner reads from: an open stream or a text held in memory.
struct ScannerState {
    void* flex_state = nullptr;  // the generated scanner's own record
    std::FILE* stream = nullptr;
    std::string text;
    size_t text_offset = 0;
    bool at_end = false;
    // The decoded bytes of a string literal and the digits or file name of a
    // line directive, reused from token to token.
    std::string literal_text;
    // The "__declspec(...)" or pragma group being read: its text so far
    // (reused from group to group), open parentheses, and whether it is kept.
    std::string group_text;
    int group_depth = 0;
    bool group_kept = false;
    // The token returned last, and a token read ahead to be returned next.
    int previous_token = 0;
    int pending_token = -1;
    NodeWord pending_value[6] = {};
    SourceLocation pending_location;
    // Chunks handed to the generated scanner: it matches a token that spans
    // chunks again from its start, so within a long token this must grow
    // only with the logarithm of its length.
    size_t input_reads = 0;
    ~ScannerState();
};

void begin_scan(FrontEnd& fe, std::FILE* input);
void begin_scan_text(FrontEnd& fe, const std::string& text);
int next_token(FrontEnd& fe);

// The generated parser: reads tokens until the end of input; 0 accepted,
// 1 syntax error, 2 stacks exhausted.
int parse_header(FrontEnd& fe);

// Token values as the scanner leaves them in fe.token_value.
inline NamePair token_name(const FrontEnd& fe) { return {fe.token_value[0].text, fe.token_value[1].number}; }

}  // namespace tarnwick

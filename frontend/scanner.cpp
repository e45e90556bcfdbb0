// The scanner's actions: positions, literal conversion, line directives and
// the input reader behind the generated token rules (scanner.l).
#include "frontend/scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/constants.h"
#include "frontend/layout.h"
#include "frontend/parser.hpp"
#include "frontend/scanner_actions.h"

namespace tarnwick {

namespace {

// The longest number or file name a line directive keeps; longer ones are
// cut at this length.
constexpr size_t LINE_DIRECTIVE_BUFFER = 65536;

// Moves the end of a location past one character: a line feed starts the next line at column 0,
// and a tab jumps to the next multiple of 8, so column 5 becomes 8 and column 8 becomes 16.
void apply_char(SourceLocation& at, char c) {
    if (c == '\n') {
        // A line directive may set the largest line number; the lines after
        // it keep that number rather than wrap around to negative ones.
        if (at.last_line < INT32_MAX) ++at.last_line;
        at.last_column = 0;
    } else if (c == '\t') {
        at.last_column = at.last_column + 8 - at.last_column % 8;
    } else {
        ++at.last_column;
    }
}

// Clears every word of the token value first, so words that the ConstValue does not cover read as
// zero rather than as what the previous token left there.
void set_constant_value(FrontEnd& fe, const ConstValue& value) {
    std::memset(fe.token_value, 0, sizeof fe.token_value);
    std::memcpy(fe.token_value, &value, sizeof value);
}

// Reports at the current token's location and returns TOK_ERROR, so a literal action can end with
// a single return of this call.
int report_literal_error(FrontEnd& fe, int code, const char* text) {
    report_message(fe.diag, code, text, &fe.token_location);
    return TOK_ERROR;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// Returns -1 for anything that is not a hex digit; is_digit_of_base and the escape decoder rely on
// that to stop.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escape sequence after a backslash; `p` moves past it.
unsigned char decode_escape(const char*& p) {
    // An octal escape takes at most three digits and the result is kept modulo 256: "\101" gives
    // 65, and "\0" followed by "1" reads as the single value 1 because both digits belong to the
    // escape.
    char c = *p;
    if (is_octal_digit(c)) {
        unsigned value = 0;
        for (int digits = 0; digits < 3 && is_octal_digit(*p); ++digits, ++p) value = value * 8 + unsigned(*p - '0');
        return static_cast<unsigned char>(value);
    }
    ++p;
    // Letters are folded to lower case, so "\N" decodes as a line feed just like "\n". Any other
    // character, such as a quote or a backslash, stands for itself. "\x" reads at most two hex
    // digits and yields 0 when none follow.
    switch (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case 'x': {
        unsigned value = 0;
        for (int digits = 0; digits < 2 && hex_digit_value(*p) >= 0; ++digits, ++p) {
            value = value * 16 + unsigned(hex_digit_value(*p));
        }
        return static_cast<unsigned char>(value);
    }
    default: return static_cast<unsigned char>(c);
    }
}

// For example, '9' is not a digit of base 8 and 'a' is not a digit of base 10.
bool is_digit_of_base(char c, int base) {
    int value = hex_digit_value(c);
    return value >= 0 && value < base;
}

size_t read_input_chunk(FrontEnd& fe, char* buffer, size_t max_size);

// A stream counts as used up at end of file or on a read error; text counts as used up once the
// offset reaches its length.
bool input_exhausted(ScannerState& in) {
    if (in.stream) return std::feof(in.stream) || std::ferror(in.stream);
    return in.text_offset >= in.text.size();
}

}  // namespace

ScannerState::~ScannerState() { destroy_flex_state(flex_state); }

// The end is moved past the first character before the start is copied from it, so the start names
// that character's own line and column. For "int" at column 0 the token spans columns 1 to 3.
void mark_token(FrontEnd& fe, const char* text, size_t length) {
    SourceLocation& at = fe.token_location;
    apply_char(at, text[0]);
    at.first_line = at.last_line;
    at.first_column = at.last_column;
    for (size_t i = 1; i < length; ++i) apply_char(at, text[i]);
}

void skip_block_comment(FrontEnd& fe, const char* text, size_t length, bool closed) {
    SourceLocation& at = fe.token_location;
    at.last_column += 2;
    size_t body_end = closed ? length - 1 : length;
    for (size_t i = 2; i < body_end; ++i) {
        if (text[i] != '*') apply_char(at, text[i]);
    }
    if (closed) at.last_column += 1;
}

void skip_line_comment(FrontEnd& fe, const char* text, size_t length) {
    SourceLocation& at = fe.token_location;
    // The "//" accounts for two columns; the rest of the comment advances the location one
    // character at a time.
    at.last_column += 2;
    for (size_t i = 2; i < length; ++i) apply_char(at, text[i]);
}

// Reads the rest of a line directive of the form `<digits> "file"`. The location is reset so that
// the line after the directive gets the stated number, because the directive's own line feed is
// consumed here without passing through apply_char.
void read_line_directive(FrontEnd& fe, void* flex_state) {
    SourceLocation& at = fe.token_location;
    // A zero from the character reader is treated like end of input.
    auto at_end = [](int c) { return c == EOF || c == 0; };
    std::string& collected = fe.scanner->literal_text;
    collected.clear();
    int c = scanner_read_char(flex_state);
    while (c == ' ' || c == '\t') c = scanner_read_char(flex_state);
    while (c >= '0' && c <= '9') {
        // Digits beyond the buffer length are still read, so the whole number is consumed, but
        // they are not kept.
        if (collected.size() < LINE_DIRECTIVE_BUFFER - 1) collected += static_cast<char>(c);
        c = scanner_read_char(flex_state);
    }
    long line = 0;
    for (char digit : collected) {
        line = line * 10 + (digit - '0');
        // The line number is clamped at every step, which keeps the long from overflowing:
        // "99999999999" becomes 2147483647.
        if (line > 0x7FFFFFFF) line = 0x7FFFFFFF;
    }
    at.first_line = at.last_line = static_cast<int32_t>(line);
    at.first_column = at.last_column = 0;
    // A directive with no quoted file name ends here, having changed only the line number.
    while (c != '"') {
        if (c == '\n' || at_end(c)) return;
        c = scanner_read_char(flex_state);
    }
    collected.clear();
    c = scanner_read_char(flex_state);
    while (c != '"' && !at_end(c)) {
        if (collected.size() < LINE_DIRECTIVE_BUFFER - 1) collected += static_cast<char>(c);
        c = scanner_read_char(flex_state);
    }
    // The collected name is registered as a file, and tokens that follow report that file's index.
    at.file_index = register_file(fe, collected.c_str());
    while (c != '\n' && !at_end(c)) c = scanner_read_char(flex_state);
}

void report_illegal_character(FrontEnd& fe) {
    report_message(fe.diag, msg::ILLEGAL_CHARACTER, msg::ILLEGAL_CHARACTER_TEXT, &fe.token_location);
}

// A name whose visible declaration is a typedef becomes TOK_TYPE_IDENT and carries that
// declaration node; any other name carries its interned text. Both kinds carry the name's bucket
// in the second word.
int identifier_token(FrontEnd& fe, const char* text, size_t length) {
    NamePair name = intern_name(fe, text, length);
    SyntaxNode* visible = lookup_visible(fe, name);
    if (visible && visible->tag == NAME_TYPEDEF) {
        fe.token_value[0].node = visible;
        fe.token_value[1].number = name.bucket;
        return TOK_TYPE_IDENT;
    }
    fe.token_value[0].text = name.text;
    fe.token_value[1].number = name.bucket;
    return TOK_IDENTIFIER;
}

namespace {

// "ll", "LL", "ull", "LLU" and the like: a long long constant, which every
// Windows compiler since 2005 takes. Both l's are of one case.
bool is_long_long_suffix(const char* suffix) {
    // The u's are removed and the rest must be exactly "ll" or "LL". "uLL" and "LLu" pass, "LuL"
    // fails the position check, and "lL" fails because its two l's differ in case.
    std::string rest;
    for (const char* c = suffix; *c; ++c) {
        if (*c != 'u' && *c != 'U') rest += *c;
    }
    const size_t u_count = std::strlen(suffix) - rest.size();
    if (u_count > 1 || (rest != "ll" && rest != "LL")) return false;
    // The u comes first or last, never between the l's.
    return u_count == 0 || suffix[0] == 'u' || suffix[0] == 'U' || suffix[2] == 'u' || suffix[2] == 'U';
}

}  // namespace

// The digits are scanned first to find where the suffix starts. The suffix decides whether the
// value may use all 64 bits.
int integer_token(FrontEnd& fe, const char* digits, int base) {
    const char* p = digits;
    while (is_digit_of_base(*p, base)) ++p;
    // A long long constant keeps its 64 bits; any other stops at the
    // largest unsigned long.
    const bool long_long = is_long_long_suffix(p);
    const uint64_t max_value = long_long ? UINT64_MAX : 0xFFFFFFFFu;
    uint64_t value = 0;
    for (const char* digit = digits; digit != p; ++digit) {
        const uint64_t next = static_cast<uint64_t>(hex_digit_value(*digit));
        const uint64_t radix = static_cast<uint64_t>(base);
        // The value saturates instead of wrapping. For "4294967296" in base 10, the last step has
        // value 429496729 and next 6, and 429496729 exceeds (4294967295-6)/10 = 429496728, so the
        // result is 4294967295.
        value = value > (max_value - next) / radix ? max_value : value * radix + next;
    }
    if (long_long) {
        ConstValue constant;
        constant.value = value;
        // A long long constant is marked unsigned when a u appears anywhere in its suffix.
        constant.flags = static_cast<uint8_t>(CONST_LONG | (std::strpbrk(p, "uU") ? CONST_UNSIGNED : 0));
        constant.form = static_cast<uint8_t>(base);
        set_constant_value(fe, constant);
        return TOK_CONSTANT;
    }
    uint8_t flags = 0;
    // Any other suffix may have at most two characters, and the second must not repeat the kind of
    // the first: "ul" and "lu" pass, while "uu" and "lL" are errors. "ll" never reaches this loop.
    for (int place = 0; p[place] != '\0'; ++place) {
        char c = p[place];
        if (place >= 2) return report_literal_error(fe, msg::ILLEGAL_INTEGER_CONSTANT, msg::ILLEGAL_INTEGER_CONSTANT_TEXT);
        uint8_t bit = (c == 'u' || c == 'U') ? CONST_UNSIGNED : (c == 'l' || c == 'L') ? CONST_LONG : 0;
        if (place == 1 && (flags & bit) != 0) {
            return report_literal_error(fe, msg::ILLEGAL_INTEGER_CONSTANT, msg::ILLEGAL_INTEGER_CONSTANT_TEXT);
        }
        flags |= bit;
    }
    ConstValue constant;
    constant.value = value;
    constant.flags = flags;
    constant.form = static_cast<uint8_t>(base);
    set_constant_value(fe, constant);
    return TOK_CONSTANT;
}

// Handles 'x' and L'x'. The wide form is marked with CONST_LONG. Exactly one character or escape
// must sit between the quotes, so 'ab' is an error.
int character_token(FrontEnd& fe, const char* text) {
    ConstValue constant;
    constant.form = FORM_CHAR;
    if (*text == 'L') {
        constant.flags = CONST_LONG;
        ++text;
    }
    const char* p = text + 1;
    if (*p == '\\') {
        ++p;
        constant.value = decode_escape(p);
    } else {
        constant.value = static_cast<unsigned char>(*p++);
    }
    if (*p != '\'' || p[1] != '\0') {
        return report_literal_error(fe, msg::ILLEGAL_CHARACTER_CONSTANT, msg::ILLEGAL_CHARACTER_CONSTANT_TEXT);
    }
    set_constant_value(fe, constant);
    return TOK_CONSTANT;
}

// strtod reads the number. A one-character suffix is allowed: an f is recorded with the
// CONST_UNSIGNED bit and an l with CONST_LONG. The double's bits are stored in the 64-bit value
// field.
int floating_token(FrontEnd& fe, const char* text) {
    char* rest = nullptr;
    double value = std::strtod(text, &rest);
    uint8_t flags = 0;
    if (*rest == 'f' || *rest == 'F') flags = CONST_UNSIGNED;
    if (*rest == 'l' || *rest == 'L') flags = CONST_LONG;
    if (*rest != '\0' && rest[1] != '\0') {
        return report_literal_error(fe, msg::ILLEGAL_FLOAT_CONSTANT, msg::ILLEGAL_FLOAT_CONSTANT_TEXT);
    }
    ConstValue constant;
    std::memcpy(&constant.value, &value, sizeof value);
    constant.flags = flags;
    constant.form = FORM_FLOATING;
    set_constant_value(fe, constant);
    return TOK_CONSTANT;
}

// Escapes are decoded into a buffer kept in the scanner state and reused for each literal. The
// first unescaped quote must be the last character of the match; otherwise the literal is an
// error. The second word is 1 for an L string and 0 otherwise.
int string_token(FrontEnd& fe, const char* text, size_t length) {
    const char* end = text + length;
    bool wide = *text == 'L';
    const char* p = text + (wide ? 2 : 1);
    std::string& bytes = fe.scanner->literal_text;
    bytes.clear();
    while (p < end && *p != '"') {
        if (*p == '\\') {
            ++p;
            bytes += static_cast<char>(decode_escape(p));
        } else {
            bytes += *p++;
        }
    }
    if (p != end - 1) return report_literal_error(fe, msg::ILLEGAL_STRING, msg::ILLEGAL_STRING_TEXT);
    fe.token_value[0].text = copy_text(fe, bytes.data(), bytes.size());
    fe.token_value[1].number = wide ? 1 : 0;
    return TOK_STRING_LITERAL;
}

int pragma_token(FrontEnd& fe, const char* text, size_t length) {
    fe.token_value[0].text = copy_text(fe, text, length);
    follow_pack_pragma(fe, fe.token_value[0].text);
    return TOK_PRAGMA;
}

int asm_token(FrontEnd& fe, const char* text, size_t length) {
    // The first five characters of the match are dropped and the rest is kept as the token's text.
    fe.token_value[0].text = copy_text(fe, text + 5, length - 5);
    return TOK_ASM;
}

// Starts a parenthesised group at depth 1. The keep flag decides whether the group's text is
// collected and later turned into a token.
void begin_group(FrontEnd& fe, const char* start, size_t length, bool keep) {
    mark_token(fe, start, length);
    ScannerState& in = *fe.scanner;
    in.group_text.clear();
    in.group_depth = 1;
    in.group_kept = keep;
}

// Every character of the group moves the location, whether or not its text is kept.
void extend_group(FrontEnd& fe, const char* text, size_t length) {
    SourceLocation& at = fe.token_location;
    for (size_t i = 0; i < length; ++i) apply_char(at, text[i]);
    ScannerState& in = *fe.scanner;
    if (in.group_kept) in.group_text.append(text, length);
}

void open_nested_group(FrontEnd& fe) {
    ++fe.scanner->group_depth;
    extend_group(fe, "(", 1);
}

namespace {

int finish_group(FrontEnd& fe) {
    ScannerState& in = *fe.scanner;
    fe.token_value[0].number = QUAL_DECLSPEC;
    fe.token_value[1].text = copy_text(fe, in.group_text.data(), in.group_text.size());
    return TOK_DECLSPEC;
}

}  // namespace

// Returns 0 while inner parentheses are still open. When the outermost group closes, it returns a
// TOK_DECLSPEC token if the text was kept, and -1 if it was not.
int close_group(FrontEnd& fe) {
    ScannerState& in = *fe.scanner;
    if (--in.group_depth > 0) {
        extend_group(fe, ")", 1);
        return 0;
    }
    apply_char(fe.token_location, ')');
    return in.group_kept ? finish_group(fe) : -1;
}

// Input that ends inside a kept group still yields a token with the text collected so far; an
// unkept group yields 0.
int end_group_at_end_of_input(FrontEnd& fe) {
    return fe.scanner->group_kept ? finish_group(fe) : 0;
}

size_t read_scanner_input(FrontEnd& fe, char* buffer, size_t max_size) {
    // Dropping carriage returns can empty a one-byte chunk, which the
    // generated scanner would take for the end of input: read again then.
    size_t kept = 0;
    // input_reads counts every attempt, including the retries after a chunk that came back empty.
    do {
        ++fe.scanner->input_reads;
        kept = read_input_chunk(fe, buffer, max_size);
    } while (kept == 0 && !input_exhausted(*fe.scanner));
    return kept;
}

namespace {

size_t read_input_chunk(FrontEnd& fe, char* buffer, size_t max_size) {
    ScannerState& in = *fe.scanner;
    size_t got = 0;
    if (in.stream) {
        got = std::fread(buffer, 1, max_size, in.stream);
        if (got == 0 && std::ferror(in.stream)) scanner_input_failure(fe, "input in flex scanner failed");
    } else {
        // Text input is handed over in pieces of at most max_size, with the offset advanced past
        // each piece.
        got = std::min(max_size, in.text.size() - in.text_offset);
        std::memcpy(buffer, in.text.data() + in.text_offset, got);
        in.text_offset += got;
    }
    // A text-mode stream hands over a carriage return before a line feed as
    // the line feed alone; a carriage return at the end of this chunk needs
    // a look at the next byte.
    size_t kept = 0;
    for (size_t i = 0; i < got; ++i) {
        // A NUL byte is the generated scanner's end-of-buffer mark: each one
        // inside a token makes it match the token again from its start, in
        // time quadratic in a long token full of them. No header holds one,
        // so it becomes DEL, which is no character of a header either.
        if (buffer[i] == '\0') buffer[i] = '\x7f';
        // A carriage return is dropped only when a line feed follows it, so "a\r\nb" becomes
        // "a\nb" while a lone carriage return is kept. At the end of a chunk, the next byte is
        // peeked without consuming it: ungetc for a stream, and the unread offset for text.
        if (buffer[i] == '\r') {
            int next;
            if (i + 1 < got) {
                next = buffer[i + 1];
            } else if (in.stream) {
                next = std::fgetc(in.stream);
                if (next != EOF) std::ungetc(next, in.stream);
            } else {
                next = in.text_offset < in.text.size() ? in.text[in.text_offset] : EOF;
            }
            if (next == '\n') continue;
        }
        buffer[kept++] = buffer[i];
    }
    return kept;
}

}  // namespace

// Diagnostics are flushed first, so they appear before the failure message. The exception ends the
// run with the scanner's exit code, and the call never returns.
void scanner_input_failure(FrontEnd& fe, const char* message) {
    std::fflush(fe.diag.out);
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    throw RunEnded{EXIT_SCANNER_FAILURE};
}

// A new ScannerState replaces any earlier one; destroying the old state also releases its flex
// state.
void begin_scan(FrontEnd& fe, std::FILE* input) {
    fe.scanner = std::make_unique<ScannerState>();
    fe.scanner->stream = input;
    fe.scanner->flex_state = create_flex_state(fe);
}

void begin_scan_text(FrontEnd& fe, const std::string& text) {
    fe.scanner = std::make_unique<ScannerState>();
    fe.scanner->text = text;
    fe.scanner->flex_state = create_flex_state(fe);
}

namespace {

bool ends_declarator(int token) {
    return token == ')' || token == ']' || token == TOK_IDENTIFIER || token == TOK_TYPE_IDENT;
}

bool ends_init_declarator(int token) { return token == ';' || token == ',' || token == '='; }

// mingw-w64's headers write attributes after a declarator
// ("void exit(int) __declspec(noreturn);"). They say nothing the bridge
// carries, and as a token there they would make the grammar ambiguous with
// the declarations of an old-style definition, so such a group is dropped:
// one token is read ahead to see that the declarator ends.
int drop_trailing_declspec(FrontEnd& fe, ScannerState& in, int token) {
    // Only a declspec that directly follows the end of a declarator is a candidate. When the next
    // token ends the init-declarator, the group is dropped, and that token is returned with its
    // value and location already in place.
    if (token != TOK_DECLSPEC || !ends_declarator(in.previous_token)) return token;
    NodeWord declspec_value[6];
    std::memcpy(declspec_value, fe.token_value, sizeof declspec_value);
    const SourceLocation declspec_location = fe.token_location;
    const int next = scan_next(in.flex_state);
    if (ends_init_declarator(next)) return next;
    // Otherwise the lookahead token is stored as pending, and the declspec's saved value and
    // location are put back so that it is returned unchanged.
    in.pending_token = next;
    std::memcpy(in.pending_value, fe.token_value, sizeof in.pending_value);
    in.pending_location = fe.token_location;
    std::memcpy(fe.token_value, declspec_value, sizeof declspec_value);
    fe.token_location = declspec_location;
    return token;
}

}  // namespace

// Returns 0 when no scan has begun. A pending token is replayed before anything new is scanned.
// previous_token records the token actually returned, after any dropping, and that is what the
// declspec check compares against.
int next_token(FrontEnd& fe) {
    if (!fe.scanner) return 0;
    ScannerState& in = *fe.scanner;
    int token;
    if (in.pending_token >= 0) {
        token = in.pending_token;
        in.pending_token = -1;
        std::memcpy(fe.token_value, in.pending_value, sizeof in.pending_value);
        fe.token_location = in.pending_location;
    } else {
        token = drop_trailing_declspec(fe, in, scan_next(in.flex_state));
    }
    in.previous_token = token;
    return token;
}

}  // namespace tarnwick

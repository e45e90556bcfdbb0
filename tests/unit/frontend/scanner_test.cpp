#include <cstring>
#include <string>

#include "unit/frontend/frontend_fixture.h"

namespace tarnwick::test {
namespace {

using ScannerTest = FrontEndTest;

// One constant's text with its expected 64-bit value, form and flags. Form follows the prefix: 16
// for 0x, 8 for a leading 0, 2 for 0b, 10 otherwise, and 1 for a character constant.
struct ConstantCase {
    const char* text;
    uint64_t value;
    uint8_t form;
    uint8_t flags;
};

TEST_F(ScannerTest, ConvertsIntegerAndCharacterConstants) {
    // Values beyond 32 bits without an LL suffix become 4294967295. With LL all 64 bits are kept,
    // and anything past 64 bits becomes UINT64_MAX. None of these cases prints a diagnostic.
    const ConstantCase cases[] = {
        {"0x10UL", 16, 16, 3},
        {"4294967296", 4294967295u, 10, 0},
        {"0x1FFFFFFFF", 4294967295u, 16, 0},
        {"1ul", 1, 10, 3},
        {"1LU", 1, 10, 3},
        // A long long constant keeps all 64 bits.
        {"1ll", 1, 10, 2},
        {"0x00000003ffffffffLL", 0x3ffffffffull, 16, 2},
        {"18446744073709551615ULL", UINT64_MAX, 10, 3},
        {"99999999999999999999llu", UINT64_MAX, 10, 3},
        {"017", 15, 8, 0},
        {"089", 0, 8, 0},
        {"0b101", 5, 2, 0},
        {"0b12", 1, 2, 0},
        {"0", 0, 10, 0},
        {"'a'", 97, 1, 0},
        {"'\\x41'", 65, 1, 0},
        {"'\\x'", 0, 1, 0},
        {"'\\N'", 10, 1, 0},
        {"'\\q'", 'q', 1, 0},
        {"'\\101'", 65, 1, 0},
        {"'\\0'", 0, 1, 0},
        {"'\\''", '\'', 1, 0},
        {"'\\xff'", 255, 1, 0},
        {"L'a'", 97, 1, 2},
    };
    // Each text must scan as exactly one constant followed by the end of input.
    for (const auto& c : cases) {
        FrontEndTest::scan(c.text);
        ASSERT_EQ(next_token(fe), TOK_CONSTANT) << c.text;
        ConstValue value = token_constant();
        EXPECT_EQ(value.value, c.value) << c.text;
        EXPECT_EQ(value.form, c.form) << c.text;
        EXPECT_EQ(value.flags, c.flags) << c.text;
        EXPECT_EQ(next_token(fe), 0) << c.text;
    }
    EXPECT_EQ(printed(), "");
}

// A floating constant's expected value and suffix flags: 1 for an f or F suffix, 2 for L, 0 for
// none.
struct FloatCase {
    const char* text;
    double value;
    uint8_t flags;
};

TEST_F(ScannerTest, ConvertsFloatingConstants) {
    const FloatCase cases[] = {
        {"1.", 1.0, 0}, {"1e5", 1e5, 0}, {"1.5f", 1.5, 1}, {"2.5L", 2.5, 2}, {"3.25e-2", 3.25e-2, 0}, {"7E+1F", 70.0, 1},
    };
    for (const auto& c : cases) {
        FrontEndTest::scan(c.text);
        ASSERT_EQ(next_token(fe), TOK_CONSTANT) << c.text;
        ConstValue value = token_constant();
        double converted;
        // The scanner stores a floating constant as the bit pattern of a double in the 64-bit
        // value field, so the bits are copied back rather than converted.
        std::memcpy(&converted, &value.value, sizeof converted);
        EXPECT_EQ(converted, c.value) << c.text;
        EXPECT_EQ(value.form, FORM_FLOATING) << c.text;
        EXPECT_EQ(value.flags, c.flags) << c.text;
    }
}

struct TokenSequenceCase {
    const char* text;
    std::vector<int> tokens;
};

// Shows where the scanner splits text. "0x" with no digits is the constant 0 followed by the
// identifier x. ".5" is a '.' and then a constant. "1.5e" is a constant and then the identifier e.
// The digraphs map onto the plain brackets, while "%:" falls apart into '%' and ':'.
TEST_F(ScannerTest, SplitsTokensByLongestMatchAndRuleOrder) {
    const TokenSequenceCase cases[] = {
        {"0x", {TOK_CONSTANT, TOK_IDENTIFIER}},
        {".5", {'.', TOK_CONSTANT}},
        {"1.5e", {TOK_CONSTANT, TOK_IDENTIFIER}},
        {"a...b", {TOK_IDENTIFIER, TOK_ELLIPSIS, TOK_IDENTIFIER}},
        {">>= <<= >> << -> ++ -- && || <= >= == !=",
         {TOK_RIGHT_ASSIGN, TOK_LEFT_ASSIGN, TOK_RIGHT_OP, TOK_LEFT_OP, TOK_PTR_OP, TOK_INC_OP, TOK_DEC_OP,
          TOK_AND_OP, TOK_OR_OP, TOK_LE_OP, TOK_GE_OP, TOK_EQ_OP, TOK_NE_OP}},
        {"+= -= *= /= %= &= ^= |=",
         {TOK_ADD_ASSIGN, TOK_SUB_ASSIGN, TOK_MUL_ASSIGN, TOK_DIV_ASSIGN, TOK_MOD_ASSIGN, TOK_AND_ASSIGN,
          TOK_XOR_ASSIGN, TOK_OR_ASSIGN}},
        {"<% %> <: :> %:", {'{', '}', '[', ']', '%', ':'}},
        {"@", {'@'}},
        {"_stdcall __stdcall _cdecl __cdecl _fastcall __fastcall",
         {TOK_STDCALL, TOK_STDCALL, TOK_CDECL, TOK_CDECL, TOK_FASTCALL, TOK_FASTCALL}},
        {"__int8 __int16 __int32 __int64 __inline inline _Bool _Complex _Imaginary restrict",
         {TOK_INT8, TOK_INT16, TOK_INT32, TOK_INT64, TOK_M_INLINE, TOK_INLINE, TOK_BOOL, TOK_COMPLEX, TOK_IMAGINARY,
          TOK_RESTRICT}},
        {"__try __except __finally __leave", {TOK_TRY, TOK_EXCEPT, TOK_FINALLY, TOK_LEAVE}},
        // Pointer-size and alignment modifiers are dropped.
        {"__forceinline _inline __restrict __w64 __ptr64 __unaligned __thiscall bool _declspec intx",
         {TOK_FORCEINLINE, TOK_M_INLINE, TOK_RESTRICT, TOK_THISCALL, TOK_IDENTIFIER, TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"__declspec x", {TOK_IDENTIFIER, TOK_IDENTIFIER}},
        // A declspec group that closes a declarator is dropped.
        {"f() __declspec(noreturn); x[2] __declspec(a), y __declspec(b) = 1",
         {TOK_IDENTIFIER, '(', ')', ';', TOK_IDENTIFIER, '[', TOK_CONSTANT, ']', ',', TOK_IDENTIFIER, '=',
          TOK_CONSTANT}},
        {"f() __declspec(a) int } __declspec(b);", {TOK_IDENTIFIER, '(', ')', TOK_DECLSPEC, TOK_INT, '}', TOK_DECLSPEC, ';'}},
        {"__asm__ volatile(\"nop\");\nint", {TOK_ASM, TOK_INT}},
        {"/* a * b */ x // y\nz", {TOK_IDENTIFIER, TOK_IDENTIFIER}},
        {"/* never closed", {}},
    };
    // Reading past the end must keep returning 0.
    for (const auto& c : cases) {
        FrontEndTest::scan(c.text);
        std::vector<int> tokens;
        for (int token = next_token(fe); token != 0; token = next_token(fe)) tokens.push_back(token);
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(next_token(fe), 0) << c.text;
    }
    EXPECT_EQ(printed(), "");
}

struct LiteralErrorCase {
    const char* text;
    const char* printed;
};

// Each case gets a fresh capture, so the compared text holds only that case's message. The error
// column is the literal's start plus one, as with all first-line positions.
TEST_F(ScannerTest, ReportsMalformedLiteralsAndReturnsError) {
    const LiteralErrorCase cases[] = {
        {"10lL", "Error E3101 in file - at line 1, column 2: illegal integer constant\n"},
        {"1lll", "Error E3101 in file - at line 1, column 2: illegal integer constant\n"},
        {"1LUL", "Error E3101 in file - at line 1, column 2: illegal integer constant\n"},
        {"1uLLu", "Error E3101 in file - at line 1, column 2: illegal integer constant\n"},
        {"  0899", "Error E3101 in file - at line 1, column 4: illegal integer constant\n"},
        {"'ab'", "Error E3102 in file - at line 1, column 2: illegal character constant\n"},
        {"'\\x414'", "Error E3102 in file - at line 1, column 2: illegal character constant\n"},
    };
    for (const auto& c : cases) {
        CapturedOutput out;
        diag.out = out.stream();
        FrontEndTest::scan(c.text);
        EXPECT_EQ(next_token(fe), TOK_ERROR) << c.text;
        EXPECT_EQ(out.text(), c.printed) << c.text;
    }
}

TEST_F(ScannerTest, DecodesStringLiterals) {
    FrontEndTest::scan("\"a\\tb\" L\"w\" \"\" \"abc\ndef\" x");
    ASSERT_EQ(next_token(fe), TOK_STRING_LITERAL);
    EXPECT_STREQ(fe.token_value[0].text, "a\tb");
    EXPECT_EQ(fe.token_value[1].number, 0);
    ASSERT_EQ(next_token(fe), TOK_STRING_LITERAL);
    EXPECT_STREQ(fe.token_value[0].text, "w");
    EXPECT_EQ(fe.token_value[1].number, 1);
    ASSERT_EQ(next_token(fe), TOK_STRING_LITERAL);
    EXPECT_STREQ(fe.token_value[0].text, "");
    ASSERT_EQ(next_token(fe), TOK_STRING_LITERAL);
    EXPECT_STREQ(fe.token_value[0].text, "abc\ndef");
    ASSERT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(fe.token_location.first_line, 2);
    EXPECT_EQ(fe.token_location.first_column, 6);
}

TEST_F(ScannerTest, KeepsWholeLinesForPragmaAndAsmAndTheDeclspecText) {
    FrontEndTest::scan("#pragma pack(push, 8)\n#pragma\n\n  once\n__asm mov eax, 1\n__declspec(dllimport) "
                       "__declspec (align(8)) __declspec(a(b)c(d))");
    ASSERT_EQ(next_token(fe), TOK_PRAGMA);
    EXPECT_STREQ(fe.token_value[0].text, "#pragma pack(push, 8)");
    ASSERT_EQ(next_token(fe), TOK_PRAGMA);
    EXPECT_STREQ(fe.token_value[0].text, "#pragma\n\n  once");
    ASSERT_EQ(next_token(fe), TOK_ASM);
    EXPECT_STREQ(fe.token_value[0].text, " mov eax, 1");
    ASSERT_EQ(next_token(fe), TOK_DECLSPEC);
    EXPECT_EQ(fe.token_value[0].number, static_cast<intptr_t>(QUAL_DECLSPEC));
    EXPECT_STREQ(fe.token_value[1].text, "dllimport");
    ASSERT_EQ(next_token(fe), TOK_DECLSPEC);
    EXPECT_STREQ(fe.token_value[1].text, "align(8)");
    ASSERT_EQ(next_token(fe), TOK_DECLSPEC);
    EXPECT_STREQ(fe.token_value[1].text, "a(b)c(d)");
}

// A declspec group keeps nested groups and strings whole, to any length;
// the pragma operators leave no token.
TEST_F(ScannerTest, DeclspecGroupsNestAndPragmaOperatorsAreDropped) {
    // 200000 open parentheses inside a string must not count toward the nesting.
    const std::string long_text = "deprecated(\"" + std::string(200000, '(') + "\")";
    FrontEndTest::scan("__declspec(deprecated(\"text (with) parens\")) int\n"
                       "_declspec(property(get = f, put = g)) __pragma(warning(push, 1)) _Pragma(\"once ) (\") x\n"
                       "__declspec(" + long_text + ") y __declspec(open(");
    ASSERT_EQ(next_token(fe), TOK_DECLSPEC);
    EXPECT_STREQ(fe.token_value[1].text, "deprecated(\"text (with) parens\")");
    EXPECT_EQ(fe.token_location.first_column, 2);
    EXPECT_EQ(fe.token_location.last_column, 45);
    EXPECT_EQ(next_token(fe), TOK_INT);
    ASSERT_EQ(next_token(fe), TOK_DECLSPEC);
    EXPECT_STREQ(fe.token_value[1].text, "property(get = f, put = g)");
    ASSERT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_STREQ(fe.token_value[0].text, "x");
    EXPECT_EQ(fe.token_location.first_line, 2);
    // __pragma and _Pragma leave nothing, even with unbalanced parentheses inside the _Pragma
    // string.
    EXPECT_EQ(fe.token_location.first_column, 86);
    ASSERT_EQ(next_token(fe), TOK_DECLSPEC);
    EXPECT_EQ(fe.token_value[1].text, long_text);
    EXPECT_EQ(next_token(fe), TOK_IDENTIFIER);
    // Unclosed at the end of input: the text so far, then the end.
    ASSERT_EQ(next_token(fe), TOK_DECLSPEC);
    EXPECT_STREQ(fe.token_value[1].text, "open(");
    EXPECT_EQ(next_token(fe), 0);
    EXPECT_EQ(printed(), "");
}

// "(" before a calling convention is a token of its own; elsewhere it is "(".
TEST_F(ScannerTest, ParenthesisBeforeACallingConventionIsMarked) {
    FrontEndTest::scan("( __stdcall *) (_cdecl*) (__cdeclx) (__clrcall\n)");
    const std::vector<int> expected = {TOK_CONVENTION_PAREN, TOK_STDCALL, '*', ')', TOK_CONVENTION_PAREN, TOK_CDECL, '*',
                                       ')', '(', TOK_IDENTIFIER, ')', TOK_CONVENTION_PAREN, TOK_CLRCALL, ')'};
    std::vector<int> tokens;
    for (int token = next_token(fe); token != 0; token = next_token(fe)) tokens.push_back(token);
    EXPECT_EQ(tokens, expected);
}

// cl /P writes a macro's expansion on a line of its own between line
// directives ("#define MYCALL WINAPI", "typedef void (MYCALL *f)(int);").
TEST_F(ScannerTest, ParenthesisBeforeAConventionOnItsOwnLineIsMarked) {
    // The #line directives between "(" and "__stdcall" do not stop the marking. A "(" followed by
    // #line and then an identifier stays plain.
    FrontEndTest::scan("typedef void (\n#line 3 \"a.h\"\n             __stdcall \n#line 3 \"a.h\"\n *f)(int);\n"
                       "(\n#line 4 \"a.h\"\n x)");
    const std::vector<int> expected = {TOK_TYPEDEF, TOK_VOID, TOK_CONVENTION_PAREN, TOK_STDCALL, '*', TOK_IDENTIFIER,
                                       ')', '(', TOK_INT, ')', ';', '(', TOK_IDENTIFIER, ')'};
    std::vector<int> tokens;
    for (int token = next_token(fe); token != 0; token = next_token(fe)) tokens.push_back(token);
    EXPECT_EQ(tokens, expected);
    EXPECT_EQ(fe.token_location.first_line, 4);
    EXPECT_EQ(printed(), "");
}

// Where the last token of a text must start.
struct PositionCase {
    const char* text;
    int32_t line;
    int32_t column;
};

// Where the last token of each text starts.
TEST_F(ScannerTest, KeepsPositionsLikeTheReferenceScanner) {
    const PositionCase cases[] = {
        {"x", 1, 2},
        {"\tx", 1, 9},
        {"ab\tx", 1, 9},
        {"a\n\tx", 2, 9},
        {"a\nx", 2, 1},
        {"/* ab */x", 1, 9},
        {"/* a**b */x", 1, 9},
        {"/* a\n*/x", 2, 2},
        {"// c\nx", 2, 1},
        {"#line 42 \"a.h\"\nx", 42, 1},
        {"#line 7\nx", 7, 1},
        {"int\r\nx", 2, 1},
        {"\"a\nbc\" x", 2, 5},
        {"f() __declspec(a) int", 1, 20},
        {"f() __declspec(a);", 1, 19},
        {"__pragma(a(\"b\"))\n x", 2, 2},
    };
    for (const auto& c : cases) {
        FrontEndTest::scan(c.text);
        int last = 0;
        for (int token = next_token(fe); token != 0; token = next_token(fe)) last = token;
        EXPECT_NE(last, 0) << c.text;
        EXPECT_EQ(fe.token_location.first_line, c.line) << c.text;
        EXPECT_EQ(fe.token_location.first_column, c.column) << c.text;
    }
    EXPECT_EQ(printed(), "");
}

// Backslashes in a #line name are kept as written. A later name differing only in case maps to the
// same entry, index 1, so the table stays at two entries.
TEST_F(ScannerTest, LineDirectiveRegistersTheFileNameAsWritten) {
    FrontEndTest::scan("#line 42 \"c:\\\\x\\\\a.h\"\nint\n#line 3 \"C:\\\\X\\\\A.H\"\nx");
    ASSERT_EQ(next_token(fe), TOK_INT);
    EXPECT_EQ(fe.token_location.first_line, 42);
    EXPECT_EQ(fe.token_location.file_index, 1);
    EXPECT_STREQ(file_name(fe, 1), "c:\\\\x\\\\a.h");
    ASSERT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(fe.token_location.first_line, 3);
    EXPECT_EQ(fe.token_location.file_index, 1);
    EXPECT_EQ(fe.file_table.size(), 2u);
}

TEST_F(ScannerTest, IllegalCharacterIsReportedAtThePreviousTokenAndSkipped) {
    // The character does not move the position, so x starts one column early.
    FrontEndTest::scan("int$ x");
    EXPECT_EQ(next_token(fe), TOK_INT);
    EXPECT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(fe.token_location.first_column, 6);
    EXPECT_EQ(printed(), "Error E3105 in file - at line 1, column 2: illegal character\n");
}

// The error takes the position left by the skipped space, column 5, not int's column 2.
TEST_F(ScannerTest, SkippedWhitespaceCountsAsThePreviousToken) {
    FrontEndTest::scan("int $x");
    EXPECT_EQ(next_token(fe), TOK_INT);
    EXPECT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(printed(), "Error E3105 in file - at line 1, column 5: illegal character\n");
}

// "# 5" lacks the "line" keyword, so '#' is reported as illegal and the rest scans as an ordinary
// constant and string.
TEST_F(ScannerTest, OnlyTheExactLineKeywordStartsADirective) {
    FrontEndTest::scan("# 5 \"a.h\"");
    EXPECT_EQ(next_token(fe), TOK_CONSTANT);
    EXPECT_EQ(next_token(fe), TOK_STRING_LITERAL);
    EXPECT_EQ(next_token(fe), 0);
    EXPECT_EQ(printed(), "Error E3105 in file - at line 1, column 1: illegal character\n");
}

// Unlike a CR before LF, a CR standing alone is reported and skipped, leaving two identifiers.
TEST_F(ScannerTest, LoneCarriageReturnIsAnIllegalCharacter) {
    FrontEndTest::scan("a\rb");
    EXPECT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(printed(), "Error E3105 in file - at line 1, column 2: illegal character\n");
}

// A 100000-character identifier must come back whole.
TEST_F(ScannerTest, TokensLongerThanTheInputBufferAreAccepted) {
    std::string long_name(100000, 'n');
    FrontEndTest::scan("int " + long_name + " ;");
    EXPECT_EQ(next_token(fe), TOK_INT);
    ASSERT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(std::strlen(fe.token_value[0].text), long_name.size());
    EXPECT_EQ(next_token(fe), ';');
}

TEST_F(ScannerTest, ReadsAStreamAndDropsCarriageReturnsBeforeLineFeeds) {
    // Cross the first read's end with CR LF pairs; one of three alignments
    // splits a pair there, whatever the read size.
    for (const std::string padding : {"", " ", "  "}) {
        CapturedOutput output;
        Diagnostics fresh_diag;
        fresh_diag.out = output.stream();
        FrontEnd fresh(fresh_diag, settings);
        start_front_end(fresh, "input.i");
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::string text = padding + "int\r\n";
        while (text.size() < 40000) text += "x\r\n";
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        fresh.token_location.last_line = fresh.token_location.last_column = 1;
        begin_scan(fresh, file);
        int lines = 0;
        for (int token = next_token(fresh); token != 0; token = next_token(fresh)) ++lines;
        std::fclose(file);
        EXPECT_EQ(output.text(), "");
        // One int plus one x per 3-byte "x\r\n" after the 5-byte "int\r\n". No output shows that
        // every CR before an LF was dropped, even when a read split the pair.
        EXPECT_EQ(lines, static_cast<int>((text.size() - padding.size() - 5) / 3 + 1)) << padding.size();
    }
}

// The scanner matches a token again from its start after each read that
// extends it, so the reads within one token must grow with it: a token of
// 4 MB in fixed 8 KiB chunks took 500 reads (10 MB took 80 s).
TEST_F(ScannerTest, ReadsALongTokenInGrowingChunks) {
    const std::string long_name(4000000, 'n');
    FrontEndTest::scan("int " + long_name + " ;");
    EXPECT_EQ(next_token(fe), TOK_INT);
    ASSERT_EQ(next_token(fe), TOK_IDENTIFIER);
    EXPECT_EQ(std::strlen(fe.token_value[0].text), long_name.size());
    EXPECT_EQ(next_token(fe), ';');
    // Growing reads keep a 4000000-byte token under 64 reads.
    EXPECT_LT(fe.scanner->input_reads, 64u);
}

// NUL bytes would make the generated scanner match a token again from its
// start at each of them; they are read as DEL.
TEST_F(ScannerTest, NulBytesInALongTokenAreReadAsDel) {
    const std::string nuls(200000, '\0');
    FrontEndTest::scan("\"" + nuls + "\" ;");
    ASSERT_EQ(next_token(fe), TOK_STRING_LITERAL);
    // The length is given explicitly because the literal must hold 200000 DEL bytes and no NUL at
    // all.
    EXPECT_EQ(std::string(fe.token_value[0].text, nuls.size()), std::string(nuls.size(), '\x7f'));
    EXPECT_EQ(next_token(fe), ';');
}

// A stream opened only for writing fails on its first read. next_token then ends the run, and
// exit_code_of captures the exit code, expected to be EXIT_SCANNER_FAILURE.
TEST_F(ScannerTest, ReadFailureEndsTheRunWithExitCodeTwo) {
    std::string dir = make_temp_dir("scanner_read_failure");
    std::FILE* write_only = std::fopen((dir + "/input.i").c_str(), "w");
    ASSERT_NE(write_only, nullptr);
    begin_scan(fe, write_only);
    EXPECT_EQ(exit_code_of([&] { next_token(fe); }), EXIT_SCANNER_FAILURE);
    std::fclose(write_only);
}

}  // namespace
}  // namespace tarnwick::test

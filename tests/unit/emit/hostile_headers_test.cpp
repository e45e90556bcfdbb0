// Hostile headers through the front end and the interface description
// printer: each ends with a numbered message and the exit code the console
// program gives for it, or prints; none crashes or runs without end. The
// files of hostile/ are inputs the fuzzer found (bench/fuzz/).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "emit_fixture.h"

namespace tarnwick {
namespace {

// Runs each hostile header through parse_and_print, which repeats the pipeline's steps inside
// test::exit_code_of. There, a call to end_run is caught and becomes an exit code, and the
// captured messages and any IDL text are gathered into an Outcome. The parameterized cases pair a
// header with an exit code and a message fragment. The remaining tests read inputs from the
// hostile directory or check the IDL of a limit case. In these cases, errors end with code 1, the
// nesting limit with 4 and the error limit with 3.
struct Outcome {
    int exit_code;
    std::string messages;
    std::string idl;
};

// The front end and the printer as the pipeline runs them: errors of either
// end the run with exit code 1.
Outcome parse_and_print(const std::string& text) {
    test::CapturedOutput output;
    Diagnostics diag;
    diag.out = output.stream();
    RunSettings settings;
    settings.base_name = "mylib";
    const ProductNames names = product_names(settings);
    FrontEnd front(diag, settings);
    std::string idl;
    // exit_code_of runs the lambda and yields the code given to end_run; a negative value means
    // the lambda returned normally, which is mapped to EXIT_OK below.
    const int ended = test::exit_code_of([&] {
        start_front_end(front, "hostile.i");
        const int result = parse_text(front, text);
        SyntaxNode* root = make_root_node(front);
        // Stopping here on a non-zero parse result or any counted error keeps describe_api from
        // running after a failed parse.
        if (result != 0 || diag.error_count > 0) end_run(diag, EXIT_FAILURE);
        const ApiModel model = describe_api(front, every_declaration(root));
        report_idl_messages(diag, model);
        Printer printer(settings, names, model, Dialect::Idl);
        print_idl_items(printer, idl, model.idl_items, PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
        // Messages from report_idl_messages can add errors, and this second check turns them into
        // exit code 1 after printing.
        if (diag.error_count > 0) end_run(diag, EXIT_FAILURE);
    });
    return Outcome{ended < 0 ? EXIT_OK : ended, output.text(), idl};
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

struct HostileCase {
    const char* what;
    std::string header;
    int exit_code;
    const char* message;  // part of the output; "" for none at all
};

class HostileHeaders : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileHeaders, EndWithTheirMessageAndExitCode) {
    const HostileCase& c = GetParam();
    const Outcome outcome = parse_and_print(c.header);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.messages;
    // A case that expects no message requires completely empty output, so even a warning fails it.
    if (*c.message == '\0') {
        EXPECT_EQ(outcome.messages, "");
    } else {
        EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << outcome.messages;
    }
}

const char* const CONTAINS_ITSELF = "struct/union contains itself";
const char* const TOO_DEEP =
    "Fatal F4030: expression nested too deeply (at most 1000 levels), exiting program!\nWrapper Error";
const char* const ARRAY_TOO_LARGE = "Error E3924 in file - at line 1, column ";

// Array limits apply to element counts and byte sizes. 65536*65536 = 4294967296 and 2147483647*2 =
// 4294967294 elements are rejected, while 32768*65535 = 2147450880 stays within 2147483647 and
// passes. A union of 1000000000 ints reaches 4,000,000,000 bytes, and so do two 2000000000-byte
// members together, which is over the structure limit. For nesting, 1000 repetitions pass and 1001
// hit the fatal limit, whether the repeats are binary +, unary - or subscripts.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHeaders,
    ::testing::Values(
        HostileCase{"structure holding itself", "struct s { struct s x; }; struct s f(void);", 1,
                    "Error E3923 in file - at line 1, column 2: struct/union contains itself\n"},
        HostileCase{"two structures holding each other", "struct a { struct b x; }; struct b { struct a y[2]; };", 1,
                    CONTAINS_ITSELF},
        HostileCase{"through a typedef", "typedef struct t T; struct t { int a; T inner; };", 1, CONTAINS_ITSELF},
        HostileCase{"through an unnamed member", "struct s { struct { struct s y; } z; };", 1, CONTAINS_ITSELF},
        HostileCase{"a pointer to itself is fine", "struct s { struct s *next; }; struct s f(void);", 0, ""},
        HostileCase{"an enumerator of 100,000 terms", "enum e { A = 1" + repeated("+1", 99999) + " };", 4, TOO_DEEP},
        HostileCase{"1000 levels are fine", "enum e { A = 1" + repeated("+1", 1000) + " };", 0, ""},
        HostileCase{"1001 levels", "enum e { A = 1" + repeated("+1", 1001) + " };", 4, TOO_DEEP},
        HostileCase{"1001 signs", "enum e { A = " + repeated("- ", 1001) + "1 };", 4, TOO_DEEP},
        HostileCase{"1001 subscripts", "int x = a" + repeated("[0]", 1001) + ";", 4, TOO_DEEP},
        HostileCase{"65536 x 65536 elements", "int (*f(void))[65536][65536];", 1, ARRAY_TOO_LARGE},
        HostileCase{"2147483647 x 2 elements", "int (*f(void))[2147483647][2];", 1, ARRAY_TOO_LARGE},
        HostileCase{"a parameter of 2^32 elements", "void f(int a[65536][65536]);", 1, ARRAY_TOO_LARGE},
        HostileCase{"2147450880 elements are fine", "int (*f(void))[32768][65535];", 0, ""},
        HostileCase{"4,000,000,000 bytes in a union", "union u { int a[1000000000]; };", 1,
                    "Error E3924 in file - at line 1, column 16: array too large"},
        HostileCase{"a structure of 4,000,000,000 bytes",
                    "struct big { char a[2000000000]; char b[2000000000]; }; union u { struct big b; };", 1,
                    "struct/union too large (more than 2147483647 bytes)"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character of the description becomes an underscore. The unsigned char cast keeps isalnum
        // defined for bytes above 127.
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The IDL of the largest accepted result array must carry the whole product 2147483647 minus
// 32767, that is 2147450880, in its size_is.
TEST(HostileHeaders, ResultArrayWithinTheLimitKeepsItsElementCount) {
    const Outcome outcome = parse_and_print("int (*f(void))[32768][65535];");
    EXPECT_NE(outcome.idl.find("size_is(1,2147450880)"), std::string::npos) << outcome.idl;
}

// Inputs the fuzzer found, with the end each must have.
struct FoundCase {
    const char* file;
    int exit_code;
    const char* message;
};

TEST(HostileHeaders, FuzzerFindingsEndAsTheyShould) {
    const FoundCase cases[] = {
        // The error limit reached deep inside the parser.
        {"errors_end_a_deep_parse.i", 3, "Too many errors, exiting program!\nWrapper Error"},
        {"line_number_at_its_limit.i", 0, ""},
        // A string literal of 11 kB, half of it NUL bytes, after a broken
        // line directive.
        {"nul_bytes_in_a_long_token.i", 1, "syntax error"},
    };
    // Each file runs through the same pipeline, and its name is streamed with every failure so the
    // failing input can be identified.
    for (const FoundCase& c : cases) {
        const std::string text =
            test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/emit/hostile/" + c.file);
        // An empty read stops the test here instead of parsing an empty text as if it were the
        // input.
        ASSERT_FALSE(text.empty()) << c.file;
        const Outcome outcome = parse_and_print(text);
        EXPECT_EQ(outcome.exit_code, c.exit_code) << c.file << "\n" << outcome.messages;
        if (*c.message == '\0') {
            EXPECT_EQ(outcome.messages, "") << c.file;
        } else {
            EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << c.file << "\n" << outcome.messages;
        }
    }
}

// Lines after a directive that names the largest line number keep it.
TEST(HostileHeaders, LineNumbersStopAtTheirLimit) {
    test::ParsedHeader header(test::read_file(std::string(TARNWICK_SOURCE_DIR) +
                                              "/tests/unit/emit/hostile/line_number_at_its_limit.i"));
    // Exactly two functions are declared, and each declarator's first_line must equal 2147483647,
    // the largest 32-bit int.
    ASSERT_EQ(header.front->function_table.size(), 2u);
    for (const SyntaxNode* cell : header.front->function_table) {
        EXPECT_EQ(declarator_of(cell)->loc.first_line, 2147483647);
    }
}

}  // namespace
}  // namespace tarnwick

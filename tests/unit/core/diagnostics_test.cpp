/*
 * Checks the reporter against a captured stream. It covers the header text of each severity, the
 * per-severity counters, the silent cases, the fatal message that ends the run with EXIT_FATAL,
 * and the error limit. It also checks that text containing '%' prints as text. The fixture's
 * Diagnostics writes to its own capture and names only file index 1.
 */
#include <gtest/gtest.h>

#include "core/diagnostics.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

struct ReporterTest : ::testing::Test {
    test::CapturedOutput output;
    Diagnostics diag;
    ReporterTest() {
        diag.out = output.stream();
        // Any index but 1 gets null, which the expected headers show as "-" in place of a file
        // name.
        diag.file_name = [](int32_t index) -> const char* { return index == 1 ? "mylib.h" : nullptr; };
    }
};

struct HeaderCase {
    int code;
    bool with_location;
    int32_t file_index;
    const char* expected;
};

TEST_F(ReporterTest, PrintsHeaderFormsForEachSeverity) {
    // Without a location, only the Error form drops the colon after the code ("Error E3201 text"
    // against "Info I1100: text"); codes 999 and 5001 print nothing.
    const HeaderCase cases[] = {
        {1100, false, 0, "Info I1100: text\n"},
        {2401, false, 0, "Warning W2401: text\n"},
        {3201, false, 0, "Error E3201 text\n"},
        {1100, true, 1, "Info I1100 in file mylib.h at line 7, column 3: text\n"},
        {2402, true, 1, "Warning W2402 in file mylib.h at line 7, column 3: text\n"},
        {3105, true, 1, "Error E3105 in file mylib.h at line 7, column 3: text\n"},
        {3105, true, 0, "Error E3105 in file - at line 7, column 3: text\n"},
        {3105, true, 5, "Error E3105 in file - at line 7, column 3: text\n"},
        {999, false, 0, ""},
        {5001, false, 0, ""},
    };
    for (const auto& c : cases) {
        test::CapturedOutput out;
        // A copy of the fixture's settings with its own stream, so each case's text is compared
        // alone.
        Diagnostics d = diag;
        d.out = out.stream();
        SourceLocation loc;
        loc.first_line = 7;
        loc.first_column = 3;
        loc.file_index = c.file_index;
        report_message(d, c.code, "text", c.with_location ? &loc : nullptr);
        EXPECT_EQ(out.text(), c.expected) << c.code;
    }
}

TEST_F(ReporterTest, CountsBySeverity) {
    report_message(diag, 1101, "a", nullptr);
    report_message(diag, 2401, "b", nullptr);
    report_message(diag, 3202, "c", nullptr);
    report_message(diag, 3203, "d", nullptr);
    // Code 5000 is neither printed nor counted, so the counts stay 1, 1 and 2.
    report_message(diag, 5000, "ignored", nullptr);
    EXPECT_EQ(diag.info_count, 1);
    EXPECT_EQ(diag.warning_count, 1);
    EXPECT_EQ(diag.error_count, 2);
}

TEST_F(ReporterTest, CodeZeroOrMissingTextDoesNothing) {
    // Only the early return for code 0 or null text can leave this count unchanged and the output
    // empty.
    diag.error_count = MAX_ERRORS + 5;  // would stop the run if the check ran
    report_message(diag, 0, "text", nullptr);
    report_message(diag, 3201, nullptr, nullptr);
    EXPECT_EQ(output.text(), "");
    EXPECT_EQ(diag.error_count, MAX_ERRORS + 5);
}

TEST_F(ReporterTest, FatalIgnoresLocationAndEndsWithFour) {
    SourceLocation loc;
    loc.first_line = 3;
    bool after = false;
    int code = test::exit_code_of([&] {
        // The header shows no "in file" part despite the location. The run then ends, so after
        // stays false, and the stop text has no closing newline.
        report_message(diag, msg::PREPROCESSING_FAILED, msg::PREPROCESSING_FAILED_TEXT, &loc);
        after = true;
    });
    EXPECT_EQ(code, EXIT_FATAL);
    EXPECT_FALSE(after);
    EXPECT_EQ(output.text(), "Fatal F4010: Preprocessing headerfile failed, exiting program!\nWrapper Error");
}

TEST_F(ReporterTest, HundredErrorsContinueAndTheNextStops) {
    // Exactly MAX_ERRORS errors do not stop the run, and the check that follows the warning passes
    // too; the next error makes MAX_ERRORS + 1 and is printed before the stop text.
    for (int i = 0; i < MAX_ERRORS; ++i) report_message(diag, 3201, "syntax error", nullptr);
    report_message(diag, 2401, "w", nullptr);  // the check runs after warnings too
    // Kept so the final comparison sees only what the last call added.
    std::string before = output.text();
    int code = test::exit_code_of([&] { report_message(diag, 3201, "last", nullptr); });
    EXPECT_EQ(code, EXIT_TOO_MANY_ERRORS);
    EXPECT_EQ(output.text().substr(before.size()), "Error E3201 last\nToo many errors, exiting program!\nWrapper Error");
}

TEST_F(ReporterTest, ComposedTextWithPercentPrintsAsText) {
    // The composed text arrives as the argument of "%s", so its '%' is never read as a conversion.
    report_message(diag, 3201, "%s", nullptr, "syntax error, unexpected '%', expecting ';'");
    EXPECT_EQ(output.text(), "Error E3201 syntax error, unexpected '%', expecting ';'\n");
}

TEST_F(ReporterTest, ConsolePrintAddsNothing) {
    // Formatted like printf, with no severity prefix and no added newline.
    console_print(diag, "Result: %d error, %d warning and %d info messages.\n", 1, 0, 0);
    console_print(diag, "Wrapper success");
    EXPECT_EQ(output.text(), "Result: 1 error, 0 warning and 0 info messages.\nWrapper success");
}

}  // namespace
}  // namespace tarnwick

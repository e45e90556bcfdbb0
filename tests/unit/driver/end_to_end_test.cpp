// Runs the built tarnwick program as a user would.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::ProgramResult;
using test::run_tarnwick;

// With no arguments the whole output is the single missing-parameter line, with no banner before
// it, and the exit status is 1.
TEST(Tarnwick, WithoutArgumentsAsksForTheHeader) {
    const ProgramResult result = run_tarnwick("");
    EXPECT_EQ(result.output, "  Not enough command line parameters !\n");
    EXPECT_EQ(result.exit_code, 1);
}

TEST(Tarnwick, PrintsBannerAndHelpPage) {
    const std::string golden = test::read_file(TARNWICK_SOURCE_DIR "/tests/unit/driver/help_page.golden");
    // Both spellings of the help option must print exactly the golden page and exit 0; streaming
    // the option into each expectation names the spelling that failed.
    for (const char* option : {"-h", "'/?'"}) {
        const ProgramResult result = run_tarnwick(option);
        EXPECT_EQ(result.output, golden) << option;
        EXPECT_EQ(result.exit_code, 0) << option;
    }
}

TEST(Tarnwick, UsageErrorsAndFatalLengthExitCodes) {
    const ProgramResult unknown = run_tarnwick("-q mylib.h");
    EXPECT_EQ(unknown.output, "  Unknown command line option 'q' !\n");
    EXPECT_EQ(unknown.exit_code, 1);
    // A 1024-character argument exceeds the 512 limit the message names; this fatal path exits
    // with 4, and its output ends after "Wrapper Error" with no newline.
    const ProgramResult too_long = run_tarnwick(std::string(1024, 'a'));
    EXPECT_EQ(too_long.output, "Fatal F4009: Max path is 512 characters, exiting program!\nWrapper Error");
    EXPECT_EQ(too_long.exit_code, 4);
}

}  // namespace
}  // namespace tarnwick

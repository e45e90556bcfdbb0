// Runs the built tarnwick program as a user would.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace tarnwick {
namespace {

struct ProgramResult {
    std::string output;
    int exit_code;
};

ProgramResult run_tarnwick(const std::string& arguments) {
    const std::string command = "'" TARNWICK_BINARY_DIR "/driver/tarnwick' " + arguments;
    ProgramResult result{"", -1};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(Tarnwick, WithoutArgumentsAsksForTheHeader) {
    const ProgramResult result = run_tarnwick("");
    EXPECT_EQ(result.output, "  Not enough command line parameters !\n");
    EXPECT_EQ(result.exit_code, 1);
}

TEST(Tarnwick, PrintsBannerAndHelpPage) {
    const std::string golden = test::read_file(TARNWICK_SOURCE_DIR "/tests/unit/driver/help_page.golden");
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
    const ProgramResult too_long = run_tarnwick(std::string(1024, 'a'));
    EXPECT_EQ(too_long.output, "Fatal F4009: Max path is 512 characters, exiting program!\nWrapper Error");
    EXPECT_EQ(too_long.exit_code, 4);
}

}  // namespace
}  // namespace tarnwick

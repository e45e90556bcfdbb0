/*
 * Tests the command runner and its string helpers. run_command echoes only when verbose and always
 * passes the command to the host shell. escape_backslashes and quote_path_components report
 * whether the result stays within 1023 characters. delete_file and check_write_access are checked
 * against a fake host that records shell commands and file writes, and check_write_access also
 * against the native host on the real file system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/runner.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

struct RunnerTest : ::testing::Test {
    test::FakeHost fake;
    // fake is declared first, so it is built before run takes its host.
    tarnwick::Run run{fake.host()};
    test::CapturedOutput output;
    RunnerTest() { run.diag.out = output.stream(); }
};

TEST_F(RunnerTest, EchoesCommandsOnlyWhenVerbose) {
    // Quiet run: the command still reaches the shell (see the last check) but nothing is printed.
    run_command(run, "mkdir \"C:\\x\" 2>nul");
    EXPECT_EQ(output.text(), "");
    run.settings.option_flags |= OPTION_VERBOSE;
    run_command(run, "copy \"a\" \"b\" >nul");
    // The echo is the command after ">>> " with a newline.
    EXPECT_EQ(output.text(), ">>> copy \"a\" \"b\" >nul\n");
    EXPECT_EQ(fake.shell.commands, (std::vector<std::string>{"mkdir \"C:\\x\" 2>nul", "copy \"a\" \"b\" >nul"}));
}

TEST(EscapeBackslashes, DoublesEveryBackslash) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\a\\b", "C:\\\\a\\\\b"},
        {"no separators", "no separators"},
        {"", ""},
        {"\\\\server\\", "\\\\\\\\server\\\\"},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        EXPECT_TRUE(escape_backslashes(text));
        EXPECT_EQ(text, c.second);
    }
}

TEST(EscapeBackslashes, KeepsAnOverlongResultWhole) {
    // 511 backslashes double to 1022, plus 'x' makes 1023, the longest result that still counts as
    // fitting.
    std::string fits = std::string(511, '\\') + "x";
    EXPECT_TRUE(escape_backslashes(fits));
    EXPECT_EQ(fits.size(), 1023u);
    std::string overlong = "C:" + std::string(600, '\\');
    EXPECT_FALSE(escape_backslashes(overlong));
    // 600 backslashes give 1202 characters: the call reports failure but leaves the full doubled
    // text, not a truncated one.
    EXPECT_EQ(overlong, "C:" + std::string(1200, '\\'));
}

TEST(QuotePathComponents, QuotesEachComponentAfterTheFirstSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Program Files\\VC\\", "C:\\\\\\\"Program Files\\\"\\\\\\\"VC\\\"\\\\"},
        {"C:\\Program Files (x86)\\Inno Setup 5\\",
         "C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Inno Setup 5\\\"\\\\"},
        {"C:\\b\\Wrapper_reg", "C:\\\\\\\"b\\\"\\\\\\\"Wrapper_reg\\\""},
        {"C:\\A B\\VC\\", "C:\\\\\\\"A B\\\"\\\\\\\"VC\\\"\\\\"},
        {"no separators", "no separators"},
        {"/usr/share/tarnwick", "/usr/share/tarnwick"},
        {"", ""},
        {"a\"b", "a\\\"b"},
        {"a\\\\b", "a\\\\\\\"b\\\""},
    };
    for (const auto& c : cases) {
        std::string text = c.first;
        EXPECT_TRUE(quote_path_components(text)) << c.first;
        EXPECT_EQ(text, c.second) << c.first;
    }
}

TEST(QuotePathComponents, KeepsAnOverlongResultWhole) {
    std::string path = "C:";
    // "C:" plus 200 components of "\d" is 402 characters; each component becomes 7, giving 1402,
    // so the result is over-long yet kept whole.
    for (int i = 0; i < 200; ++i) path += "\\d";
    std::string quoted = path;
    EXPECT_FALSE(quote_path_components(quoted));
    EXPECT_GT(quoted.size(), 1023u);
    EXPECT_EQ(quoted.substr(quoted.size() - 7), "\\\\\\\"d\\\"");
}

TEST_F(RunnerTest, DeleteFileRunsDel) {
    run.settings.option_flags |= OPTION_VERBOSE;
    delete_file(run, "C:\\b\\Wrapper_exe\\mylib_32.exe");
    // The path is quoted and errors go to nul, and the command is echoed like any other when
    // verbose.
    EXPECT_EQ(fake.shell.commands, (std::vector<std::string>{"del \"C:\\b\\Wrapper_exe\\mylib_32.exe\" 2>nul"}));
    EXPECT_EQ(output.text(), ">>> del \"C:\\b\\Wrapper_exe\\mylib_32.exe\" 2>nul\n");
}

struct ProbeCase {
    const char* path;
    const char* probe;
};

TEST(WriteAccess, MakesTheDirectoryAndProbesIt) {
    // The probe name is joined with a backslash only when the path does not already end in a
    // separator, so a forward-slash path gets "dummyfile.txt" directly.
    const ProbeCase cases[] = {
        {"D:\\tmp", "D:\\tmp\\dummyfile.txt"},
        {"D:\\tmp\\", "D:\\tmp\\dummyfile.txt"},
        {"work/out/", "work/out/dummyfile.txt"},
        // An empty path is the current directory, not the drive's root.
        {"", "dummyfile.txt"},
    };
    for (const ProbeCase& c : cases) {
        test::FakeHost host;
        tarnwick::Run probe_run(host.host());
        test::CapturedOutput out;
        probe_run.diag.out = out.stream();
        probe_run.settings.option_flags = OPTION_VERBOSE;
        check_write_access(probe_run, c.path, AccessTarget::Build);
        const std::string mkdir = std::string("mkdir \"") + c.path + "\" 2>nul";
        const std::string del = std::string("del \"") + c.probe + "\"";
        // Order: make the folder, write the probe (seen in files.written), delete it; the delete
        // has no "2>nul".
        EXPECT_EQ(host.shell.commands, (std::vector<std::string>{mkdir, del})) << c.path;
        EXPECT_EQ(host.files.written, (std::vector<std::string>{c.probe})) << c.path;
        EXPECT_EQ(out.text(), ">>> " + mkdir + "\n>>> " + del + "\n") << c.path;
    }
}

TEST(WriteAccess, UnwritablePathsEndTheRun) {
    const std::pair<AccessTarget, const char*> cases[] = {
        {AccessTarget::Build, "Fatal F4016: No write access buildpath, exiting program!\nWrapper Error"},
        {AccessTarget::Output, "Fatal F4017: No write access outputpath, exiting program!\nWrapper Error"},
    };
    for (const auto& c : cases) {
        test::FakeHost host;
        // The probe write below this folder fails, while mkdir still runs.
        host.files.deny_writes_below("D:\\locked");
        tarnwick::Run locked(host.host());
        test::CapturedOutput out;
        locked.diag.out = out.stream();
        // The target only picks the message: F4016 for the build path, F4017 for the output path.
        EXPECT_EQ(test::exit_code_of([&] { check_write_access(locked, "D:\\locked", c.first); }), EXIT_FATAL);
        EXPECT_EQ(out.text(), c.second);
        // Nothing runs after the fatal message.
        EXPECT_EQ(host.shell.commands, (std::vector<std::string>{"mkdir \"D:\\locked\" 2>nul"}));
    }
}

struct RealHostTest : ::testing::Test {
    // The native host runs real commands on the real file system.
    platform::NativeHost native = platform::make_native_host();
    tarnwick::Run run{native.host()};
    test::CapturedOutput output;
    RealHostTest() { run.diag.out = output.stream(); }
};

TEST_F(RealHostTest, WriteAccessCreatesMissingDirectoriesAndRemovesTheProbe) {
    namespace fs = std::filesystem;
    const std::string dir = test::make_temp_dir("runner_write_access");
    // Written with backslashes but checked with slashes below, so the test expects the native host
    // to treat backslashes as separators.
    const std::string target = dir + "\\build\\deeper";
    check_write_access(run, target, AccessTarget::Build);
    EXPECT_TRUE(fs::is_directory(dir + "/build/deeper"));
    // The probe file must be gone again, and nothing is printed when not verbose.
    EXPECT_FALSE(fs::exists(dir + "/build/deeper/dummyfile.txt"));
    EXPECT_EQ(output.text(), "");
}

// Tests run as root, for whom permission bits do not stop a write; a
// directory below a regular file can be written by nobody.
TEST_F(RealHostTest, WriteAccessFailsBelowARegularFile) {
    const std::string dir = test::make_temp_dir("runner_no_access");
    test::write_file(dir + "/plain.txt", "x");
    // plain.txt is a regular file, so no folder can be made below it and the probe write fails.
    EXPECT_EQ(test::exit_code_of([&] { check_write_access(run, dir + "\\plain.txt\\out", AccessTarget::Output); }),
              EXIT_FATAL);
    EXPECT_EQ(output.text(), "Fatal F4017: No write access outputpath, exiting program!\nWrapper Error");
}

}  // namespace
}  // namespace tarnwick

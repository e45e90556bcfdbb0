/*
 * Tests PosixShell, which runs Windows command-interpreter lines on a POSIX host. Each fixture
 * test gets a fresh temporary directory holding two shell scripts in a folder whose name has a
 * blank, and names them by quoted Windows-form paths. Command lines go through run, which gives
 * the exit status, or read_output, which gives the captured lines. The tests cover argument
 * splitting, the separators &, && and ||, redirections, the builtins mkdir/md, del, copy, cd and
 * start, batch files, PATH lookup and direct starts through run_program. capture_stderr swaps
 * descriptor 2 for a file so the shell's own messages can be compared, and several tests change
 * and restore this process's environment.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_host.h"
#include "support/test_support.h"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Turns every '/' into '\\' so a host path reads like a Windows one, e.g. "/tmp/x/my tools"
// becomes "\\tmp\\x\\my tools"; the tests rely on the shell taking such paths back to the host
// file.
std::string windows_form(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// The "#!/bin/sh" line and mode 0755 let the shell start the file directly as a program.
void write_script(const std::string& path, const std::string& body) {
    test::write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// Runs `action` with this process's standard error going to a file.
std::string capture_stderr(const std::function<void()>& action) {
    // The folder is named after the running test, so each test's capture file is its own and
    // O_TRUNC leaves only this action's output in it.
    const std::string path = test::make_temp_dir(std::string("stderr_") +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                             "/stderr.txt";
    // Flushing first keeps text buffered before the swap out of the file.
    std::fflush(stderr);
    // A duplicate of the real descriptor 2, so it can be put back after the action.
    const int saved = ::dup(2);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 2);
    ::close(file);
    // Children started by the action inherit descriptor 2, so their error output lands in the file
    // as well.
    action();
    // A second flush pushes stdio-buffered text into the file before descriptor 2 points back at
    // the terminal.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The file is read only after the real stderr is back.
    return test::read_file(path);
}

// Fixture whose SetUp runs before each test, so every test starts with its own directory and
// scripts.
struct ShellTest : ::testing::Test {
    PosixShell shell;
    // Host-form path of this test's temporary directory, with '/' separators.
    std::string dir;
    std::string args;  // a program printing each argument as [argument]
    std::string fail;  // a program exiting with 3

    // The blank in "my tools" forces every command to quote the program's path; args prints each
    // argument in brackets on its own line, while fail writes "failing" to stderr and exits with
    // 3.
    void SetUp() override {
        dir = test::make_temp_dir(std::string("shell_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir + "/my tools");
        write_script(dir + "/my tools/args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        write_script(dir + "/my tools/fail", "echo failing >&2\nexit 3\n");
        // args and fail hold the whole quoted Windows-form path, e.g. "\"\\tmp\\...\\my
        // tools\\args\"", ready to open a command line.
        args = "\"" + windows_form(dir) + "\\my tools\\args\"";
        fail = "\"" + windows_form(dir) + "\\my tools\\fail\"";
    }

    // An empty optional from read_output becomes {"(none)"}, so a failed capture can't pass for
    // the empty output Lines{} that several checks expect.
    Lines output_of(const std::string& command) { return shell.read_output(command).value_or(Lines{"(none)"}); }
    // relative may already hold backslashes or slashes; all of them end up as backslashes inside
    // the quotes.
    std::string win(const std::string& relative) { return "\"" + windows_form(dir + "/" + relative) + "\""; }
};

// The command text is ` one "two three" a\"b -b:"C:\o\W\\" C:\x\`: a backslash before a quote
// gives a literal quote, a doubled backslash before the closing quote gives one backslash, and an
// unquoted trailing backslash stays.
TEST_F(ShellTest, ProgramWithBlanksInItsPathGetsItsArgumentsByCRuntimeRules) {
    EXPECT_EQ(output_of(args + " one \"two three\" a\\\"b -b:\"C:\\o\\W\\\\\" C:\\x\\"),
              (Lines{"[one]", "[two three]", "[a\"b]", "[-b:C:\\o\\W\\]", "[C:\\x\\]"}));
    // 2>nul hides the script's message, and its exit code 3 comes back as run's status.
    EXPECT_EQ(shell.run(fail + " 2>nul"), 3);
}

// & runs both sides, && runs the right side only after status 0, and || runs it only after a
// failure.
TEST_F(ShellTest, CommandSeparators) {
    EXPECT_EQ(output_of(args + " a & " + args + " b"), (Lines{"[a]", "[b]"}));
    EXPECT_EQ(output_of(args + " a && " + args + " b"), (Lines{"[a]", "[b]"}));
    EXPECT_EQ(output_of(fail + " 2>nul && " + args + " skipped"), Lines{});
    EXPECT_EQ(output_of(fail + " 2>nul & " + args + " always"), Lines{"[always]"});
    EXPECT_EQ(output_of(fail + " 2>nul || " + args + " instead"), Lines{"[instead]"});
    // An & inside quotes belongs to the argument, and && is recognised without a blank before it.
    EXPECT_EQ(output_of(args + " \"x & y\"&&" + args + " z"), (Lines{"[x & y]", "[z]"}));
}

// > truncates and >> appends, with or without a blank before the path.
TEST_F(ShellTest, Redirections) {
    const std::string out = win("out.txt");
    EXPECT_EQ(shell.run(args + " hello > " + out), 0);
    EXPECT_EQ(test::read_file(dir + "/out.txt"), "[hello]\n");
    EXPECT_EQ(shell.run(args + " again >>" + out), 0);
    EXPECT_EQ(test::read_file(dir + "/out.txt"), "[hello]\n[again]\n");
    EXPECT_EQ(shell.run(args + " replaced >" + out), 0);
    EXPECT_EQ(test::read_file(dir + "/out.txt"), "[replaced]\n");

    EXPECT_EQ(shell.run(fail + " 2> " + win("err.txt")), 3);
    EXPECT_EQ(test::read_file(dir + "/err.txt"), "failing\n");

    // nul is matched without regard to case.
    EXPECT_EQ(output_of(args + " gone >nul"), Lines{});
    EXPECT_EQ(output_of(args + " gone >NUL"), Lines{});
    // 2>&1 joins the script's error output into the captured lines.
    EXPECT_EQ(output_of(fail + " 2>&1"), Lines{"failing"});
    // With 2>nul nothing reaches this process's stderr, while without it the child's message does,
    // as the next line checks.
    EXPECT_EQ(capture_stderr([&] { shell.run(fail + " 2>nul"); }), "");
    EXPECT_EQ(capture_stderr([&] { shell.run(fail); }), "failing\n");
}

// Both backslash and slash separate folders, missing parents are made, and md takes several paths
// at once.
TEST_F(ShellTest, MkdirCreatesParentsAndComplainsAboutExistingDirectories) {
    EXPECT_EQ(shell.run("mkdir " + win("a\\b\\c")), 0);
    EXPECT_TRUE(fs::is_directory(dir + "/a/b/c"));
    EXPECT_EQ(shell.run("md " + win("d/e") + " " + win("f")), 0);
    EXPECT_TRUE(fs::is_directory(dir + "/d/e"));
    EXPECT_TRUE(fs::is_directory(dir + "/f"));

    const std::string existing = win("a\\b\\");
    // The message names the path as written, trailing backslash included, in Windows form.
    EXPECT_EQ(output_of("mkdir " + existing + " 2>&1"),
              Lines{"A subdirectory or file " + windows_form(dir) + "\\a\\b\\ already exists."});
    // The status check runs inside the capture, so the 2>nul case is seen both failing and silent.
    EXPECT_EQ(capture_stderr([&] { EXPECT_NE(shell.run("mkdir " + existing + " 2>nul"), 0); }), "");
}

TEST_F(ShellTest, DelRemovesFiles) {
    test::write_file(dir + "/one.obj", "1");
    test::write_file(dir + "/two.obj", "2");
    test::write_file(dir + "/keep.c", "3");
    EXPECT_EQ(shell.run("del " + win("one.obj")), 0);
    EXPECT_FALSE(fs::exists(dir + "/one.obj"));
    // Deleting a file that is already gone fails.
    EXPECT_NE(shell.run("del " + win("one.obj") + " 2>nul"), 0);
    // 2>&1 brings the "Could Not Find" message into the captured lines.
    EXPECT_EQ(output_of("del " + win("one.obj") + " 2>&1"), Lines{"Could Not Find " + windows_form(dir) + "\\one.obj"});
    EXPECT_EQ(shell.run("del /q " + win("*.OBJ")), 0);
    EXPECT_FALSE(fs::exists(dir + "/two.obj"));
    EXPECT_TRUE(fs::exists(dir + "/keep.c"));
}

// The source path has a doubled backslash and differs in case from the real folder; a target
// ending in a backslash is a folder, so the file keeps its name there.
TEST_F(ShellTest, CopyToAFileAndIntoADirectory) {
    fs::create_directories(dir + "/build/Wrapper_stub");
    fs::create_directories(dir + "/products");
    test::write_file(dir + "/build/Wrapper_stub/lib_stub.dll", "MZ stub");
    // Windows names are case-insensitive: Wrapper_Stub is Wrapper_stub.
    EXPECT_EQ(output_of("copy " + win("build\\\\Wrapper_Stub\\lib_stub.dll") + " " + win("products\\")),
              Lines{"        1 file(s) copied."});
    EXPECT_EQ(test::read_file(dir + "/products/lib_stub.dll"), "MZ stub");
    // A target that is no existing folder is taken as the new file's name.
    EXPECT_EQ(shell.run("copy " + win("products\\lib_stub.dll") + " " + win("renamed.dll") + " >nul"), 0);
    EXPECT_EQ(test::read_file(dir + "/renamed.dll"), "MZ stub");
    // A missing source makes copy fail.
    EXPECT_NE(shell.run("copy " + win("missing.dll") + " " + win("products") + " >nul 2>nul"), 0);
}

// cd affects only the commands after it on the same line.
TEST_F(ShellTest, CdHoldsForTheRestOfTheLineOnly) {
    fs::create_directories(dir + "/Some Dir");
    // The unquoted path with a blank and lowercase "some dir" still reach "Some Dir", and the
    // relative here.txt is created in that folder.
    EXPECT_EQ(shell.run("cd " + windows_form(dir) + "\\some dir&& " + args + " x > here.txt"), 0);
    EXPECT_EQ(test::read_file(dir + "/Some Dir/here.txt"), "[x]\n");
    // cd accepts /d, and mkdir's relative name resolves inside the new folder.
    EXPECT_EQ(shell.run("cd /d " + win("Some Dir") + " & mkdir sub"), 0);
    EXPECT_TRUE(fs::is_directory(dir + "/Some Dir/sub"));
    // After run returns, this process's own current folder is unchanged.
    const fs::path before = fs::current_path();
    EXPECT_EQ(shell.run("cd " + win("Some Dir")), 0);
    EXPECT_EQ(fs::current_path(), before);
    // cd into a folder that doesn't exist fails.
    EXPECT_NE(shell.run("cd " + win("nowhere") + " 2>nul"), 0);
}

// The added entry is "<dir>/my tools;/nonexistent", so finding the program needs ';' as a
// separator as well as ':', and the uppercase "ARGS" must match the file args.
TEST_F(ShellTest, FindsProgramsOnThePath) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (saved + ":" + dir + "/my tools;/nonexistent").c_str(), 1);
    // Output is taken first and PATH is put back before the check, so the check can't leave PATH
    // changed.
    const Lines lines = output_of("ARGS found");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(lines, Lines{"[found]"});
}

TEST_F(ShellTest, DriveChangeHasNoEffect) {
    // A bare drive change such as "C:" succeeds and changes nothing for the next command.
    EXPECT_EQ(output_of("C: && " + args + " after"), Lines{"[after]"});
    // The drive letter of a POSIX path is its leading '/'.
    EXPECT_EQ(output_of("/: && " + args + " after"), Lines{"[after]"});
}

TEST_F(ShellTest, StartDoesNotWait) {
    // The script sleeps one second before writing the marker named by its first argument.
    write_script(dir + "/my tools/slow", "sleep 1\necho done > \"$1\"\n");
    const std::string marker = dir + "/marker.txt";
    const auto begin = std::chrono::steady_clock::now();
    // start gets /min and an empty title "" before the program, and returns 0 without waiting for
    // it.
    EXPECT_EQ(shell.run("start /min \"\" \"" + windows_form(dir) + "\\my tools\\slow\" \"" + marker + "\""), 0);
    // Finishing well under the script's one-second sleep shows run did not wait.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_FALSE(fs::exists(marker));
    // Polls up to 100 times 50 ms, five seconds in all, for the marker.
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(ShellTest, WindowsProgramWithoutWineFailsWithAMessage) {
    // A file whose content opens with the letters MZ, so the shell treats it as a Windows program
    // that needs the loader named by TARNWICK_WINE.
    test::write_file(dir + "/tool.exe", std::string("MZ\x90\0\x03", 5));
    // The pointer only records whether the variable existed; its text is copied because setenv may
    // invalidate the pointer getenv gave.
    const char* saved = std::getenv("TARNWICK_WINE");
    const std::string saved_value = saved ? saved : "";
    ::setenv("TARNWICK_WINE", "/nonexistent/wine64", 1);
    int status = 0;
    // Found without its extension, as cmd.exe finds it.
    const std::string message = capture_stderr([&] { status = shell.run(win("tool") + " /nologo"); });
    // The variable is restored or removed before the checks run.
    if (saved) {
        ::setenv("TARNWICK_WINE", saved_value.c_str(), 1);
    } else {
        ::unsetenv("TARNWICK_WINE");
    }
    EXPECT_NE(status, 0);
    // The message must name the loader path that could not be used.
    EXPECT_NE(message.find("Windows program"), std::string::npos) << message;
    EXPECT_NE(message.find("/nonexistent/wine64"), std::string::npos) << message;
}

TEST_F(ShellTest, UnknownProgramIsReported) {
    int status = 0;
    const std::string message = capture_stderr([&] { status = shell.run("no-such-tool-anywhere /x"); });
    // The status is 9009, and the message follows the interpreter's two-line wording.
    EXPECT_EQ(status, 9009);
    EXPECT_EQ(message,
              "'no-such-tool-anywhere' is not recognized as an internal or external command,\n"
              "operable program or batch file.\n");
}

// CR LF line ends, @echo off, a rem line, set, then %1 and %TARNWICK_TEST_VALUE% expanded on the
// args line; after the batch ends, & goes on with the outer line.
TEST_F(ShellTest, BatchFilesRunLineByLine) {
    test::write_file(dir + "/setup.bat",
                     "@echo off\r\nrem prepare\r\nset TARNWICK_TEST_VALUE=from batch\r\n" + args +
                         " %1 \"%TARNWICK_TEST_VALUE%\"\r\necho plain text\r\n");
    EXPECT_EQ(output_of(win("setup.bat") + " first & " + args + " next"),
              (Lines{"[first]", "[from batch]", "plain text", "[next]"}));
}

// A batch file's "set" reaches the programs the same run starts, also through
// PATH, but never Tarnwick's own environment or a later run.
TEST_F(ShellTest, BatchVariablesStayInTheirRun) {
    // show prints the variable, which is empty when unset.
    write_script(dir + "/my tools/show", "printf '[%s]\\n' \"$TARNWICK_TEST_VALUE\"\n");
    // "set Path" in mixed case prepends my tools with host separators, so show is found only
    // through the batch's PATH.
    test::write_file(dir + "/vars.bat", "@echo off\r\nset TARNWICK_TEST_VALUE=from batch\r\nset Path=" +
                                            dir + "/my tools:%PATH%\r\n");
    // show sees the batch's value, but the outer line's own %TARNWICK_TEST_VALUE% comes through
    // unchanged as literal text.
    EXPECT_EQ(output_of(win("vars.bat") + " & show & " + args + " \"%TARNWICK_TEST_VALUE%\""),
              (Lines{"[from batch]", "[%TARNWICK_TEST_VALUE%]"}));
    // Neither the variable nor the PATH change leaks into this process, and a later run can't find
    // show.
    EXPECT_EQ(std::getenv("TARNWICK_TEST_VALUE"), nullptr);
    EXPECT_EQ(std::string(std::getenv("PATH")).find("my tools"), std::string::npos);
    EXPECT_NE(shell.run("show 2>nul"), 0);
    // An empty "set NAME=" removes the variable for the rest of the run, hiding the value this
    // process has.
    test::write_file(dir + "/unset.bat", "@echo off\r\nset TARNWICK_TEST_VALUE=\r\n");
    ::setenv("TARNWICK_TEST_VALUE", "outside", 1);
    EXPECT_EQ(output_of(win("unset.bat") + " & " + win("my tools/show")), Lines{"[]"});
    // This process still holds its own value afterwards.
    EXPECT_STREQ(std::getenv("TARNWICK_TEST_VALUE"), "outside");
    ::unsetenv("TARNWICK_TEST_VALUE");
}

// What the registration batch files rely on: their own folder (%~dp0) from
// any current folder, and a stop with a message at the first failed step.
TEST_F(ShellTest, BatchFilesFindTheirFolderAndStopAtAFailedStep) {
    // %~dp0 expands to the batch's folder with a trailing separator, so "%~dp0args" names the args
    // script; the & on the rem line starts no command, and each step checks errorlevel.
    test::write_file(dir + "/my tools/steps.bat",
                     "@echo off \r\n"
                     "rem a comment & echo not a command\r\n"
                     "\"%~dp0args\" first\r\n"
                     "if errorlevel 1 echo step one failed & exit /b 1\r\n"
                     "if not errorlevel 1 echo step one done\r\n"
                     "\"%~dp0fail\" 2>nul\r\n"
                     "if errorlevel 1 echo step two failed & exit /b 7\r\n"
                     "echo not reached\r\n");
    // echo keeps the blank before &, which gives "step two failed ", and "not reached" never
    // prints.
    EXPECT_EQ(output_of(win("my tools/steps.bat")), (Lines{"[first]", "step one done", "step two failed "}));
    // exit /b 7 becomes the status of the whole run.
    EXPECT_EQ(shell.run(win("my tools/steps.bat") + " >nul"), 7);
    // || runs the command after the failed batch, so the line ends with status 0.
    EXPECT_EQ(shell.run(win("my tools/steps.bat") + " >nul || " + args + " after >nul"), 0);

    // exit /b without a number leaves the status at 0 here, and stops before the last echo.
    test::write_file(dir + "/ok.bat", "@echo off\r\n" + args + " x >nul\r\nexit /b\r\necho not reached\r\n");
    EXPECT_EQ(output_of(win("ok.bat")), Lines{});
    EXPECT_EQ(shell.run(win("ok.bat")), 0);
}

// A program started directly: its path and arguments reach it as they are,
// whatever the command interpreter would make of them.
TEST_F(ShellTest, ProgramStartedDirectlyRunsNoCommandFromItsPath) {
    // A folder name with &, blanks and parentheses; if an interpreter parsed it, "touch PWN_R"
    // would run.
    const std::string hostile = dir + "/r&touch PWN_R&x (x86)";
    fs::create_directories(hostile);
    // The helper appends each argument to "<its path>.out" and exits with 5.
    write_script(hostile + "/helper", "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$0.out\"; done\nexit 5\n");
    const std::vector<std::string> arguments = {"-f:my lib", "-b:" + windows_form(hostile) + "\\", "a&b", ""};
    // run_program gets the path and the argument vector; the helper's status 5 comes back.
    EXPECT_EQ(shell.run_program(windows_form(hostile) + "\\helper", arguments), 5);
    // Every argument arrives unchanged, the empty last one included.
    EXPECT_EQ(test::read_file(hostile + "/helper.out"),
              "[-f:my lib]\n[-b:" + windows_form(hostile) + "\\]\n[a&b]\n[]\n");
    // No PWN_R in either folder shows that nothing in the path was run as a command.
    EXPECT_FALSE(fs::exists("PWN_R"));
    EXPECT_FALSE(fs::exists(dir + "/PWN_R"));
    // A missing program gives -1, with a message that names the path as given.
    EXPECT_EQ(capture_stderr([&] { EXPECT_EQ(shell.run_program(dir + "/missing&x", {}), -1); }),
              "The system cannot find the file " + dir + "/missing&x.\n");
}

TEST_F(ShellTest, PipesAreRefused) {
    // A line with | is refused with a nonzero status instead of being run.
    EXPECT_NE(shell.run(args + " a | " + args + " b 2>nul"), 0);
}

}  // namespace
}  // namespace tarnwick::platform

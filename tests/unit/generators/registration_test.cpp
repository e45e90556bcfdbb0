// Batch files, the registration helper and the registration run.
#include <gtest/gtest.h>

#include "core/run.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "support/fake_host.h"
#include "unit/generators/generator_fixture.h"

namespace tarnwick {
namespace {

// The tools are given short placeholder texts, so the expected commands show where each flag ends
// up.
class Registration : public ::testing::Test {
protected:
    Registration() : run(fake.host()) {
        run.diag.out = output.stream();
        run.settings.base_name = "foo";
        run.settings.build_dir = "C:\\b";
        run.settings.output_dir = "C:\\o";
        run.names = product_names(run.settings);
        run.tools.cl32_command = "CL32 ";
        run.tools.sdk_include32_flags = "INC32";
        run.tools.vc_include_flag = "VCINC";
        run.tools.sdk_libpath32_flags = "LIB32";
        run.tools.vc_libpath32_flag = "VCLIB32";
        // The SDK bin folder is kept verbatim with its escapes and trailing blank; the manifest
        // command expects it as it stands.
        run.tools.sdk_bin_dir = "C:\\\\\\\"SDK\\\"\\\\bin ";
    }
    std::string stored(const std::string& file) {
        return fake.files.stored("C:\\b\\Wrapper_foo\\Wrapper_reg\\" + file);
    }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
};

TEST_F(Registration, BatchFilesInBothDirections) {
    // Each direction gets a fresh host and run, so files and commands from the first pass do not
    // carry into the second.
    for (bool reversed : {false, true}) {
        test::FakeHost host;
        tarnwick::Run r(host.host());
        test::CapturedOutput out;
        r.diag.out = out.stream();
        r.settings.base_name = "foo";
        r.settings.build_dir = "C:\\b";
        r.settings.output_dir = "C:\\o";
        r.settings.reverse_direction = reversed;
        r.names = product_names(r.settings);
        generate_reg_batches(r);
        const std::string prefix = reversed ? "reversed_" : "normal_";
        test::expect_golden("registration", prefix + "foo_reg.bat",
                            host.files.stored("C:\\b\\Wrapper_foo\\Wrapper_reg\\foo_reg.bat"));
        test::expect_golden("registration", prefix + "foo_unreg.bat",
                            host.files.stored("C:\\b\\Wrapper_foo\\Wrapper_reg\\foo_unreg.bat"));
        EXPECT_EQ(out.text(), "Info I1108: Starting generation of reg and unreg batch file\n");
        // The only shell command is the mkdir of Wrapper_reg; the batch files are written through
        // the file system.
        EXPECT_EQ(host.shell.commands, std::vector<std::string>{"mkdir \"C:\\b\\Wrapper_foo\\Wrapper_reg\\\" 2>nul"});
        // The generator must leave build_dir unchanged.
        EXPECT_EQ(r.settings.build_dir, "C:\\b");
    }
}

TEST_F(Registration, ProductDirectory) {
    struct Case {
        const char* output_dir;
        const char* product_dir;
    } cases[] = {
        {"C:\\o", "C:\\o\\Wrapper_foo\\"},
        {"C:\\o\\", "C:\\o\\Wrapper_foo\\"},
        {"", "Wrapper_foo\\"},
    };
    for (const auto& c : cases) {
        test::FakeHost host;
        tarnwick::Run r(host.host());
        test::CapturedOutput out;
        r.diag.out = out.stream();
        r.settings.base_name = "foo";
        r.settings.build_dir = "C:\\b";
        r.settings.output_dir = c.output_dir;
        r.names = product_names(r.settings);
        EXPECT_EQ(r.names.product_dir, c.product_dir) << c.output_dir;
        generate_reg_batches(r);
        // generate_reg_batches must not rewrite output_dir, whatever form it has.
        EXPECT_EQ(r.settings.output_dir, c.output_dir);
    }
}

TEST_F(Registration, UnwritableBuildDirectoryIsFatal) {
    // Denying writes below the build folder makes the batch stage end with the fatal F4016
    // message; only the message is checked, not the commands.
    fake.files.deny_writes_below("C:\\b");
    EXPECT_EQ(test::exit_code_of([&] { generate_reg_batches(run); }), EXIT_FATAL);
    EXPECT_NE(output.text().find("Fatal F4016: No write access buildpath, exiting program!\nWrapper Error"),
              std::string::npos);
}

TEST_F(Registration, HelperSourceAndBuildCommands) {
    for (bool reversed : {false, true}) {
        test::FakeHost host;
        tarnwick::Run r(host.host());
        // The settings and tools are copied from the fixture, and only the direction changes, so
        // the placeholder flags show up in both passes.
        r.settings = run.settings;
        r.tools = run.tools;
        r.settings.reverse_direction = reversed;
        r.names = product_names(r.settings);
        generate_reg_helper(r);
        test::expect_golden("registration", reversed ? "reversed_foo_reg.c" : "normal_foo_reg.c",
                            host.files.stored("C:\\b\\Wrapper_foo\\\\Wrapper_reg\\foo_reg.c"));
        const std::string dir = "C:\\b\\Wrapper_foo\\\\Wrapper_reg\\";
        // Two commands in order: one CL32 call compiles and links the console helper and writes a
        // manifest that requests administrator rights, then mt.exe, run from the SDK bin folder,
        // embeds that manifest into the exe as resource 1.
        EXPECT_EQ(host.shell.commands,
                  (std::vector<std::string>{
                      "CL32 \"" + dir + "foo_reg.c\" /Fo\"" + dir +
                          "\\\" INC32 VCINC /MT /DWIN32 /D_CONSOLE /D_NDEBUG /O2 /GS /Gy /nologo /link kernel32.lib "
                          "user32.lib gdi32.lib winspool.lib comdlg32.lib advapi32.lib shell32.lib ole32.lib "
                          "oleaut32.lib uuid.lib odbc32.lib odbccp32.lib /INCREMENTAL:NO /subsystem:CONSOLE LIB32 "
                          "VCLIB32 /MANIFEST /ManifestFile:\"" + dir +
                          "foo_reg.exe.manifest\" /ALLOWISOLATION /MANIFESTUAC:\"level='requireAdministrator' "
                          "uiAccess='false'\" /OUT:\"" + dir + "foo_reg.exe\"",
                      "C: && cd C:\\\\\\\"SDK\\\"\\\\bin && mt.exe /nologo /manifest \"" + dir +
                          "foo_reg.exe.manifest\" -outputresource:\"" + dir + "foo_reg.exe\";1",
                  }));
    }
}

// The helper is started directly with its path and arguments as they are, so
// no character of a folder name can start a command, on any host.
TEST_F(Registration, RunStartsTheHelperDirectlyWithAndWithoutLogging) {
    struct Case {
        const char* build_dir;
        const char* output_dir;
        const char* product_dir;
        const char* helper;
    } cases[] = {
        {"C:\\b", "C:\\o", "C:\\o\\Wrapper_foo\\", "C:\\b\\Wrapper_foo\\\\Wrapper_reg\\foo_reg.exe"},
        {"/tmp/r&touch PWN_R&x", "/tmp/r&touch PWN_R&x", "/tmp/r&touch PWN_R&x\\Wrapper_foo\\",
         "/tmp/r&touch PWN_R&x\\Wrapper_foo\\\\Wrapper_reg\\foo_reg.exe"},
        {"C:\\Program Files (x86)\\a b", "my out", "my out\\Wrapper_foo\\",
         "C:\\Program Files (x86)\\a b\\Wrapper_foo\\\\Wrapper_reg\\foo_reg.exe"},
    };
    for (const Case& c : cases) {
        test::FakeMachine m;
        m.run.settings = run.settings;
        m.run.settings.build_dir = c.build_dir;
        m.run.settings.output_dir = c.output_dir;
        m.run.names = product_names(m.run.settings);
        std::vector<std::vector<std::string>> seen;
        // on_program takes each program started without a shell: it checks the helper's path and
        // records its arguments, returning exit status 0.
        m.fake.shell.on_program = [&](const std::string& program, const std::vector<std::string>& arguments) {
            EXPECT_EQ(program, c.helper);
            seen.push_back(arguments);
            return 0;
        };
        // The second run differs only in activate_logging, which adds "-l" after the -f: base name
        // and the -b: product folder.
        run_registration(m.run);
        m.run.settings.activate_logging = true;
        run_registration(m.run);
        const std::vector<std::string> plain = {"-f:foo", std::string("-b:") + c.product_dir};
        std::vector<std::string> logging = plain;
        logging.push_back("-l");
        EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{plain, logging})) << c.build_dir;
        // Nothing goes through the shell in any case, and "Activating logging" is printed once, by
        // the logging run only.
        EXPECT_TRUE(m.fake.shell.commands.empty()) << c.build_dir;
        EXPECT_EQ(m.output.text(), "Activating logging\n");
    }
}

TEST_F(Registration, VerboseRunShowsTheHelpersCommandLine) {
    run.settings.option_flags |= OPTION_VERBOSE;
    run.settings.output_dir = "C:\\my o";
    run.names = product_names(run.settings);
    // The echo uses command-line quoting: the helper path is quoted, "-f:foo" is not, and the -b
    // argument is quoted because of its blank, with its trailing backslash doubled before the
    // closing quote.
    run_registration(run);
    EXPECT_EQ(output.text(),
              ">>> \"C:\\b\\Wrapper_foo\\\\Wrapper_reg\\foo_reg.exe\" -f:foo \"-b:C:\\my o\\Wrapper_foo\\\\\"\n");
}

TEST_F(Registration, FailedRegistrationEndsTheRun) {
    // Both a positive and a negative exit status end the run, and the message shows the status as
    // it was returned.
    for (int status : {1, -1}) {
        test::FakeMachine m;
        m.run.settings = run.settings;
        m.run.names = run.names;
        m.fake.shell.on_program = [&](const std::string&, const std::vector<std::string>&) { return status; };
        EXPECT_EQ(test::exit_code_of([&] { run_registration(m.run); }), EXIT_FATAL);
        EXPECT_EQ(m.output.text(), "Fatal F4019: Registering products failed with exit code " +
                                       std::to_string(status) + ", exiting program!\nWrapper Error");
    }
}

}  // namespace
}  // namespace tarnwick

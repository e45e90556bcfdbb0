// Batch files, the registration helper and the registration run.
#include <gtest/gtest.h>

#include "driver/run.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

std::string golden(const std::string& name) {
    return test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/generators/golden/registration/" + name);
}

class Registration : public ::testing::Test {
protected:
    Registration() : run(fake.host()) {
        run.diag.out = output.stream();
        run.settings.base_name = "foo";
        run.settings.build_dir = "C:\\b";
        run.settings.output_dir = "C:\\o";
        run.tools.cl32_command = "CL32 ";
        run.tools.sdk_include32_flags = "INC32";
        run.tools.vc_include_flag = "VCINC";
        run.tools.sdk_libpath32_flags = "LIB32";
        run.tools.vc_libpath32_flag = "VCLIB32";
        run.tools.sdk_bin_dir = "C:\\\\\\\"SDK\\\"\\\\bin ";
    }
    std::string stored(const std::string& file) { return fake.files.stored("C:\\b\\Wrapper_reg\\" + file); }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
};

TEST_F(Registration, BatchFilesInBothDirections) {
    for (bool reversed : {false, true}) {
        test::FakeHost host;
        tarnwick::Run r(host.host());
        test::CapturedOutput out;
        r.diag.out = out.stream();
        r.settings.base_name = "foo";
        r.settings.build_dir = "C:\\b";
        r.settings.output_dir = "C:\\o";
        r.settings.reverse_direction = reversed;
        generate_reg_batches(r);
        const std::string prefix = reversed ? "reversed_" : "normal_";
        EXPECT_EQ(host.files.stored("C:\\b\\Wrapper_reg\\foo_reg.bat"), golden(prefix + "foo_reg.bat"));
        EXPECT_EQ(host.files.stored("C:\\b\\Wrapper_reg\\foo_unreg.bat"), golden(prefix + "foo_unreg.bat"));
        EXPECT_EQ(out.text(), "Info I1108: Starting generation of reg and unreg batch file\n");
        EXPECT_EQ(host.shell.commands, std::vector<std::string>{"mkdir \"C:\\b\\Wrapper_reg\\\" 2>nul"});
        EXPECT_EQ(r.settings.build_dir, "C:\\b\\");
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
        generate_reg_batches(r);
        EXPECT_EQ(r.settings.output_dir, c.product_dir) << c.output_dir;
    }
}

TEST_F(Registration, UnwritableBuildDirectoryIsFatal) {
    fake.files.deny_writes_below("C:\\b");
    EXPECT_EQ(test::exit_code_of([&] { generate_reg_batches(run); }), EXIT_FATAL);
    EXPECT_NE(output.text().find("Fatal F4016: No write access buildpath, exiting program!\nWrapper Error"),
              std::string::npos);
}

TEST_F(Registration, HelperSourceAndBuildCommands) {
    for (bool reversed : {false, true}) {
        test::FakeHost host;
        tarnwick::Run r(host.host());
        r.settings = run.settings;
        r.tools = run.tools;
        r.settings.build_dir = "C:\\b\\";
        r.settings.reverse_direction = reversed;
        generate_reg_helper(r);
        EXPECT_EQ(host.files.stored("C:\\b\\\\Wrapper_reg\\foo_reg.c"),
                  golden(reversed ? "reversed_foo_reg.c" : "normal_foo_reg.c"));
        const std::string dir = "C:\\b\\\\Wrapper_reg\\";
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

TEST_F(Registration, RunCommandWithAndWithoutLogging) {
    run.settings.build_dir = "C:\\b\\";
    run.settings.output_dir = "C:\\o\\Wrapper_foo\\";
    run_registration(run);
    run.settings.activate_logging = true;
    run_registration(run);
    const std::string command = "C:\\\\\\\"b\\\"\\\\\\\"Wrapper_reg\\\"\\\\\\\"foo_reg.exe\" -f:foo -b:\"C:\\o\\Wrapper_foo\\\\\"";
    EXPECT_EQ(fake.shell.commands, (std::vector<std::string>{command, command + " -l"}));
    EXPECT_EQ(output.text(), "Activating logging\n");
}

}  // namespace
}  // namespace tarnwick

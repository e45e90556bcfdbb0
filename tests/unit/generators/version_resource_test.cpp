// The version resource script and the marshalling DLLs' module-definition
// files, byte for byte.
#include <gtest/gtest.h>

#include "core/run.h"
#include "generators/version_resource.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

// Expected texts live under the source tree's golden directory; comparing whole files means a
// change of any byte, blank or line end fails the test.
std::string golden(const std::string& name) {
    return test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/generators/golden/version_resource/" + name);
}

class VersionResource : public ::testing::Test {
protected:
    // fake precedes run in the members, so the fake host exists when run is built.
    VersionResource() : run(fake.host()) {
        run.diag.out = output.stream();
        run.settings.base_name = "mylib";
        run.names = product_names(run.settings);
    }
    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
};

// The last argument is true for the DLL form here and false in the program test, each matched
// against its own golden file; a successful write prints no diagnostics.
TEST_F(VersionResource, DllScript) {
    write_version_rc(run, "C:\\b\\Wrapper_mylib\\Wrapper_stub\\version.rc", "stub dll for mylib.h", true);
    EXPECT_EQ(fake.files.stored("C:\\b\\Wrapper_mylib\\Wrapper_stub\\version.rc"), golden("version_stub_dll.rc"));
    EXPECT_EQ(output.text(), "");
}

TEST_F(VersionResource, ProgramScriptWithBlanksInTheName) {
    run.settings.base_name = "my lib";
    write_version_rc(run, "C:\\b\\version.rc", "32bit exe for my lib.h", false);
    EXPECT_EQ(fake.files.stored("C:\\b\\version.rc"), golden("version_server_exe.rc"));
}

TEST_F(VersionResource, ModuleDefinitionFiles) {
    write_def_file(run, "C:\\b\\Wrapper_stub\\mylib.def", true);
    EXPECT_EQ(fake.files.stored("C:\\b\\Wrapper_stub\\mylib.def"), golden("mylib_stub.def"));
    run.settings.base_name = "my lib";
    // Names are recomputed after the base name changes so the second file follows "my lib".
    run.names = product_names(run.settings);
    write_def_file(run, "C:\\b\\Wrapper_proxy\\my lib.def", false);
    EXPECT_EQ(fake.files.stored("C:\\b\\Wrapper_proxy\\my lib.def"), golden("my_lib_proxy.def"));
}

// The same locked directory fails both writers with F4008 and the fatal exit code, and neither
// leaves a file behind; each pass captures its own output.
TEST_F(VersionResource, UnwritableFileIsFatal) {
    fake.files.deny_writes_below("C:\\locked");
    for (int writer = 0; writer < 2; ++writer) {
        test::CapturedOutput out;
        run.diag.out = out.stream();
        const int code = test::exit_code_of([&] {
            if (writer == 0) write_version_rc(run, "C:\\locked\\version.rc", "stub dll for mylib.h", true);
            if (writer == 1) write_def_file(run, "C:\\locked\\mylib.def", true);
        });
        EXPECT_EQ(code, EXIT_FATAL);
        EXPECT_EQ(out.text(), "Fatal F4008: Can not open file, exiting program!\nWrapper Error");
        EXPECT_FALSE(fake.files.has_file(writer == 0 ? "C:\\locked\\version.rc" : "C:\\locked\\mylib.def"));
    }
}

}  // namespace
}  // namespace tarnwick

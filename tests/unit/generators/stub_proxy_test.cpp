// The stub and proxy DLL stages: their command lines in both directions and
// the fatal end when the linker leaves no DLL.
#include <gtest/gtest.h>

#include "core/run.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "unit/generators/generator_fixture.h"

namespace tarnwick {
namespace {

// Each test gets a fresh run with diagnostics going to captured output, product names built from
// base name "mylib" and build dir "C:\w", and the fake host's shell, so the stages' commands are
// recorded rather than run.
class Marshallers : public ::testing::Test {
protected:
    // fake is declared before run, so it is built first and fake.host() is usable when run is
    // constructed; reordering the members would break this.
    Marshallers() : run(fake.host()) {
        run.diag.out = output.stream();
        RunSettings& s = run.settings;
        s.base_name = "mylib";
        s.header_file_name = "mylib.h";
        s.build_dir = "C:\\w";
        // Names are derived after the settings are filled, so they carry "mylib"; a test that
        // changes settings must call product_names again, as the reversed test does.
        run.names = product_names(s);
        test::set_placeholder_tools(run.tools);
        // The flag's address is passed, so setting link_fails after construction, as
        // MissingProductEndsTheRun does, still makes the fake link leave no DLL.
        test::link_by_creating_outputs(fake, &link_fails);
    }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    bool link_fails = false;
};

// Both flag strings begin and end with a blank so they splice between the include tokens and the
// library tokens; the 64-bit one adds /Z7 /DEBUG, /Zp8 and /machine:x64.
const char* const STUB_FLAGS32 =
    " /MT /DWIN32 /D_WINDOWS /D_NDEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL /nologo /link rpcrt4.lib "
    "rpcns4.lib kernel32.lib uuid.lib oleaut32.lib /subsystem:windows /DLL ";
const char* const PROXY_FLAGS64 =
    " /MT /DWIN32 /D_WINDOWS /Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL /Zp8 /nologo /link rpcrt4.lib "
    "rpcns4.lib kernel32.lib uuid.lib oleaut32.lib /subsystem:windows /machine:x64 /DLL ";

std::string inputs(const std::string& dir, const std::string& unit) {
    return "\"" + dir + unit + "\" \"" + dir + "version.res\" \"" + dir + "mylib.def\" ";
}

// In the normal direction the stub is built 32-bit with /client none and the proxy 64-bit with
// /server none; each stage deletes its old DLL, makes its directory, then runs MIDL, RC and CL,
// and the whole sequence is compared exactly.
TEST_F(Marshallers, NormalDirectionCommandLines) {
    generate_stub_dll(run);
    generate_proxy_dll(run);
    const std::string stub = "C:\\w\\Wrapper_mylib\\Wrapper_stub\\";
    const std::string proxy = "C:\\w\\Wrapper_mylib\\Wrapper_proxy\\";
    const std::string idl = " \"C:\\w\\Wrapper_mylib\\Wrapper_idl\\mylib.idl\"";
    EXPECT_EQ(fake.shell.commands,
              (std::vector<std::string>{
                  "del \"" + stub + "mylib_stub.dll\" 2>nul",
                  "mkdir \"" + stub + "\" 2>nul",
                  "MIDL /Os /nologo /client none /win32 /out \"" + stub + "\\\" INC32" + idl,
                  "RC /nologo INC32 VCINC \"" + stub + "version.rc\"",
                  "CL32 " + inputs(stub, "mylib_stub.c") + "/Fo\"" + stub + "\\\" INC32 VCINC" + STUB_FLAGS32 +
                      "LIB32 VCLIB32 /OUT:\"" + stub + "mylib_stub.dll\"",
                  "del \"" + proxy + "mylib_proxy.dll\" 2>nul",
                  "mkdir \"" + proxy + "\" 2>nul",
                  "MIDL /Os /nologo /server none /amd64 /out \"" + proxy + "\\\" INC32" + idl,
                  "RC /nologo INC64 VCINC \"" + proxy + "version.rc\"",
                  "CL64 " + inputs(proxy, "mylib_proxy.c") + "/Fo\"" + proxy + "\\\" VCINC INC64" + PROXY_FLAGS64 +
                      "LIB64 VCLIB64 /OUT:\"" + proxy + "mylib_proxy.dll\"",
              }));
    EXPECT_EQ(output.text(), "Info I1102: Starting stub.dll generation\nInfo I1104: Starting proxy.dll generation\n");
    EXPECT_TRUE(fake.files.has_file(stub + "version.rc"));
    EXPECT_TRUE(fake.files.has_file(stub + "mylib.def"));
    EXPECT_TRUE(fake.files.has_file(proxy + "mylib.def"));
    // One translation unit of the IDL compiler's sources, with the proxy
    // source's macros before the system headers that read them.
    const std::string unit =
        "#define __midl_proxy\n#include <objbase.h>\n#define USE_STUBLESS_PROXY\n#include <rpcproxy.h>\n"
        "#include \"mylib_p.c\"\n#include \"dlldata.c\"\n#include \"mylib_i.c\"\n";
    // The stub and proxy sources are the same unit; only their directory and file name differ.
    EXPECT_EQ(fake.files.read_text(stub + "mylib_stub.c"), unit);
    EXPECT_EQ(fake.files.read_text(proxy + "mylib_proxy.c"), unit);
}

TEST_F(Marshallers, ReversedDirectionSwapsBitness) {
    run.settings.reverse_direction = true;
    run.names = product_names(run.settings);
    generate_stub_dll(run);
    generate_proxy_dll(run);
    const auto& c = fake.shell.commands;
    // Five commands per stage make ten, so indexes 2 and 7 are the MIDL calls and 4 and 9 the CL
    // calls.
    ASSERT_EQ(c.size(), 10u);
    EXPECT_NE(c[2].find("/server none /amd64"), std::string::npos);
    EXPECT_NE(c[2].find("\\\" INC64 \""), std::string::npos);
    EXPECT_EQ(c[4].rfind("CL64 ", 0), 0u);
    EXPECT_NE(c[4].find("/machine:x64 /DLL LIB64 VCLIB64"), std::string::npos);
    EXPECT_NE(c[7].find("/client none /win32"), std::string::npos);
    EXPECT_NE(c[7].find("\\\" INC32 \""), std::string::npos);
    EXPECT_EQ(c[9].rfind("CL32 ", 0), 0u);
    // The 32-bit proxy keeps the debug flags but has no /Zp8 between /DREGISTER_PROXY_DLL and
    // /nologo.
    EXPECT_NE(c[9].find("/Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL /nologo"), std::string::npos);
}

TEST_F(Marshallers, MissingProductEndsTheRun) {
    link_fails = true;
    struct Case {
        void (*stage)(tarnwick::Run&);
        const char* expected_tail;
    } cases[] = {
        {generate_stub_dll, "Fatal F4012: Building Stubdll failed, exiting program!\nWrapper Error"},
        {generate_proxy_dll, "Fatal F4014: Building Proxydll failed, exiting program!\nWrapper Error"},
    };
    // Each stage writes to its own captured output, and only the tail is compared because the
    // start message comes first.
    for (const auto& c : cases) {
        test::CapturedOutput out;
        run.diag.out = out.stream();
        EXPECT_EQ(test::exit_code_of([&] { c.stage(run); }), EXIT_FATAL);
        const std::string text = out.text();
        EXPECT_EQ(text.substr(text.size() - std::string(c.expected_tail).size()), c.expected_tail);
    }
}

}  // namespace
}  // namespace tarnwick

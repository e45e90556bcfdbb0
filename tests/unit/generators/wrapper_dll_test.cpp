// The wrapper DLL: its source, module-definition file and build commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/run.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "unit/emit/emit_fixture.h"
#include "unit/generators/generator_fixture.h"

namespace tarnwick {
namespace {

const char* const MYLIB =
    "typedef struct S { int n; unsigned char *data; } S;\n"
    "struct T { int a; int b; };\n"
    "enum E { E0, E1 };\n"
    "int f(const char *s, int *out);\n"
    "void h(int a, unsigned char *buf);\n"
    "char *g(void);\n"
    "unsigned char *ub(int n);\n"
    "int *k(void);\n"
    "int (*pa(void))[10];\n"
    "S getS(void);\n"
    "struct T getT(void);\n"
    "enum E getE(void);\n"
    "int __stdcall sc(char c, short s, double d);\n";

// The lines from the one equal to `first`, `count` of them.
std::vector<std::string> block_from(const std::vector<std::string>& lines, const std::string& first, size_t count) {
    auto start = std::find(lines.begin(), lines.end(), first);
    if (start == lines.end()) return {};
    return std::vector<std::string>(start, start + std::min<ptrdiff_t>(count, lines.end() - start));
}

class WrapperDll : public ::testing::Test {
protected:
    WrapperDll() : parsed(MYLIB), run(fake.host()) {
        run.diag.out = output.stream();
        run.settings = parsed.settings;
        run.settings.header_file_name = "mylib.h";
        run.settings.build_dir = "C:\\w\\Wrapper_mylib";
        test::set_placeholder_tools(run.tools);
        test::link_by_creating_outputs(fake, &link_fails);
    }

    std::string stored(const std::string& file) {
        return fake.files.read_text("C:\\w\\Wrapper_mylib\\Wrapper_dll\\" + file).value_or("");
    }

    test::ParsedHeader parsed;
    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    bool link_fails = false;
};

TEST_F(WrapperDll, SourceForTheNormalDirection) {
    ASSERT_EQ(parsed.parse_result, 0) << parsed.messages();
    generate_wrapper_dll(run, *parsed.front);
    const std::string text = stored("mylib_64.c");
    test::expect_golden("wrapper", "mylib_64.c", text);
    const auto lines = test::lines_of(text);
    EXPECT_EQ(block_from(lines, "int f (const char *s, int *out)", 21),
              (std::vector<std::string>{"int f (const char *s, int *out)", "{ ", "    int retval = 0; ", "",
                                        "  HRESULT result;", "", "  if (!mylib_init())", "  {", "    return(retval);",
                                        "  }", "  if (FAILED (result = Imylib_f (mylib_link, &retval, s, out))) ",
                                        "  {", "    char msg[256+1];",
                                        "    sprintf (msg, \"Forward call to f failed with error: %x\", result);",
                                        "    MessageBoxA (NULL,  msg, \"mylib_64.dll\", MB_OK|MB_ICONERROR);",
                                        "    tarnwick_error = TRUE;", "  } ", "", "  return(retval);", "} ", " "}));
    EXPECT_NE(text.find("static char tmp[1024+1];\n  char * retval = 0; \n"), std::string::npos);
    EXPECT_NE(text.find("Imylib_g (mylib_link, &retval)"), std::string::npos);
    EXPECT_NE(text.find("  strncpy (tmp, retval, 1024); \n  CoTaskMemFree(retval);\n  return(tmp); \n"),
              std::string::npos);
    EXPECT_NE(text.find("Imylib_h (mylib_link, a, buf)"), std::string::npos);
    // The buffer of a structure result is the block the call brought,
    // kept until the next call.
    EXPECT_NE(text.find("static S tmp; \n  S retval = {0}; \n\n  static unsigned char *buf0;\n"),
              std::string::npos);
    EXPECT_NE(text.find("  CoTaskMemFree(buf0);\n  buf0 = retval.data;\n  tmp.data = buf0;\n"), std::string::npos);
    EXPECT_NE(text.find("    struct T retval = {0}; "), std::string::npos);
    EXPECT_NE(text.find("    enum E retval = 0; "), std::string::npos);
    EXPECT_NE(text.find("CoInitializeEx(NULL, COINIT_MULTITHREADED)"), std::string::npos);
    EXPECT_EQ(output.text(), "Info I1105: Starting dll generation\n");
}

TEST_F(WrapperDll, ModuleDefinitionAndCommands) {
    generate_wrapper_dll(run, *parsed.front);
    EXPECT_EQ(stored("mylib.def"),
              "LIBRARY mylib_64.dll\nEXPORTS\nf\nh\ng\nub\nk\npa\ngetS\ngetT\ngetE\nsc\nmylib_ReadMem \n"
              "mylib_WriteMem \nmylib_AllocHeap \nmylib_FreeHeap \n");
    const std::string dir = "C:\\w\\Wrapper_mylib\\Wrapper_dll\\";
    EXPECT_EQ(fake.shell.commands,
              (std::vector<std::string>{
                  "del \"" + dir + "mylib_64.dll\" 2>nul",
                  "mkdir \"" + dir + "\" 2>nul",
                  "RC /nologo INC64 VCINC \"" + dir + "version.rc\"",
                  "CL64  \"" + dir + "mylib_64.c\" \"C:\\w\\Wrapper_mylib\\Wrapper_proxy\\mylib_i.c\" \"" + dir +
                      "version.res\" \"" + dir + "mylib.def\" /Fo\"" + dir +
                      "\\\" INC64 VCINC /MT /DWIN32 /D_WINDOWS /Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL "
                      "/nologo /link rpcrt4.lib rpcns4.lib kernel32.lib uuid.lib ole32.lib user32.lib "
                      "/subsystem:windows /machine:x64 /DLL LIB64 VCLIB64 /OUT:\"" + dir + "mylib_64.dll\"",
              }));
}

TEST_F(WrapperDll, ReversedSingleThreaded) {
    run.settings.reverse_direction = true;
    run.settings.option_flags |= OPTION_SINGLE_THREADED;
    generate_wrapper_dll(run, *parsed.front);
    const std::string text = stored("mylib_32.c");
    test::expect_golden("wrapper", "mylib_32_sta.c", text);
    EXPECT_NE(text.find("CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)"), std::string::npos);
    EXPECT_NE(text.find("\"mylib_32.dll\", MB_OK|MB_ICONERROR"), std::string::npos);
    EXPECT_NE(text.find("unsigned long long __stdcall mylib_FreeHeap(unsigned long long addr) \n"), std::string::npos);
    EXPECT_NE(fake.shell.commands.back().find("/machine:x86 /DLL LIB32 VCLIB32"), std::string::npos);
}

TEST_F(WrapperDll, MissingDllIsFatal) {
    link_fails = true;
    EXPECT_EQ(test::exit_code_of([&] { generate_wrapper_dll(run, *parsed.front); }), EXIT_FATAL);
    EXPECT_NE(output.text().find("Fatal F4015: Building DLL failed, exiting program!\nWrapper Error"),
              std::string::npos);
}

}  // namespace
}  // namespace tarnwick

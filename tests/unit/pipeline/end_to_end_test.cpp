// The built tarnwick program on small headers, with the stand-in tools and
// the registry file of the build tree's data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/dll_exports.h"
#include "generators/generators.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

using test::ProgramResult;

// Runs tarnwick in `directory` with its standard error discarded (the
// preprocessor's messages are copied there).
ProgramResult run_tarnwick(const std::string& directory, const std::string& arguments,
                           const std::string& environment = "") {
    // The second string changes into the single-quoted directory and ends with `environment` and a
    // space; VAR=value words there apply only to the command that follows.
    return test::run_tarnwick(arguments, "cd '" + directory + "' && " + environment + " ", " 2>/dev/null");
}

const char* const SMALL_HEADER =
    "#define SMALL_API __stdcall\n"
    "typedef struct { int x; int y; } Point;\n"
    "int SMALL_API add(int a, int b);\n"
    "int scale(Point *point, double factor);\n"
    "const char *name_of(int id);\n";

// With -i the run stops after the interface description: the output starts with the toolchain
// line, ends with the IDL stage's line and the bare success word, and only the Wrapper_idl folder
// is made.
TEST(TarnwickRun, InterfaceDescriptionOnly) {
    const std::string dir = test::make_temp_dir("pipeline-idl-only");
    test::write_file(dir + "/small.h", SMALL_HEADER);
    const ProgramResult result = run_tarnwick(dir, "-i small.h");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // rfind at position 0 is a starts-with test; a result of 0 means the prefix is at the very
    // start of the output.
    EXPECT_EQ(result.output.rfind("  Detected mingw-w64 cross toolchain, using GCC ", 0), 0u) << result.output;
    const std::string tail =
        "Info I1100: Starting preprocessor\nInfo I1101: Starting idl file generation\nWrapper success";
    // Without this guard, size() - tail.size() would wrap around on a short output and substr
    // would throw instead of failing the check.
    ASSERT_GE(result.output.size(), tail.size());
    // The tail has no final newline: the success word is the last thing written.
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);

    namespace fs = std::filesystem;
    const fs::path build = fs::path(dir) / "Wrapper_small";
    EXPECT_TRUE(fs::is_regular_file(build / "Wrapper_idl" / "small.i"));
    EXPECT_TRUE(fs::is_regular_file(build / "Wrapper_idl" / "small.idl"));
    EXPECT_TRUE(fs::is_regular_file(build / "Wrapper_idl" / "small.err"));
    size_t subdirectories = 0;
    // is_directory() converts to 0 or 1, so the sum counts only subfolders; plain files in the
    // build folder add nothing.
    for (const fs::directory_entry& entry : fs::directory_iterator(build)) subdirectories += entry.is_directory();
    EXPECT_EQ(subdirectories, 1u);
    // The probe file of the write test in the header folder is gone after the run.
    EXPECT_FALSE(fs::exists(fs::path(dir) / "dummyfile.txt"));
}

TEST(TarnwickRun, SyntaxErrorEndsWithTheResultLine) {
    const std::string dir = test::make_temp_dir("pipeline-syntax-error");
    // Column 15 is the second comma: "int add(int a," fills columns 1 to 14.
    test::write_file(dir + "/broken.h", "int add(int a,, int b);\n");
    const ProgramResult result = run_tarnwick(dir, "-i broken.h");
    // Exit code 1 goes with an error message, and the counts line closes the output; its one info
    // message is the preprocessor start.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("Error E3201 in file broken.h at line 1, column 15: syntax error"),
              std::string::npos)
        << result.output;
    const std::string tail = "Result: 1 error, 0 warning and 1 info messages.\n";
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
}

TEST(TarnwickRun, PreprocessorErrorIsFatal) {
    const std::string dir = test::make_temp_dir("pipeline-preprocessor-error");
    test::write_file(dir + "/missing.h", "#include \"not_there.h\"\nint f(void);\n");
    // A missing include fails the preprocessor: exit code 4 and the fatal F4010 line, followed by
    // the failure word with no newline.
    const ProgramResult result = run_tarnwick(dir, "-i missing.h");
    EXPECT_EQ(result.exit_code, 4);
    const std::string tail =
        "Info I1100: Starting preprocessor\nFatal F4010: Preprocessing headerfile failed, exiting program!\n"
        "Wrapper Error";
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail);
    // The error output stays for the user.
    EXPECT_NE(test::read_file(dir + "/Wrapper_missing/Wrapper_idl/missing.err").find("not_there.h"),
              std::string::npos);
}

// Header names that are no identifiers ("my lib.h", "2fast-lib.h"): the
// interface, class and every name in code are identifiers, the products keep
// the name as written, and the whole run builds.
TEST(TarnwickRun, HeaderNamesThatAreNoIdentifiers) {
    namespace fs = std::filesystem;
    // Each pair is a header name and the identifier expected of it: the space and the dash become
    // underscores, and the leading digit gets an underscore in front.
    const std::pair<std::string, std::string> names[] = {{"my lib", "my_lib"}, {"2fast-lib", "_2fast_lib"}};
    for (const auto& [name, identifier] : names) {
        const std::string dir = test::make_temp_dir("pipeline-names");
        test::write_file(dir + "/" + name + ".h", SMALL_HEADER);
        // The name is quoted for the shell because "my lib" holds a space.
        const ProgramResult idl_only = run_tarnwick(dir, "-i '" + name + ".h'");
        EXPECT_EQ(idl_only.exit_code, 0) << idl_only.output;
        // The IDL compiler makes C names of the file's name: it takes the identifier.
        const std::string idl = test::read_file(dir + "/Wrapper_" + name + "/Wrapper_idl/" + identifier + ".idl");
        // The IDL is written with CRLF line ends, hence the \r\n after each declaration head.
        EXPECT_NE(idl.find("interface I" + identifier + " : IUnknown \r\n"), std::string::npos) << idl;
        EXPECT_NE(idl.find("coclass O" + identifier + "\r\n"), std::string::npos) << idl;
        // The report is the user's: it keeps the name as written, beside the IDL file.
        for (const char* suffix : {"_crossing.txt", "_crossing.html"}) {
            EXPECT_TRUE(fs::is_regular_file(dir + "/Wrapper_" + name + "/Wrapper_idl/" + name + suffix)) << name << suffix;
        }

        // Without -i the whole run builds every product; its last stage before success is the copy
        // to the output path.
        const ProgramResult whole = run_tarnwick(dir, "'" + name + ".h'");
        EXPECT_EQ(whole.exit_code, 0) << whole.output;
        const std::string tail = "Info I1106: Coping the products to output path\nWrapper success";
        ASSERT_GE(whole.output.size(), tail.size()) << whole.output;
        EXPECT_EQ(whole.output.substr(whole.output.size() - tail.size()), tail) << whole.output;
        const fs::path products = fs::path(dir) / ("Wrapper_" + name);
        // Forward direction: a 32-bit server program and a 64-bit wrapper DLL, beside the stub,
        // proxy, batch files and both reports.
        for (const char* suffix : {"_32.exe", "_64.dll", "_stub.dll", "_proxy.dll", "_reg.bat", "_unreg.bat",
                                   "_crossing.txt", "_crossing.html"}) {
            EXPECT_TRUE(fs::is_regular_file(products / (name + suffix))) << name << suffix;
        }
        // The server source keeps the written name in its file name, while the component macro
        // inside it takes the identifier.
        const std::string server = test::read_file((products / "Wrapper_exe" / (name + "_32.c")).string());
        EXPECT_NE(server.find("STDCOM_DEFINE_COMPONENTEXE (" + identifier + "_32, 0, &_O" + identifier + "_); "),
                  std::string::npos);
    }
}

// The lines a shell command prints.
std::vector<std::string> output_lines(const std::string& command) {
    // Reads everything the command writes to standard output, then splits it at each newline; text
    // after the last newline is not returned, and a failed popen gives no lines.
    std::vector<std::string> lines;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return lines;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    ::pclose(pipe);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> exported_names(const std::string& dll) {
    std::vector<std::string> names;
    // TARNWICK_DATA_DIR is a string literal, so it joins the quoted pieces at compile time; the
    // listing is parsed into entries and each name is undecorated before it is kept.
    for (const DllExport& entry : parse_export_listing(output_lines("'" TARNWICK_DATA_DIR "/bin/dumpbin' /EXPORTS '" +
                                                                     dll + "'"))) {
        names.push_back(undecorated_export(entry.name));
    }
    return names;
}

// A header that declares a function its real DLL does not export: W2410,
// and no product knows the function, while the others cross as ever.
TEST(TarnwickRun, FunctionsTheDllDoesNotExportAreLeftOutOfEveryProduct) {
    namespace fs = std::filesystem;
    const std::string dir = test::make_temp_dir("pipeline-not-exported");
    test::write_file(dir + "/small.h", std::string(SMALL_HEADER) + "int never_built(int id);\n");
    test::write_file(dir + "/small.c",
                     "#include \"small.h\"\n"
                     "int SMALL_API add(int a, int b) { return a + b; }\n"
                     "int scale(Point *point, double factor) { point->x *= factor; point->y *= factor; return 0; }\n"
                     "const char *name_of(int id) { return id ? \"one\" : \"none\"; }\n");
    // --kill-at drops the @N suffix of the __stdcall add, so the DLL exports it under its plain
    // name.
    const std::string compile = "cd '" + dir + "' && i686-w64-mingw32-gcc -shared -Wl,--kill-at -o small.dll small.c";
    // Without the 32-bit mingw-w64 compiler there is no real DLL to compare against, so the test
    // is skipped.
    if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "i686-w64-mingw32-gcc cannot build the DLL";
    // Checks the premise first: the real DLL exports exactly the three defined functions.
    EXPECT_EQ(exported_names(dir + "/small.dll"), (std::vector<std::string>{"add", "name_of", "scale"}));

    const ProgramResult result = run_tarnwick(dir, "small.h");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // The warning names the place of the declaration, and the run still ends with success.
    EXPECT_NE(result.output.find("Warning W2410 in file small.h at line 6, column 5: Function never_built is not "
                                 "exported by the DLL; it is left out\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("\nWrapper success"), std::string::npos) << result.output;

    const fs::path build = fs::path(dir) / "Wrapper_small";
    const std::string idl = test::read_file((build / "Wrapper_idl" / "small.idl").string());
    const std::string server = test::read_file((build / "Wrapper_exe" / "small_32.c").string());
    for (const char* function : {"add", "scale", "name_of"}) {
        // Every crossed function is declared in the IDL with a parameter list that opens on an
        // [out, ref ...] attribute.
        EXPECT_NE(idl.find(std::string(function) + " ([out, ref"), std::string::npos) << function << "\n" << idl;
        EXPECT_NE(server.find(function), std::string::npos) << function;
    }
    EXPECT_EQ(idl.find("never_built"), std::string::npos) << idl;
    EXPECT_EQ(server.find("never_built"), std::string::npos);
    // The wrapper DLL exports the functions of the real one, services aside.
    std::vector<std::string> wrapped;
    for (const std::string& name : exported_names((build / "small_64.dll").string())) {
        // Names that start with the base name and an underscore, or with Dll, are the wrapper's
        // own services, not functions of the real DLL.
        if (name.rfind("small_", 0) != 0 && name.rfind("Dll", 0) != 0) wrapped.push_back(name);
    }
    EXPECT_EQ(wrapped, (std::vector<std::string>{"add", "name_of", "scale"}));
}

// "1+1+...+1" with `terms` ones.
std::string sum_of_ones(int terms) {
    // For terms of 1 or less the result is a lone "1"; 3 gives "1+1+1".
    std::string sum = "1";
    for (int i = 1; i < terms; ++i) sum += "+1";
    return sum;
}

// Headers made to crash or stall the program end with their numbered message
// and exit code, or succeed, and leave no temporary folder of the tools.
TEST(TarnwickRun, HostileHeadersEndWithTheirMessage) {
    // One header, the exit code it must end with, and a text the output must contain.
    struct Case {
        const char* name;
        std::string header;
        int exit_code;
        const char* message;
    };
    // itself: a struct holding itself; terms: 100000 terms, far past the nesting limit of 1000;
    // arrays: 65536 × 65536 = 4294967296 elements, above 2147483647; marker, line and name: very
    // long file names and a very long identifier, which must all succeed.
    const Case cases[] = {
        {"itself", "struct s { struct s x; }; struct s f(void);\n", 1,
         "Error E3923 in file itself.h at line 1, column 1: struct/union contains itself\n"
         "Result: 1 error, 0 warning and 1 info messages.\n"},
        {"terms", "enum e { A = " + sum_of_ones(100000) + " };\nint f(void);\n", 4, "Fatal F4030: expression nested too deeply (at most 1000 levels), exiting program!\nWrapper Error"},
        {"arrays", "int (*f(void))[65536][65536];\n", 1,
         "Error E3924 in file arrays.h at line 1, column 5: array too large (more than 2147483647 elements or bytes)\n"},
        {"marker", "# 1 \"" + std::string(300000, 'x') + "\"\nint f(void);\n", 0, "Wrapper success"},
        {"line", "#line 1 \"" + std::string(70000, 'n') + "\"\nint f(void);\n", 0, "Wrapper success"},
        {"name", "int " + std::string(1000000, 'a') + "(void);\n", 0, "Wrapper success"},
    };
    const std::string dir = test::make_temp_dir("pipeline-hostile-headers");
    // The tools are pointed at this folder through TMPDIR, so after each case it must still be
    // empty.
    std::filesystem::create_directories(dir + "/tmp");
    for (const Case& c : cases) {
        test::write_file(dir + "/" + c.name + ".h", c.header);
        // TMPDIR is set for this one run, through the environment argument.
        const ProgramResult result = run_tarnwick(dir, std::string("-i ") + c.name + ".h", "TMPDIR='" + dir + "/tmp'");
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.output.substr(0, 2000);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.name << "\n" << result.output.substr(0, 2000);
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp")) << c.name;
    }
}

// A whole run with option P and Inno Setup registered (here a stand-in
// compiler that notes its arguments): the package is written and compiled.
TEST(TarnwickRun, InstallerPackage) {
    namespace fs = std::filesystem;
    const std::string dir = test::make_temp_dir("pipeline-package");
    test::write_file(dir + "/small.h", SMALL_HEADER);
    fs::create_directories(dir + "/inno");
    // The compiler is a shell script that writes its arguments to compiled.txt.
    test::write_file(dir + "/inno/Compil32.exe", "#!/bin/sh\necho \"$@\" > \"" + dir + "/inno/compiled.txt\"\n");
    // owner_all includes execute permission, so the script can be run.
    fs::permissions(dir + "/inno/Compil32.exe", fs::perms::owner_all);
    // A registry export in REGEDIT4 form with CRLF line ends, whose uninstall key gives Inno Setup
    // 5's InstallLocation as the inno folder.
    test::write_file(dir + "/inno.reg",
                     "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                     "Uninstall\\Inno Setup 5_is1]\r\n\"InstallLocation\"=\"" + dir + "/inno\"\r\n");
    // TARNWICK_REGISTRY lists two registry files separated by ':', the build tree's own and the
    // one written above.
    const std::string registry = "TARNWICK_REGISTRY='" TARNWICK_DATA_DIR "/registry.reg:" + dir + "/inno.reg'";

    const ProgramResult with_inno = run_tarnwick(dir, "-p small.h", registry);
    EXPECT_EQ(with_inno.exit_code, 0) << with_inno.output;
    EXPECT_NE(with_inno.output.find("  Detected InnoSetup 5 installation\n"), std::string::npos);
    const std::string tail = "Info I1106: Coping the products to output path\n"
                             "Info I1109: Starting generation of build package\nWrapper success";
    ASSERT_GE(with_inno.output.size(), tail.size());
    EXPECT_EQ(with_inno.output.substr(with_inno.output.size() - tail.size()), tail);
    const fs::path package = fs::path(dir) / "Wrapper_small" / "Wrapper_package";
    for (const char* file : {"PreInstall.txt", "PostInstall.txt", "small.iss"}) {
        EXPECT_TRUE(fs::is_regular_file(package / file)) << file;
    }
    // The compiler runs on its own; give it a moment to note its arguments.
    const std::string noted = dir + "/inno/compiled.txt";
    // Polls at most 100 times, 100 ms apart, so it waits up to ten seconds.
    for (int wait = 0; wait < 100 && !fs::exists(noted); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string arguments = test::read_file(noted);
    // The compiler is called with /cc first and the script file somewhere after it.
    EXPECT_EQ(arguments.rfind("/cc ", 0), 0u) << arguments;
    EXPECT_NE(arguments.find("small.iss"), std::string::npos) << arguments;
}

}  // namespace
}  // namespace tarnwick

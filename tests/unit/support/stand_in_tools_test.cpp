// The stand-in build tools, each form on its own, run as Tarnwick runs them:
// the program under its tool names, Windows-style paths in the arguments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Each tool is started as tool_dir plus its name, e.g. "cl-x86" or "midl".
const std::string tool_dir = std::string(TARNWICK_DATA_DIR) + "/bin/";
// Holds strings.idl and marshal_client.c, which the tests copy into their build folders.
const std::string data_dir = std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/support/data/";

// Single-quotes text for /bin/sh and writes each ' as '\'' (close, escaped quote, reopen), e.g.
// it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Arguments in the order given: lists as they are, a text as its
// blank-separated words (the options of a generator's command line).
using Args = std::vector<std::string>;
// e.g. arguments({Args{"a b"}, "/x /y"}) gives {"a b", "/x", "/y"}; a text "" adds nothing, which
// lets an option be left out for one bitness.
Args arguments(std::initializer_list<std::variant<Args, const char*>> parts) {
    Args result;
    for (const auto& part : parts) {
        if (const auto* list = std::get_if<Args>(&part)) {
            result.insert(result.end(), list->begin(), list->end());
        } else {
            std::istringstream words(std::get<const char*>(part));
            for (std::string word; words >> word;) result.push_back(word);
        }
    }
    return result;
}

// status is the exit code, or -1 when the tool did not exit normally; out and err are its two
// output streams in full.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// A path the way Tarnwick writes it on this host: a directory of the host,
// then Windows separators.
std::string windows_style(const std::string& host_dir, const std::string& rest) {
    // Only the part after host_dir changes, e.g. ("/tmp/b d", "x/y.c") gives "/tmp/b d\\x\\y.c";
    // backslashes already in rest stay.
    std::string path = host_dir + "\\" + rest;
    for (size_t i = host_dir.size(); i < path.size(); ++i) {
        if (path[i] == '/') path[i] = '\\';
    }
    return path;
}

// The export lines as the server generator reads them: the first word is the
// current number, the fourth word the name.
std::map<std::string, int> ordinals_as_parsed(const std::string& dumper_output) {
    // Lines with fewer than four words are skipped, and a non-number first word counts as 0; e.g.
    // the heading "ordinal hint RVA name" stores "name" as 0, and "2 1 <rva> sf" stores sf as 2.
    std::map<std::string, int> ordinals;
    std::istringstream lines(dumper_output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, second, third, fourth;
        if (!(words >> first)) continue;
        const int number = std::atoi(first.c_str());
        if (words >> second >> third >> fourth) ordinals[fourth] = number;
    }
    return ordinals;
}

// The optional header's magic: 0x10b for PE32, 0x20b for PE32+; 0 when the
// file is no PE image.
int pe_magic(const std::string& bytes) {
    // Shorter than the 0x40-byte DOS header, or without "MZ", is no image.
    if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return 0;
    const auto byte = [&](size_t at) { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u; };
    // The four little-endian bytes at 0x3C give the offset of the "PE\0\0" signature.
    const size_t pe = byte(0x3C) | byte(0x3D) << 8 | byte(0x3E) << 16 | byte(0x3F) << 24;
    if (bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
    // The magic sits 24 bytes after the signature: the 4-byte signature plus the 20-byte COFF file
    // header.
    return static_cast<int>(byte(pe + 24) | byte(pe + 25) << 8);
}

// A version resource script with CR LF ends and trailing blanks; rc turns it into version.res next
// to the script.
const char* const version_rc =
    "#include <windows.h> \r\n"
    "1 VERSIONINFO \r\n"
    "FILEVERSION 1, 0, 0, 0 \r\n"
    "PRODUCTVERSION 1, 0, 0, 0 \r\n"
    "FILEFLAGSMASK 0 \r\n"
    "FILEOS VOS__WINDOWS32\r\n"
    "FILETYPE VFT_DLL\r\n"
    "{ \r\n"
    "  BLOCK \"StringFileInfo\" \r\n"
    "  { \r\n"
    "    BLOCK \"040904E4\" \r\n"
    "    { \r\n"
    "      VALUE \"FileDescription\", \"tool test\\0\" \r\n"
    "    } \r\n"
    "  } \r\n"
    "} \r\n";

// Five exports marked PRIVATE; BuildsTheStubAndProxyDllsAsTheGeneratorsDo checks each is exported
// once.
const char* const marshalling_def =
    "LIBRARY strings_stub\r\n"
    "EXPORTS \r\n"
    "DllGetClassObject   PRIVATE \r\n"
    "DllCanUnloadNow     PRIVATE \r\n"
    "GetProxyDllInfo     PRIVATE \r\n"
    "DllRegisterServer   PRIVATE \r\n"
    "DllUnregisterServer PRIVATE \r\n";

// Each test gets a folder named after it, holding a build folder whose name has a blank.
class StandInTools : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = test::make_temp_dir(std::string("stand-in-tools/") + info->name());
        // Tarnwick's build directories may hold blanks.
        build_ = dir_ + "/build dir";
        fs::create_directories(build_);
    }

    void TearDown() override {
        // A failed test's files stay behind for inspection.
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // environment: assignments put before the tool, e.g. "INCLUDE='a;b'".
    ToolRun run(const std::string& tool, const std::vector<std::string>& args,
                const std::string& environment = "") const {
        // cd into dir_ makes relative paths resolve there; the environment words before the tool
        // apply to the tool alone, and every word is quoted for the shell.
        std::string command = "cd " + shell_quoted(dir_) + " && " + environment + " " + shell_quoted(tool_dir + tool);
        for (const auto& arg : args) command += " " + shell_quoted(arg);
        // Both streams go to files in dir_, which each run overwrites and reads back.
        command += " >" + shell_quoted(dir_ + "/.stdout") + " 2>" + shell_quoted(dir_ + "/.stderr");
        // std::system gives a wait status, which WIFEXITED and WEXITSTATUS decode.
        const int raw = std::system(command.c_str());
        return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(dir_ + "/.stdout"),
                       test::read_file(dir_ + "/.stderr")};
    }

    // A build directory path in Tarnwick's form, e.g. win("Wrapper_stub/x.c").
    std::string win(const std::string& rest) const { return windows_style(build_, rest); }
    // The same path in host form, with '/' separators throughout.
    std::string host(const std::string& rest) const { return build_ + "/" + rest; }

    // Creates missing parent folders before writing.
    void write(const std::string& rest, const std::string& text) const {
        fs::create_directories(fs::path(host(rest)).parent_path());
        test::write_file(host(rest), text);
    }

    // midl, rc and cl as the stub and proxy stages run them, for one bitness.
    void build_marshalling_dll(int bits, const std::string& subdir, const std::string& product) {
        const std::string d = subdir + "/";
        // The IDL file sits in Wrapper_idl, where both bitnesses read it.
        write("Wrapper_idl/strings.idl", test::read_file(data_dir + "strings.idl"));
        write(d + "version.rc", version_rc);
        write(d + "strings.def", marshalling_def);
        const std::string mingw_include = "/usr/share/mingw-w64/include";
        const ToolRun midl =
            run("midl", {"/Os", "/nologo", bits == 32 ? "/client" : "/server", "none", bits == 32 ? "/win32" : "/amd64",
                         "/out", win(d), "/I", mingw_include, win("Wrapper_idl/strings.idl")});
        ASSERT_EQ(midl.status, 0) << midl.err;
        const ToolRun rc = run("rc", {"/nologo", "/I", mingw_include, win(d + "version.rc")});
        ASSERT_EQ(rc.status, 0) << rc.err;
        // For 32 bits "" adds nothing in place of /Zp8, and /DLL comes without /machine:x64.
        const Args cl_args = arguments(
            {Args{win(d + "dlldata.c"), win(d + "strings_i.c"), win(d + "strings_p.c"), win(d + "version.res"),
                  win(d + "strings.def"), "/Fo" + win(d) + "\\", "/I", mingw_include},
             "/MT /DWIN32 /D_WINDOWS /D_NDEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL", bits == 64 ? "/Zp8" : "",
             "/nologo /link rpcrt4.lib rpcns4.lib kernel32.lib uuid.lib /subsystem:windows",
             bits == 64 ? "/machine:x64 /DLL" : "/DLL", Args{"/OUT:" + win(d + product)}});
        const ToolRun cl = run(bits == 32 ? "cl-x86" : "cl-x64", cl_args);
        ASSERT_EQ(cl.status, 0) << cl.out << cl.err;
    }

    std::string dir_;
    std::string build_;
};

// /P writes the preprocessed text to the /Fi file, and /C keeps comments.
TEST_F(StandInTools, PreprocessorWritesLineDirectivesAndKeepsComments) {
    write("inc/inner.h", "/* inner */\ntypedef int INNER;\n");
    // The include is written with a backslash, and everything under _TARNWICK survives only
    // because /D defines it.
    write("api.h",
          "/* API header */\n"
          "#include \"inc\\inner.h\"\n"
          "#ifdef _TARNWICK\n"
          "int __stdcall f(INNER a); // kept\n"
          "__declspec(dllimport) char *__cdecl g(void);\n"
          "#endif\n");
    fs::create_directories(host("Wrapper_idl"));
    const ToolRun result = run("cl-x86", {"/nologo", "/D_TARNWICK", "/P", "/C", "/I", win("inc"),
                                          "/Fi" + win("Wrapper_idl/api.i"), win("api.h")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test::read_file(host("Wrapper_idl/api.i")), "#line 1 \"" + host("api.h") +
                                                              "\"\n"
                                                              "/* API header */\n"
                                                              "#line 1 \"" +
                                                              host("inc/inner.h") +
                                                              "\"\n"
                                                              "/* inner */\n"
                                                              "typedef int INNER;\n"
                                                              "#line 3 \"" +
                                                              host("api.h") +
                                                              "\"\n"
                                                              "\n"
                                                              "int __stdcall f(INNER a); // kept\n"
                                                              "__declspec(dllimport) char *__cdecl g(void);\n");
}

// Each case lists text that must appear and words that must not; "gnuc" missing shows __GNUC__ is
// not defined for the code being preprocessed.
TEST_F(StandInTools, PreprocessorDefinesTheTargetsMacros) {
    write("target.h",
          "#ifdef _M_IX86\nint m_ix86 = _M_IX86;\n#endif\n"
          "#ifdef _M_X64\nint m_x64 = _M_X64 + _M_AMD64;\n#endif\n"
          "#ifdef _WIN32\nint win32 = _WIN32;\n#endif\n"
          "#ifdef _WIN64\nint win64 = _WIN64;\n#endif\n"
          "#ifdef _MSC_VER\nint msc_ver = _MSC_VER;\n#endif\n"
          "#ifdef __GNUC__\nint gnuc;\n#endif\n"
          "int __stdcall __declspec(dllimport) f(void);\n");
    struct Case {
        const char* tool;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"cl-x86",
         {"int m_ix86 = 600;", "int win32 = 1;", "int msc_ver = 1929;", "int __stdcall __declspec(dllimport) f(void);"},
         {"m_x64", "win64", "gnuc"}},
        {"cl-x64",
         {"int m_x64 = 100 + 100;", "int win32 = 1;", "int win64 = 1;", "int msc_ver = 1929;"},
         {"m_ix86", "gnuc"}},
    };
    for (const Case& c : cases) {
        const ToolRun result = run(c.tool, {"/nologo", "/P", "/Fi" + win("target.i"), win("target.h")});
        ASSERT_EQ(result.status, 0) << c.tool << result.err;
        const std::string text = test::read_file(host("target.i"));
        for (const auto& line : c.present) EXPECT_NE(text.find(line), std::string::npos) << c.tool << ": " << line;
        for (const auto& word : c.absent) EXPECT_EQ(text.find(word), std::string::npos) << c.tool << ": " << word;
    }
}

// Real MinGW headers, preprocessed; WINAPI must come out as __stdcall, and no gcc-only keyword may
// remain.
TEST_F(StandInTools, PreprocessedSystemHeadersTakeTheirMicrosoftBranches) {
    write("win.h", "#include <windows.h>\n#include <stdio.h>\n#include <math.h>\nint WINAPI f(HANDLE h, LPCSTR s);\n"
                   "static __inline int nan_of(double x) { return isnan(x) || signbit(x); }\n");
    const ToolRun result = run("cl-x86", {"/nologo", "/D_TARNWICK", "/P", "/I", "/usr/i686-w64-mingw32/include",
                                          "/Fi" + win("win.i"), win("win.h")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The tokens without line directives and line breaks: gcc may spread a
    // macro expansion from a system header over several lines.
    std::istringstream lines(test::read_file(host("win.i")));
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        // Line markers are dropped, and all other words are joined with single blanks into one
        // text.
        if (line.rfind("#line ", 0) == 0) continue;
        std::istringstream words(line);
        for (std::string word; words >> word;) text += (text.empty() ? "" : " ") + word;
    }
    EXPECT_NE(text.find("int __stdcall f(HANDLE h, LPCSTR s);"), std::string::npos);
    for (const char* gcc_only : {"__attribute__", "__extension__", "__asm__", "__builtin_va_list", "__inline__",
                                 "__builtin_choose_expr", "__builtin_types_compatible_p", "__typeof__"}) {
        EXPECT_EQ(text.find(gcc_only), std::string::npos) << gcc_only;
    }
}

// The lines of `file` in a preprocessed text by their number there, blanks
// collapsed.
std::map<int, std::string> lines_of(const std::string& preprocessed, const std::string& file) {
    std::map<int, std::string> lines;
    std::istringstream in(preprocessed);
    std::string current;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#line ", 0) == 0) {
            number = std::atoi(line.c_str() + 6);
            const auto open = line.find('"');
            // The file name is taken as everything after the first quote, minus the line's last
            // character.
            current = open == std::string::npos ? std::string() : line.substr(open + 1, line.size() - open - 2);
            continue;
        }
        // Only lines of the requested file are kept, but the count goes on for every line.
        if (current == file) {
            std::istringstream words(line);
            std::string collapsed;
            for (std::string word; words >> word;) collapsed += (collapsed.empty() ? "" : " ") + word;
            lines[number] = collapsed;
        }
        ++number;
    }
    return lines;
}

TEST_F(StandInTools, PreprocessorHandsOnTheMicrosoftDialect) {
    struct Case {
        const char* written;
        const char* handed_on;
    } cases[] = {
        {"int __attribute__((aligned(4), nonnull(1))) a;", "int a;"},
        {"__attribute__ ((format (printf, 1, 2))) int f(const char *, ...);", "int f(const char *, ...);"},
        {"int b __attribute((unused));", "int b ;"},
        {"__extension__ typedef long long ll_t;", "typedef long long ll_t;"},
        {"int g(char * __restrict__ p);", "int g(char * __restrict p);"},
        {"static __inline__ int h(void);", "static __inline int h(void);"},
        {"__const__ int c1; __signed__ char c2; int __volatile__ c3;", "const int c1; signed char c2; int volatile c3;"},
        {"extern int j(void) __asm__(\"_j_impl\");", "extern int j(void) ;"},
        {"extern int k __asm__ __volatile__ (\"k\" \"2\") = 1;", "extern int k = 1;"},
        {"int m asm(\"m_label\");", "int m ;"},
        {"__builtin_va_list ap;", "char * ap;"},
        {"max_align_t widest;", "double widest;"},
        {"int o = __builtin_offsetof(struct S, b);", "int o = ((unsigned int)&(((struct S *)0)->b));"},
        {"const char *s = \"__attribute__((x)) asm(\\\"y\\\")\";", "const char *s = \"__attribute__((x)) asm(\\\"y\\\")\";"},
        {"void n(void) { __asm nop }", "void n(void) { __asm nop }"},
        {"#define PACKING 4", ""},
        {"#pragma pack(push, PACKING)", "#pragma pack(push, 4)"},
        {"#pragma pack(pop)", "#pragma pack(pop)"},
        {"#pragma warning(disable: 4996)", "#pragma warning(disable: 4996)"},
        {"#pragma GCC visibility push(default)", ""},
        {"#include <fake.h>", ""},
        {"int after_include;", "int after_include;"},
    };
    std::string header;
    for (const Case& c : cases) header += std::string(c.written) + "\n";
    write("dialect.h", header);
    // A header of gcc's own include folder: its inline bodies are GCC's C.
    write("lib/gcc/i686-w64-mingw32/12/include/fake.h",
          "struct T { int a; };\n"
          "static __inline int twice(int x) { return ({ x * 2; }); }\n"
          "int table[2] = { 1, 2 };\n");
    // The /I folder has gcc's own include path shape, so fake.h is read as a gcc header.
    const ToolRun result = run("cl-x86", {"/nologo", "/P", "/I", win("lib/gcc/i686-w64-mingw32/12/include"),
                                          "/Fi" + win("dialect.i"), win("dialect.h")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = test::read_file(host("dialect.i"));
    const auto lines = lines_of(text, host("dialect.h"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A line that never appears counts as "", the same as an empty expectation.
        const auto line = lines.find(static_cast<int>(i) + 1);
        EXPECT_EQ(line == lines.end() ? std::string() : line->second, cases[i].handed_on) << cases[i].written;
    }
    const auto gcc_header = lines_of(text, host("lib/gcc/i686-w64-mingw32/12/include/fake.h"));
    // Declarations in the gcc header pass unchanged; only the statement-expression body of twice
    // goes, leaving "twice(int x) ;".
    EXPECT_EQ(gcc_header.at(1), "struct T { int a; };");
    EXPECT_EQ(gcc_header.at(2), "static __inline int twice(int x) ;");
    EXPECT_EQ(gcc_header.at(3), "int table[2] = { 1, 2 };");
    // No #define line is left anywhere in the output.
    EXPECT_EQ(text.find("#define"), std::string::npos);
}

// cl looks in the INCLUDE folders after the /I ones, for /P and for
// compiling alike. Windows separates them with ';', this host also with ':'.
TEST_F(StandInTools, IncludeVariableAddsFoldersAfterTheIOptions) {
    // Each folder has its own which.h, and only third also has only_third.h.
    for (const char* folder : {"first", "second", "third"}) {
        write(std::string(folder) + "/which.h", std::string("int from_") + folder + ";\n");
    }
    write("third/only_third.h", "int only_third;\n");
    write("uses.h", "#include <which.h>\n#include <only_third.h>\n");
    write("uses.c", "#include <which.h>\n#include <only_third.h>\nint main(void) { return only_third; }\n");
    // The separator is doubled, so the empty entry between the two folders must be skipped.
    for (const std::string separator : {";", ":"}) {
        const std::string environment =
            "INCLUDE=" + shell_quoted(host("second") + separator + separator + host("third"));
        // With /I first, which.h comes from first, and only_third.h is still found through
        // INCLUDE.
        const ToolRun preprocessed =
            run("cl-x86", {"/nologo", "/P", "/I", win("first"), "/Fi" + win("uses.i"), win("uses.h")}, environment);
        ASSERT_EQ(preprocessed.status, 0) << separator << preprocessed.err;
        const std::string text = test::read_file(host("uses.i"));
        EXPECT_NE(text.find("int from_first;"), std::string::npos) << separator;
        EXPECT_NE(text.find("int only_third;"), std::string::npos) << separator;

        // Without /I, the first INCLUDE entry, second, supplies which.h.
        const ToolRun without_i = run("cl-x86", {"/nologo", "/P", "/Fi" + win("uses.i"), win("uses.h")}, environment);
        ASSERT_EQ(without_i.status, 0) << separator << without_i.err;
        EXPECT_NE(test::read_file(host("uses.i")).find("int from_second;"), std::string::npos) << separator;
    }
    // A real compile also searches INCLUDE: with third alone, both headers come from there.
    const ToolRun compiled = run("cl-x86", {"/nologo", "/c", "/Fo" + win("uses.obj"), win("uses.c")},
                                 "INCLUDE=" + shell_quoted(host("third")));
    EXPECT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    EXPECT_TRUE(fs::exists(host("uses.obj")));
    // With no INCLUDE the headers are not found, and the compile fails.
    const ToolRun unset = run("cl-x86", {"/nologo", "/c", "/Fo" + win("uses.obj"), win("uses.c")});
    EXPECT_NE(unset.status, 0);
}

// A missing include fails the run, with the message on stderr and nothing on stdout.
TEST_F(StandInTools, PreprocessorErrorsGoToStandardError) {
    write("broken.h", "#include \"missing.h\"\nint f(void);\n");
    const ToolRun result =
        run("cl-x86", {"/nologo", "/D_TARNWICK", "/P", "/C", "/Fi" + win("broken.i"), win("broken.h")});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("error"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

// The names of the tools' temporary folders left in `dir`.
std::vector<std::string> leftover_temp_dirs(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

// Lines of tens or hundreds of kilobytes (a line marker with a long name, a
// long include name) are read in one pass and end as gcc ends them, and the
// temporary folder goes in every case.
TEST_F(StandInTools, PreprocessorTakesVeryLongLinesAndLeavesNoTemporaryFolder) {
    // TMPDIR is set in this process, so the tools started through std::system inherit it.
    const std::string temp = dir_ + "/tmp";
    fs::create_directories(temp);
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_value = saved ? saved : "";
    setenv("TMPDIR", temp.c_str(), 1);
    // Names of 70,000 and 300,000 characters, far longer than a usual line buffer.
    const std::string name(70000, 'n');
    const std::string marker_name(300000, 'x');
    struct Case {
        std::string header;
        int status;
        std::string output;  // part of the .i file; "" for no check
    };
    const Case cases[] = {
        {"#line 7 \"" + name + "\"\nint g(void);\n", 0, "#line 7 \"" + name + "\"\nint g(void);\n"},
        {"# 1 \"" + marker_name + "\"\nint f(void);\n", 0, "#line 1 \"" + marker_name + "\"\nint f(void);\n"},
        {"# 1 \"" + marker_name + "\nint f(void);\n", 2, ""},
        {"#include \"" + std::string(40000, 'i') + "\"\nint f(void);\n", 2, ""},
    };
    for (const Case& c : cases) {
        write("long.h", c.header);
        // Removed first, so a stale long.i from the previous case can't satisfy the check.
        fs::remove(host("long.i"));
        const ToolRun result = run("cl-x86", {"/nologo", "/P", "/C", "/Fi" + win("long.i"), win("long.h")});
        EXPECT_EQ(result.status, c.status) << result.err.substr(0, 300);
        if (!c.output.empty()) {
            EXPECT_NE(test::read_file(host("long.i")).find(c.output), std::string::npos);
        }
        // Whatever the status, the temporary folder must be empty after each case.
        EXPECT_EQ(leftover_temp_dirs(temp), std::vector<std::string>{});
    }
    if (saved) {
        setenv("TMPDIR", saved_value.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// A tool killed while gcc works (here gcc waits on a named pipe that the
// header includes) still removes its temporary folder.
TEST_F(StandInTools, KilledToolRemovesItsTemporaryFolder) {
    const std::string temp = dir_ + "/tmp";
    fs::create_directories(temp);
    // A named pipe: gcc's open of pipe.h for reading blocks until some writer opens it, which
    // holds the tool mid-run.
    ASSERT_EQ(mkfifo(host("pipe.h").c_str(), 0600), 0);
    write("waits.h", "#include \"pipe.h\"\nint f(void);\n");
    const std::string tool = tool_dir + "cl-x86";
    const std::string output = "/Fi" + win("waits.i");
    const std::string header = win("waits.h");
    // The child sets TMPDIR and the folder, then execs the tool with "cl-x86" as its name; exit
    // code 127 marks a failed chdir or exec.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TMPDIR", temp.c_str(), 1);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execl(tool.c_str(), "cl-x86", "/nologo", "/P", output.c_str(), header.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // gcc has opened the pipe once a writer can open it without waiting.
    int writer = -1;
    // A non-blocking open for writing fails while no reader has the pipe open; up to 3000 tries 10
    // ms apart, about 30 seconds.
    for (int attempt = 0; attempt < 3000 && writer < 0; ++attempt) {
        writer = open(host("pipe.h").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(writer, 0) << "gcc never opened the pipe";
    // While gcc is waiting, exactly one temporary folder exists.
    EXPECT_EQ(leftover_temp_dirs(temp).size(), 1u);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // The tool must end by the signal itself, not with an exit code, and still leave the folder
    // empty.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(leftover_temp_dirs(temp), std::vector<std::string>{});
    // The writer is closed only at the end, after the child is gone.
    close(writer);
}

TEST_F(StandInTools, CompilesAndLinksA32BitDllWithStdcallExports) {
    write("inc/m.h", "int f(const char *s);\nint __stdcall sf(int a, double d);\n");
    // As the generators write it: CR LF line ends, an include with doubled
    // Windows separators, another relative to the current directory.
    write("Wrapper_dll/m_32.c", "#include \"" + windows_style(build_, "inc\\\\m.h") +
                                    "\" \r\n"
                                    "#include \"build dir\\inc\\m.h\" \r\n"
                                    "#include <string.h>\r\n"
                                    "__declspec(thread) static int calls;\r\n"
                                    "int f(const char *s) { return (int)strlen(s) + ++calls; }\r\n"
                                    "int __stdcall sf(int a, double d) { return a + (int)d; }\r\n");
    write("Wrapper_dll/version.rc", version_rc);
    // f and sf are exported by their plain names, with no ordinals in the .def.
    write("Wrapper_dll/m.def", "LIBRARY m_32.dll\r\nEXPORTS\r\nf\r\nsf\r\n");
    // rc runs first, because cl links the version.res it writes.
    ASSERT_EQ(run("rc", {"/nologo", "/I", "/usr/share/mingw-w64/include", win("Wrapper_dll/version.rc")}).status, 0);

    // "/Fo" + win("Wrapper_dll/") + "\\" ends in two backslashes, a form the tool must take as the
    // output folder.
    const ToolRun cl = run(
        "cl-x86", arguments({Args{win("Wrapper_dll/m_32.c"), win("Wrapper_dll/version.res"), win("Wrapper_dll/m.def"),
                                  "/Fo" + win("Wrapper_dll/") + "\\", "/I", "/usr/share/mingw-w64/include"},
                             "/MT /DWIN32 /D_WINDOWS /Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /nologo /link kernel32.lib "
                             "user32.lib /subsystem:windows /machine:x86 /DLL",
                             Args{"/LIBPATH:" + win("Wrapper_dll/"), "/OUT:" + win("Wrapper_dll/m_32.dll")}}));
    ASSERT_EQ(cl.status, 0) << cl.out << cl.err;
    // On success cl prints only the source's file name on stdout.
    EXPECT_EQ(cl.out, "m_32.c\n");
    EXPECT_EQ(pe_magic(test::read_file(host("Wrapper_dll/m_32.dll"))), 0x10b);
    EXPECT_TRUE(fs::exists(host("Wrapper_dll/m_32.obj")));

    const ToolRun dumpbin = run("dumpbin", {"/EXPORTS", win("Wrapper_dll/m_32.dll")});
    ASSERT_EQ(dumpbin.status, 0);
    // Checks the dumpbin layout: the column heading line, sf at ordinal 2 with hint 1, and a .rsrc
    // section from version.res.
    EXPECT_NE(dumpbin.out.find("    ordinal hint RVA      name\n\n"), std::string::npos) << dumpbin.out;
    EXPECT_NE(dumpbin.out.find("          2    1 "), std::string::npos) << dumpbin.out;
    EXPECT_NE(dumpbin.out.find(" .rsrc\n"), std::string::npos) << dumpbin.out;
    // Parsed the way the server generator reads it: f gets ordinal 1 and sf ordinal 2.
    const auto ordinals = ordinals_as_parsed(dumpbin.out);
    EXPECT_EQ(ordinals.at("f"), 1);
    EXPECT_EQ(ordinals.at("sf"), 2);
}

// cl-x86 with /machine:x64 must fail with LNK1112 on stdout and leave no DLL.
TEST_F(StandInTools, LinkerRejectsAMachineOfTheOtherTarget) {
    write("x.c", "int x(void) { return 1; }\n");
    const ToolRun result =
        run("cl-x86", {win("x.c"), "/nologo", "/link", "/machine:x64", "/DLL", "/OUT:" + win("x.dll")});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.out.find("LNK1112"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(host("x.dll")));
}

// An unfindable library fails the link with the LNK1181 line naming it, and no exe is written.
TEST_F(StandInTools, LinkerReportsAMissingLibrary) {
    write("x.c", "int main(void) { return 0; }\n");
    const ToolRun result =
        run("cl-x64", {win("x.c"), "/nologo", "/link", "com_64.lib", "/LIBPATH:" + win("lib"), "/OUT:" + win("x.exe")});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.out.find("LNK1181: cannot open input file 'com_64.lib'"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(host("x.exe")));
}

// helper.obj becomes com_64.lib with lib, and the link then finds it through a /LIBPATH value in
// double quotes.
TEST_F(StandInTools, LinksALibraryFoundInALibpathDirectory) {
    write("lib/helper.c", "int helper(void) { return 42; }\n");
    ASSERT_EQ(run("cl-x64", {"/c", "/nologo", "/Fo" + win("lib/helper.obj"), win("lib/helper.c")}).status, 0);
    ASSERT_EQ(run("lib", {"/NOLOGO", "/machine:x64", "/OUT:" + win("lib/com_64.lib"), win("lib/helper.obj")}).status,
              0);
    write("main.c", "int helper(void);\nint main(void) { return helper() == 42 ? 0 : 1; }\n");
    const ToolRun result = run(
        "cl-x64", {win("main.c"), "/Fo" + win("") + "\\", "/nologo", "/link", "com_64.lib", "kernel32.lib",
                   "/subsystem:console", "/machine:x64", "/LIBPATH:\"" + win("lib") + "\"", "/OUT:" + win("main.exe")});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The x64 link gives a PE32+ image.
    EXPECT_EQ(pe_magic(test::read_file(host("main.exe"))), 0x20b);
}

// The files of a precompiled-header cache with the given extension.
// A file of `size` bytes that takes no room on the disk.
void write_file_of_size(const std::string& path, off_t size) {
    // ftruncate extends the empty file to size without writing data, so large cache entries cost
    // no disk space; the ASSERT returns only from this helper.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// The error_code form gives an empty list for a missing folder instead of throwing; ".gch.zst"
// files match ".zst", since only the last extension counts.
std::vector<std::string> cache_files(const std::string& dir, const std::string& extension) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    }
    return files;
}

// Four sources in one run: y.c has an error and missing.c doesn't exist, yet z.c is still
// compiled. The names appear on stdout in command order, with the C1083 line right after
// missing.c, while gcc's messages go to stderr.
TEST_F(StandInTools, SourcesCompileSideBySideAndReportInTheirOrder) {
    write("x.c", "int x(void) { return 1; }\n");
    write("y.c", "int y(void) { return undeclared_name; }\n");
    write("z.c", "int z(void) { return 3; }\n");
    const ToolRun result =
        run("cl-x64", {"/c", "/nologo", win("x.c"), win("y.c"), win("missing.c"), win("z.c"), "/Fo" + win("") + "\\"});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out,
              "x.c\ny.c\nmissing.c\nc1: fatal error C1083: Cannot open source file: '" + host("missing.c") +
                  "': No such file or directory\nz.c\n");
    EXPECT_NE(result.err.find("y.c:1:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("undeclared_name"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::exists(host("x.obj")));
    EXPECT_TRUE(fs::exists(host("z.obj")));
}

// What a cached header holds once unpacked: gcc's precompiled form.
std::string unpacked_start(const std::string& stored) {
    // Decompresses to stdout and reads the first four bytes; a failed popen gives "".
    std::FILE* pipe = ::popen(("zstd -q -d -c " + shell_quoted(stored) + " 2>/dev/null").c_str(), "r");
    // Gives "" when the pipe can't be opened.
    if (!pipe) return "";
    char start[4] = {};
    const size_t got = std::fread(start, 1, sizeof start, pipe);
    ::pclose(pipe);
    return std::string(start, got);
}

// The leading system includes of generated sources come from one
// precompiled header per toolchain, flags and text, made when a second job
// needs it; the build's own headers, comments and what follows stay in the
// source.
TEST_F(StandInTools, SystemIncludesComeFromAPrecompiledHeaderMadeWhenNeededAgain) {
    // TARNWICK_PCH_DIR names the cache folder for the tool.
    const std::string cache = dir_ + "/pch";
    const std::string with_cache = "TARNWICK_PCH_DIR=" + shell_quoted(cache);
    // The leading system includes that a precompiled header can stand for.
    const std::string prefix = "#define WIN32_LEAN_AND_MEAN\r\n#include <windows.h>\r\n";
    write("Wrapper_dll/local.h", "#define LOCAL 1\n");
    write("Wrapper_dll/a.c", "/*** generated in " + dir_ + " ***/\r\n" + prefix +
                                 "#include \"local.h\"\r\nint a(void) { return LOCAL + (int)sizeof(HANDLE); }\r\n");
    write("Wrapper_dll/b.c", prefix + "int b(void) { return (int)GetCurrentProcessId(); }\r\n");
    write("Wrapper_dll/c.c", prefix + "\r\n#error stops here\r\n");
    // Both sources in one job, run up to three times to see mark, make and reuse.
    const Args both{"/c", "/nologo", "/O2", win("Wrapper_dll/a.c"), win("Wrapper_dll/b.c"), "/Fo" + win("Wrapper_dll/") + "\\"};

    // The first job only notes the need: two sources of one job do not pay
    // for a header.
    const ToolRun first = run("cl-x86", both, with_cache);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out, "a.c\nb.c\n");
    EXPECT_EQ(first.err, "");
    // One .seen mark for the shared prefix, and no header built yet.
    EXPECT_EQ(cache_files(cache, ".seen").size(), 1u);
    EXPECT_TRUE(cache_files(cache, ".zst").empty());
    EXPECT_TRUE(fs::exists(host("Wrapper_dll/a.obj")));
    EXPECT_TRUE(fs::exists(host("Wrapper_dll/b.obj")));

    // The second makes it and keeps it compressed.
    const ToolRun second = run("cl-x86", both, with_cache);
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(second.out, "a.c\nb.c\n");
    EXPECT_EQ(second.err, "");
    const auto headers = cache_files(cache, ".zst");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_TRUE(cache_files(cache, ".seen").empty());
    // The stored file unpacks to gcc's precompiled form, which begins with "gpch".
    EXPECT_EQ(unpacked_start(headers[0]), "gpch");

    // Used again, not made again; errors keep the source's name and lines.
    const auto built = fs::last_write_time(headers[0]);
    const ToolRun failing = run("cl-x86", {"/c", "/nologo", "/O2", win("Wrapper_dll/c.c")}, with_cache);
    EXPECT_NE(failing.status, 0);
    EXPECT_NE(failing.err.find("c.c:4:2: error: #error stops here"), std::string::npos) << failing.err;
    ASSERT_EQ(run("cl-x86", both, with_cache).status, 0);
    EXPECT_EQ(cache_files(cache, ".zst").size(), 1u);
    // GE lets the stored file's time move forward on use without counting as a rebuild; the
    // eviction test orders entries by that time.
    EXPECT_GE(fs::last_write_time(headers[0]), built);

    // A header of the build named by its absolute path (as generated
    // sources name the interface header, separators doubled) is the build's
    // own too.
    write("Wrapper_exe/d.c", prefix + "#include \"" + windows_style(build_, "\\Wrapper_dll\\local.h") +
                                 "\"\r\nint d(void) { return LOCAL; }\r\n");
    const ToolRun own = run("cl-x86", {"/c", "/nologo", "/O2", win("Wrapper_exe/d.c"), "/Fo" + win("Wrapper_exe/") + "\\"},
                            with_cache);
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(cache_files(cache, ".zst").size(), 1u);
    // The one mark is the failing source's: its beginning ends with #error.
    EXPECT_EQ(cache_files(cache, ".seen").size(), 1u);

    // Other flags, another target or another include folder: another header.
    ASSERT_EQ(run("cl-x64", both, with_cache).status, 0);
    EXPECT_EQ(cache_files(cache, ".seen").size(), 2u);
    ASSERT_EQ(run("cl-x64", both, with_cache).status, 0);
    EXPECT_EQ(cache_files(cache, ".zst").size(), 2u);

    // The way without: one compiler at a time and no cache at all; an empty
    // cache folder turns the cache off as well.
    const std::string other_cache = dir_ + "/pch-sequential";
    // With TARNWICK_SEQUENTIAL=1 the named cache folder is never created.
    const ToolRun sequential =
        run("cl-x86", both, "TARNWICK_SEQUENTIAL=1 TARNWICK_PCH_DIR=" + shell_quoted(other_cache));
    ASSERT_EQ(sequential.status, 0) << sequential.err;
    EXPECT_FALSE(fs::exists(other_cache));
    // An empty TARNWICK_PCH_DIR also creates nothing, even with HOME pointed at the same folder.
    EXPECT_EQ(run("cl-x86", both, "TARNWICK_PCH_DIR= HOME=" + shell_quoted(other_cache)).status, 0);
    EXPECT_FALSE(fs::exists(other_cache));
}

TEST_F(StandInTools, AChangedIncludeFolderGivesANewPrecompiledHeader) {
    const std::string cache = dir_ + "/pch";
    const std::string with_cache = "TARNWICK_PCH_DIR=" + shell_quoted(cache);
    // vendor.h, found through /I inc, pulls in windows.h and sets VENDOR.
    write("inc/vendor.h", "#include <windows.h>\n#define VENDOR 7\n");
    write("src/v.c", "#include <vendor.h>\nint v(void) { return VENDOR; }\n");
    const Args compile{"/c", "/nologo", "/I", win("inc"), win("src/v.c"), "/Fo" + win("src/v.obj")};
    // Two runs make the first header.
    ASSERT_EQ(run("cl-x64", compile, with_cache).status, 0);
    ASSERT_EQ(run("cl-x64", compile, with_cache).status, 0);
    ASSERT_EQ(cache_files(cache, ".zst").size(), 1u);
    write("inc/vendor.h", "#include <windows.h>\n#define VENDOR 8\n");
    // After vendor.h changes, the third run leaves a new mark, and the header count stays at one.
    ASSERT_EQ(run("cl-x64", compile, with_cache).status, 0);
    EXPECT_EQ(cache_files(cache, ".seen").size(), 1u);
    EXPECT_EQ(cache_files(cache, ".zst").size(), 1u);
}

// The cache stays below 150 MB: a job that finds more drops the least
// recently used headers and system names until it fits, and keeps the 256
// most recent marks of headers needed once. (The stand-ins below are sparse
// files.)
TEST_F(StandInTools, FullCacheDropsTheLeastRecentlyUsedHeaders) {
    // Sizes add up to 1 + 60 + 60 + 60 + 1 = 182 MB. Dropping by age, the 40-minute names file
    // leaves 181 MB and the 30-minute header 121 MB, which fits under 150 MB. So middle, newest
    // and the newer names file stay.
    const std::string cache = dir_ + "/pch";
    fs::create_directories(cache);
    const auto now = fs::file_time_type::clock::now();
    // Creates a sparse file of the given size and backdates its time by minutes_ago.
    const auto stored = [&](const std::string& name, off_t size, int minutes_ago) {
        const std::string path = cache + "/" + name;
        write_file_of_size(path, size);
        fs::last_write_time(path, now - std::chrono::minutes(minutes_ago));
        return path;
    };
    const std::string oldest_names = stored("00000000000000a1.names", 1000 * 1000, 40);
    const std::string oldest = stored("0000000000000001.gch.zst", 60 * 1000 * 1000, 30);
    const std::string middle = stored("0000000000000002.gch.zst", 60 * 1000 * 1000, 20);
    const std::string newest = stored("0000000000000003.gch.zst", 60 * 1000 * 1000, 10);
    const std::string newest_names = stored("00000000000000a2.names", 1000 * 1000, 5);
    // 300 marks, two hours old, one second apart, mark1000 oldest; with the job's own new mark
    // that makes 301.
    for (int i = 0; i < 300; ++i) {
        const std::string mark = cache + "/mark" + std::to_string(1000 + i) + ".seen";
        test::write_file(mark, "");
        fs::last_write_time(mark, now - std::chrono::hours(2) + std::chrono::seconds(i));
    }
    // windows.h is included for the first time here, so the job adds its own mark.
    write("e.c", "#include <windows.h>\nint e(void) { return 0; }\n");
    ASSERT_EQ(run("cl-x86", {"/c", "/nologo", win("e.c"), "/Fo" + win("e.obj")}, "TARNWICK_PCH_DIR=" + shell_quoted(cache))
                  .status,
              0);

    EXPECT_FALSE(fs::exists(oldest_names));
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(middle));
    EXPECT_TRUE(fs::exists(newest));
    EXPECT_TRUE(fs::exists(newest_names));
    const auto marks = cache_files(cache, ".seen");
    // Keeping 256 leaves the job's mark and mark1045 to mark1299, so mark1000 to mark1044 go.
    EXPECT_EQ(marks.size(), 256u);
    // The job's own mark is the newest, the oldest ones went.
    EXPECT_FALSE(fs::exists(cache + "/mark1000.seen"));
    EXPECT_TRUE(fs::exists(cache + "/mark1299.seen"));
}

TEST_F(StandInTools, LibrarianMakesAnImportLibraryFromADefinitionFile) {
    // The .def gives ordinals with @ and a decorated name, sf@12.
    write("Wrapper_exe/m.def", "LIBRARY m.dll \r\nEXPORTS\r\nf   @1\r\nsf@12   @2\r\n");
    for (const char* machine : {"x86", "x64"}) {
        const std::string out = std::string("Wrapper_exe/m_") + machine + ".lib";
        const ToolRun result = run("lib", {"/NOLOGO", std::string("/machine:") + machine,
                                           "/DEF:" + win("Wrapper_exe/m.def"), "/OUT:" + win(out)});
        ASSERT_EQ(result.status, 0) << machine << result.out << result.err;
        // Each machine's output starts with "!<arch>\n", the ar archive signature.
        EXPECT_EQ(test::read_file(host(out)).substr(0, 8), "!<arch>\n") << machine;
    }
}

TEST_F(StandInTools, ResourceCompilerWritesTheResFileBesideTheScript) {
    write("Wrapper_stub/version.rc", version_rc);
    // A /I folder that doesn't exist is tolerated.
    const ToolRun result = run("rc", {"/nologo", "/I", "/usr/share/mingw-w64/include", "/I", win("no such dir"),
                                      win("Wrapper_stub/version.rc")});
    ASSERT_EQ(result.status, 0) << result.err;
    // A .res file starts with an empty resource entry of 32 bytes.
    EXPECT_EQ(test::read_file(host("Wrapper_stub/version.res")).substr(0, 16),
              std::string("\0\0\0\0\x20\0\0\0\xff\xff\0\0\xff\xff\0\0", 16));
}

TEST_F(StandInTools, IdlCompilerCorrectsPointerResultsInTheFormatStrings) {
    write("Wrapper_idl/strings.idl", test::read_file(data_dir + "strings.idl"));
    struct Case {
        const char* side;
        const char* target;
    };
    // Output goes to "out/win32/" for the client case and "out/amd64/" for the server case, under
    // the build folder.
    for (const Case& c : {Case{"/client", "/win32"}, Case{"/server", "/amd64"}}) {
        const std::string out = std::string("out") + c.target + "/";
        const ToolRun result = run("midl", {"/Os", "/nologo", c.side, "none", c.target, "/out", win(out), "/I",
                                            "/usr/share/mingw-w64/include", win("Wrapper_idl/strings.idl")});
        ASSERT_EQ(result.status, 0) << result.err;
        for (const char* file : {"strings.h", "strings_i.c", "strings_p.c", "dlldata.c"}) {
            EXPECT_TRUE(fs::exists(host(out + file))) << c.target << " " << file;
        }
        const std::string proxy = test::read_file(host(out + "strings_p.c"));
        // The proxy includes the header by its plain name, whatever the /out folder.
        EXPECT_NE(proxy.find("#include \"strings.h\"\n"), std::string::npos);
        EXPECT_NE(proxy.find("ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown *This);\n"), std::string::npos);
        // name([out, ref, string] char **retval, ...): the parameter names the
        // outer pointer at 2, whose pointee at 6 is a unique string pointer.
        EXPECT_NE(proxy.find("/* 2 (char **) */\n"
                             "        0x11, 0x14,\t\t/* FC_RP [allocated_on_stack] [pointer_deref] */\n"
                             "        NdrFcShort(0x2),\t/* Offset= 2 (6) */\n"
                             "/* 6 (char *) */\n"
                             "        0x12, 0x8,\t/* FC_UP [simple_pointer] */\n"),
                  std::string::npos)
            << c.target;
        EXPECT_NE(proxy.find("(parameter retval) */\n"
                             "        NdrFcShort(0x2013),\t/* flags: must size, must free, out, srv size="),
                  std::string::npos);
        EXPECT_NE(proxy.find("        NdrFcShort(0x2),\t/* type offset = 2 */\n"), std::string::npos) << c.target;
        // The parameter must refer to offset 2, never straight to the string pointer at 6.
        EXPECT_EQ(proxy.find("/* type offset = 6 */"), std::string::npos) << c.target;
        // number([out, ref] int **retval, ...): a NULL result must be
        // allowed; length's top-level [out, ref] int *retval stays a ref pointer.
        EXPECT_NE(proxy.find("/* 10 (int *) */\n        0x12, 0x8,\t/* FC_UP [simple_pointer] */\n"), std::string::npos)
            << c.target;
        EXPECT_NE(proxy.find("/* 18 (int *) */\n        0x11, 0x8,\t/* FC_RP [simple_pointer] */\n"), std::string::npos)
            << c.target;
        // The 32-bit stub and the 64-bit proxy must agree on the wire.
        // bytes([out, ref, size_is(1,1024)] unsigned char **retval): a unique
        // pointer to 1024 bytes, not an array of one pointer-sized element.
        EXPECT_NE(proxy.find("/* 40 */\n"
                             "        0x12, 0x0,\t/* FC_UP */\n"
                             "        NdrFcShort(0xfff4),\t/* Offset= -12 (30) */\n"
                             "/* 44 (unsigned char **) */\n"
                             "        0x11, 0x14,\t\t/* FC_RP [allocated_on_stack] [pointer_deref] */\n"),
                  std::string::npos)
            << c.target;
        EXPECT_NE(proxy.find("        NdrFcShort(0x2c),\t/* type offset = 44 */\n"), std::string::npos) << c.target;
        // table([out, ref, size_is(1,8)] int (**retval)[8]) and the
        // two-dimensional grid: one whole array of 8 (2 x 3) int.
        EXPECT_NE(proxy.find("/* 48 (int[8]) */\n"
                             "        0x1d,\t/* FC_SMFARRAY */\n"
                             "        0x3,\t/* 3 */\n"
                             "        NdrFcShort(0x20),\t/* 32 */\n"),
                  std::string::npos)
            << c.target;
        EXPECT_NE(proxy.find("/* 54 (int (*)[8]) */\n"
                             "        0x12, 0x0,\t\t/* FC_UP */\n"
                             "        NdrFcShort(0xfff8),\t/* Offset= -8 (48) */\n"
                             "/* 58 (int (**)[8]) */\n"),
                  std::string::npos)
            << c.target;
        EXPECT_NE(proxy.find("/* 68 (int[2][3]) */\n"
                             "        0x1d,\t/* FC_SMFARRAY */\n"
                             "        0x3,\t/* 3 */\n"
                             "        NdrFcShort(0x18),\t/* 24 */\n"),
                  std::string::npos)
            << c.target;
        // make_packet([out, ref] PACKET *retval): the buffers inside the
        // structure need no full-pointer table, which widl does not ask for.
        EXPECT_EQ(proxy.find("FC_FP"), std::string::npos) << c.target;
        // The structure's buffers must not be described as conformant arrays with the pattern
        // checked here.
        EXPECT_EQ(proxy.find("FC_CARRAY */\n        0x3,"), std::string::npos) << c.target;
        // The C declarations stay as the interface declares them.
        const std::string header = test::read_file(host(out + "strings.h"));
        EXPECT_NE(header.find("Istrings* This,unsigned char **retval,int seed)"), std::string::npos) << c.target;
        EXPECT_NE(header.find("Istrings* This,int (**retval)[2][3],int base)"), std::string::npos) << c.target;
        // The .idl file in Wrapper_idl is left byte for byte as it was copied.
        EXPECT_EQ(test::read_file(host("Wrapper_idl/strings.idl")), test::read_file(data_dir + "strings.idl"));
    }
}

// The 32-bit build is the stub and the 64-bit build the proxy; each must have its magic and export
// all five .def names.
TEST_F(StandInTools, BuildsTheStubAndProxyDllsAsTheGeneratorsDo) {
    struct Case {
        int bits;
        const char* dir;
        const char* product;
        int magic;
    };
    for (const Case& c :
         {Case{32, "Wrapper_stub", "strings_stub.dll", 0x10b}, Case{64, "Wrapper_proxy", "strings_proxy.dll", 0x20b}}) {
        build_marshalling_dll(c.bits, c.dir, c.product);
        const std::string dll = std::string(c.dir) + "/" + c.product;
        EXPECT_EQ(pe_magic(test::read_file(host(dll))), c.magic) << dll;
        const auto exports = ordinals_as_parsed(run("dumpbin", {"/EXPORTS", win(dll)}).out);
        for (const char* name :
             {"DllGetClassObject", "DllCanUnloadNow", "GetProxyDllInfo", "DllRegisterServer", "DllUnregisterServer"}) {
            // Each name must be parsed exactly once from the dumpbin output.
            EXPECT_EQ(exports.count(name), 1u) << dll << " " << name;
        }
    }
}

// dumpbin on a missing file fails with LNK1181, and the parser finds no export under the file's
// name.
TEST_F(StandInTools, DumperOfAMissingFileGivesNoExportLines) {
    const ToolRun result = run("dumpbin", {"/EXPORTS", win("missing.dll")});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.out.find("LNK1181"), std::string::npos) << result.out;
    EXPECT_EQ(ordinals_as_parsed(result.out).count("missing.dll"), 0u);
}

TEST_F(StandInTools, ManifestIsEmbeddedAtLinkTimeAndCheckedByMt) {
    write("Wrapper_reg/m_reg.c", "#include <stdlib.h> \nint main (int argc, char *argv[]) \n{ \n  return 1; \n}\n");
    const std::string reg = "Wrapper_reg/";
    // /MANIFEST with /ManifestFile and /MANIFESTUAC makes cl write a manifest whose execution
    // level comes from the UAC option.
    const ToolRun cl =
        run("cl-x86",
            arguments({Args{win(reg + "m_reg.c"), "/Fo" + win(reg) + "\\", "/I", "/usr/share/mingw-w64/include"},
                       "/MT /DWIN32 /D_CONSOLE /D_NDEBUG /O2 /GS /Gy /nologo /link kernel32.lib user32.lib gdi32.lib "
                       "winspool.lib comdlg32.lib advapi32.lib shell32.lib ole32.lib oleaut32.lib uuid.lib odbc32.lib "
                       "odbccp32.lib /INCREMENTAL:NO /subsystem:CONSOLE /MANIFEST",
                       Args{"/ManifestFile:" + win(reg + "m_reg.exe.manifest"), "/ALLOWISOLATION",
                            "/MANIFESTUAC:level='requireAdministrator' uiAccess='false'",
                            "/OUT:" + win(reg + "m_reg.exe")}}));
    ASSERT_EQ(cl.status, 0) << cl.out << cl.err;
    EXPECT_EQ(test::read_file(host(reg + "m_reg.exe.manifest")),
              "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n"
              "<assembly xmlns='urn:schemas-microsoft-com:asm.v1' manifestVersion='1.0'>\r\n"
              "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
              "    <security>\r\n"
              "      <requestedPrivileges>\r\n"
              "        <requestedExecutionLevel level='requireAdministrator' uiAccess='false' />\r\n"
              "      </requestedPrivileges>\r\n"
              "    </security>\r\n"
              "  </trustInfo>\r\n"
              "</assembly>\r\n");

    // mt accepts the manifest that matches the one embedded in the exe.
    const ToolRun mt = run("mt", {"/nologo", "/manifest", win(reg + "m_reg.exe.manifest"),
                                  "-outputresource:" + win(reg + "m_reg.exe") + ";1"});
    EXPECT_EQ(mt.status, 0) << mt.err;

    write(reg + "other.manifest", "<assembly/>\r\n");
    // A different manifest must fail with the code c101008d on stderr.
    const ToolRun other = run("mt", {"/nologo", "/manifest", win(reg + "other.manifest"),
                                     "-outputresource:" + win(reg + "m_reg.exe") + ";1"});
    EXPECT_NE(other.status, 0);
    EXPECT_NE(other.err.find("c101008d"), std::string::npos) << other.err;
}

// Wine runs only 64-bit programs on this kind of host. One prefix serves the
// whole test; it is made once and kept in the build tree.
class WinePrefix {
public:
    // The test is skipped when this loader is missing.
    static constexpr const char* loader = "/usr/lib/wine/wine64";

    // env_ is a run of shell assignments placed before each Wine command; WINEDLLOVERRIDES
    // switches off mscoree and mshtml.
    explicit WinePrefix(const std::string& path) : path_(path) {
        env_ =
            "WINEPREFIX=" + shell_quoted(path_) + " WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
        // wineboot runs only when the prefix has no system.reg yet, so later runs reuse the
        // prefix.
        if (!fs::exists(path_ + "/system.reg")) {
            std::system((env_ + loader + " wineboot --init >/dev/null 2>&1").c_str());
        }
        // wineserver -p 60 keeps the server alive 60 seconds between programs.
        std::system((env_ + "/usr/lib/wine/wineserver64 -p 60").c_str());
    }
    // Stops the wine server when the prefix object goes.
    ~WinePrefix() { std::system((env_ + "/usr/lib/wine/wineserver64 -k").c_str()); }

    // Runs a program with its directory as the current one; its output.
    std::string run(const std::string& program) const {
        // Both streams go to "<program>.out", and the exit status is ignored; timeout 120 limits a
        // hung program.
        const std::string out = program + ".out";
        const std::string command = "cd " + shell_quoted(fs::path(program).parent_path().string()) + " && " + env_ +
                                    "timeout 120 " + loader + " " + shell_quoted(program) + " >" + shell_quoted(out) +
                                    " 2>&1";
        std::system(command.c_str());
        return test::read_file(out);
    }

private:
    std::string path_;
    std::string env_;
};

TEST_F(StandInTools, BuiltProgramsRunUnderWine) {
    if (!fs::exists(WinePrefix::loader)) GTEST_SKIP() << "Wine (wine64) is not installed";

    // A DLL with a .def, a resource and thread-local state, and a program
    // that loads it and calls it from two threads.
    write("dll/counter.c",
          "__declspec(thread) static int calls;\n"
          "int __stdcall count(void) { return ++calls; }\n");
    write("dll/counter.def", "LIBRARY counter.dll\r\nEXPORTS\r\ncount\r\n");
    write("dll/version.rc", version_rc);
    // counter.dll gets version.res and its .def, then main.exe links against counter.lib from the
    // same folder.
    ASSERT_EQ(run("rc", {"/nologo", "/I", "/usr/share/mingw-w64/include", win("dll/version.rc")}).status, 0);
    ToolRun cl = run("cl-x64", {win("dll/counter.c"), win("dll/version.res"), win("dll/counter.def"),
                                "/Fo" + win("dll/") + "\\", "/MT", "/O2", "/nologo", "/link", "kernel32.lib",
                                "/subsystem:windows", "/machine:x64", "/DLL", "/OUT:" + win("dll/counter.dll")});
    ASSERT_EQ(cl.status, 0) << cl.out << cl.err;
    // main calls count twice, the other thread once, then main once more; since the counter is
    // thread-local, main prints 3 and the thread returns 1.
    write("dll/main.c",
          "#include <windows.h>\n#include <stdio.h>\n"
          "int __stdcall count(void);\n"
          "static DWORD WINAPI other(void *unused) { (void)unused; return (DWORD)count(); }\n"
          "int main(void) {\n"
          "  DWORD from_other = 0;\n"
          "  HANDLE thread;\n"
          "  count(); count();\n"
          "  thread = CreateThread(NULL, 0, other, NULL, 0, NULL);\n"
          "  WaitForSingleObject(thread, INFINITE);\n"
          "  GetExitCodeThread(thread, &from_other);\n"
          "  printf(\"main %d other %lu\\n\", count(), from_other);\n"
          "  return 0;\n"
          "}\n");
    cl = run("cl-x64", {win("dll/main.c"), "/Fo" + win("dll/") + "\\", "/nologo", "/link", "counter.lib",
                        "/LIBPATH:" + win("dll"), "/subsystem:console", "/machine:x64", "/OUT:" + win("dll/main.exe")});
    ASSERT_EQ(cl.status, 0) << cl.out << cl.err;

    // The IDL compiler's corrected proxy and stub code, marshalling between
    // two apartments of one program.
    write("com/marshal_client.c", test::read_file(data_dir + "marshal_client.c"));
    write("com/strings.idl", test::read_file(data_dir + "strings.idl"));
    // The server side for amd64, since the program runs as a 64-bit Windows program.
    ASSERT_EQ(run("midl", {"/Os", "/nologo", "/server", "none", "/amd64", "/out", win("com/"), win("com/strings.idl")})
                  .status,
              0);
    // marshal_client.c is linked with the generated proxy sources, which define the
    // DllGetClassObject it declares.
    cl = run("cl-x64",
             {win("com/marshal_client.c"), win("com/strings_p.c"), win("com/strings_i.c"), win("com/dlldata.c"),
              "/Fo" + win("com/") + "\\", "/nologo", "/link", "ole32.lib", "oleaut32.lib", "rpcrt4.lib", "uuid.lib",
              "user32.lib", "/subsystem:console", "/machine:x64", "/OUT:" + win("com/marshal_client.exe")});
    ASSERT_EQ(cl.status, 0) << cl.out << cl.err;

    // The prefix lives in the build tree, shared by both runs.
    const WinePrefix wine(std::string(TARNWICK_BINARY_DIR) + "/test-tmp/wine-prefix-stand-in-tools");
    // Printed through the Windows C runtime, so the line ends with CR LF.
    EXPECT_EQ(wine.run(host("dll/main.exe")), "main 3 other 1\r\n");
    const std::string marshalling = wine.run(host("com/marshal_client.exe"));
    // marshal_client reports "0 failures" and no "FAILED" line when every marshalled call came
    // back as the server produced it.
    EXPECT_NE(marshalling.find("0 failures"), std::string::npos) << marshalling;
    EXPECT_EQ(marshalling.find("FAILED"), std::string::npos) << marshalling;
}

}  // namespace
}  // namespace tarnwick

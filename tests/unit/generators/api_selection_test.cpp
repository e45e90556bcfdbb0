// The wrapped header's API within a preprocessed text that also holds
// system headers: the header's own declarations, the system types they
// need, nothing that the IDL file's imports declare, and the header's own
// functions only.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/run.h"
#include "emit/printer.h"
#include "frontend/frontend.h"
#include "model/api_model.h"
#include "model/api_selection.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

const char* const HEADER_DIR = "C:\\vendor\\include\\";
const char* const OWN = "#line 1 \"C:\\\\vendor\\\\include\\\\mylib.h\"\n";
const char* const SYSTEM = "#line 1 \"C:\\\\sdk\\\\include\\\\system.h\"\n";

class ApiSelection : public ::testing::Test {
protected:
    ApiSelection() {
        diag.out = output.stream();
        settings.base_name = "mylib";
    }

    // Parses the text, selects the API and prints it as the IDL file does;
    // `system_names`: the names the C sources' system headers declare.
    std::string select(const std::string& text, const std::unordered_set<std::string>& system_names = {}) {
        front = std::make_unique<FrontEnd>(diag, settings);
        start_front_end(*front, "mylib.i");
        EXPECT_EQ(parse_text(*front, text), 0) << output.text();
        root = make_root_node(*front);
        model = std::make_unique<ApiModel>(
            describe_api(*front, select_header_api(*front, root, HEADER_DIR, [this](const std::string& path) {
                const auto found = files.find(path);
                return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
            }, system_names)));
        const ProductNames names = product_names(settings);
        Printer printer(settings, names, *model, Dialect::Idl);
        std::string printed;
        print_idl_items(printer, printed, model->idl_items, PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
        return printed;
    }

    std::vector<std::string> function_names() const {
        std::vector<std::string> names;
        for (const SyntaxNode* cell : front->function_table) names.push_back(node_name(declarator_of(cell)));
        return names;
    }

    std::map<std::string, std::string> files;
    Diagnostics diag;
    RunSettings settings;
    test::CapturedOutput output;
    std::unique_ptr<FrontEnd> front;
    SyntaxNode* root = nullptr;
    std::unique_ptr<ApiModel> model;
};

TEST_F(ApiSelection, HeaderWithoutSystemFilesIsPrintedWhole) {
    select(std::string(OWN) + "typedef unsigned long DWORD;\nint f(DWORD d);\nint g(void);\n");
    ASSERT_EQ(model->idl_items.size(), 3u);
    for (const IdlItem& item : model->idl_items) EXPECT_TRUE(item.declaration && item.quoted_line.empty());
    EXPECT_EQ(function_names(), (std::vector<std::string>{"f", "g"}));
}

TEST_F(ApiSelection, FunctionDefinitionsAreNoPartOfTheInterface) {
    const std::string printed =
        select(std::string(OWN) + "static __inline int twice(int x) { return 2 * x; }\nint f(int x);\n");
    EXPECT_EQ(printed, "HRESULT f ([out, ref] int *retval, [in] int x);");
}

TEST_F(ApiSelection, SystemTypesTheApiNeedsAreKeptInOrder) {
    const std::string printed = select(std::string(SYSTEM) +
                                       "typedef unsigned int size_t;\n"
                                       "typedef int unused_t;\n"
                                       "typedef struct _iobuf { char *_ptr; size_t _cnt; } FILE;\n"
                                       "int printf(const char *format, ...);\n"
                                       "typedef unsigned long DWORD;\n"
                                       "typedef struct tagRECT { long left; long top; } RECT, *LPRECT;\n"
                                       "typedef unsigned short wchar_t;\n" +
                                       OWN + "size_t f(FILE *fp, DWORD d, const RECT *r, const wchar_t *w);\n");
    EXPECT_EQ(printed,
              "cpp_quote(\"#if 0\")\n"
              "typedef unsigned int size_t;\n"
              "typedef struct _iobuf\n{\n  [string, unique]   char *_ptr;\n  size_t _cnt;\n} FILE;\n"
              "cpp_quote(\"#endif\")\n"
              "HRESULT f ([out, ref] size_t *retval, [in, out, unique] FILE *fp, [in] DWORD d, "
              "[in, unique] const RECT *r, [in, string, unique] const wchar_t *w);");
    EXPECT_EQ(function_names(), (std::vector<std::string>{"f"}));
}

// The imports declare LPWSTR and WCHAR, not PWSTR: the IDL file keeps the
// other names of a system typedef, as the header needs them.
TEST_F(ApiSelection, ASystemTypedefKeepsTheNamesTheImportsLack) {
    const std::string printed = select(std::string(SYSTEM) +
                                       "typedef unsigned short WCHAR;\n"
                                       "typedef WCHAR *NWPSTR, *LPWSTR, *PWSTR;\n"
                                       "typedef WCHAR *LPWSTR;\n" +
                                       OWN + "int f(PWSTR name, LPWSTR other);\n");
    EXPECT_EQ(printed,
              "cpp_quote(\"#if 0\")\n"
              "typedef WCHAR *NWPSTR, *PWSTR;\n"
              "cpp_quote(\"#endif\")\n"
              "HRESULT f ([out, ref] int *retval, [in, out, unique] PWSTR name, [in, out, unique] LPWSTR other);");
}

TEST_F(ApiSelection, EnumeratorsInArraySizesBringTheirEnumeration) {
    const std::string printed = select(std::string(SYSTEM) + "enum limits { SLOTS = 4 };\nenum other { O = 1 };\n" +
                                       OWN + "typedef struct table { int slot[SLOTS]; } table;\n");
    EXPECT_NE(printed.find("SLOTS = 4"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("other"), std::string::npos) << printed;
}

TEST_F(ApiSelection, PackPragmasStayAroundTheTypesTheyLayOut) {
    const std::string printed = select(std::string(SYSTEM) +
                                       "#pragma pack(push,8)\n"
                                       "typedef struct { int x; } needed_t;\n"
                                       "#pragma pack(pop)\n"
                                       "#pragma pack(push,2)\n"
                                       "typedef struct { int y; } other_t;\n"
                                       "#pragma pack(pop)\n" +
                                       OWN + "int f(needed_t value);\n");
    EXPECT_EQ(printed.find("pack(push,2)"), std::string::npos) << printed;
    const size_t push = printed.find("#pragma pack(push,8)");
    const size_t type = printed.find("needed_t;");
    const size_t pop = printed.find("#pragma pack(pop)");
    ASSERT_NE(push, std::string::npos) << printed;
    EXPECT_LT(push, type);
    EXPECT_LT(type, pop);
}

// A header's function of windows.h's and stdio.h's types, after the two.
const std::string WINDOWS_AND_STDIO_USER = std::string("#line 1 \"C:\\\\sdk\\\\include\\\\windows.h\"\n"
                                                       "typedef struct _OVERLAPPED { unsigned long Internal; } OVERLAPPED;\n"
                                                       "#line 1 \"/usr/share/mingw-w64/include/stdio.h\"\n"
                                                       "typedef struct _iobuf { int _cnt; } FILE;\n") +
                                           OWN + "int f(FILE *fp, OVERLAPPED *o);\n";

TEST_F(ApiSelection, SystemHeadersTheHeaderIncludesComeFirstForTheCompiler) {
    files["C:\\vendor\\include\\mylib.h"] =
        "#include <stdio.h>\n  #  include <absent.h>\n#include \"local.h\"\n#include <Windows.h>\n";
    const std::string printed = select(WINDOWS_AND_STDIO_USER);
    EXPECT_EQ(printed.substr(0, printed.find("typedef")),
              "cpp_quote(\"#include <stdio.h>\")\ncpp_quote(\"#include <Windows.h>\")\ncpp_quote(\"#if 0\")\n");
}

// netioapi.h reads iphlpapi.h's guard, which iphlpapi.h defines before it
// includes netioapi.h; the C sources include it again with that guard
// around it. Only a guard that opens the file counts.
TEST_F(ApiSelection, SystemHeadersIncludedInsideTheHeadersGuardSeeIt) {
    struct Case {
        const char* header;
        const char* includes;
    };
    const Case cases[] = {
        {"/* mylib */\n#ifndef MYLIB_H\n#define MYLIB_H\n#include <stdio.h>\n#include <Windows.h>\n#endif\n",
         "cpp_quote(\"#define MYLIB_H\")\ncpp_quote(\"#include <stdio.h>\")\ncpp_quote(\"#include <Windows.h>\")\n"
         "cpp_quote(\"#undef MYLIB_H\")\n"},
        {"// mylib\n#if !defined(MYLIB_H)\n#define MYLIB_H 1\n#include <stdio.h>\n#endif\n",
         "cpp_quote(\"#define MYLIB_H 1\")\ncpp_quote(\"#include <stdio.h>\")\ncpp_quote(\"#undef MYLIB_H\")\n"},
        {"#include <stdio.h>\n#ifndef MYLIB_H\n#define MYLIB_H\n#include <Windows.h>\n#endif\n",
         "cpp_quote(\"#include <stdio.h>\")\ncpp_quote(\"#include <Windows.h>\")\n"},
        {"#ifndef MYLIB_CONFIG\n#define MYLIB_H\n#include <stdio.h>\n#endif\n", "cpp_quote(\"#include <stdio.h>\")\n"},
    };
    for (const Case& c : cases) {
        files["C:\\vendor\\include\\mylib.h"] = c.header;
        const std::string printed = select(WINDOWS_AND_STDIO_USER);
        EXPECT_EQ(printed.substr(0, printed.find("cpp_quote(\"#if 0\")")), c.includes) << c.header;
    }
}

// "<types.h>" in a branch the preprocessor skipped (wolfssl's settings.h)
// is no name of sys/types.h, which a folder of the search path holds only
// as "<sys/types.h>".
TEST_F(ApiSelection, AnIncludeNamesNoSystemHeaderOfASubfolderByItsLastPart) {
    files["C:\\vendor\\include\\mylib.h"] =
        "#include <stdio.h>\n#include <sys/types.h>\n#ifdef NEVER\n#include <types.h>\n#endif\n";
    const std::string printed = select("#line 1 \"/usr/share/mingw-w64/include/stdio.h\"\n"
                                       "typedef struct _iobuf { int _cnt; } FILE;\n"
                                       "#line 1 \"/usr/share/mingw-w64/include/sys/types.h\"\n"
                                       "typedef long _off_t;\n" +
                                       std::string(OWN) + "int f(FILE *fp, _off_t at);\n");
    EXPECT_EQ(printed.substr(0, printed.find("cpp_quote(\"#if 0\")")),
              "cpp_quote(\"#include <stdio.h>\")\ncpp_quote(\"#include <sys/types.h>\")\n");
}

// The functions the C sources' system headers may name as macros are the
// header's own, not those of the system headers it includes.
TEST_F(ApiSelection, OwnFunctionNamesLeaveTheSystemsOut) {
    front = std::make_unique<FrontEnd>(diag, settings);
    start_front_end(*front, "mylib.i");
    ASSERT_EQ(parse_text(*front, std::string(SYSTEM) + "int system_call(void);\n" + OWN +
                                     "int f(void);\nint g(int a), h(void);\n"),
              0);
    EXPECT_EQ(own_function_names(*front, HEADER_DIR), (std::vector<std::string>{"f", "g", "h"}));
}

// FreeImage.h defines RGBQUAD for itself where windows.h's guard keeps it
// out; the C sources include windows.h, so they take its definition. A
// type of which the system defines only some names stays the header's.
TEST_F(ApiSelection, OwnTypesTheCSourcesSystemHeadersDefineStandInASystemRun) {
    const std::string header = "typedef struct tagRGBQUAD { unsigned char rgbBlue; } RGBQUAD;\n"
                               "typedef struct own { int a; } RGBTRIPLE;\n"
                               "int f(RGBQUAD *quad, RGBTRIPLE *triple);\n";
    const std::string expected = "cpp_quote(\"#if 0\")\n"
                                 "typedef struct tagRGBQUAD\n{\n  unsigned char rgbBlue;\n} RGBQUAD;\n"
                                 "cpp_quote(\"#endif\")\n"
                                 "typedef struct own\n{\n  int a;\n} RGBTRIPLE;\n"
                                 "HRESULT f ([out, ref] int *retval, [in, out, unique] RGBQUAD *quad, "
                                 "[in, out, unique] RGBTRIPLE *triple);";
    const std::unordered_set<std::string> system_names{"tagRGBQUAD", "RGBQUAD", "RGBTRIPLE", "f"};
    EXPECT_EQ(select(std::string(OWN) + header, system_names), expected);
    // Beside system declarations of the parse too.
    EXPECT_EQ(select(std::string(SYSTEM) + "typedef int unused_t;\n" + OWN + header, system_names), expected);
    EXPECT_EQ(select(std::string(OWN) + header).find("#if 0"), std::string::npos);
}

// "typedef struct IStream IStream;" comes before the structure's body: a
// tag the API needs is found apart from the typedef name it shares.
TEST_F(ApiSelection, ATagIsFoundApartFromATypedefOfItsName) {
    const std::string printed = select(std::string(SYSTEM) +
                                       "typedef struct IStream IStream;\n"
                                       "struct IStream { int *lpVtbl; };\n" +
                                       OWN + "int f(IStream *stream);\n");
    EXPECT_NE(printed.find("typedef struct IStream IStream;\nstruct IStream\n{\n"), std::string::npos) << printed;
}

TEST_F(ApiSelection, HeaderFilesAreThoseOfTheHeadersFolderTree) {
    const struct {
        const char* file;
        bool own;
    } cases[] = {
        {"C:\\vendor\\include\\mylib.h", true},
        {"c:/VENDOR/include/sub/part.h", true},
        {"C:\\vendor\\include2\\other.h", false},
        {"/usr/share/mingw-w64/include/stdio.h", false},
        {"./zlib.h", true},
        {"zconf.h", true},
        {"C:\\vendor\\include\\.\\zconf.h", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_header_file(c.file, HEADER_DIR), c.own) << c.file;
    // "./zlib.h" run from its folder: the line directives of its siblings
    // name them by absolute paths.
    const std::string here = absolute_header_dir("./");
    EXPECT_TRUE(is_header_file(here + "zconf.h", here)) << here;
    EXPECT_FALSE(is_header_file("/usr/share/mingw-w64/include/stdio.h", here));
    EXPECT_TRUE(is_import_declared("RECT"));
    EXPECT_TRUE(is_import_declared("wchar_t"));
    EXPECT_FALSE(is_import_declared("FILE"));
}

}  // namespace
}  // namespace tarnwick

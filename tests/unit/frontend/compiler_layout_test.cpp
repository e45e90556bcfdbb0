// The layout against the compilers themselves: each structure and union of
// a table, parsed by the front end, must have the size, alignment and member
// offsets that the mingw-w64 compilers give it (which follow the Windows
// compiler's rules for structures: -mms-bitfields, and its unnamed members of
// a typedef name: -fms-extensions), in both bitnesses, and
// each __stdcall function taking one by value the decorated name that the
// 32-bit compiler gives it. The compilers' values are read at compile time:
// a probe file holds them in one initialised array, which objcopy extracts,
// and nm lists the decorated names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/layout.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

// As windows.h declares them (long double is left out: the Windows compiler
// makes it a double, gcc does not).
const char* const declarations = R"(typedef unsigned long DWORD;
typedef unsigned short WORD;
typedef long LONG;
typedef char CHAR;
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT;
typedef struct tagPOINT { LONG x; LONG y; } POINT;
typedef struct _SYSTEMTIME { WORD wYear; WORD wMonth; WORD wDayOfWeek; WORD wDay; WORD wHour; WORD wMinute;
  WORD wSecond; WORD wMilliseconds; } SYSTEMTIME;
typedef struct _FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; } FILETIME;
typedef struct _WIN32_FIND_DATAA { DWORD dwFileAttributes; FILETIME ftCreationTime; FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime; DWORD nFileSizeHigh; DWORD nFileSizeLow; DWORD dwReserved0; DWORD dwReserved1;
  CHAR cFileName[260]; CHAR cAlternateFileName[14]; } WIN32_FIND_DATAA;
#pragma pack(push,2)
typedef struct tagBITMAPFILEHEADER { WORD bfType; DWORD bfSize; WORD bfReserved1; WORD bfReserved2;
  DWORD bfOffBits; } BITMAPFILEHEADER;
#pragma pack(pop)
union X { struct { char c; int i; } s; int k; };
union Y { struct { short a; double d; } s; char k; };
struct CI { char c; int i; };
struct CSC { char a; short b; char d; };
struct DC { double d; char c; };
struct LLC { char c; long long ll; };
struct PtrS { char c; void *p; short s; };
struct FP { char c; int (*callback)(int); char d; };
struct Arr { char c; int a[3]; short m[2][3]; char e; };
struct Nest { char tag; struct CI inner; union X x; char tail; };
struct E { enum Mode { ON, OFF } m; char c; };
struct Flex { short n; char data[]; };
union UN { struct DC d; char c[3]; };
union UB { int a : 3; char c; long long b : 40; short d : 9; };
struct Bits { int a : 3; int b : 5; };
struct BitsMixed { char c : 4; int i : 20; short s : 3; char after; };
struct BitsWide { int x : 20; int y : 20; };
struct BitsZero { int a : 3; int : 0; char c; };
struct ZeroShort { char foo : 4; short : 0; char bar; };
struct ZeroLong { char foo : 6; long : 0; };
struct ZeroFirst { char foo; long : 0; char bar; };
struct BitsLL { unsigned long long a : 40; unsigned b : 8; char c; };
struct BitsBool { _Bool b : 1; char c : 2; unsigned u : 1; };
struct UnnamedBits { char c; int : 9; short s; };
#pragma pack(push, 1)
struct P1 { char c; int i; short s; double d; };
#pragma pack(push, inner, 2)
struct P2 { char c; int i; double d; };
#pragma pack(4)
struct P4 { char c; double d; long long l; };
#pragma pack(pop, inner)
struct P1Again { char c; int i; };
#pragma pack(pop)
struct Unpacked { char c; double d; };
struct OuterOfPacked { char c; struct P1 p; int i; };
#pragma pack(2)
struct Q2 { char c; int i; struct DC inner; };
#pragma pack()
struct AfterReset { char c; double d; };
#pragma pack(push)
#pragma pack(1)
struct PushedWithoutValue { char c; int i; };
#pragma pack(pop)
struct Popped { char c; int i; };
#pragma pack(push, 8)
struct P8 { char c; double d; };
#pragma pack(pop)
typedef struct { short a; char b; } SHORT_CHAR;
typedef union { int i; char c[6]; } INT_OR_SIX;
struct TypedefMembers { char tag; SHORT_CHAR; INT_OR_SIX; double d; char tail; };
)";

// Position i in this list is the number used in the fact names and in the function name stdcall_i,
// so ours() and the probe must both walk the list in this order. An entry of two words is looked
// up as a tag, and an entry of one word as a typedef name.
const char* const measured_types[] = {
    "RECT",       "POINT",      "SYSTEMTIME",     "FILETIME",      "WIN32_FIND_DATAA",  "BITMAPFILEHEADER",
    "union X",    "union Y",    "struct CI",      "struct CSC",    "struct DC",         "struct LLC",
    "struct PtrS", "struct FP", "struct Arr",     "struct Nest",   "struct E",          "struct Flex",
    "union UN",   "union UB",   "struct Bits",    "struct BitsMixed", "struct BitsWide", "struct BitsZero",
    "struct ZeroShort", "struct ZeroLong", "struct ZeroFirst", "struct BitsLL", "struct BitsBool", "struct UnnamedBits", "struct P1",
    "struct P2",  "struct P4",  "struct P1Again", "struct Unpacked", "struct OuterOfPacked", "struct Q2",
    "struct AfterReset", "struct PushedWithoutValue", "struct Popped", "struct P8", "struct TypedefMembers",
};

// One measured fact by name: "size_3", "align_3", "offset_3_bfSize",
// "stdcall_3" (the number of the measured type, then the member).
using Facts = std::map<std::string, long>;

// Relies on the POSIX shell's "command -v", which exits with 0 only when the program is found.
bool have_tool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The decorated names of the 32-bit __stdcall functions in an nm listing:
// stdcall_N -> the number after '@'.
void read_decorated_names(const std::string& listing, Facts& facts) {
    // A line such as "00000000 T _stdcall_8@12" yields facts["stdcall_8"] = 12. start + 4 skips "
    // T _", and the key runs up to the '@'. Lines that lack the prefix or an '@' add nothing.
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const auto start = line.find(" T _stdcall_");
        const auto at = line.find('@');
        if (start == std::string::npos || at == std::string::npos) continue;
        facts[line.substr(start + 4, at - start - 4)] = std::strtol(line.c_str() + at + 1, nullptr, 10);
    }
}

// The members are initialised in declaration order: fe takes diag and settings, and layout takes
// fe, so this order has to stay.
struct CompilerLayout : ::testing::Test {
    test::CapturedOutput output;
    Diagnostics diag;
    RunSettings settings;
    FrontEnd fe{diag, settings};
    TypeLayout layout{fe};
    std::string dir;

    // The test is skipped, not failed, when either compiler is missing. diag.out is redirected
    // before the front end starts so that every message is captured. Each measured type gets one
    // stdcall_i declaration appended, so parsing yields one function to measure per type.
    void SetUp() override {
        if (!have_tool("i686-w64-mingw32-gcc") || !have_tool("x86_64-w64-mingw32-gcc"))
            GTEST_SKIP() << "the mingw-w64 compilers are not installed";
        dir = test::make_temp_dir("compiler-layout");
        diag.out = output.stream();
        start_front_end(fe, "input.i");
        std::string text = std::string("#line 1 \"probe.h\"\n") + declarations;
        for (size_t i = 0; i < std::size(measured_types); ++i) {
            text += std::string("void __stdcall stdcall_") + std::to_string(i) + "(" + measured_types[i] + " v, char c);\n";
        }
        ASSERT_EQ(parse_text(fe, text), 0) << output.text();
        make_root_node(fe);
        ASSERT_EQ(output.text(), "");
    }
    // The temporary directory is removed only after a passing run, so the probe, objects and
    // listings remain after a failure.
    void TearDown() override {
        if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
    }

    // The type's node: a tag for "struct X" and "union X", else a typedef name.
    SyntaxNode* type_named(const std::string& written) {
        // "struct CI" is looked up as the tag CI, since only the word after the blank is used and
        // the keyword before it is not checked.
        const auto blank = written.find(' ');
        if (blank == std::string::npos) return lookup_visible(fe, intern_name(fe, written));
        return lookup_tag(fe, intern_name(fe, written.substr(blank + 1)));
    }

    // Our values and the probe that asks the compiler for the same ones.
    // The probe lists the facts' names in `order` and their values in the
    // array `facts`.
    Facts ours(std::string& probe, std::vector<std::string>& order) {
        // Our facts and the probe's expressions are collected side by side. Each ask call appends
        // one name to order and one int to the probe's array, so order[k] names the k-th element
        // of facts[].
        Facts facts;
        order.clear();
        probe = std::string("#include <stddef.h>\n") + declarations;
        std::string values;
        const auto ask = [&](const std::string& name, const std::string& expression) {
            order.push_back(name);
            values += "  " + expression + ",\n";
        };
        for (size_t i = 0; i < std::size(measured_types); ++i) {
            const std::string type = measured_types[i];
            const std::string n = std::to_string(i);
            SyntaxNode* node = type_named(type);
            EXPECT_NE(node, nullptr) << type;
            if (node == nullptr) continue;
            const TypeExtent extent = type_extent(layout, node);
            facts["size_" + n] = extent.size;
            facts["align_" + n] = extent.alignment;
            ask("size_" + n, "sizeof(" + type + ")");
            ask("align_" + n, "_Alignof(" + type + ")");
            for (const MemberPlacement& placement : member_placements(layout, node)) {
                const SyntaxNode* member = placement.member;
                // A bit-field, or a member with no plain name, has no offset that offsetof can
                // report, so such members are left out of the offset facts.
                const bool bitfield = member->kind == NODE_BITFIELD ||
                                      (declarator_type(member) != nullptr && declarator_type(member)->kind == NODE_BITFIELD);
                if (bitfield || member->kind != NODE_DECLARATOR || node_name(member) == nullptr) continue;
                const std::string name = node_name(member);
                facts["offset_" + n + "_" + name] = placement.offset;
                ask("offset_" + n + "_" + name, "offsetof(" + type + ", " + name + ")");
            }
            // The stack bytes of the __stdcall function taking the type.
            SyntaxNode* parameters = function_parameters(declarator_type(list_element(fe.function_table.at(i))));
            // These are the stack bytes the 32-bit decoration counts. For struct CI that is 8
            // bytes plus 4 for the char, which matches "_stdcall_8@12".
            long bytes = 0;
            for (SyntaxNode* cell = block_first(parameters); cell != nullptr; cell = list_next(cell)) {
                bytes += type_size(layout, list_element(cell), true);
            }
            facts["stdcall_" + n] = bytes;
            // Each function is given a body so that nm lists it as a defined text symbol carrying
            // its decoration.
            probe += "void __stdcall stdcall_" + n + "(" + type + " v, char c) { (void)v; (void)c; }\n";
        }
        probe += "int facts[] = {\n" + values + "};\n";
        return facts;
    }

    // The probe is compiled with the Windows layout options. Only the .data section, which holds
    // the initialised facts array, is extracted to a raw file, and each 4-byte int in it is read
    // back little-endian into the fact at the same position in order.
    Facts compilers(const std::string& tool_prefix, const std::string& probe, const std::vector<std::string>& order) {
        const std::string source = dir + "/" + tool_prefix + ".c";
        const std::string object = dir + "/" + tool_prefix + ".o";
        test::write_file(source, probe);
        const std::string compile = tool_prefix + "-gcc -std=c11 -mms-bitfields -fms-extensions -c -o '" + object + "' '" + source +
                                    "' 2>'" + dir + "/compile.err'";
        EXPECT_EQ(std::system(compile.c_str()), 0) << test::read_file(dir + "/compile.err");
        const std::string data = dir + "/" + tool_prefix + ".bin";
        const std::string extract = tool_prefix + "-objcopy -O binary -j .data '" + object + "' '" + data + "'";
        EXPECT_EQ(std::system(extract.c_str()), 0);
        const std::string bytes = test::read_file(data);
        // The extracted section can be padded to its alignment, so it may be longer than the facts
        // it holds.
        EXPECT_GE(bytes.size(), order.size() * 4);  // the section is filled to its alignment
        Facts facts;
        // The loop stops at the end of the data, so a short file leaves the missing facts unset,
        // and compare reports each of them as absent.
        for (size_t i = 0; i < order.size() && i * 4 + 3 < bytes.size(); ++i) {
            const auto byte = [&](size_t k) { return static_cast<unsigned long>(static_cast<unsigned char>(bytes[i * 4 + k])); };
            facts[order[i]] = static_cast<long>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
        }
        const std::string listing = dir + "/" + tool_prefix + ".nm";
        const std::string list = tool_prefix + "-nm --defined-only '" + object + "' >'" + listing + "'";
        EXPECT_EQ(std::system(list.c_str()), 0);
        read_decorated_names(test::read_file(listing), facts);
        return facts;
    }

    // The check walks our own facts, so every value we compute must also be reported by the
    // compiler; a fact that only the compiler reports goes unchecked. The index comes from the
    // digits after the first '_', so "offset_3_bfSize" gives 3, which works because none of the
    // four prefixes contains an underscore of its own.
    void compare(const Facts& expected, const Facts& actual, const char* bitness, bool with_stdcall) {
        for (const auto& [name, value] : actual) {
            // The 64-bit pass does not check the stdcall facts.
            if (name.rfind("stdcall_", 0) == 0 && !with_stdcall) continue;
            const auto found = expected.find(name);
            if (found == expected.end()) {
                ADD_FAILURE() << bitness << ": the compiler reports no " << name;
                continue;
            }
            const size_t index = std::strtoul(name.c_str() + name.find('_') + 1, nullptr, 10);
            EXPECT_EQ(value, found->second) << bitness << " " << measured_types[index] << ": " << name;
        }
    }
};

// First our values are checked against the 32-bit compiler. Then reverse_direction is set, ours()
// is rerun, and the results are checked against the 64-bit compiler. Both passes must leave the
// captured output empty.
TEST_F(CompilerLayout, SizesAlignmentsOffsetsAndStdcallNamesAreTheCompilers) {
    std::string probe;
    std::vector<std::string> order;
    const Facts ours32 = ours(probe, order);
    compare(compilers("i686-w64-mingw32", probe, order), ours32, "32-bit", true);
    settings.reverse_direction = true;
    const Facts ours64 = ours(probe, order);
    compare(compilers("x86_64-w64-mingw32", probe, order), ours64, "64-bit", false);
    EXPECT_EQ(output.text(), "");
}

}  // namespace
}  // namespace tarnwick

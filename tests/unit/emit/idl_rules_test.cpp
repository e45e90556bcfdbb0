// The IDL dialect's attributes and marshalling: parameters by type, string
// and buffer members, bit-field runs and unions replaced by opaque storage.
#include <gtest/gtest.h>

#include "emit_fixture.h"

namespace tarnwick {
namespace {

struct AttributeCase {
    const char* header;
    const char* method;  // the last line of the IDL translation unit
};

// Returns the text after the final newline, or the whole text when it has none; "a\nb" gives "b",
// and a trailing newline gives "".
std::string last_line(const std::string& text) {
    const size_t end = text.rfind('\n');
    return end == std::string::npos ? text : text.substr(end + 1);
}

// Each instance parses one header and compares only the last line of its IDL output, so typedefs
// printed before the method do not take part in the comparison.
class ParameterAttributes : public ::testing::TestWithParam<AttributeCase> {};

// The parse must succeed before anything is printed, and the error count is read after printing,
// so it covers errors raised while the IDL is produced as well as those raised while parsing.
TEST_P(ParameterAttributes, FollowTheParameterType) {
    test::ParsedHeader header(GetParam().header);
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(last_line(header.print_idl()), GetParam().method);
    EXPECT_EQ(header.diag.error_count, 0) << header.messages();
}

// In these cases a non-void result becomes a leading "[out, ref] ... *retval" and the result type
// becomes HRESULT. Pointers to const get [in] and pointers to non-const get [in, out]. Char
// strings, including those reached through typedefs, get [string, unique]. Writable char strings
// and unsigned char buffers get size_is(1024), while signed char and a typedef of unsigned short
// get no size. void pointers turn into unsigned long. An array sized by an earlier parameter gets
// size_is(n) and prints as a[], and an unnamed parameter keeps no attributes.
INSTANTIATE_TEST_SUITE_P(
    ByType, ParameterAttributes,
    ::testing::Values(
        AttributeCase{"int f(const char *s, int *out);",
                      "HRESULT f ([out, ref] int *retval, [in, string, unique] const char *s, [in, out, unique] int *out);"},
        AttributeCase{"void g(char *buf);", "HRESULT g ([in, out, string, unique, size_is(1024)] char *buf);"},
        AttributeCase{"void h(const unsigned char *data);", "HRESULT h ([in, unique, size_is(1024)] const unsigned char *data);"},
        AttributeCase{"void h(unsigned char *data);", "HRESULT h ([in, out, unique, size_is(1024)] unsigned char *data);"},
        AttributeCase{"void s(signed char *p);", "HRESULT s ([in, out, unique] signed char *p);"},
        AttributeCase{"typedef unsigned short wchar_t;\nvoid w(wchar_t *w);", "HRESULT w ([in, out, unique] wchar_t *w);"},
        AttributeCase{"typedef const char *LPCSTR;\nvoid l(LPCSTR s);", "HRESULT l ([in, string, unique] LPCSTR s);"},
        AttributeCase{"typedef char *LPSTR;\nvoid l(LPSTR s);", "HRESULT l ([in, out, string, unique, size_is(1024)] LPSTR s);"},
        AttributeCase{"typedef const char CCHAR;\nvoid l(CCHAR *s);", "HRESULT l ([in, string, unique] CCHAR *s);"},
        AttributeCase{"void p(char **p);", "HRESULT p ([in, out, string, unique, size_is(1024)] char **p);"},
        AttributeCase{"void p(char * const *p);", "HRESULT p ([in, string, unique] char **p);"},
        AttributeCase{"void v(void *p);", "HRESULT v ([in] unsigned long p);"},
        AttributeCase{"void v(const void *p);", "HRESULT v ([in] unsigned long p);"},
        AttributeCase{"struct P { int x; };\nvoid v(struct P p, struct P *q);",
                      "HRESULT v ([in] struct P p, [in, out, unique] struct P *q);"},
        AttributeCase{"enum E { A };\nvoid v(enum E e, double d);", "HRESULT v ([in] enum E e, [in] double d);"},
        // A callback, or a place for one, cannot cross: neither c nor d gets a
        // method (the crossing tests show it).
        AttributeCase{"typedef void (*CB)(int x);\nvoid c(CB f);\nvoid d(CB *f);\nvoid e(int x);", "HRESULT e ([in] int x);"},
        AttributeCase{"void k(int a[4]);", "HRESULT k ([in, out] int a[4]);"},
        AttributeCase{"void k(const int a[4]);", "HRESULT k ([in] const int a[4]);"},
        AttributeCase{"void k(char *names[4]);", "HRESULT k ([in, out] char *names[4]);"},
        AttributeCase{"void k(int n, int a[n]);", "HRESULT k ([in] int n, [in, out, size_is(n)] int a[]);"},
        AttributeCase{"void k(int n, const int a[n]);", "HRESULT k ([in] int n, [in, size_is(n)] const int a[]);"},
        AttributeCase{"void u(int);", "HRESULT u (int);"}));

// The two sizes are set after parsing, and they still reach the output, so the printer reads them
// from the run settings when it prints. max_string_size sizes the char pointer (300) and
// max_buffer_size sizes the unsigned char buffer (4096).
TEST(ParameterAttributes, SizesComeFromTheRunSettings) {
    test::ParsedHeader header("void g(char *buf, unsigned char *data);");
    header.settings.max_string_size = 300;
    header.settings.max_buffer_size = 4096;
    EXPECT_EQ(header.print_idl(),
              "HRESULT g ([in, out, string, unique, size_is(300)] char *buf, [in, out, unique, size_is(4096)] unsigned "
              "char *data);");
}

// An array parameter without a size cannot be marshalled: the function does
// not cross, and the build goes on.
TEST(ParameterAttributes, ArrayWithoutSizeDoesNotCross) {
    // The function is left out entirely, so the IDL text is empty, and the problem counts as a
    // warning: the error count stays 0.
    test::ParsedHeader header("void k(int a[]);");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(header.print_idl(), "");
    EXPECT_EQ(header.diag.error_count, 0);
    EXPECT_EQ(header.messages(),
              "Warning W2405 in file - at line 1, column 7: Function k is not forwarded (array parameter a without "
              "size); its export only fails\n");
}

// Struct members get fewer attributes than parameters do. char* and const char* members get
// [string, unique], and the unsigned char buffer is sized by the int member n. The LPSTR typedef
// and char** members print with no attributes, whereas as parameters they would get string and
// size attributes.
TEST(MemberAttributes, StringAndBufferPointers) {
    test::ParsedHeader header(
        "typedef char *LPSTR;\n"
        "struct P { char *name; unsigned char *data; int n; LPSTR alias; char **list; const char *label; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "typedef char *LPSTR;\n"
              "struct P\n"
              "{\n"
              "  [string, unique]   char *name;\n"
              "  [size_is(n)]   unsigned char *data;\n"
              "  int n;\n"
              "  LPSTR alias;\n"
              "  char **list;\n"
              "  [string, unique]   const char *label;\n"
              "};");
}

// The whole run of 3 + 5 bits collapses into one int named bf0. It produces a single W2402 warning
// for the run, not one per field.
TEST(BitFields, ARunBecomesIntMembersWithOneWarning) {
    test::ParsedHeader header("struct S { int a; unsigned f1 : 3; unsigned f2 : 5; };");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(header.print_idl(), "struct S\n{\n  int a;\n  int bf0;\n};");
    EXPECT_EQ(header.diag.warning_count, 1);
    EXPECT_EQ(header.messages(), "Warning W2402 in file - at line 1, column 2: Using own marshaling for bitfield\n");
}

// Two 16-bit fields that fill 32 bits between them still give two members, bf0 and bf1. The
// ordinary member c then prints after them as written.
TEST(BitFields, ThirtyTwoBitsGiveTwoMembersAndTheNextMemberFollows) {
    test::ParsedHeader header("struct B { unsigned a : 16; unsigned b : 16; int c; };");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(header.print_idl(), "struct B\n{\n  int bf0;\n  int bf1;\n  int c;\n};");
    EXPECT_EQ(header.diag.warning_count, 1);
}

// In X, the unnamed width-zero field counts as a unit of its own, giving bf0 and bf1. The bf
// counter carries on into Y, which gets bf2, but Z starts again at bf0. Each of the three structs
// raises its own warning.
TEST(BitFields, WidthZeroCountsAWholeUnitAndNamesRunOnUntilAListEnds) {
    test::ParsedHeader header(
        "struct X { unsigned a : 1; int : 0; int b; };\n"
        "struct Y { unsigned c : 1; };\n"
        "struct Z { unsigned d : 2; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "struct X\n{\n  int bf0;\n  int bf1;\n  int b;\n};\n"
              "struct Y\n{\n  int bf2;\n};\n"
              "struct Z\n{\n  int bf0;\n};");
    EXPECT_EQ(header.diag.warning_count, 3);
}

// The C dialect prints bit-fields unchanged, with the declarators still joined by a comma and the
// widths written as "name:width", and it raises no warning.
TEST(BitFields, CDialectKeepsThem) {
    test::ParsedHeader header("struct S { unsigned f1 : 3, f2 : 5; };");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(header.print_c(), "struct S\n{\n  unsigned f1:3, f2:5;\n};");
    EXPECT_EQ(header.diag.warning_count, 0);
}

// Each union is printed as a struct holding one byte array of the union's size. U is the larger of
// int and float, 4 bytes. V is char[5] rounded up to the 2-byte alignment of short, which gives 6.
// A union used as a member, as in H, prints as "struct U" and raises no warning of its own, so
// only the two definitions warn.
TEST(Unions, BecomeAByteArrayOfTheirSize) {
    test::ParsedHeader header(
        "union U { int i; float f; };\n"
        "typedef union { char c[5]; short s; } V;\n"
        "struct H { union U u; };");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(header.print_idl(),
              "struct U\n{\n  unsigned char umars[4];\n};\n"
              "typedef struct\n{\n  unsigned char umars[6];\n} V;\n"
              "struct H\n{\n  struct U u;\n};");
    EXPECT_EQ(header.diag.warning_count, 2);
    EXPECT_EQ(header.messages(),
              "Warning W2401 in file - at line 1, column 2: Using own marshaling for union, no pointers supported\n"
              "Warning W2401 in file - at line 2, column 9: Using own marshaling for union, no pointers supported\n");
}

// The byte array holds the whole union as the compiler lays it out: the
// structures inside keep their fill, so no member's bytes are cut off.
TEST(Unions, ByteArrayHoldsTheFillOfTheStructuresInside) {
    // In X the inner struct puts c at 0 and i at 4, so it takes 8 bytes. In Y the double is
    // aligned to 8 after the short, giving 16 bytes. The union's size is then the larger of its
    // members.
    test::ParsedHeader header(
        "union X { struct { char c; int i; } s; int k; };\n"
        "union Y { struct { short a; double d; } s; char k; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "struct X\n{\n  unsigned char umars[8];\n};\n"
              "struct Y\n{\n  unsigned char umars[16];\n};");
}

// Function pointer typedefs keep their own result type instead of HRESULT. An int result adds the
// retval parameter, while a void result adds nothing. Named parameters get [in], and unnamed ones
// print bare.
TEST(FunctionPointers, KeepTheirResultAndGetTheMethodParameterList) {
    test::ParsedHeader header(
        "typedef void (*CB)(int, char *);\n"
        "typedef int (*CB2)(int);\n"
        "typedef int (*CB3)(int x);");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(header.print_idl(),
              "typedef void (*CB) (int, char *);\n"
              "typedef int (*CB2) ([out, ref] int *retval, int);\n"
              "typedef int (*CB3) ([out, ref] int *retval, [in] int x);");
}

// Once a typedef of the same name stands for a tag, the IDL compiler takes
// "struct X" for the start of a definition: the references after it spell
// the typedef name; those before it and other typedefs' tags stay as written.
TEST(Tags, ReferencesAfterATypedefOfTheSameNameUseTheTypedef) {
    // The source interleaves uses of each tag with typedefs that take the tag's name, so the
    // checks below can see which references come before the typedef and which come after it.
    test::ParsedHeader header(
        "struct X { int a; };\n"
        "int before(struct X *x);\n"
        "typedef struct X X;\n"
        "typedef struct X Xalias;\n"
        "int take(struct X *x);\n"
        "typedef enum E { E1 } E;\n"
        "int pick(enum E e);\n"
        "struct Other_s { int b; };\n"
        "typedef struct Other_s Other;\n"
        "int other(struct Other_s *o);\n");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const std::string idl = header.print_idl();
    // Xalias is declared after "typedef struct X X", so its target is printed as the typedef name
    // X.
    EXPECT_NE(idl.find("typedef struct X X;\ntypedef X Xalias;\n"), std::string::npos) << idl;
    // This use comes before the typedef of X, so it keeps the tag spelling "struct X".
    EXPECT_NE(idl.find("HRESULT before ([out, ref] int *retval, [in, out, unique] struct X *x);"), std::string::npos)
        << idl;
    EXPECT_NE(idl.find("HRESULT take ([out, ref] int *retval, [in, out, unique] X *x);"), std::string::npos) << idl;
    // An enum tag behaves the same way as a struct tag once a typedef of the same name exists.
    EXPECT_NE(idl.find("HRESULT pick ([out, ref] int *retval, [in] E e);"), std::string::npos) << idl;
    // The typedef name Other differs from the tag Other_s, so references keep the tag spelling.
    EXPECT_NE(idl.find("[in, out, unique] struct Other_s *o"), std::string::npos) << idl;
}

// In the method, extern and __declspec are dropped, while the calling convention stays between
// HRESULT and the name.
TEST(Methods, StorageClassAndDeclspecAreDropped) {
    test::ParsedHeader header("extern __declspec(dllexport) int __stdcall f(int a);");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(header.print_idl(), "HRESULT __stdcall f ([out, ref] int *retval, [in] int a);");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The tag In is declared inside the union's body and used again by the member copy, so it must
// resolve while the union is being sized. Each member takes 16 bytes, an int padded to the
// double's 8-byte alignment followed by the double. scope_level returning to 0 shows that the
// body's scope was closed again after printing.
TEST(Unions, TagsDeclaredInsideTheBodyAreVisibleWhileItIsMeasured) {
    test::ParsedHeader header("union W { struct In { int a; double b; } in; struct In copy; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(), "struct W\n{\n  unsigned char umars[16];\n};");
    EXPECT_EQ(header.diag.error_count, 0) << header.messages();
    EXPECT_EQ(header.front->scope_level, 0);
}

TEST(Scopes, TooManyNestedBodiesIsFatal) {
    test::ParsedHeader header("struct S { int a; };");
    ASSERT_EQ(header.parse_result, 0);
    // Starting the model at the limit makes the first struct body that opens a scope exceed it.
    // exit_code_of captures the fatal exit and returns its code, so the test run itself does not
    // end.
    header.front->scope_level = MAX_SCOPE_LEVEL;
    EXPECT_EQ(test::exit_code_of([&] { header.model(); }), EXIT_FATAL);
    EXPECT_EQ(header.messages(), "Fatal F4002: too many nested scopes, exiting program!\nWrapper Error");
}

}  // namespace
}  // namespace tarnwick

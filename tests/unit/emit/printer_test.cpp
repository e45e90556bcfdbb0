// The declaration printer in both dialects: declarators, specifiers,
// parentheses by precedence, constants, structures and enumerations.
#include <gtest/gtest.h>

#include "emit_fixture.h"

namespace tarnwick {
namespace {

// A null idl_text means the IDL output must equal c_text. An empty string means the IDL dialect
// prints nothing for the declaration.
struct PrintCase {
    const char* header;
    const char* c_text;
    const char* idl_text;  // null: as in C
};

class BothDialects : public ::testing::TestWithParam<PrintCase> {};

TEST_P(BothDialects, PrintsTheTranslationUnit) {
    const PrintCase& c = GetParam();
    test::ParsedHeader header(c.header);
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_c(), c.c_text);
    // Passing nullptr falls back to the C text, which lets dialect-neutral cases state their
    // output only once.
    EXPECT_EQ(header.print_idl(), c.idl_text ? c.idl_text : c.c_text);
}

// In the IDL output, a void result prints "HRESULT g ()" with no void in the parameter list. A
// char* result comes back as a string retval plus an unsigned long tarnwick_retval. A
// pointer-to-array result gets size_is(1,10). An array of function pointers stays a variable whose
// parameter list gains retval. In C, __declspec is printed after the type. In IDL, static and
// volatile are dropped, and a plain signed becomes signed int. Top-level enums get [v1_enum] but
// an enum nested in a struct does not. A typedef with several declarators is split into one
// typedef per name.
INSTANTIATE_TEST_SUITE_P(
    Declarations, BothDialects,
    ::testing::Values(
        PrintCase{"int (*fp)(int);", "int (*fp) (int);", "int (*fp) ([out, ref] int *retval, int);"},
        PrintCase{"int f(const char *s, int *out);", "int f (const char *s, int *out);",
                  "HRESULT f ([out, ref] int *retval, [in, string, unique] const char *s, [in, out, unique] int *out);"},
        PrintCase{"char *g(void);", "char *g (void);",
                  "HRESULT g ([out, ref, string] char  **retval, [out, ref] unsigned long *tarnwick_retval);"},
        PrintCase{"int __stdcall f(void);", "int __stdcall f (void);", "HRESULT __stdcall f ([out, ref] int *retval);"},
        PrintCase{"void g(void);", "void g (void);", "HRESULT g ();"},
        PrintCase{"void h(int a);", "void h (int a);", "HRESULT h ([in] int a);"},
        // A printf format's arguments cross as the bytes of their record;
        // another variable argument list cannot cross: no method.
        PrintCase{"int pr(const char *fmt, ...);", "int pr (const char *fmt, ...);",
                  "HRESULT pr ([out, ref] int *retval, [in, string, unique] const char *fmt, [in] unsigned long "
                  "tarnwick_record_size, [in, size_is(tarnwick_record_size)] unsigned char *tarnwick_record);"},
        PrintCase{"int sum(int count, ...);", "int sum (int count, ...);", ""},
        PrintCase{"int (*pa(void))[10];", "int (*pa (void))[10];",
                  "HRESULT pa ([out, ref, size_is(1,10)] int (**retval)[10]);"},
        PrintCase{"int (*table[3])(int);", "int (*table[3]) (int);",
                  "int (*table[3]) ([out, ref] int *retval, int);"},
        PrintCase{"__declspec(dllimport) int __cdecl d(int a);", "int __declspec(dllimport) __cdecl d (int a);",
                  "HRESULT __cdecl d ([out, ref] int *retval, [in] int a);"},
        PrintCase{"long long int x;", "long long int x;", nullptr},
        PrintCase{"unsigned short int u;", "unsigned short int u;", nullptr},
        PrintCase{"signed s(signed v);", "signed s (signed v);", "HRESULT s ([out, ref] signed int *retval, [in] signed int v);"},
        PrintCase{"static const volatile long double ld;", "static volatile const long double ld;",
                  "const long double ld;"},
        PrintCase{"unsigned __int64 big;", "unsigned __int64 big;", nullptr},
        PrintCase{"typedef struct tag { int a; } T;\nstruct tag x;",
                  "typedef struct tag\n{\n  int a;\n} T;\nstruct tag x;", nullptr},
        PrintCase{"union U { int a; double b; };", "union U\n{\n  int a;\n  double b;\n};",
                  "struct U\n{\n  unsigned char umars[8];\n};"},
        PrintCase{"enum E { A, B = 2 };", "enum E\n{\n  A,\n  B = 2\n};", "[v1_enum] enum E\n{\n  A,\n  B = 2\n};"},
        PrintCase{"struct S { enum { A } kind; };", "struct S\n{\n  enum\n  {\n    A\n  } kind;\n};", nullptr},
        // The IDL compiler gives a typedef's [v1_enum] to each of its names.
        PrintCase{"typedef enum E { A } E, *PE, EA[2];", "typedef enum E\n{\n  A\n} E, *PE, EA[2];",
                  "typedef [v1_enum] enum E\n{\n  A\n} E;\ntypedef E *PE;\ntypedef E EA[2];"},
        PrintCase{"int a[3] = { 1, 2, 3 };", "int a[3] = {1, 2, 3};", nullptr},
        PrintCase{"int a = 1, *b, c[2];", "int a = 1, *b, c[2];", nullptr}));

// Expressions keep exactly the parentheses their grouping needs.
INSTANTIATE_TEST_SUITE_P(
    Expressions, BothDialects,
    ::testing::Values(PrintCase{"int e = (a + b) * c;", "int e = (a + b) * c;", nullptr},
                      PrintCase{"int e = a + (b * c);", "int e = a + b * c;", nullptr},
                      PrintCase{"int e = a - (b - c);", "int e = a - (b - c);", nullptr},
                      PrintCase{"int e = (a - b) - c;", "int e = a - b - c;", nullptr},
                      PrintCase{"int e = a / (b * c);", "int e = a / (b * c);", nullptr},
                      PrintCase{"int e = a << 2 | b & 1;", "int e = a << 2 | b & 1;", nullptr},
                      PrintCase{"int e = (a | b) & 1;", "int e = (a | b) & 1;", nullptr},
                      PrintCase{"int e = a && (b || c);", "int e = a && (b || c);", nullptr},
                      PrintCase{"int e = a <= b != c >= d;", "int e = a <= b != c >= d;", nullptr},
                      PrintCase{"int e = a ? b : c;", "int e = a ? b : c;", nullptr},
                      PrintCase{"int e = -(a + b);", "int e = -(a + b);", nullptr},
                      PrintCase{"int e = !~a;", "int e = !~a;", nullptr},
                      PrintCase{"int e = sizeof (int);", "int e = sizeof (int);", nullptr},
                      PrintCase{"int e = sizeof a;", "int e = sizeof a;", nullptr},
                      PrintCase{"int e = (int) (a + b);", "int e = (int) (a + b);", nullptr},
                      PrintCase{"char *e = (char *) p;", "char *e = (char *) p;", nullptr},
                      PrintCase{"int e = *p++ + (*q)++;", "int e = *p++ + (*q)++;", nullptr},
                      PrintCase{"int e = s.a[2] + t->b + f(1, (2, 3));", "int e = s.a[2] + t->b + f (1, (2, 3));",
                                nullptr},
                      PrintCase{"int e = (a, b);", "int e = (a, b);", nullptr},
                      PrintCase{"void t(void) { a = (b, c); a += 2; a <<= 1; a ^= b; a |= c; }",
                                "void t (void)\n{\n  a = (b, c);\n  a += 2;\n  a <<= 1;\n  a ^= b;\n  a |= c;\n}\n",
                                "t ()\n{\n  a = (b, c);\n  a += 2;\n  a <<= 1;\n  a ^= b;\n  a |= c;\n}\n"},
                      PrintCase{"enum F { X = (1, 2) };", "enum F\n{\n  X = (1, 2)\n};",
                                "[v1_enum] enum F\n{\n  X = (1, 2)\n};"}));

// Constants keep their base, suffixes and escapes.
INSTANTIATE_TEST_SUITE_P(
    Constants, BothDialects,
    ::testing::Values(PrintCase{"int v = 0x1F + 017 + 10;", "int v = 0x1f + 017 + 10;", nullptr},
                      PrintCase{"unsigned long w = 10UL + 0x10UL + 7u + 8L;",
                                "unsigned long w = 10UL + 0x10UL + 7U + 8L;", nullptr},
                      PrintCase{"double d = 1.5f + 2.0 + 2.5L;", "double d = 1.5F + 2.0 + 2.5L;", nullptr},
                      PrintCase{"double big = 1e20;", "double big = 1E+20;", nullptr},
                      PrintCase{"char c = '\\n';", "char c = '\\n';", nullptr},
                      PrintCase{"char q = '\\'';", "char q = '\\'';", nullptr},
                      PrintCase{"char b = '\\\\';", "char b = '\\\\';", nullptr},
                      PrintCase{"char z = '\\0';", "char z = '\\0';", nullptr},
                      PrintCase{"char h = '\\xff';", "char h = '\\377';", nullptr},
                      PrintCase{"int w = L'a';", "int w = L'a';", nullptr},
                      PrintCase{"char *s = \"a\\\\b\\\"c\\n\";", "char *s = \"a\\\\b\\\"c\\n\";", nullptr},
                      PrintCase{"char *s = \"\\0012\";", "char *s = \"\\0012\";", nullptr},
                      PrintCase{"char *w = L\"w\\t\";", "char *w = L\"w\\t\";", nullptr}));

// The C printer puts each controlled substatement on its own line two spaces deeper. The braces of
// a block under a control statement are indented with the statement body, and case labels sit at
// the braces' level with their statements two spaces further in. Statement labels go to column 0,
// and an empty statement prints as a lone ";".
TEST(Statements, PrintEveryStatementKind) {
    test::ParsedHeader header(
        "int t(int n)\n"
        "{\n"
        "  int i;\n"
        "  if (n) return 1; else return 2;\n"
        "  for (i = 0; i < n; i++) n--;\n"
        "  while (n) { break; }\n"
        "  do continue; while (n);\n"
        "  switch (n) { case 1: n = 2; default: ; }\n"
        "  goto done;\n"
        "done:\n"
        "  return;\n"
        "}\n");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_c(),
              "int t (int n)\n"
              "{\n"
              "  int i;\n"
              "  if (n)\n"
              "    return 1;\n"
              "  else\n"
              "    return 2;\n"
              "  for (i = 0; i < n; i++)\n"
              "    n--;\n"
              "  while (n)\n"
              "    {\n"
              "      break;\n"
              "    }\n"
              "  do\n"
              "    continue;\n"
              "  while (n);\n"
              "  switch (n)\n"
              "    {\n"
              "    case 1:\n"
              "      n = 2;\n"
              "    default:\n"
              "      ;\n"
              "    }\n"
              "  goto done;\n"
              "done:\n"
              "  return;\n"
              "}\n");
}

TEST(Specifiers, ServerMethodKeepsOnlyTheCallingConvention) {
    test::ParsedHeader header("extern __declspec(dllimport) const int __stdcall f(void);");
    ASSERT_EQ(header.parse_result, 0);
    // This is the first declarator of the first external declaration, the f being declared.
    const SyntaxNode* declarator = list_element(declaration_declarators(header.external(0)));
    // With PRINT_SERVER_METHOD, extern and the result type "const int" are dropped, while the
    // declspec and calling convention stay.
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_specifiers(p, out, declarator, PRINT_SERVER_METHOD);
    }), "__declspec(dllimport) __stdcall");
    // Adding PRINT_NO_DECLSPEC leaves the calling convention alone.
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_specifiers(p, out, declarator, PRINT_SERVER_METHOD | PRINT_NO_DECLSPEC);
    }), "__stdcall");
    // With PRINT_NO_CALLCONV, extern, the declspec and the convention are all absent, leaving only
    // the qualified type.
    EXPECT_EQ(header.with_printer(false, [&](Printer& p, std::string& out) {
        print_specifiers(p, out, declarator, PRINT_NO_CALLCONV);
    }), "const int");
    // With no flags, everything is printed, and the declspec and convention are placed after the
    // type.
    EXPECT_EQ(header.with_printer(false, [&](Printer& p, std::string& out) {
        print_specifiers(p, out, declarator, 0);
    }), "extern const int __declspec(dllimport) __stdcall");
}

// C keeps the declaration as written, with no type, while IDL drops static and writes the implied
// int.
TEST(Specifiers, ImplicitIntPrintsIntOnlyInIdl) {
    test::ParsedHeader header("static x;");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_c(), "static x;");
    EXPECT_EQ(header.print_idl(), "int x;");
}

// The __stdcall written between the two stars is printed after both of them. Bit-field widths
// print with no spaces around the colon, and the unnamed width-zero field prints as "int :0".
TEST(Declarators, PointerConventionsAndBitFieldWidths) {
    test::ParsedHeader header("char * __stdcall * p;\nstruct B { unsigned a : 3; int : 0; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_c(), "char ** __stdcall p;\nstruct B\n{\n  unsigned a:3;\n  int :0;\n};");
}

// Starting at indent level 1 shifts every line two spaces right, and each nested body adds two
// more. The level and the scope both read the same after print_node returns, so it undoes the
// changes it makes while printing bodies.
TEST(Indentation, BodiesFollowTheLevel) {
    test::ParsedHeader header("typedef struct S { int a; struct { char c; } in; } T;");
    ASSERT_EQ(header.parse_result, 0);
    const std::string text = header.with_printer(true, [&](Printer& p, std::string& out) {
        p.indent_level = 1;
        print_node(p, out, header.root, PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
        EXPECT_EQ(p.indent_level, 1);
        EXPECT_EQ(header.front->scope_level, 0);
    });
    EXPECT_EQ(text, "  typedef struct S\n  {\n    int a;\n    struct\n    {\n      char c;\n    } in;\n  } T;");
}

// Codes 7 to 13 and backslash have named escapes, 0 prints as "\0", and other control characters
// print as short octal with no leading zeros, so 27 prints as "\33".
TEST(CharEscape, ControlCharactersAndBackslash) {
    struct Case {
        int c;
        const char* text;
    } cases[] = {{7, "\\a"},  {8, "\\b"},  {9, "\\t"},  {10, "\\n"}, {11, "\\v"},
                 {12, "\\f"}, {13, "\\r"}, {92, "\\\\"}, {0, "\\0"}, {27, "\\33"}};
    for (const Case& c : cases) {
        std::string out;
        print_char_escape(out, c.c);
        // On a failure, the streamed code identifies which character's escape went wrong.
        EXPECT_EQ(out, c.text) << c.c;
    }
}

}  // namespace
}  // namespace tarnwick

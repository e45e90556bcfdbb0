// The header dialect of the Windows compilers: each construct is accepted and
// prints back as the C text the wrapper compiles (conventions and declspec
// groups where they were written, dropped modifiers gone).
#include <gtest/gtest.h>

#include "emit_fixture.h"

namespace tarnwick {
namespace {

// Feeds each DialectCase header snippet through test::ParsedHeader and compares the printed C text
// with the expected string exactly, spaces and newlines included. The single parameterized test
// runs once per case, and the five INSTANTIATE_TEST_SUITE_P blocks group the cases by kind of
// construct. A case fails if the parse returns non-zero, if anything at all is reported, or if the
// printout differs. A snippet may hold several declarations; the expected text then separates them
// with newlines. It ends with a newline only when a function body comes last.
struct DialectCase {
    const char* header;
    const char* c_text;
};

// Carries no state of its own; GetParam hands each run one DialectCase from the instantiations
// below.
class DialectConstruct : public ::testing::TestWithParam<DialectCase> {};

// Each run builds a fresh ParsedHeader, so no message or declaration from one case can leak into
// the next.
TEST_P(DialectConstruct, IsAcceptedAndPrintsBack) {
    const DialectCase& c = GetParam();
    test::ParsedHeader header(c.header);
    // ASSERT stops the case when the parse returns non-zero, so the message and print checks don't
    // run after a failed parse; the captured messages are shown as the reason.
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    // Requiring empty messages means the construct must raise no warning either, not merely no
    // error; the snippet is streamed so the failing case can be identified.
    EXPECT_EQ(header.messages(), "") << c.header;
    EXPECT_EQ(header.print_c(), c.c_text) << c.header;
}

// Calling conventions stay where they were written, inside a declarator's parentheses or before
// the name, and a space is printed before each parameter list. The spellings _stdcall, _cdecl and
// _fastcall print as __stdcall, __cdecl and __fastcall. A parenthesised typedef declarator that is
// not a pointer loses its parentheses. In the static twice case, the convention written before the
// type is dropped while the one before the name stays.
INSTANTIATE_TEST_SUITE_P(
    Conventions, DialectConstruct,
    ::testing::Values(
        DialectCase{"int (__cdecl *p)(void);", "int (__cdecl *p) (void);"},
        DialectCase{"typedef long LRESULT; typedef LRESULT (__stdcall *WNDPROC)(void *, unsigned, long);",
                    "typedef long LRESULT;\ntypedef LRESULT (__stdcall *WNDPROC) (void *, unsigned, long);"},
        DialectCase{"void (__stdcall *f(int))(void);", "void (__stdcall *f (int)) (void);"},
        DialectCase{"void g(int (__fastcall *)(int), char (_stdcall **)(void));",
                    "void g (int (__fastcall *) (int), char (__stdcall **) (void));"},
        DialectCase{"int (__cdecl *table[2])(void);", "int (__cdecl *table[2]) (void);"},
        DialectCase{"struct S { int (__stdcall *call)(int); };", "struct S\n{\n  int (__stdcall *call) (int);\n};"},
        DialectCase{"int __vectorcall v(int); int __thiscall t(int); int __clrcall c(int);",
                    "int __vectorcall v (int);\nint __thiscall t (int);\nint __clrcall c (int);"},
        DialectCase{"typedef void (__stdcall CALLBACK_FN)(int);", "typedef void __stdcall CALLBACK_FN (int);"},
        DialectCase{"static __cdecl double __cdecl twice(void);", "static double __cdecl twice (void);"},
        DialectCase{"int _cdecl a(int); int _stdcall b(int); int _fastcall c(int);",
                    "int __cdecl a (int);\nint __stdcall b (int);\nint __fastcall c (int);"}));

// Consecutive __declspec groups merge into one, so dllimport and noreturn become
// __declspec(dllimport noreturn), and a leading group moves after the base type. Parentheses
// inside a string argument don't end a group. A group after a struct, union or enum keyword stays
// there. One written after a declarator, as on quit and a[2], is dropped. The uuid group before a
// tag declaration prints after the tag name, and _declspec prints as __declspec.
INSTANTIATE_TEST_SUITE_P(
    Declspecs, DialectConstruct,
    ::testing::Values(DialectCase{"__declspec(deprecated(\"text (with) parens\")) int old(int a);",
                                  "int __declspec(deprecated(\"text (with) parens\")) old (int a);"},
                      DialectCase{"__declspec(dllimport) __declspec(noreturn) void die(void);",
                                  "void __declspec(dllimport noreturn) die (void);"},
                      DialectCase{"int __declspec(dllimport) after(void);", "int __declspec(dllimport) after (void);"},
                      DialectCase{"char * __declspec(x) p;", "char * __declspec(x) p;"},
                      DialectCase{"struct __declspec(align(16)) S { int a; };",
                                  "struct __declspec(align(16)) S\n{\n  int a;\n};"},
                      DialectCase{"union __declspec(align(8)) __declspec(x) U { int a; };",
                                  "union __declspec(align(8) x) U\n{\n  int a;\n};"},
                      DialectCase{"enum __declspec(x) E { A };", "enum __declspec(x) E\n{\n  A\n};"},
                      DialectCase{"_declspec(selectany) int s;", "int __declspec(selectany) s;"},
                      DialectCase{"void quit(int code) __declspec(noreturn); int a[2] __declspec(deprecated), b;",
                                  "void quit (int code);\nint a[2], b;"},
                      DialectCase{"__declspec(uuid(\"12345678-0000-0000-C000-000000000046\")) struct I;",
                                  "struct I __declspec(uuid(\"12345678-0000-0000-C000-000000000046\"));"}));

// Function bodies print with two-space indentation and a trailing newline. __forceinline, __inline
// and inline keep their spelling, while _inline becomes __inline. Inside the body, the parentheses
// around a cast operand are dropped and a space follows each cast.
INSTANTIATE_TEST_SUITE_P(
    InlineBodies, DialectConstruct,
    ::testing::Values(
        DialectCase{"static __forceinline int sq(int x) { return x * x; }",
                    "static __forceinline int sq (int x)\n{\n  return x * x;\n}\n"},
        DialectCase{"static __inline int a(int x) { return x; }", "static __inline int a (int x)\n{\n  return x;\n}\n"},
        DialectCase{"static _inline int b(void) { return 0; }", "static __inline int b (void)\n{\n  return 0;\n}\n"},
        DialectCase{"static inline int c(void) { return 0; }", "static inline int c (void)\n{\n  return 0;\n}\n"},
        DialectCase{"static __inline void m(void *p) { *((unsigned int *)p) = (const char)1; }",
                    "static __inline void m (void *p)\n{\n  *(unsigned int *) p = (const char) 1;\n}\n"}));

// The pointer qualifiers __ptr64, __ptr32, __unaligned, __restrict and restrict, the __w64
// modifier, and both __pragma and _Pragma vanish from the output, at file scope and inside a
// structure body. A pointer declarator then prints with its star next to the name.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, DialectConstruct,
    ::testing::Values(DialectCase{"int * __ptr64 __unaligned q; int * __ptr32 r;", "int *q;\nint *r;"},
                      DialectCase{"typedef __w64 unsigned int UINT_PTR;", "typedef unsigned int UINT_PTR;"},
                      DialectCase{"int * __restrict r; int * restrict s;", "int *r;\nint *s;"},
                      DialectCase{"__pragma(warning(push)) int z; _Pragma(\"pack(push, 8)\") int y;", "int z;\nint y;"},
                      DialectCase{"struct S { __pragma(warning(disable: 4201)) int a; };",
                                  "struct S\n{\n  int a;\n};"}));

// Static assertions in either spelling, with or without a message, are removed at file scope, in a
// structure body and in a function body. _Alignof prints as __alignof, with a space before a
// parenthesised operand. Anonymous unions and structures, an unnamed member of a tagged structure
// type, and a flexible array member print back with nested indentation. Empty declarations and
// stray semicolons leave nothing behind.
INSTANTIATE_TEST_SUITE_P(
    Declarations, DialectConstruct,
    ::testing::Values(
        DialectCase{"_Static_assert(sizeof(int) == 4, \"int\"); int x;", "int x;"},
        DialectCase{"static_assert(1, \"x\"); static_assert(2); int y;", "int y;"},
        DialectCase{"struct S { int a; _Static_assert(1, \"in (body)\"); };", "struct S\n{\n  int a;\n};"},
        DialectCase{"static int f(void) { static_assert(1, \"x\"); return 0; }",
                    "static int f (void)\n{\n  return 0;\n}\n"},
        DialectCase{"int a = __alignof(int); int b = _Alignof(double); int c = __alignof a;",
                    "int a = __alignof (int);\nint b = __alignof (double);\nint c = __alignof a;"},
        DialectCase{"struct T { union { int i; float f; }; struct { char c; }; };",
                    "struct T\n{\n  union\n  {\n    int i;\n    float f;\n  };\n  struct\n  {\n    char c;\n  };\n};"},
        DialectCase{"struct P { char c; }; struct Q { struct P; int n; };",
                    "struct P\n{\n  char c;\n};\nstruct Q\n{\n  struct P;\n  int n;\n};"},
        DialectCase{"struct F { int n; char data[]; };", "struct F\n{\n  int n;\n  char data[];\n};"},
        DialectCase{"_Bool b;", "_Bool b;"}, DialectCase{"; int x;;", "int x;"},
        DialectCase{"struct S { int a;; };", "struct S\n{\n  int a;\n};"}));

}  // namespace
}  // namespace tarnwick

/*
 * Drives the front end over short C declarations and checks both the messages it prints and the
 * trees and scope entries it builds. Table tests give each input its own SeparateParse, so one
 * case's declarations, scopes and node pool never reach the next, and several cases reuse the same
 * names. The single-input tests use the fixture's front end and then inspect it through accessors
 * such as externals, first_declarator, lookup_visible and lookup_tag. Every rejected input here
 * still returns 0 from the parse, so the printed message is the only sign of the error.
 */
#include "unit/frontend/frontend_fixture.h"

namespace tarnwick::test {
namespace {

using DeclarationsTest = FrontEndTest;

// Pairs a source text with the exact text the diagnostics stream must hold after parsing it; an
// empty printed string means the input passes without a message.
struct MessageCase {
    const char* input;
    const char* printed;
};

// Each input breaks one declaration rule and must print exactly one message. On the first line of
// these inputs the column is one past the 1-based offset of the token it marks: the typedef of
// "int x; typedef extern int y;" starts at character 8 and is reported at column 9. Clashing
// specifiers of a declaration are reported at its first token, while a qualifier repeated after
// "*" is reported at the repeated qualifier.
TEST_F(DeclarationsTest, ReportsEachRejectedCombinationWithItsLocation) {
    // A tag clashes with any tag defined with a body in the same scope, whatever its kind (enum E,
    // then union E). An enumerator clashes with an ordinary name as well as with another
    // enumerator, and two parameters of one function clash. A label clashes even when the second
    // one is inside a nested block, since labels belong to the whole function.
    const MessageCase cases[] = {
        {"static extern int x;", "Error E3203 in file - at line 1, column 2: storage class already given\n"},
        {"extern int static y;", "Error E3203 in file - at line 1, column 2: storage class already given\n"},
        {"int x; typedef extern int y;", "Error E3203 in file - at line 1, column 9: storage class already given\n"},
        {"const const int x;", "Error E3202 in file - at line 1, column 2: same type qualifier given twice\n"},
        {"const int const x;", "Error E3202 in file - at line 1, column 2: same type qualifier given twice\n"},
        {"char * const const p;", "Error E3202 in file - at line 1, column 15: same type qualifier given twice\n"},
        {"long long long x;",
         "Error E3204 in file - at line 1, column 2: illegal type specifier combination (e.g. long short)\n"},
        {"short long x;",
         "Error E3204 in file - at line 1, column 2: illegal type specifier combination (e.g. long short)\n"},
        {"unsigned unsigned x;",
         "Error E3204 in file - at line 1, column 2: illegal type specifier combination (e.g. long short)\n"},
        {"signed unsigned x;",
         "Error E3204 in file - at line 1, column 2: illegal type specifier combination (e.g. long short)\n"},
        {"char int x;",
         "Error E3204 in file - at line 1, column 2: illegal type specifier combination (e.g. long short)\n"},
        {"static _Complex c;",
         "Error E3204 in file - at line 1, column 2: illegal type specifier combination (e.g. long short)\n"},
        {"const _Imaginary i;",
         "Error E3204 in file - at line 1, column 2: illegal type specifier combination (e.g. long short)\n"},
        {"struct S { int x; }; struct S { int y; };",
         "Error E3205 in file - at line 1, column 23: struct/union/enum tag already defined in this scope\n"},
        {"enum E { A }; union E { int y; };",
         "Error E3205 in file - at line 1, column 16: struct/union/enum tag already defined in this scope\n"},
        {"enum { A, B, A };", "Error E3206 in file - at line 1, column 15: identifier already defined in this scope\n"},
        {"int A; enum { A };", "Error E3206 in file - at line 1, column 16: identifier already defined in this scope\n"},
        {"int __stdcall f(int a, int a);",
         "Error E3206 in file - at line 1, column 29: identifier already defined in this scope\n"},
        {"int;", "Error E3345 in file - at line 1, column 2: declarator missing in declaration\n"},
        {"typedef int T; static T;", "Error E3345 in file - at line 1, column 17: declarator missing in declaration\n"},
        {"struct s { int; };", "Error E3345 in file - at line 1, column 13: declarator missing in declaration\n"},
        {"void f(void) {\n a: ;\n { a: ; }\n}",
         "Error E3207 in file - at line 3, column 4: label already defined in this function\n"},
    };
    // The input is streamed after each expectation so that a failure names its case.
    for (const auto& c : cases) {
        SeparateParse run(c.input);
        EXPECT_EQ(run.result, 0) << c.input;
        EXPECT_EQ(run.printed(), c.printed) << c.input;
    }
}

// Inputs next to the rejected ones that the same checks must let pass silently. They include
// _Complex with and without double, and pairs such as float double that the specifier check does
// not refuse. They also cover a forward struct declaration before its body, a tag and an ordinary
// name with the same spelling, and equal labels in different functions. The rest are calling
// conventions in each place they may stand and unnamed or qualified parameters.
TEST_F(DeclarationsTest, AcceptsWhatTheChecksLetThrough) {
    const char* inputs[] = {
        "_Complex c;",
        "static double _Complex d;",
        "long double ld; unsigned __int64 u; long __int32 l; float double fd;",
        "void f(int, char *p);",
        "int g(char *s);",
        "struct S; struct S *p; struct S { int a; };",
        "struct A { int n; }; int n;",
        "struct N { int v; } N; enum E { E1 } E;",
        "typedef struct S { int a; } S, *PS;",
        "void f(void) { a: ; b: ; goto a; }",
        "void f(void) { a: ; } void g(void) { a: ; }",
        "int __stdcall (*p)(void); int (* __stdcall q)(void); __stdcall int r(void); int __stdcall s(void);",
        "void f(int, ...);",
        "extern _Noreturn void fail(const char *m); _Noreturn void __cdecl stop(void);",
        "typedef struct D D; int get(D *, int const); int put(D const, struct S const, const int volatile);",
        "typedef struct D D; int get(const D); int put(const char *, const int); void on(void (*)(const int, volatile struct S));",
        "struct S { int a; }; struct T { struct S s; int b; } t = { { 1 }, 2 };",
    };
    // An empty printed text is what tells these apart from the rejected inputs, since both kinds
    // return 0.
    for (const char* input : inputs) {
        SeparateParse run(input);
        EXPECT_EQ(run.result, 0) << input;
        EXPECT_EQ(run.printed(), "") << input;
    }
}

// Expected storage class, type-specifier bit set and qualifier bit set of the first external
// declaration's specifier node, compared as raw numbers.
struct SpecifierCase {
    const char* input;
    intptr_t storage;
    intptr_t type_bits;
    intptr_t qualifier_bits;
};

// Shows what the specifier node keeps when a combination is refused: the first storage class
// written stays (static extern keeps static, extern static keeps extern). A doubled qualifier
// leaves the same bits as a single one (0x1 for const const and for const int const). A refused
// third long leaves fewer bits than long int long, and _Complex after static or _Imaginary after
// const leaves no type bits at all. Function specifiers, restrict and calling conventions are
// recorded among the qualifier bits, not the type bits.
TEST_F(DeclarationsTest, CollectsStorageTypeBitsAndQualifiers) {
    const SpecifierCase cases[] = {
        {"static extern int x;", STORAGE_STATIC, 0x8, 0},
        {"extern int static y;", STORAGE_EXTERN, 0x8, 0},
        {"const const int x;", 0, 0x8, 0x1},
        {"const int volatile x;", 0, 0x8, 0x3},
        {"const int const x;", 0, 0x8, 0x1},
        {"unsigned long long int x;", 0, 0x1048, 0},
        {"long int long x;", 0, 0x1008, 0},
        {"long long long x;", 0, 0x1000, 0},
        {"unsigned unsigned x;", 0, 0x40, 0},
        {"short long x;", 0, 0x4, 0},
        {"_Complex c;", 0, 0x800, 0},
        {"static _Complex c;", STORAGE_STATIC, 0, 0},
        {"const _Imaginary i;", 0, 0, 0x1},
        {"static double _Complex d;", STORAGE_STATIC, 0xA00, 0},
        {"unsigned __int64 u;", 0, 0x10040, 0},
        {"__inline int __cdecl f(void);", 0, 0x8, 0x8020},
        {"inline static int f(void);", STORAGE_STATIC, 0x8, 0x4},
        {"int __fastcall f(void);", 0, 0x8, 0x80},
        {"register restrict int x;", STORAGE_REGISTER, 0x8, 0x8},
        {"auto x;", STORAGE_AUTO, 0, 0},
    };
    for (const auto& c : cases) {
        SeparateParse run(c.input);
        // ASSERT stops the case before the accessors walk a tree from a parse that did not finish.
        ASSERT_EQ(run.result, 0) << c.input;
        // Only the first external declaration is examined; each input here has exactly one.
        SyntaxNode* specifiers = declaration_specifiers(list_element(run.fe.current_externals.head));
        EXPECT_EQ(storage_class(specifiers), c.storage) << c.input;
        EXPECT_EQ(specifier_type_bits(specifiers), c.type_bits) << c.input;
        EXPECT_EQ(specifier_qualifiers(specifiers), c.qualifier_bits) << c.input;
    }
}

// Several __declspec groups in one place are joined, separated by a space, into one string in the
// order written. At declaration level they also set QUAL_DECLSPEC in the specifier qualifiers
// beside any convention such as __stdcall, while groups after "*" stay on that pointer node.
TEST_F(DeclarationsTest, DeclspecGroupsOfOneDeclarationJoinInTheOrderWritten) {
    ASSERT_EQ(parse("__declspec(a) __declspec(b) int x; int * __declspec(c) __declspec(d) p; "
                    "__declspec(dllimport) int __stdcall f(void);"),
              0);
    std::vector<SyntaxNode*> items = externals();
    EXPECT_STREQ(specifier_declspec(declaration_specifiers(items[0])), "a b");
    EXPECT_EQ(specifier_qualifiers(declaration_specifiers(items[0])), QUAL_DECLSPEC);
    SyntaxNode* pointer = declarator_type(first_declarator(items[1]));
    EXPECT_STREQ(pointer_declspec(pointer), "c d");
    EXPECT_STREQ(specifier_declspec(declaration_specifiers(items[2])), "dllimport");
    EXPECT_EQ(specifier_qualifiers(declaration_specifiers(items[2])), QUAL_DECLSPEC | QUAL_STDCALL);
    EXPECT_EQ(printed(), "");
}

// Before the "*" a convention is the pointed-to function's; after it, the
// convention of the declared function or pointer as before.
TEST_F(DeclarationsTest, ConventionBeforeTheStarBelongsToThePointedToFunction) {
    // The three declarations test a convention before the "*" of a returned pointer (f), after the
    // "*" (g), and two conventions before a double pointer (h).
    ASSERT_EQ(parse("void (__stdcall *f(int))(void); int (* __cdecl g)(void); int (__fastcall __cdecl **h)(void);"), 0);
    std::vector<SyntaxNode*> items = externals();
    // f is a function returning a pointer, so the convention is looked for on its function type's
    // result and must appear neither in that pointer's qualifiers nor in the declaration's
    // specifiers.
    SyntaxNode* f_result = function_result(declarator_type(first_declarator(items[0])));
    ASSERT_EQ(f_result->kind, NODE_POINTER);
    EXPECT_EQ(pointer_conventions(f_result), QUAL_STDCALL);
    EXPECT_EQ(pointer_qualifiers(f_result), 0u);
    EXPECT_EQ(specifier_qualifiers(declaration_specifiers(items[0])), 0u);
    SyntaxNode* g_pointer = declarator_type(first_declarator(items[1]));
    // A convention after the "*" lands in pointer_qualifiers, the same place other qualifiers of
    // that pointer go.
    EXPECT_EQ(pointer_qualifiers(g_pointer), QUAL_CDECL);
    EXPECT_EQ(pointer_conventions(g_pointer), 0u);
    SyntaxNode* outer = declarator_type(first_declarator(items[2]));
    // For "**" the convention belongs to the inner pointer, the one nearest the function type, and
    // the outer pointer carries none.
    SyntaxNode* inner = pointer_target(outer);
    EXPECT_EQ(pointer_conventions(outer), 0u);
    EXPECT_EQ(pointer_conventions(inner), QUAL_FASTCALL | QUAL_CDECL);
    EXPECT_EQ(printed(), "");
}

// A type alone is a whole parameter; the name comes later, where one is needed.
TEST_F(DeclarationsTest, ParametersWithoutNamesAreAccepted) {
    // Covers an unnamed pointer to a struct typedef, unnamed parameters inside a function-pointer
    // typedef, "const *" with no type keyword, and an unnamed function-pointer parameter.
    ASSERT_EQ(parse("typedef struct db db; int close(db *); typedef unsigned (*in_func)(void *, unsigned char **);"
                    "void g(const *, int, int (*)(void));"),
              0);
    EXPECT_EQ(printed(), "");
}

// After typedef int T, both unsigned T and int T declare an object named T instead of joining the
// keyword with the typedef name. No message is printed, and neither object replaces the typedef's
// file-scope entry, which lookup_visible still returns.
TEST_F(DeclarationsTest, TypedefNameIsNotCombinedWithKeywordsAndKeepsItsScopeEntry) {
    ASSERT_EQ(parse("typedef int T; unsigned T; int T;"), 0);
    EXPECT_EQ(printed(), "");
    SyntaxNode* typedef_name = first_declarator(externals()[0]);
    EXPECT_EQ(first_declarator(externals()[1])->tag, NAME_OBJECT);
    EXPECT_EQ(first_declarator(externals()[2])->tag, NAME_OBJECT);
    EXPECT_EQ(lookup_visible(fe, name("T")), typedef_name);
}

// C11 lets a typedef name be declared again with the same type; mingw-w64's
// CRT headers do so (_onexit_t in stdlib.h and corecrt_startup.h). Another
// type is an error, as with the Windows compilers.
TEST_F(DeclarationsTest, TypedefDeclaredAgainMustKeepItsType) {
    const MessageCase cases[] = {
        {"typedef int (__cdecl *_onexit_t)(void); typedef int (__cdecl *_onexit_t)(void);", ""},
        {"typedef int (*F)(void); typedef int (__stdcall *F)(void);", ""},
        {"typedef struct S { int a; } S; typedef struct S S;", ""},
        {"typedef unsigned int U; typedef unsigned __int32 U; typedef unsigned U;", ""},
        {"typedef int I; typedef I J; typedef int J;", ""},
        {"typedef long L; typedef int L;", ""},
        {"typedef char C; typedef signed char C; typedef long double D; typedef double D;", ""},
        {"typedef char *P[4]; typedef char *P[2 + 2];", ""},
        {"typedef void (*V)(int, ...); typedef void (*V)(int a, ...);", ""},
        {"typedef unsigned char B; typedef char B;",
         "Error E3206 in file - at line 1, column 40: identifier already defined in this scope\n"},
        {"typedef int T; typedef short T;",
         "Error E3206 in file - at line 1, column 31: identifier already defined in this scope\n"},
        {"typedef int (*F)(void); typedef int (*F)(int);",
         "Error E3206 in file - at line 1, column 40: identifier already defined in this scope\n"},
        {"typedef const char *S; typedef char *S;",
         "Error E3206 in file - at line 1, column 39: identifier already defined in this scope\n"},
        {"struct A { int a; }; struct B { int b; }; typedef struct A T; typedef struct B T;",
         "Error E3206 in file - at line 1, column 81: identifier already defined in this scope\n"},
        {"typedef int N[2]; typedef int N[3];",
         "Error E3206 in file - at line 1, column 32: identifier already defined in this scope\n"},
        {"typedef int (*G)(void); typedef int (*G)(void, ...);",
         "Error E3206 in file - at line 1, column 40: identifier already defined in this scope\n"},
    };
    for (const auto& c : cases) {
        SeparateParse run(c.input);
        EXPECT_EQ(run.result, 0) << c.input;
        EXPECT_EQ(run.printed(), c.printed) << c.input;
    }
}

// C passes an array parameter as a pointer. The functions a header declares
// keep theirs as written (their sizes decide how they cross); in a callback's
// function type, also one a typedef names, an array without size is that
// pointer.
TEST_F(DeclarationsTest, ArrayParameterWithoutSizeOfACallbackIsAPointer) {
    // cb's items[] is in a callback typedef and becomes a pointer to a pointer to const T, while
    // buffer[8] has a size and stays an array. run is a declared function, so its list[] stays an
    // array, but the buffer[] of its callback parameter each becomes a pointer. A struct member's
    // function pointer and a function typedef (before_write) count as callbacks too.
    ASSERT_EQ(parse("typedef struct T T;\n"
                    "typedef int (*cb)(const T *items[], char buffer[8]);\n"
                    "int run(int list[], void (*each)(char buffer[], int n));\n"
                    "struct S { void (*done)(int codes[]); };\n"
                    "typedef int before_write(void *context, char *buffers[]);\n"),
              0);
    EXPECT_EQ(printed(), "");
    SyntaxNode* before_write = declarator_type(lookup_visible(fe, name("before_write")));
    // block_first gives the first parameter's cell; one list_next moves to the second, buffers.
    SyntaxNode* buffers = list_element(list_next(block_first(function_parameters(before_write))));
    EXPECT_EQ(declarator_type(buffers)->kind, NODE_POINTER);
    SyntaxNode* function = pointer_target(declarator_type(lookup_visible(fe, name("cb"))));
    ASSERT_EQ(function->kind, NODE_FUNCTION);
    SyntaxNode* items = list_element(block_first(function_parameters(function)));
    SyntaxNode* items_type = declarator_type(items);
    ASSERT_EQ(items_type->kind, NODE_POINTER);
    EXPECT_EQ(pointer_target(items_type)->kind, NODE_POINTER);
    // The node chained after the inner pointer references the same declarator that lookup_visible
    // finds for T, so const T still names the typedef.
    EXPECT_EQ(referenced_type_of(chain_next(pointer_target(items_type))), lookup_visible(fe, name("T")));
    SyntaxNode* buffer = list_element(list_next(block_first(function_parameters(function))));
    EXPECT_EQ(declarator_type(buffer)->kind, NODE_ARRAY);  // a size is kept
    // run is the only declared function in the input, since cb and before_write are typedefs and
    // done is a member pointer, so it is entry 0 of the function table.
    SyntaxNode* run = list_element(fe.function_table.at(0));
    SyntaxNode* run_list = list_element(block_first(function_parameters(declarator_type(run))));
    EXPECT_EQ(declarator_type(run_list)->kind, NODE_ARRAY);
    SyntaxNode* each = list_element(list_next(block_first(function_parameters(declarator_type(run)))));
    SyntaxNode* each_function = pointer_target(declarator_type(each));
    EXPECT_EQ(declarator_type(list_element(block_first(function_parameters(each_function))))->kind, NODE_POINTER);
    SyntaxNode* structure = lookup_tag(fe, name("S"));
    SyntaxNode* done = first_declarator(list_element(block_first(struct_body(structure))));
    SyntaxNode* done_function = pointer_target(declarator_type(done));
    EXPECT_EQ(declarator_type(list_element(block_first(function_parameters(done_function))))->kind, NODE_POINTER);
}

// The Microsoft extension that mingw-w64's network headers use in C: a member
// that is only a typedef name of a structure or union is an unnamed member of
// that type. Another typedef name there declares nothing.
TEST_F(DeclarationsTest, TypedefNameOfAStructureAloneIsAnUnnamedMember) {
    // IN names a struct and BOTH a union, so each alone becomes an unnamed member, and so does
    // IN2, a typedef of IN.
    ASSERT_EQ(parse("typedef struct in { short a; } IN; typedef union both { int i; } BOTH, *PBOTH;\n"
                    "typedef IN IN2; struct outer { char tag; IN; BOTH; IN2; };"),
              0);
    EXPECT_EQ(printed(), "");
    std::vector<SyntaxNode*> members;
    for (SyntaxNode* cell : list_cells(block_first(struct_body(lookup_tag(fe, name("outer")))))) {
        members.push_back(list_element(cell));
    }
    // tag plus the three unnamed members; members[0] is char tag and is skipped by the loop.
    ASSERT_EQ(members.size(), 4u);
    const char* types[] = {"IN", "BOTH", "IN2"};
    for (size_t i = 1; i < 4; ++i) {
        SyntaxNode* member = first_declarator(members[i]);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->kind, NODE_DECLARATOR);
        EXPECT_EQ(node_name(member), nullptr);
        EXPECT_EQ(member->tag, NAME_OBJECT);
        // Each unnamed member's type refers to the typedef declarator it was written with, IN2
        // included, not to the struct or union behind it.
        EXPECT_EQ(referenced_type_of(declarator_type(member)), lookup_visible(fe, name(types[i - 1])));
    }
    // A typedef of int and a typedef of a pointer to a union are not structures or unions, so a
    // member of only that name is refused as a declaration with no declarator.
    const MessageCase refused[] = {
        {"typedef int I; struct s { I; };",
         "Error E3345 in file - at line 1, column 28: declarator missing in declaration\n"},
        {"typedef union u { int i; } *PU; struct s { PU; };",
         "Error E3345 in file - at line 1, column 45: declarator missing in declaration\n"},
    };
    for (const auto& c : refused) {
        SeparateParse run(c.input);
        EXPECT_EQ(run.result, 0) << c.input;
        EXPECT_EQ(run.printed(), c.printed) << c.input;
    }
}

// Every function declarator reaches the table in source order, repeats and struct members included
// (f twice, m). So do one declared inside a body (h) and ones mixed with objects in one
// declaration (w, y). Typedefs of function or pointer type, parameters of function type (cb,
// inner) and the definition g are left out.
TEST_F(DeclarationsTest, FunctionTableTakesEveryDeclaredFunctionButNoDefinitionOrParameter) {
    ASSERT_EQ(parse("int f(void); int f(void);\n"
                    "struct S { int m(void); };\n"
                    "typedef int (*PFN)(int);\n"
                    "typedef int FN(int);\n"
                    "int k(int (*cb)(void), int inner(int)), v, w(void);\n"
                    "int g(void) { int h(int); return 0; }\n"
                    "int x = 1, y(char) ;\n"),
              0);
    EXPECT_EQ(printed(), "");
    std::vector<std::string> names;
    // Each table entry is a cell of a declarator list, so list_element is needed to reach the
    // declarator.
    for (SyntaxNode* cell : fe.function_table) {
        EXPECT_EQ(cell->tag, LIST_DECLARATORS);
        names.push_back(node_name(list_element(cell)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"f", "f", "m", "k", "w", "h", "y"}));
    // One scope entry for f, the first; g is entered by its definition.
    int f_entries = 0;
    // Walks every entry of the file scope's bucket for f, since other names can share the bucket.
    for (SyntaxNode* e = fe.scope_stack[0]->buckets[name("f").bucket]; e; e = scope_entry_next(e)) {
        if (node_name(scope_entry_declared(e)) == name("f").text) ++f_entries;
    }
    EXPECT_EQ(f_entries, 1);
    SyntaxNode* g = lookup_visible(fe, name("g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->tag, NAME_FUNCTION);
    EXPECT_EQ(lookup_visible(fe, name("PFN"))->tag, NAME_TYPEDEF);
    EXPECT_EQ(lookup_visible(fe, name("FN"))->tag, NAME_TYPEDEF);
}

// A struct or enum written without a body creates no tag entry, even when it is used again later.
// The specifier still references a NODE_STRUCT named S whose body is null.
TEST_F(DeclarationsTest, TagsWithoutBodyAreNotEntered) {
    ASSERT_EQ(parse("struct S; struct S *p; enum E *e;"), 0);
    EXPECT_EQ(lookup_tag(fe, name("S")), nullptr);
    EXPECT_EQ(lookup_tag(fe, name("E")), nullptr);
    SyntaxNode* reference = referenced_type_of(declaration_specifiers(externals()[0]));
    EXPECT_EQ(reference->kind, NODE_STRUCT);
    EXPECT_EQ(struct_body(reference), nullptr);
    EXPECT_STREQ(node_name(reference), "S");
}

// GREEN's value can use RED because the enumerator is visible before the list ends. The value
// stays an expression node rather than a computed number, and the trailing comma is accepted.
TEST_F(DeclarationsTest, EnumeratorsEnterTheEnclosingScopeOneByOne) {
    ASSERT_EQ(parse("enum Color { RED, GREEN = RED + 2, BLUE, };"), 0);
    SyntaxNode* color = referenced_type_of(declaration_specifiers(externals()[0]));
    ASSERT_EQ(color->kind, NODE_ENUM);
    EXPECT_EQ(color->tag, TAG_ENUM);
    EXPECT_EQ(lookup_tag(fe, name("Color")), color);
    // enum_enumerators gives the first enumerator's cell, so one list_next reaches GREEN.
    SyntaxNode* green = list_element(list_next(enum_enumerators(color)));
    EXPECT_EQ(green->kind, NODE_ENUMERATOR);
    EXPECT_EQ(green->tag, NAME_ENUMERATOR);
    EXPECT_EQ(enumerator_value(green)->kind, NODE_ADD_COMPARE);
    EXPECT_EQ(lookup_visible(fe, name("BLUE"))->kind, NODE_ENUMERATOR);
}

// A named bit field is a declarator whose type is a NODE_BITFIELD with tag 0, while an unnamed one
// is the NODE_BITFIELD itself in the declarator list, with tag 1. Both point back to the
// declaration's shared specifier node as their base type.
TEST_F(DeclarationsTest, BitFieldsWithAndWithoutNames) {
    ASSERT_EQ(parse("struct B { unsigned a : 3, : 2; int b; };"), 0);
    SyntaxNode* body = struct_body(referenced_type_of(declaration_specifiers(externals()[0])));
    SyntaxNode* member = list_element(block_first(body));
    SyntaxNode* first = list_element(declaration_declarators(member));
    ASSERT_EQ(first->kind, NODE_DECLARATOR);
    ASSERT_EQ(declarator_type(first)->kind, NODE_BITFIELD);
    EXPECT_EQ(declarator_type(first)->tag, 0);
    EXPECT_EQ(bitfield_type(declarator_type(first)), declaration_specifiers(member));
    SyntaxNode* unnamed = list_element(list_next(declaration_declarators(member)));
    EXPECT_EQ(unnamed->kind, NODE_BITFIELD);
    EXPECT_EQ(unnamed->tag, 1);
    EXPECT_EQ(bitfield_type(unnamed), declaration_specifiers(member));
}

// The identifier list, tagged LIST_IDENTIFIERS, takes its types from the declarations before the
// body: a from int a, b from char *b. c has no declaration and keeps a null type. A definition is
// not added to the function table, so the count stays 0.
TEST_F(DeclarationsTest, OldStyleDefinitionTakesTheParameterTypesFromItsDeclarations) {
    ASSERT_EQ(parse("int h(a, b, c) int a; char *b; { return a; }"), 0);
    EXPECT_EQ(printed(), "");
    SyntaxNode* definition = externals()[0];
    ASSERT_EQ(definition->kind, NODE_FUNCTION_DEF);
    SyntaxNode* h = definition_declarator(definition);
    EXPECT_EQ(h->tag, NAME_FUNCTION);
    EXPECT_EQ(definition_body(definition)->tag, BLOCK_COMPOUND);
    SyntaxNode* function = declarator_type(h);
    ASSERT_EQ(function->kind, NODE_FUNCTION);
    EXPECT_EQ(function_result(function)->kind, NODE_SPECIFIERS);
    SyntaxNode* cell = block_first(function_parameters(function));
    EXPECT_EQ(cell->tag, LIST_IDENTIFIERS);
    SyntaxNode* a = list_element(cell);
    SyntaxNode* b = list_element(list_next(cell));
    SyntaxNode* c = list_element(list_next(list_next(cell)));
    EXPECT_EQ(a->tag, 0);
    EXPECT_EQ(declarator_type(a)->kind, NODE_SPECIFIERS);
    EXPECT_EQ(declarator_type(b)->kind, NODE_POINTER);
    EXPECT_EQ(declarator_type(c), nullptr);
    EXPECT_EQ(fe.function_count(), 0u);
}

// A cast's or sizeof's type name is a bare specifier node, or a pointer over one when "*" is
// written; sizeof(const) gives a specifier node with only QUAL_CONST.
TEST_F(DeclarationsTest, TypeNamesOfCastsAndSizeof) {
    ASSERT_EQ(parse("int a = (int)1; int b = sizeof(char *); int c = sizeof(const); int d = (long)2;"), 0);
    std::vector<SyntaxNode*> items = externals();
    SyntaxNode* cast = init_declarator_initializer(list_element(declaration_declarators(items[0])));
    ASSERT_EQ(cast->kind, NODE_CAST);
    EXPECT_EQ(cast_type(cast)->kind, NODE_SPECIFIERS);
    EXPECT_EQ(specifier_type_bits(cast_type(cast)), TYPE_INT);
    SyntaxNode* size = init_declarator_initializer(list_element(declaration_declarators(items[1])));
    // operand_of a sizeof of a type is the type name itself.
    ASSERT_EQ(operand_of(size)->kind, NODE_POINTER);
    EXPECT_EQ(specifier_type_bits(pointer_target(operand_of(size))), TYPE_CHAR);
    SyntaxNode* qualifier_only = init_declarator_initializer(list_element(declaration_declarators(items[2])));
    EXPECT_EQ(specifier_qualifiers(operand_of(qualifier_only)), QUAL_CONST);
    SyntaxNode* long_cast = init_declarator_initializer(list_element(declaration_declarators(items[3])));
    EXPECT_EQ(specifier_type_bits(cast_type(long_cast)), TYPE_LONG);
    EXPECT_EQ(printed(), "");
}

// const int volatile has modifiers on both sides of int, collected as two lists and merged into
// one specifier node.
TEST_F(DeclarationsTest, MergedSpecifierNodeGoesBackToThePool) {
    ASSERT_EQ(parse("const int volatile x;"), 0);
    // The second modifier list was released and is the next node handed out.
    SyntaxNode* reused = fe.free_nodes;
    SyntaxNode* next = new_node(fe);
    EXPECT_EQ(next, reused);
}

}  // namespace
}  // namespace tarnwick::test

// Sizes and constant values of declarations read by the parser, as the
// generators meet them.
#include <gtest/gtest.h>

#include <string>

#include "frontend/constants.h"
#include "frontend/layout.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

// Each test parses one header after a fresh start_front_end, then measures declarations found by
// name: declared looks in the ordinary name space, tag in the tag space, and sizes are taken from
// the found node in memory or stack mode.
struct ParsedHeader : ::testing::Test {
    test::CapturedOutput output;
    Diagnostics diag;
    RunSettings settings;
    FrontEnd fe{diag, settings};
    TypeLayout layout{fe};

    ParsedHeader() { diag.out = output.stream(); }

    // Parses a header as the preprocessor hands it over (a line directive first).
    void parse(const std::string& declarations) {
        start_front_end(fe, "input.i");
        ASSERT_EQ(parse_text(fe, "#line 1 \"shapes.h\"\n" + declarations), 0) << output.text();
        make_root_node(fe);
        // Parsing must print nothing, so any later message comes from measuring.
        ASSERT_EQ(output.text(), "");
    }
    SyntaxNode* declared(const char* name) {
        SyntaxNode* node = lookup_visible(fe, intern_name(fe, name));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    SyntaxNode* tag(const char* name) {
        SyntaxNode* node = lookup_tag(fe, intern_name(fe, name));
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    int32_t memory_size(const char* name) { return type_size(layout, declared(name), false); }
    int32_t stack_size(const char* name) { return type_size(layout, declared(name), true); }
    int32_t tag_size(const char* name, bool stack_mode) { return type_size(layout, tag(name), stack_mode); }
};

TEST_F(ParsedHeader, ScalarAndPointerDeclarations) {
    parse("unsigned short us; long double ld; signed char sc; char *p; long l;\n"
          "unsigned long long int ull; unsigned __int64 u64; _Bool flag; const volatile int cv;\n"
          "int (*callback)(int); void *handle; enum Mode { ON, OFF } mode;\n"
          "float _Complex fc; double _Complex dc; _Complex lone;\n");
    struct Case {
        const char* name;
        int32_t memory;
        int32_t stack;
        // Memory size once settings.reverse_direction is set: only the three pointers, including
        // the function pointer, change, to 8.
        int32_t memory_x;  // with option X
    } cases[] = {
        {"us", 2, 4, 2},      {"ld", 8, 8, 8},   {"sc", 1, 4, 1},  {"p", 4, 4, 8},
        {"l", 4, 4, 4},       {"ull", 8, 8, 8},     {"u64", 8, 8, 8}, {"flag", 1, 4, 1},
        {"cv", 4, 4, 4},      {"callback", 4, 4, 8}, {"handle", 4, 4, 8}, {"mode", 4, 4, 4},
        {"fc", 8, 8, 8},      {"dc", 16, 16, 16},   {"lone", 16, 16, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(memory_size(c.name), c.memory) << c.name;
        EXPECT_EQ(stack_size(c.name), c.stack) << c.name;
    }
    settings.reverse_direction = true;
    for (const Case& c : cases)
        EXPECT_EQ(memory_size(c.name), c.memory_x) << c.name;
}

TEST_F(ParsedHeader, TypedefNameIsMeasuredThroughItsDeclaration) {
    parse("typedef struct S T;\n"
          "struct S { double d; char c; };\n"
          "T t; T *pt; T pair[2];\n"
          "typedef char NAME[8]; NAME n;\n"
          "typedef T U; U u;\n");
    // typedef struct S T comes before S is defined, yet T measures 16 (double then char, 9 filled
    // to 16), since S is found when measured.
    EXPECT_EQ(memory_size("t"), 16);
    EXPECT_EQ(stack_size("t"), 16);
    EXPECT_EQ(memory_size("pt"), 4);
    EXPECT_EQ(memory_size("pair"), 32);
    // U reaches S through two typedefs.
    EXPECT_EQ(memory_size("u"), 16);
    EXPECT_EQ(memory_size("n"), 8);
    // NAME is char[8]: 8 bytes in memory, a 4-byte pointer on the stack.
    EXPECT_EQ(stack_size("n"), 4);
    EXPECT_EQ(output.text(), "");
}

TEST_F(ParsedHeader, FlexibleArrayMemberAddsNoBytes) {
    parse("struct Packet { short length; char data[]; };\n"
          "struct Samples { char kind; double values[]; };\n");
    // The empty array adds no bytes, so Packet is just the short.
    EXPECT_EQ(tag_size("Packet", false), 2);
    EXPECT_EQ(tag_size("Samples", false), 8);  // the member's alignment still counts
    EXPECT_EQ(output.text(), "");
}

TEST_F(ParsedHeader, ArraySizesAreConstantExpressions) {
    parse("char buf[2 * 16 + 1]; short m[2][3]; int big[200 * 200]; char c300[(char)300];\n"
          "char wrapped[40000 + 1]; long counts[(1, 2)]; char shifted[1 << 4 | 1];\n");
    EXPECT_EQ(memory_size("buf"), 33);
    EXPECT_EQ(memory_size("m"), 12);
    // 200 * 200 = 40000 ints of 4 bytes.
    EXPECT_EQ(memory_size("big"), 160000);
    // (char)300 keeps the low byte, 300 - 256 = 44.
    EXPECT_EQ(memory_size("c300"), 44);
    EXPECT_EQ(memory_size("wrapped"), -25535);  // the int model: 40000 is negative on 16 bits
    // The comma operator yields 2, so two 4-byte longs.
    EXPECT_EQ(memory_size("counts"), 8);
    // Shift binds tighter than |: 16 | 1 = 17.
    EXPECT_EQ(memory_size("shifted"), 17);
}

TEST_F(ParsedHeader, StructureLayouts) {
    parse("struct CI { char c; int i; };\n"
          "struct CSC { char a; short b; char d; };\n"
          "struct Bits { int a : 3; int b : 5; };\n"
          "struct DC { double d; char c; };\n"
          "union CD { char c; double d; };\n"
          "struct Wide { int x : 20; int y : 20; };\n"
          "struct Closed { int a : 3; int : 0; char c; };\n"
          "struct Outer { char tag; struct CI inner; union CD value; };\n"
          "struct Members { char a, *p, b[3]; };\n"
          "struct CFC { char c; float _Complex z; };\n"
          "struct CDC { char c; double _Complex z; };\n");
    struct Case {
        const char* tag_name;
        int32_t memory;
        int32_t stack;
    } cases[] = {
        {"CI", 8, 8},   {"CSC", 6, 8},  {"Bits", 4, 4},   {"DC", 16, 16},      {"CD", 8, 8},
        {"Wide", 8, 8}, {"Closed", 8, 8}, {"Outer", 24, 24}, {"Members", 12, 12},
        // A complex value is aligned like its real type, not like its size.
        {"CFC", 12, 12}, {"CDC", 24, 24},
    };
    // Worked: Closed puts a's int unit at 0, the zero-width field ends it, c at 4, 5 filled to 8;
    // Outer puts CI at 4 and the 8-aligned CD at 16, 24 bytes; CFC puts the float complex at 4 for
    // 12, CDC the double complex at 8 for 24.
    for (const Case& c : cases) {
        EXPECT_EQ(tag_size(c.tag_name, false), c.memory) << c.tag_name;
        EXPECT_EQ(tag_size(c.tag_name, true), c.stack) << c.tag_name;
    }
    EXPECT_EQ(output.text(), "");
}

TEST_F(ParsedHeader, PackingPragmasShapeTheLayout) {
    parse("#pragma pack(push, 1)\n"
          "typedef struct Packed { char c; int i; short s; } Packed;\n"
          "#pragma pack(pop)\n"
          "typedef struct Plain { char c; int i; short s; } Plain;\n"
          "Packed packed; Plain plain;\n");
    // Under pack 1 the members run 1 + 4 + 2 = 7 bytes with no fill, and the stack size is 8;
    // plain puts c at 0, i at 4, s at 8, 10 bytes filled to 12.
    EXPECT_EQ(memory_size("packed"), 7);
    EXPECT_EQ(stack_size("packed"), 8);
    EXPECT_EQ(memory_size("plain"), 12);
}

// Each form of the pragma, with the packing a structure defined after it
// gets: struct { char c; double d; } measures 1 + the packing (up to 8) + 8.
TEST_F(ParsedHeader, EveryFormOfThePackPragma) {
    struct Case {
        const char* pragmas;
        int32_t size;
    } cases[] = {
        {"", 16},
        {"#pragma pack(2)\n", 10},
        {"#pragma pack(push, 4)\n", 12},
        {"#pragma pack(push, 1)\n#pragma pack(pop)\n", 16},
        {"#pragma pack(4)\n#pragma pack()\n", 16},
        {"#pragma pack(2)\n#pragma pack(push)\n#pragma pack(1)\n#pragma pack(pop)\n", 10},
        {"#pragma pack(push, outer, 2)\n#pragma pack(push, 1)\n#pragma pack(push, 4)\n#pragma pack(pop, outer)\n", 16},
        {"#pragma pack(push, 1)\n#pragma pack(pop, unknown_label)\n", 9},
        {"#pragma pack(push, 2)\n#pragma pack(pop, 4)\n", 12},
        {"#pragma pack(push, r1, 2)\n#pragma pack(push, r2, 1)\n#pragma pack(pop, r2)\n", 10},
        {"#pragma pack(3)\n", 16},                  // not a packing the compiler takes
        {"#pragma pack ( push , 1 )\n", 9},         // blanks anywhere
        {"#pragma pack(pop)\n", 16},                // nothing to pop
        {"#pragma warning(disable: 4103)\n", 16},   // not a pack pragma
    };
    // Worked: pack(2) puts d at 2, 10 bytes; pop to a label drops every push down to and including
    // it, back to the default 16; pop with an unknown label keeps 1 for 9; pop with a number sets
    // that packing, 4 for 12.
    for (const Case& c : cases) {
        // A fresh front end per case keeps one case's packing stack from reaching the next; only
        // settings are shared.
        Diagnostics case_diag;
        test::CapturedOutput case_output;
        case_diag.out = case_output.stream();
        FrontEnd case_fe{case_diag, settings};
        start_front_end(case_fe, "input.i");
        const std::string text = std::string("#line 1 \"pack.h\"\n") + c.pragmas + "struct S { char c; double d; };\n";
        ASSERT_EQ(parse_text(case_fe, text), 0) << c.pragmas << case_output.text();
        TypeLayout case_layout{case_fe};
        EXPECT_EQ(type_size(case_layout, lookup_tag(case_fe, intern_name(case_fe, "S")), false), c.size) << c.pragmas;
    }
}

TEST_F(ParsedHeader, PackingIsTakenWhereTheBodyIsAndLimitsNestedMembers) {
    // A structure keeps the packing of its own body when used later under
    // another packing; an inner body takes the packing in effect there.
    parse("#pragma pack(push, 1)\n"
          "struct Tight { char c; int i; };\n"
          "#pragma pack(pop)\n"
          "struct Holder { char c; struct Tight t; double d; };\n"
          "#pragma pack(push, 2)\n"
          "struct WithInner { char c; struct { char c; int i; } inner; int after; };\n"
          "#pragma pack(pop)\n");
    // Tight under pack 1: char then int, 1 + 4 = 5.
    EXPECT_EQ(tag_size("Tight", false), 5);
    EXPECT_EQ(tag_size("Holder", false), 16);  // Tight at 1 (alignment 1), d at 8
    EXPECT_EQ(tag_size("WithInner", false), 12);  // inner at 2 (6 bytes), after at 8
    const std::vector<MemberPlacement> placements = member_placements(layout, tag("WithInner"));
    ASSERT_EQ(placements.size(), 3u);
    // The anonymous inner body is itself packed to 2: char at 0, int at 2, 6 bytes.
    EXPECT_EQ(placements[1].offset, 2);
    EXPECT_EQ(placements[2].offset, 8);
}

TEST_F(ParsedHeader, DeclaredAlignmentRaisesTheAlignmentOverThePacking) {
    parse("#pragma pack(push, 1)\n"
          "typedef __declspec(align(16)) struct Vector { float x, y, z; } Vector;\n"
          "struct Holder { char c; Vector v; };\n"
          "struct Member { char c; __declspec(align(4)) short s; };\n"
          "#pragma pack(pop)\n"
          "Vector vector;\n");
    // Three floats are 12 bytes filled to the declared 16.
    EXPECT_EQ(memory_size("vector"), 16);
    EXPECT_EQ(type_extent(layout, declared("vector")).alignment, 16);
    // align(16) outweighs pack(1): v sits at 16, and 16 + 16 = 32.
    EXPECT_EQ(tag_size("Holder", false), 32);
    EXPECT_EQ(tag_size("Member", false), 8);  // s at 4 despite pack(1)
}

TEST_F(ParsedHeader, StdcallParameterStackBytes) {
    parse("struct R { char c; int i; };\n"
          "int __stdcall f(char c, short s, double d, struct R r, char name[5], long double x, void *p);\n"
          "void __stdcall g(void);\n");
    auto stack_bytes = [&](size_t function) {
        // function_table holds the functions in declaration order as list cells, f at 0 and g at
        // 1.
        SyntaxNode* declarator = list_element(fe.function_table.at(function));
        SyntaxNode* parameters = function_parameters(declarator_type(declarator));
        int32_t sum = 0;
        for (SyntaxNode* cell = block_first(parameters); cell != nullptr; cell = list_next(cell)) {
            sum += type_size(layout, list_element(cell), true);
        }
        return sum;
    };
    // Stack bytes of char, short, double, struct R, char[5] as a pointer, long double and void *.
    EXPECT_EQ(stack_bytes(0), 4 + 4 + 8 + 8 + 4 + 8 + 4);
    // A (void) list adds nothing.
    EXPECT_EQ(stack_bytes(1), 0);
    settings.reverse_direction = true;
    // With 8-byte pointers the array and pointer parameters grow to 8 each.
    EXPECT_EQ(stack_bytes(0), 4 + 4 + 8 + 8 + 8 + 8 + 8);
}

TEST_F(ParsedHeader, MissingArraySizeAndUnknownStructureReportTheirPlace) {
    parse("int arr[];\n"
          "  struct U u;\n"
          "struct U *pu;\n");
    EXPECT_EQ(memory_size("arr"), 0);
    EXPECT_EQ(memory_size("u"), 0);
    EXPECT_EQ(memory_size("pu"), 4);
    // Each message takes the column where its declaration part starts: arr at column 5, the
    // indented struct at column 3; the pointer measures without a report.
    EXPECT_EQ(output.text(),
              "Error E3922 in file shapes.h at line 1, column 5: array size necessary\n"
              "Error E3921 in file shapes.h at line 2, column 3: alignment failed\n");
    EXPECT_EQ(diag.error_count, 2);
}

TEST_F(ParsedHeader, EnumeratorAndBitFieldWidthExpressions) {
    parse("enum Color { RED, GREEN = 40000 + 1, BLUE = 40000L + 1, GRAY = 0x10 * 4 };\n"
          "struct F { unsigned w : 2 * 4 + 1; };\n");
    struct Case {
        const char* name;
        uint64_t value;
        uint8_t flags;
        uint8_t form;
    } cases[] = {
        {"GREEN", 0xFFFF9C41u, 0, FORM_DECIMAL},
        {"BLUE", 40001, CONST_LONG, FORM_DECIMAL},
        {"GRAY", 64, 0, FORM_DECIMAL},
    };
    for (const Case& c : cases) {
        // GREEN wraps like a 16-bit int, -25535 held as 0xFFFF9C41, while the L suffix of BLUE
        // keeps 40001 and sets CONST_LONG; GRAY's hexadecimal operand still gives a decimal-form
        // 64.
        ConstValue v = evaluate_constant(enumerator_value(declared(c.name)));
        EXPECT_EQ(v.value, c.value) << c.name;
        EXPECT_EQ(v.flags, c.flags) << c.name;
        EXPECT_EQ(v.form, c.form) << c.name;
    }
    // RED has no written value, so its form is FORM_NONE.
    EXPECT_EQ(evaluate_constant(enumerator_value(declared("RED"))).form, FORM_NONE);
    EXPECT_EQ(tag_size("F", false), 4);  // 9 bits in one unsigned unit
}

// An anonymous structure or union member holds its members in place, so it
// counts like a named member of its type.
TEST_F(ParsedHeader, AnonymousMembersCountLikeNamedOnes) {
    parse("struct Named { union { int i; char c; } u; };\n"
          "struct Anonymous { union { int i; char c; }; };\n"
          "struct Inner { short a; short b; }; struct Embedded { struct Inner; };\n");
    // Both unions are 4 bytes, so both structures are 4, and Embedded holds Inner's two shorts,
    // also 4.
    EXPECT_EQ(tag_size("Anonymous", false), tag_size("Named", false));
    EXPECT_EQ(tag_size("Anonymous", true), tag_size("Named", true));
    EXPECT_EQ(tag_size("Embedded", false), tag_size("Inner", false));
    // Rules out both sides measuring 0.
    EXPECT_NE(tag_size("Anonymous", false), 0);
}

// An anonymous member may carry its alignment after the body, as headers
// written for the Microsoft compiler do ("union { ... } __declspec(align(8));").
TEST_F(ParsedHeader, AnonymousMemberWithAlignmentAfterItsBody) {
    parse("struct Ref { int id; int offset; };\n"
          "struct Named { union { const char *name; struct Ref name_; } __declspec(align(8)); int flags; };\n");
    // The union holds a pointer and the 8-byte Ref, aligned 8; flags at 8 ends at 12, filled to
    // 16.
    EXPECT_EQ(tag_size("Named", false), 16);
}

}  // namespace
}  // namespace tarnwick

/*
 * Checks how TypeLayout measures hand-built syntax trees: scalar, pointer, array, enumeration,
 * structure, union and bit-field sizes in memory and as stack arguments, plus alignments and
 * member placements. A fixture builds one front end with its diagnostics captured as text and
 * registers a second file so reported errors name it. Tests build types with the TreeBuilder,
 * measure them through type_size, type_extent and member_placements, and compare sizes, alignments
 * and printed messages. Several tests set settings.reverse_direction on the shared settings to
 * show that pointer-sized results change on the next measurement.
 */
#include <gtest/gtest.h>

#include "frontend/layout.h"
#include "support/test_support.h"
#include "unit/frontend/tree_builder.h"

namespace tarnwick {
namespace {

// Members are constructed in declaration order, so diag and settings exist before fe takes them,
// and fe exists before layout and tree are built on it; reordering the fields would hand over
// unconstructed objects.
struct LayoutFixture : ::testing::Test {
    test::CapturedOutput output;
    Diagnostics diag;
    RunSettings settings;
    FrontEnd fe{diag, settings};
    TypeLayout layout{fe};
    test::TreeBuilder tree{fe};
    LayoutFixture() {
        // Redirected before start_front_end so every message lands in output for the text checks.
        diag.out = output.stream();
        start_front_end(fe, "input.i");
        // Errors raised from built nodes print this name, as the E3922 and E3921 tests expect.
        register_file(fe, "c:\\include\\lib.h");  // file index 1 of the built nodes
    }
    // The last argument of type_size selects stack mode: false measures the type as stored in
    // memory, true as passed as an argument, where small scalars widen and arrays count as
    // pointers.
    int32_t memory_size(const SyntaxNode* type) { return type_size(layout, type, false); }
    int32_t stack_size(const SyntaxNode* type) { return type_size(layout, type, true); }
    int32_t alignment(const SyntaxNode* type) { return type_extent(layout, type).alignment; }
    SyntaxNode* scalar(uint32_t bits) { return tree.specifiers(bits); }
    // Enters a structure or union into the current scope under its tag.
    SyntaxNode* declare_tag(SyntaxNode* structure) {
        declare_name(fe, current_scope(fe), structure);
        return structure;
    }
};

// Spellings of one type reduce to one bit set: a missing base becomes int, signed is dropped
// except with char, int is dropped next to short or long but kept next to long long, and float
// with double becomes double.
TEST(CanonicalTypeBits, NormalisesTheWrittenCombinations) {
    struct Case {
        uint32_t written;
        uint32_t canonical;
    } cases[] = {
        {0, TYPE_INT},
        {TYPE_SIGNED, TYPE_INT},
        {TYPE_UNSIGNED, TYPE_UNSIGNED | TYPE_INT},
        {TYPE_SIGNED | TYPE_INT, TYPE_INT},
        {TYPE_SHORT | TYPE_INT, TYPE_SHORT},
        {TYPE_SIGNED | TYPE_SHORT | TYPE_INT, TYPE_SHORT},
        {TYPE_UNSIGNED | TYPE_SHORT, TYPE_UNSIGNED | TYPE_SHORT},
        {TYPE_LONG | TYPE_INT, TYPE_LONG},
        {TYPE_UNSIGNED | TYPE_LONG | TYPE_INT, TYPE_UNSIGNED | TYPE_LONG},
        {TYPE_SIGNED | TYPE_CHAR, TYPE_SIGNED | TYPE_CHAR},
        {TYPE_UNSIGNED | TYPE_CHAR, TYPE_UNSIGNED | TYPE_CHAR},
        {TYPE_LONG | TYPE_DOUBLE, TYPE_LONG | TYPE_DOUBLE},
        {TYPE_FLOAT | TYPE_DOUBLE, TYPE_DOUBLE},
        {TYPE_LONG_LONG | TYPE_INT, TYPE_LONG_LONG | TYPE_INT},
        {TYPE_SIGNED | TYPE_LONG_LONG, TYPE_LONG_LONG},
        {TYPE_UNSIGNED | TYPE_LONG_LONG | TYPE_INT, TYPE_UNSIGNED | TYPE_LONG_LONG | TYPE_INT},
        {TYPE_UNSIGNED | TYPE_INT64, TYPE_UNSIGNED | TYPE_INT64},
        {TYPE_SIGNED | TYPE_INT8, TYPE_INT8},
        {TYPE_VOID, TYPE_VOID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonical_type_bits(c.written), c.canonical) << std::hex << "0x" << c.written;
}

// Every scalar below four bytes widens to 4 on the stack while eight-byte types stay 8, so a char
// is 1 in memory and 4 as an argument; void and the unsized long __int32 measure 0 both ways and
// print nothing.
TEST_F(LayoutFixture, ScalarSizesInMemoryAndOnTheStack) {
    struct Case {
        const char* text;
        uint32_t bits;
        int32_t memory;
        int32_t stack;
    } cases[] = {
        {"void", TYPE_VOID, 0, 0},
        {"char", TYPE_CHAR, 1, 4},
        {"signed char", TYPE_SIGNED | TYPE_CHAR, 1, 4},
        {"unsigned char", TYPE_UNSIGNED | TYPE_CHAR, 1, 4},
        {"short", TYPE_SHORT, 2, 4},
        {"unsigned short", TYPE_UNSIGNED | TYPE_SHORT, 2, 4},
        {"short int", TYPE_SHORT | TYPE_INT, 2, 4},
        {"int", TYPE_INT, 4, 4},
        {"no type bits", 0, 4, 4},
        {"unsigned", TYPE_UNSIGNED, 4, 4},
        {"long", TYPE_LONG, 4, 4},
        {"unsigned long int", TYPE_UNSIGNED | TYPE_LONG | TYPE_INT, 4, 4},
        {"_Bool", TYPE_BOOL, 1, 4},
        {"float", TYPE_FLOAT, 4, 4},
        {"double", TYPE_DOUBLE, 8, 8},
        {"float double", TYPE_FLOAT | TYPE_DOUBLE, 8, 8},
        {"long double (the compiler's double)", TYPE_LONG | TYPE_DOUBLE, 8, 8},
        {"_Imaginary", TYPE_IMAGINARY, 4, 4},
        {"float _Imaginary", TYPE_FLOAT | TYPE_IMAGINARY, 4, 4},
        {"double _Imaginary", TYPE_DOUBLE | TYPE_IMAGINARY, 8, 8},
        {"long double _Imaginary", TYPE_LONG | TYPE_DOUBLE | TYPE_IMAGINARY, 8, 8},
        {"long long", TYPE_LONG_LONG, 8, 8},
        {"unsigned long long int", TYPE_UNSIGNED | TYPE_LONG_LONG | TYPE_INT, 8, 8},
        {"__int8", TYPE_INT8, 1, 4},
        {"__int16", TYPE_INT16, 2, 4},
        {"__int32", TYPE_INT32, 4, 4},
        {"__int64", TYPE_INT64, 8, 8},
        {"unsigned __int64", TYPE_UNSIGNED | TYPE_INT64, 8, 8},
        {"long __int32 (accepted, no size)", TYPE_LONG | TYPE_INT32, 0, 0},
    };
    for (const Case& c : cases) {
        SyntaxNode* type = scalar(c.bits);
        EXPECT_EQ(memory_size(type), c.memory) << c.text;
        // Alignment equals the memory size, except that zero-sized types such as void and long
        // __int32 align to 1.
        EXPECT_EQ(alignment(type), c.memory > 0 ? c.memory : 1) << c.text;
        EXPECT_EQ(stack_size(type), c.stack) << c.text;
    }
    // A complex value is two of its real type, aligned like one; a lone
    // _Complex is a double's.
    const struct {
        const char* text;
        uint32_t bits;
        int32_t memory;
        int32_t alignment;
    } complex_cases[] = {
        {"_Complex", TYPE_COMPLEX, 16, 8},
        {"float _Complex", TYPE_FLOAT | TYPE_COMPLEX, 8, 4},
        {"double _Complex", TYPE_DOUBLE | TYPE_COMPLEX, 16, 8},
        {"long double _Complex", TYPE_LONG | TYPE_DOUBLE | TYPE_COMPLEX, 16, 8},
    };
    // In all four cases the stack size equals the memory size, e.g. float _Complex is 8 both ways
    // and keeps the 4-byte alignment of float.
    for (const auto& c : complex_cases) {
        SyntaxNode* type = scalar(c.bits);
        EXPECT_EQ(memory_size(type), c.memory) << c.text;
        EXPECT_EQ(alignment(type), c.alignment) << c.text;
        EXPECT_EQ(stack_size(type), c.memory) << c.text;
    }
    EXPECT_EQ(output.text(), "");
}

// A function type measures as a pointer, and an array passed on the stack is a pointer too; plain
// long does not depend on the setting.
TEST_F(LayoutFixture, PointerSizeFollowsOptionX) {
    SyntaxNode* char_pointer = tree.pointer(scalar(TYPE_CHAR));
    SyntaxNode* function = tree.function(scalar(TYPE_INT));
    SyntaxNode* long_type = scalar(TYPE_LONG);
    SyntaxNode* char_array = tree.array(scalar(TYPE_CHAR), 5);

    EXPECT_EQ(memory_size(char_pointer), 4);
    EXPECT_EQ(stack_size(char_pointer), 4);
    EXPECT_EQ(memory_size(function), 4);
    EXPECT_EQ(memory_size(long_type), 4);
    EXPECT_EQ(stack_size(char_array), 4);

    // The layout reads the setting at each measurement, so changing the shared settings after
    // construction makes pointer, function and stack-array results 8 while the array's memory size
    // stays 5 chars and long stays 4.
    settings.reverse_direction = true;
    EXPECT_EQ(memory_size(char_pointer), 8);
    EXPECT_EQ(alignment(char_pointer), 8);
    EXPECT_EQ(stack_size(char_pointer), 8);
    EXPECT_EQ(memory_size(function), 8);
    EXPECT_EQ(memory_size(long_type), 4);
    EXPECT_EQ(stack_size(char_array), 8);
    EXPECT_EQ(memory_size(char_array), 5);
}

TEST_F(LayoutFixture, ArraysMultiplyTheElementSizeAndKeepItsAlignment) {
    SyntaxNode* int3 = tree.array(scalar(TYPE_INT), 3);
    EXPECT_EQ(memory_size(int3), 12);
    EXPECT_EQ(alignment(int3), 4);

    // short m[2][3]: the inner array is the element of the outer one.
    SyntaxNode* matrix = tree.array(tree.array(scalar(TYPE_SHORT), 3), 2);
    // The inner short[3] is 2 * 3 = 6 bytes, times 2 gives 12; the alignment stays that of short.
    EXPECT_EQ(memory_size(matrix), 12);
    EXPECT_EQ(alignment(matrix), 2);

    // The size expression is evaluated: char b[2 * 8 + 1].
    SyntaxNode* computed = tree.array(
        scalar(TYPE_CHAR),
        tree.add(tree.binary(NODE_MUL_DIV, '*', tree.integer(2), tree.integer(8)), tree.integer(1)));
    // 2 * 8 + 1 = 17 one-byte elements.
    EXPECT_EQ(memory_size(computed), 17);

    // A zero-sized element gives 0 * 3 = 0.
    EXPECT_EQ(memory_size(tree.array(scalar(TYPE_VOID), 3)), 0);
}

TEST_F(LayoutFixture, ArrayWithoutSizeReports3922AndCountsZero) {
    SyntaxNode* open_array = tree.array(scalar(TYPE_INT), nullptr);
    open_array->loc.first_line = 12;
    open_array->loc.first_column = 9;
    EXPECT_EQ(memory_size(open_array), 0);
    EXPECT_EQ(output.text(),
              "Error E3922 in file c:\\include\\lib.h at line 12, column 9: array size necessary\n");
    EXPECT_EQ(diag.error_count, 1);

    // Passed as an argument it is a pointer and needs no size.
    EXPECT_EQ(stack_size(open_array), 4);
    // The count stays at 1, so measuring in stack mode reported nothing new.
    EXPECT_EQ(diag.error_count, 1);
}

TEST_F(LayoutFixture, EnumerationsAndEnumerators) {
    EXPECT_EQ(memory_size(tree.enumeration()), 4);
    EXPECT_EQ(stack_size(scalar(0)), 4);
    EXPECT_EQ(memory_size(tree.specifiers(0, tree.enumeration())), 4);
    // An enumerator node, a bare name node and a null pointer each measure 0 instead of a type
    // size.
    EXPECT_EQ(memory_size(tree.node(NODE_ENUMERATOR, NAME_ENUMERATOR)), 0);
    // struct { char c; enum E e; } with an enumeration member of any enumerators.
    SyntaxNode* s = tree.structure(TAG_STRUCT, nullptr,
                                   {tree.member(scalar(TYPE_CHAR)), tree.member(tree.specifiers(0, tree.enumeration()))});
    // char at 0, then the 4-byte enumeration aligned to 4, so 4 + 4 = 8.
    EXPECT_EQ(stack_size(s), 8);
    EXPECT_EQ(memory_size(tree.node(NODE_NAME)), 0);
    EXPECT_EQ(memory_size(nullptr), 0);
}

TEST_F(LayoutFixture, DocumentedStructureExamples) {
    struct Case {
        const char* text;
        SyntaxNode* type;
        int32_t stack;
        int32_t memory;
    } cases[] = {
        {"struct { char c; int i; }",
         tree.structure(TAG_STRUCT, nullptr, {tree.member(scalar(TYPE_CHAR)), tree.member(scalar(TYPE_INT))}), 8, 8},
        {"struct { char a; short b; char d; }",
         tree.structure(TAG_STRUCT, nullptr,
                        {tree.member(scalar(TYPE_CHAR)), tree.member(scalar(TYPE_SHORT)), tree.member(scalar(TYPE_CHAR))}),
         8, 6},
        {"struct { int a : 3; int b : 5; }",
         tree.structure(TAG_STRUCT, nullptr,
                        {tree.member(scalar(TYPE_INT), {tree.bitfield(scalar(TYPE_INT), 3)}),
                         tree.member(scalar(TYPE_INT), {tree.bitfield(scalar(TYPE_INT), 5)})}),
         4, 4},
        {"struct { double d; char c; }",
         tree.structure(TAG_STRUCT, nullptr, {tree.member(scalar(TYPE_DOUBLE)), tree.member(scalar(TYPE_CHAR))}), 16, 16},
        {"union { char c; double d; }",
         tree.structure(TAG_UNION, nullptr, {tree.member(scalar(TYPE_CHAR)), tree.member(scalar(TYPE_DOUBLE))}), 8, 8},
        {"char[5] as a parameter", tree.array(scalar(TYPE_CHAR), 5), 4, 5},
    };
    // Worked: {char, short, char} puts a at 0, b at 2, d at 4, five bytes filled to 6 for short's
    // alignment, while its stack size is 8; {double, char} is 9 bytes filled to 16; the union
    // takes its largest member, 8.
    for (const Case& c : cases) {
        EXPECT_EQ(stack_size(c.type), c.stack) << c.text;
        EXPECT_EQ(memory_size(c.type), c.memory) << c.text;
    }
    EXPECT_EQ(output.text(), "");
}

TEST_F(LayoutFixture, BitFieldRuns) {
    SyntaxNode* i = scalar(TYPE_INT);
    SyntaxNode* c = scalar(TYPE_CHAR);
    SyntaxNode* s = scalar(TYPE_SHORT);
    struct Case {
        const char* text;
        SyntaxNode* type;
        int32_t memory;
    } cases[] = {
        // 20 + 20 bits do not fit one int: a second unit.
        {"two 20-bit fields", tree.structure(TAG_STRUCT, nullptr, {tree.member(i, {tree.bitfield(i, 20), tree.bitfield(i, 20)})}), 8},
        {"exactly 32 bits", tree.structure(TAG_STRUCT, nullptr, {tree.member(i, {tree.bitfield(i, 16), tree.bitfield(i, 16)})}), 4},
        // Width 0 after a bit-field closes the unit; alone it is ignored.
        {"3 bits, width 0, 3 bits",
         tree.structure(TAG_STRUCT, nullptr, {tree.member(i, {tree.bitfield(i, 3), tree.bitfield(i, 0, true), tree.bitfield(i, 3)})}), 8},
        {"width 0 alone", tree.structure(TAG_STRUCT, nullptr, {tree.member(i, {tree.bitfield(i, 0, true)})}), 0},
        // A plain member closes the unit and takes its own alignment.
        {"3 bits then char", tree.structure(TAG_STRUCT, nullptr, {tree.member(i, {tree.bitfield(i, 3)}), tree.member(c)}), 8},
        // A type of another size opens a new unit at its own alignment.
        {"char : 4, short : 3", tree.structure(TAG_STRUCT, nullptr, {tree.member(c, {tree.bitfield(c, 4)}), tree.member(s, {tree.bitfield(s, 3)})}), 4},
        {"char, 9-bit unnamed int field, short",
         tree.structure(TAG_STRUCT, nullptr, {tree.member(c), tree.member(i, {tree.bitfield(i, 9, true)}), tree.member(s)}), 12},
        // In a union a bit-field takes its declared type's size.
        {"union { int a : 3; char b; }", tree.structure(TAG_UNION, nullptr, {tree.member(i, {tree.bitfield(i, 3)}), tree.member(c)}), 4},
        {"union { short a : 12; }", tree.structure(TAG_UNION, nullptr, {tree.member(s, {tree.bitfield(s, 12)})}), 2},
    };
    // Worked: 20 + 20 > 32 bits opens a second int, 8 bytes; 16 + 16 fills one exactly; 3 bits
    // then char puts the char at 4, five bytes filled to 8; char:4 then short:3 puts the short
    // unit at 2 for 4 bytes; char, a 9-bit int unit at 4, then short at 8 gives 10 filled to 12.
    for (const Case& c : cases) EXPECT_EQ(memory_size(c.type), c.memory) << c.text;

    // A bit-field measured alone is its declared type.
    EXPECT_EQ(memory_size(tree.bitfield(scalar(TYPE_SHORT), 5)), 2);
}

TEST_F(LayoutFixture, MemberPlacementsGiveOffsetsAndBitPositions) {
    // struct { char c; int a : 3; int b : 5; double d; short s : 2; }
    SyntaxNode* i = scalar(TYPE_INT);
    SyntaxNode* a = tree.bitfield(i, 3);
    SyntaxNode* b = tree.bitfield(i, 5);
    SyntaxNode* s = tree.structure(TAG_STRUCT, nullptr,
                                   {tree.member(scalar(TYPE_CHAR)), tree.member(i, {a, b}),
                                    tree.member(scalar(TYPE_DOUBLE)), tree.member(scalar(TYPE_SHORT), {tree.bitfield(scalar(TYPE_SHORT), 2)})});
    // One placement per declarator, not per member: the int member with two bit-fields yields two,
    // so four members give five.
    const std::vector<MemberPlacement> placements = member_placements(layout, s);
    ASSERT_EQ(placements.size(), 5u);
    // Expected (offset, bit offset): char at 0; a at byte 4 bit 0; b in the same unit at bit 3,
    // right after a's 3 bits; double at 8; the short bit-field at 16, so 18 bytes fill to 24 at
    // the double's alignment 8.
    const std::pair<int32_t, int32_t> expected[] = {{0, 0}, {4, 0}, {4, 3}, {8, 0}, {16, 0}};
    for (size_t k = 0; k < placements.size(); ++k) {
        EXPECT_EQ(placements[k].offset, expected[k].first) << k;
        EXPECT_EQ(placements[k].bit_offset, expected[k].second) << k;
    }
    // placements[1].member leads back to the bit-field node a through declarator_type.
    EXPECT_EQ(declarator_type(placements[1].member), a);
    EXPECT_EQ(memory_size(s), 24);
    EXPECT_EQ(alignment(s), 8);
    // A non-structure type has no members to place.
    EXPECT_TRUE(member_placements(layout, scalar(TYPE_INT)).empty());
}

TEST_F(LayoutFixture, NestedStructuresKeepTheirFillAndAlignment) {
    // struct { char c; struct { int i; char d; } inner; }: the inner structure
    // is 8 bytes (filled to its alignment) at offset 4.
    SyntaxNode* inner = tree.structure(TAG_STRUCT, nullptr, {tree.member(scalar(TYPE_INT)), tree.member(scalar(TYPE_CHAR))});
    SyntaxNode* outer = tree.structure(TAG_STRUCT, nullptr, {tree.member(scalar(TYPE_CHAR)), tree.member(tree.specifiers(0, inner))});
    EXPECT_EQ(memory_size(inner), 8);
    // char at 0, the 8-byte inner at its alignment 4, so 4 + 8 = 12, already a multiple of 4 and
    // the same on the stack.
    EXPECT_EQ(memory_size(outer), 12);
    EXPECT_EQ(stack_size(outer), 12);
    EXPECT_EQ(alignment(outer), 4);
}

TEST_F(LayoutFixture, TypedefNamesAreMeasuredThroughTheirDeclaration) {
    // struct S { double d; int i; }; typedef struct S T; T *p; T a[2];
    SyntaxNode* s = declare_tag(tree.structure(TAG_STRUCT, "S", {tree.member(scalar(TYPE_DOUBLE)), tree.member(scalar(TYPE_INT))}));
    SyntaxNode* typedef_specs = tree.specifiers(0, tree.tag_reference(TAG_STRUCT, "S"));
    SyntaxNode* t = tree.declarator("T", typedef_specs, NAME_TYPEDEF);
    // double then int is 12 bytes filled to 16.
    EXPECT_EQ(memory_size(s), 16);
    // The typedef is followed through its specifiers to the tag reference, which finds S by
    // lookup; the stack size stays 16, so a structure is neither widened nor turned into a
    // pointer.
    EXPECT_EQ(memory_size(tree.specifiers(0, t)), 16);
    EXPECT_EQ(stack_size(tree.specifiers(0, t)), 16);
    EXPECT_EQ(memory_size(tree.declarator("p", tree.pointer(tree.specifiers(0, t)))), 4);
    EXPECT_EQ(memory_size(tree.array(tree.specifiers(0, t), 2)), 32);

    // typedef char NAME[8]; as a parameter it is a pointer.
    SyntaxNode* name_type = tree.declarator("NAME", tree.array(scalar(TYPE_CHAR), 8), NAME_TYPEDEF);
    EXPECT_EQ(memory_size(tree.specifiers(0, name_type)), 8);
    EXPECT_EQ(stack_size(tree.specifiers(0, name_type)), 4);
    EXPECT_EQ(output.text(), "");
}

TEST_F(LayoutFixture, TagWithoutVisibleDefinitionReports3921) {
    SyntaxNode* unknown = tree.tag_reference(TAG_STRUCT, "Missing");
    unknown->loc.first_line = 40;
    unknown->loc.first_column = 2;
    EXPECT_EQ(memory_size(unknown), 0);
    EXPECT_EQ(output.text(), "Error E3921 in file c:\\include\\lib.h at line 40, column 2: alignment failed\n");

    // A pointer to it needs no definition.
    EXPECT_EQ(memory_size(tree.pointer(tree.specifiers(0, unknown))), 4);
    // Still one error after measuring the pointer.
    EXPECT_EQ(diag.error_count, 1);

    // An enumeration tag of the same name is no structure definition.
    SyntaxNode* e = tree.enumeration();
    set_node_name(e, intern_name(fe, "Missing"));
    declare_tag(e);
    // The tag lookup now finds the enumeration, which is still no structure, so the size stays 0
    // and a second E3921 is counted.
    EXPECT_EQ(memory_size(unknown), 0);
    EXPECT_EQ(diag.error_count, 2);
}

TEST_F(LayoutFixture, TagsAreFoundFromTheCurrentScopeOutwards) {
    declare_tag(tree.structure(TAG_STRUCT, "S", {tree.member(scalar(TYPE_INT))}));
    SyntaxNode* reference = tree.tag_reference(TAG_STRUCT, "S");
    EXPECT_EQ(memory_size(reference), 4);

    open_scope(fe);
    declare_tag(tree.structure(TAG_STRUCT, "S", {tree.member(scalar(TYPE_DOUBLE)), tree.member(scalar(TYPE_DOUBLE))}));
    // The same reference node now finds the inner S of two doubles, 16 bytes, so the tag is looked
    // up anew at each measurement rather than kept with the node.
    EXPECT_EQ(memory_size(reference), 16);
    close_scope(fe);
    // Closing the scope makes the outer S visible again.
    EXPECT_EQ(memory_size(reference), 4);
}

TEST_F(LayoutFixture, StructureContainingItselfReports3921InsteadOfRecursingForever) {
    // struct S { int a; struct S self; };
    SyntaxNode* self = tree.tag_reference(TAG_STRUCT, "S");
    declare_tag(tree.structure(TAG_STRUCT, "S", {tree.member(scalar(TYPE_INT)), tree.member(tree.specifiers(0, self))}));
    // The self member is reported as E3921 once and adds nothing, so the size is the int's 4.
    EXPECT_EQ(memory_size(tree.tag_reference(TAG_STRUCT, "S")), 4);
    EXPECT_EQ(diag.error_count, 1);
    EXPECT_NE(output.text().find("alignment failed"), std::string::npos);
}

TEST_F(LayoutFixture, EachMemberTakesItsOwnAlignment) {
    // struct { char c; int a[3]; }: the array at 4.
    SyntaxNode* s = tree.structure(TAG_STRUCT, nullptr, {tree.member(scalar(TYPE_CHAR)), tree.member(scalar(TYPE_INT), {tree.array(scalar(TYPE_INT), 3)})});
    // char at 0, the int[3] at 4 for 12 bytes, ending at 16.
    EXPECT_EQ(memory_size(s), 16);

    // struct { short s; char c; int i; }: the int at 4.
    SyntaxNode* t = tree.structure(TAG_STRUCT, nullptr,
                                   {tree.member(scalar(TYPE_SHORT)), tree.member(scalar(TYPE_CHAR)), tree.member(scalar(TYPE_INT))});
    // short at 0, char at 2, int at 4, ending at 8 with no fill.
    EXPECT_EQ(memory_size(t), 8);
    EXPECT_EQ(stack_size(t), 8);

    // struct { char c; int i; short s; }: filled up to the int's alignment at the end.
    SyntaxNode* u = tree.structure(TAG_STRUCT, nullptr,
                                   {tree.member(scalar(TYPE_CHAR)), tree.member(scalar(TYPE_INT)), tree.member(scalar(TYPE_SHORT))});
    // char at 0, int at 4, short at 8: 10 bytes filled to 12.
    EXPECT_EQ(memory_size(u), 12);
}

TEST_F(LayoutFixture, MembersWithSeveralDeclaratorsAndPointers) {
    // struct { char a, *p, b[3]; }: the pointer at its own alignment, the
    // array after it, the end filled to the pointer's alignment.
    SyntaxNode* c = scalar(TYPE_CHAR);
    SyntaxNode* s = tree.structure(TAG_STRUCT, nullptr, {tree.member(c, {c, tree.pointer(c), tree.array(c, 3)})});
    // a at 0, the pointer from 4 to 8, b from 8 to 11, filled to 12.
    EXPECT_EQ(memory_size(s), 12);
    settings.reverse_direction = true;
    // With 8-byte pointers: p from 8 to 16, b from 16 to 19, filled to 24.
    EXPECT_EQ(memory_size(s), 24);
}

}  // namespace
}  // namespace tarnwick

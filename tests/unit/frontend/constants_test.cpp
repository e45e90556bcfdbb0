/*
 * Tests the front end's constant folder. Some tests build expression trees and run
 * evaluate_constant on them; others pass ConstValue operands straight to apply_binary,
 * apply_unary, apply_cast and low_word. Each check compares two describe strings, so a failure
 * prints every field of both the result and the expected value. Tests that need syntax nodes use
 * ConstantFixture, which connects diagnostics, settings and a FrontEnd and starts the front end
 * before any node is built. The apply_binary and apply_unary tables need no tree and run without
 * the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "frontend/constants.h"
#include "support/test_support.h"
#include "unit/frontend/tree_builder.h"

namespace tarnwick {
namespace {

// Every field, so that a mismatch shows the whole value.
std::string describe(const ConstValue& v) {
    // Value and imag are written in hex so that bit patterns such as a sign-extended 0xFFFF8000
    // can be read directly.
    std::ostringstream text;
    // The stream switches back to decimal before flags and form. The int casts make those fields
    // print as numbers whatever their narrow type is.
    text << "value 0x" << std::hex << v.value << " imag 0x" << v.imag << std::dec << " flags "
         << int(v.flags) << " form " << int(v.form);
    // Floating and complex values also print their decoded parts, because the raw words alone are
    // hard to compare by eye.
    if (v.form == FORM_FLOATING || v.form == FORM_COMPLEX)
        text << " (" << real_part(v) << ", " << imaginary_part(v) << ")";
    return text.str();
}

// integer allows any flags and form combination; the helpers below each fix one class. Signed
// inputs are cast to uint64_t, which keeps their two's complement bits. That is why cases wrap a
// negative number in low32 when they expect a 32-bit pattern rather than a full 64-bit one.
ConstValue integer(uint64_t value, uint8_t flags, uint8_t form) { return make_integer(value, flags, form); }
ConstValue int_value(int64_t value) { return make_integer(static_cast<uint64_t>(value), 0, FORM_DECIMAL); }
ConstValue long_value(int64_t value) { return make_integer(static_cast<uint64_t>(value), CONST_LONG, FORM_DECIMAL); }
ConstValue uint_value(uint64_t value) { return make_integer(value, CONST_UNSIGNED, FORM_DECIMAL); }
ConstValue ulong_value(uint64_t value) { return make_integer(value, CONST_UNSIGNED | CONST_LONG, FORM_DECIMAL); }
// Comparisons and the logical operators are expected to return flags 0 with FORM_BINARY, whatever
// class their operands have.
ConstValue truth(int value) { return make_integer(static_cast<uint64_t>(value), 0, FORM_BINARY); }
// A 32-bit result with the upper half of `value` clear.
uint64_t low32(int64_t value) { return static_cast<uint32_t>(value); }

// Provides the front-end objects that TreeBuilder needs in order to create nodes for the tests.
struct ConstantFixture : ::testing::Test {
    test::CapturedOutput output;
    Diagnostics diag;
    RunSettings settings;
    // fe is declared after diag and settings because it is built from them, and members are
    // constructed in declaration order; tree likewise depends on fe.
    FrontEnd fe{diag, settings};
    test::TreeBuilder tree{fe};
    ConstantFixture() {
        // Diagnostics are redirected into the captured stream before start_front_end runs, so
        // anything reported during start-up or evaluation goes to the capture.
        diag.out = output.stream();
        start_front_end(fe, "input.i");
    }
};

// --- The documented examples, evaluated from expression trees --------------

TEST_F(ConstantFixture, EvaluatesTheDocumentedExamples) {
    // The type nodes are built once and shared by the cast cases below.
    SyntaxNode* int_type = tree.specifiers(TYPE_INT);
    SyntaxNode* char_type = tree.specifiers(TYPE_CHAR);
    SyntaxNode* signed_char_type = tree.specifiers(TYPE_SIGNED | TYPE_CHAR);
    // Each case pairs a tree with the value that evaluate_constant must produce, and text labels
    // any failure. In "40000 + 1", 40000 is -25536 in 16 bits, so the sum is -25535 kept as a
    // 32-bit pattern. "(char)300" gives 300 - 256 = 44 in hex form. "-1L" gives 0xFFFFFFFF because
    // the long class is 32 bits wide.
    struct Case {
        const char* text;
        SyntaxNode* expression;
        ConstValue expected;
    } cases[] = {
        {"2+3", tree.add(tree.integer(2), tree.integer(3)), int_value(5)},
        {"0x10 * 4", tree.binary(NODE_MUL_DIV, '*', tree.integer(16, 0, FORM_HEX), tree.integer(4)), int_value(64)},
        {"40000 + 1", tree.add(tree.integer(40000), tree.integer(1)), integer(low32(-25535), 0, FORM_DECIMAL)},
        {"40000L + 1", tree.add(tree.integer(40000, CONST_LONG), tree.integer(1)), long_value(40001)},
        {"200 * 200", tree.binary(NODE_MUL_DIV, '*', tree.integer(200), tree.integer(200)), int_value(40000)},
        {"(int)40000", tree.cast(int_type, tree.integer(40000)), integer(low32(-25536), 0, FORM_DECIMAL)},
        {"1 < 2", tree.binary(NODE_ADD_COMPARE, '<', tree.integer(1), tree.integer(2)), truth(1)},
        {"!0", tree.unary(NODE_NOT, '!', tree.integer(0)), truth(1)},
        {"0xFFFFFFFFUL + 1", tree.add(tree.integer(0xFFFFFFFFu, CONST_UNSIGNED | CONST_LONG, FORM_HEX), tree.integer(1)),
         integer(0x100000000ull, CONST_UNSIGNED | CONST_LONG, FORM_HEX)},
        {"-1L", tree.unary(NODE_SIGN, '-', tree.integer(1, CONST_LONG)), long_value(0xFFFFFFFFll)},
        {"1.5 * 2", tree.binary(NODE_MUL_DIV, '*', tree.floating(1.5), tree.integer(2)), make_floating(3.0, 0)},
        {"1.5L * 2", tree.binary(NODE_MUL_DIV, '*', tree.floating(1.5, CONST_LONG), tree.integer(2)),
         make_floating(3.0, CONST_LONG)},
        {"(1, 2)", tree.list(LIST_EXPRESSIONS, {tree.integer(1), tree.integer(2)}), int_value(2)},
        {"(char)300", tree.cast(char_type, tree.integer(300)), integer(44, 0, FORM_HEX)},
        {"(signed char)200", tree.cast(signed_char_type, tree.integer(200)), integer(low32(-56), 0, FORM_DECIMAL)},
        {"3 - (1, 2)", tree.binary(NODE_ADD_COMPARE, '-', tree.integer(3),
                                   tree.list(LIST_EXPRESSIONS, {tree.integer(1), tree.integer(2)})),
         int_value(1)},
        {"~0 & 0x0F", tree.binary(NODE_INT_OP, '&', tree.unary(NODE_COMPLEMENT, '~', tree.integer(0)),
                                  tree.integer(15, 0, FORM_HEX)),
         int_value(15)},
    };
    // A failing case reports its source text after the two describe strings.
    for (const Case& c : cases)
        EXPECT_EQ(describe(evaluate_constant(c.expression)), describe(c.expected)) << c.text;
}

// evaluate_constant must return an empty ConstValue for anything it cannot fold. This covers a
// null tree, names, sizeof, the conditional operator, calls and strings, as well as operators and
// casts applied to such operands.
TEST_F(ConstantFixture, ExpressionsWithoutValue) {
    SyntaxNode* enumerator_name = tree.name("RED");
    // The sizeof node carries '(' as its operator, and the same node is reused below under a unary
    // minus.
    SyntaxNode* size_of_int = tree.unary(NODE_SIZEOF, '(', tree.specifiers(TYPE_INT));
    // The conditional is modelled as a '?' node whose right operand is a ':' node holding the two
    // branches.
    SyntaxNode* conditional = tree.binary(NODE_CONDITIONAL, '?', tree.integer(1),
                                          tree.binary(NODE_CONDITIONAL, ':', tree.integer(2), tree.integer(3)));
    SyntaxNode* cases[] = {
        nullptr,
        enumerator_name,
        size_of_int,
        conditional,
        tree.add(tree.integer(1), tree.name("N")),
        tree.cast(tree.specifiers(TYPE_INT), tree.name("N")),
        tree.unary(NODE_SIGN, '-', size_of_int),
        tree.node(NODE_STRING),
        tree.binary(NODE_CALL, 0, tree.name("f"), nullptr),
    };
    // Each failure is labelled with the node kind, or 0 for the null case.
    for (SyntaxNode* expression : cases)
        EXPECT_EQ(describe(evaluate_constant(expression)), describe(ConstValue{}))
            << (expression ? expression->kind : 0);
}

// Checks that set_constant stores a value in the node payload and that constant_of reads it back
// unchanged.
TEST_F(ConstantFixture, ConstantNodeKeepsItsValueInThePayloadWords) {
    SyntaxNode* n = tree.node(NODE_CONSTANT);
    // A non-zero word is planted at the end of the payload so the test can see whether
    // set_constant overwrites it.
    const intptr_t left_over = 77;  // from earlier use of the words
    char* last_word = static_cast<char*>(node_payload(n)) + NODE_PAYLOAD_BYTES - sizeof(intptr_t);
    std::memcpy(last_word, &left_over, sizeof left_over);
    // A complex value is used because it fills both value and imag.
    ConstValue v = make_complex(1.25, -2.5);
    set_constant(n, v);
    EXPECT_EQ(describe(constant_of(n)), describe(v));
    intptr_t last_word_now = -1;
    std::memcpy(&last_word_now, last_word, sizeof last_word_now);
    // Words that set_constant does not use for the value must end up zero, not keep the planted
    // 77.
    EXPECT_EQ(last_word_now, 0);
    // Storing a constant must not change the node's kind.
    EXPECT_EQ(n->kind, NODE_CONSTANT);
}

// Builds a left-leaning chain of 200000 additions. Evaluation that recursed once per level would
// need that many stack frames.
TEST_F(ConstantFixture, DeepOperatorChainsDoNotExhaustTheStack) {
    // The long class is used because 200000 is larger than a 16-bit int can hold, and an int sum
    // would wrap.
    SyntaxNode* sum = tree.integer(1, CONST_LONG);
    for (int i = 1; i < 200000; ++i)
        sum = tree.add(sum, tree.integer(1, CONST_LONG));
    EXPECT_EQ(describe(evaluate_constant(sum)), describe(long_value(200000)));
}

// --- apply_binary -----------------------------------------------------------

struct BinaryCase {
    const char* text;
    ConstValue left;
    // Operators are single-character tags, as the case texts show: 'R' and 'L' are the shifts, 'A'
    // and 'O' are && and ||, '(' and ')' are <= and >=, and '=' and '!' are == and !=.
    int op;
    ConstValue right;
    ConstValue expected;
};

// Runs each case in the half-open range and labels failures with the case text.
void check_binary(const BinaryCase* begin, const BinaryCase* end) {
    for (const BinaryCase* c = begin; c != end; ++c)
        EXPECT_EQ(describe(apply_binary(c->left, c->right, c->op)), describe(c->expected)) << c->text;
}

// In the int class, each operand is reduced to its low 16 bits and sign-extended, and the result
// is kept in 32 bits. For example, 0x8000 >> 4 becomes -32768 >> 4 = -2048, and 1 << 33 shifts by
// 33 & 31 = 1, giving 2. 65536 && 1 is false because 65536 is 0 in 16 bits. An unknown tag yields
// 0, and octal and char forms give a decimal result.
TEST(ApplyBinary, IntClassWorksOnTheLow16Bits) {
    const BinaryCase cases[] = {
        {"0x8000 >> 4 (arithmetic on 16 bits)", integer(0x8000, 0, FORM_HEX), 'R', int_value(4),
         integer(low32(-2048), 0, FORM_DECIMAL)},
        {"1 << 20 (32-bit result)", int_value(1), 'L', int_value(20), int_value(1 << 20)},
        {"1 << 33 (count's low 5 bits)", int_value(1), 'L', int_value(33), int_value(2)},
        {"-1 << 31", int_value(low32(-1)), 'L', int_value(31), integer(0x80000000u, 0, FORM_DECIMAL)},
        {"0x1FFFF & 0x3 (16-bit operands)", int_value(0x1FFFF), '&', int_value(3), int_value(3)},
        {"0x8000 | 1 widened with sign", int_value(0x8000), '|', int_value(1), integer(0xFFFF8001u, 0, FORM_DECIMAL)},
        {"0xF0F0 ^ 0xFFFF", int_value(0xF0F0), '^', int_value(0xFFFF), int_value(0x0F0F)},
        {"-32768 / -1 (computed in 32 bits)", int_value(0x8000), '/', int_value(0xFFFF), int_value(32768)},
        {"-7 % 3", int_value(low32(-7)), '%', int_value(3), integer(low32(-1), 0, FORM_DECIMAL)},
        {"1 - 2", int_value(1), '-', int_value(2), integer(low32(-1), 0, FORM_DECIMAL)},
        {"40000 < 1 (40000 is negative)", int_value(40000), '<', int_value(1), truth(1)},
        {"65537 == 1 (low 16 bits)", int_value(65537), '=', int_value(1), truth(1)},
        {"65536 && 1", int_value(65536), 'A', int_value(1), truth(0)},
        {"0 || 65536", int_value(0), 'O', int_value(65536), truth(0)},
        {"2 <= 2", int_value(2), '(', int_value(2), truth(1)},
        {"2 >= 3", int_value(2), ')', int_value(3), truth(0)},
        {"2 != 3", int_value(2), '!', int_value(3), truth(1)},
        {"unknown tag", int_value(2), '?', int_value(3), int_value(0)},
        {"octal operands give a decimal result", integer(8, 0, FORM_OCTAL), '+', integer(1, 0, FORM_CHAR),
         int_value(9)},
    };
    // std::begin and std::end give the bounds of the fixed-size case array.
    check_binary(std::begin(cases), std::end(cases));
}

// Unsigned int operands are zero-extended from 16 bits, and results are 32-bit with CONST_UNSIGNED
// in hex form. For example, 0x18000 >> 4 is 0x8000 >> 4 = 0x800. In 0xFFFF | 0x10000 the right
// operand narrows to 0, so the result is 0xFFFF. 0U - 1 wraps to 0xFFFFFFFF.
TEST(ApplyBinary, UnsignedIntClass) {
    // u is a zero unsigned operand; an unsigned left side makes the whole expression unsigned even
    // though the right side is a plain int.
    const ConstValue u = uint_value(0);
    const BinaryCase cases[] = {
        {"0U - 1 wraps to 32 bits", u, '-', int_value(1), integer(0xFFFFFFFFu, CONST_UNSIGNED, FORM_HEX)},
        {"0xFFFFU * 0xFFFF", uint_value(0xFFFF), '*', int_value(0xFFFF), integer(0xFFFE0001u, CONST_UNSIGNED, FORM_HEX)},
        {"0x18000U >> 4 (16-bit value)", uint_value(0x18000), 'R', int_value(4), integer(0x800, CONST_UNSIGNED, FORM_HEX)},
        {"0xFFFFU << 8 (32-bit)", uint_value(0xFFFF), 'L', int_value(8), integer(0xFFFF00, CONST_UNSIGNED, FORM_HEX)},
        {"0xFFFFU | 0x10000 masked", uint_value(0xFFFF), '|', int_value(0x10000), integer(0xFFFF, CONST_UNSIGNED, FORM_HEX)},
        {"40000U > 1 (unsigned)", uint_value(40000), '>', int_value(1), truth(1)},
        {"7U % 4", uint_value(7), '%', int_value(4), integer(3, CONST_UNSIGNED, FORM_HEX)},
        {"unknown tag", uint_value(7), '?', int_value(4), integer(0, CONST_UNSIGNED, FORM_HEX)},
    };
    check_binary(std::begin(cases), std::end(cases));
}

// Long operands are taken as their low 32 bits, signed, and results wrap at 32 bits. For example,
// 0x7FFFFFFF + 1 gives 0x80000000, 1L << 35 shifts by 35 & 31 = 3 to give 8, and 100000 * 100000
// keeps only the low 32 bits of 10^10. -7L / 2 truncates toward zero to -3.
TEST(ApplyBinary, LongClassWorksIn32Bits) {
    const BinaryCase cases[] = {
        {"0x7FFFFFFFL + 1 wraps", long_value(0x7FFFFFFF), '+', int_value(1), long_value(0x80000000ll)},
        {"-8L >> 1 (arithmetic)", long_value(low32(-8)), 'R', int_value(1), long_value(low32(-4))},
        {"1L << 35 (low 5 bits of the count)", long_value(1), 'L', int_value(35), long_value(8)},
        {"-1L < 0", long_value(low32(-1)), '<', long_value(0), truth(1)},
        {"100000L * 100000", long_value(100000), '*', int_value(100000), long_value(low32(10000000000ll))},
        {"-7L / 2", long_value(low32(-7)), '/', int_value(2), long_value(low32(-3))},
        {"0x100000000L counts its low 32 bits", long_value(0x100000001ll), '=', long_value(1), truth(1)},
    };
    check_binary(std::begin(cases), std::end(cases));
}

// Unsigned long uses all 64 bits, yet shifts, comparisons and division treat the value as signed.
// For example, ~0 < 1 is true and -6 / 4 is -1. Shift counts are not masked here: << 64 gives 0
// and >> 64 leaves only the sign bits. Unsigned int combined with long promotes to unsigned long.
TEST(ApplyBinary, UnsignedLongClassUsesAll64Bits) {
    const uint8_t ul = CONST_UNSIGNED | CONST_LONG;
    const BinaryCase cases[] = {
        {"1UL << 63", ulong_value(1), 'L', int_value(63), integer(0x8000000000000000ull, ul, FORM_HEX)},
        {"1UL << 64 gives 0", ulong_value(1), 'L', int_value(64), integer(0, ul, FORM_HEX)},
        {"min >> 63 (arithmetic)", ulong_value(0x8000000000000000ull), 'R', int_value(63),
         integer(~0ull, ul, FORM_HEX)},
        {"min >> 64 leaves the sign", ulong_value(0x8000000000000000ull), 'R', int_value(64),
         integer(~0ull, ul, FORM_HEX)},
        {"-1UL < 1 (signed comparison)", ulong_value(~0ull), '<', int_value(1), truth(1)},
        {"-6UL / 4 (signed division)", ulong_value(static_cast<uint64_t>(-6)), '/', int_value(4),
         integer(static_cast<uint64_t>(-1), ul, FORM_HEX)},
        {"1UL - 2", ulong_value(1), '-', int_value(2), integer(~0ull, ul, FORM_HEX)},
        {"unsigned int with long gives unsigned long", uint_value(1), '+', long_value(2), integer(3, ul, FORM_HEX)},
    };
    check_binary(std::begin(cases), std::end(cases));
}

// Division and remainder by zero have no value, and the divisor is checked after narrowing. 65536
// is 0 in the int class, and 0x100000000 is 0 in the long class. The most negative value divided
// by -1 also has no value, while the matching remainder is 0. In the int class, -32768 / -1 is
// computed in 32 bits, so it gives 32768.
TEST(ApplyBinary, DivisionByZeroAndOverflowingDivisionHaveNoValue) {
    // none is the empty ConstValue, which stands for no value.
    const ConstValue none{};
    const BinaryCase cases[] = {
        {"1 / 0", int_value(1), '/', int_value(0), none},
        {"1 % 0", int_value(1), '%', int_value(0), none},
        {"1 / 65536 (0 in 16 bits)", int_value(1), '/', int_value(65536), none},
        {"1U / 0", uint_value(1), '/', int_value(0), none},
        {"1U % 0", uint_value(1), '%', int_value(0), none},
        {"1L / 0", long_value(1), '/', long_value(0), none},
        {"1L % 0x100000000 (0 in 32 bits)", long_value(1), '%', long_value(0x100000000ll), none},
        {"1UL / 0", ulong_value(1), '/', int_value(0), none},
        {"1UL % 0", ulong_value(1), '%', int_value(0), none},
        {"LONG_MIN / -1", long_value(0x80000000ll), '/', long_value(0xFFFFFFFFll), none},
        {"64-bit minimum / -1", ulong_value(0x8000000000000000ull), '/', ulong_value(~0ull), none},
        {"LONG_MIN % -1 is 0", long_value(0x80000000ll), '%', long_value(0xFFFFFFFFll), long_value(0)},
        {"64-bit minimum % -1 is 0", ulong_value(0x8000000000000000ull), '%', ulong_value(~0ull),
         integer(0, CONST_UNSIGNED | CONST_LONG, FORM_HEX)},
        {"-32768 / -1 in the int class", int_value(0x8000), '/', int_value(0xFFFF), int_value(32768)},
    };
    check_binary(std::begin(cases), std::end(cases));
}

// A floating value without CONST_LONG is computed and rounded in single precision; with CONST_LONG
// it is double. A CONST_UNSIGNED floating operand yields flags 0. A signed int operand contributes
// its low 32 bits, so 0xFFFFFFFF counts as -1 and 1 + -1 is 0. An unsigned operand contributes all
// 64 bits, so the sum is 4294967296. % and << give 0, and division by zero gives infinity.
TEST(ApplyBinary, FloatingArithmetic) {
    // The expected third is computed in float so that it matches single-precision rounding
    // exactly.
    const float third = 1.0f / 3.0f;
    const BinaryCase cases[] = {
        {"1.0 / 3 in single precision", make_floating(1.0, 0), '/', int_value(3), make_floating(third, 0)},
        {"1.0L / 3 in double precision", make_floating(1.0, CONST_LONG), '/', int_value(3),
         make_floating(1.0 / 3.0, CONST_LONG)},
        {"3 / 1.0L (long double on the right)", int_value(3), '/', make_floating(1.0, CONST_LONG),
         make_floating(3.0, CONST_LONG)},
        {"1.0f keeps single precision and flags 0", make_floating(1.0, CONST_UNSIGNED), '-', make_floating(0.5, 0),
         make_floating(0.5, 0)},
        {"signed int operand: low 32 bits", make_floating(1.0, CONST_LONG), '+', int_value(0xFFFFFFFFll),
         make_floating(0.0, CONST_LONG)},
        {"unsigned operand: all 64 bits", make_floating(1.0, CONST_LONG), '+', uint_value(0xFFFFFFFFll),
         make_floating(4294967296.0, CONST_LONG)},
        {"1.5 < 2", make_floating(1.5, 0), '<', int_value(2), truth(1)},
        {"0.0 || 0", make_floating(0.0, 0), 'O', int_value(0), truth(0)},
        {"0.5 && 2", make_floating(0.5, 0), 'A', int_value(2), truth(1)},
        {"1.5 % 2 gives 0", make_floating(1.5, 0), '%', int_value(2), make_floating(0.0, 0)},
        {"1.5L << 1 gives 0", make_floating(1.5, CONST_LONG), 'L', int_value(1), make_floating(0.0, CONST_LONG)},
        {"1.0 / 0 is infinite", make_floating(1.0, 0), '/', int_value(0),
         make_floating(std::numeric_limits<double>::infinity(), 0)},
    };
    check_binary(std::begin(cases), std::end(cases));
}

// Complex results are rounded to single precision. The quotient is (1+2i)(3-4i)/25 = (11+2i)/25.
// Ordering compares magnitudes, so |3+4i| = 5 is greater than |1+2i| = sqrt 5, and 5+0i <= 3+4i
// holds because both magnitudes are 5. Floating and integer operands join as real parts with a
// zero imaginary part.
TEST(ApplyBinary, ComplexArithmeticInSinglePrecision) {
    const ConstValue a = make_complex(1.0, 2.0);
    const ConstValue b = make_complex(3.0, 4.0);
    const BinaryCase cases[] = {
        {"(1+2i) + (3+4i)", a, '+', b, make_complex(4.0, 6.0)},
        {"(1+2i) - (3+4i)", a, '-', b, make_complex(-2.0, -2.0)},
        {"(1+2i) * (3+4i)", a, '*', b, make_complex(-5.0, 10.0)},
        {"(1+2i) / (3+4i)", a, '/', b, make_complex(11.0f / 25.0f, 2.0f / 25.0f)},
        {"(1+2i) + 2.5 (floating operand)", a, '+', make_floating(2.5, 0), make_complex(3.5, 2.0)},
        {"(1+2i) + 2 (integer operand)", a, '+', int_value(2), make_complex(3.0, 2.0)},
        {"parts are rounded to single precision", make_complex(0.1, 0.1), '+', int_value(0),
         make_complex(0.1f, 0.1f)},
        {"(0.1+0.1i) * 1", make_complex(0.1, 0.1), '*', int_value(1), make_complex(0.1f, 0.1f)},
        {"magnitudes: (3+4i) > (1+2i)", b, '>', a, truth(1)},
        {"magnitudes: (5+0i) <= (3+4i)", make_complex(5.0, 0.0), '(', b, truth(1)},
        {"== needs both parts equal", a, '=', make_complex(1.0, 2.0), truth(1)},
        {"!= needs both parts different", a, '!', make_complex(1.0, 3.0), truth(0)},
        {"!= with both parts different", a, '!', b, truth(1)},
        {"&& needs all four parts non-zero", a, 'A', make_complex(3.0, 0.0), truth(0)},
        {"|| needs a real and an imaginary part", make_complex(1.0, 0.0), 'O', make_complex(0.0, 1.0), truth(1)},
        {"|| without any imaginary part", make_complex(1.0, 0.0), 'O', make_complex(1.0, 0.0), truth(0)},
        {"other tags give 0", a, '%', b, make_complex(0.0, 0.0)},
    };
    check_binary(std::begin(cases), std::end(cases));

    // Dividing by a complex zero keeps the complex form but yields a NaN real part, so only isnan
    // is checked rather than a describe string.
    ConstValue by_zero = apply_binary(a, make_complex(0.0, 0.0), '/');
    EXPECT_EQ(by_zero.form, FORM_COMPLEX);
    EXPECT_TRUE(std::isnan(real_part(by_zero)));
}

// An address value keeps its element size in imag. Adding 3 gives 100 + 3 * 4 = 112, and
// subtracting 2 gives 92. The difference of two addresses is the plain byte difference 60, in the
// long class. Comparisons and && give 0, and * has no value. With the integer on the left, 2 +
// address is an ordinary int sum, 102.
TEST(ApplyBinary, AddressArithmetic) {
    ConstValue address = make_integer(100, 0, FORM_ADDRESS);
    address.imag = 4;  // element size
    const BinaryCase cases[] = {
        {"address + 3 steps by the element size", address, '+', int_value(3), integer(112, 0, FORM_ADDRESS)},
        {"address - 2", address, '-', int_value(2), integer(92, 0, FORM_ADDRESS)},
        {"address - address", address, '-', make_integer(40, 0, FORM_ADDRESS), long_value(60)},
        {"address < 5", address, '<', int_value(5), truth(0)},
        {"address && 1", address, 'A', int_value(1), truth(0)},
        {"address * 2", address, '*', int_value(2), ConstValue{}},
        {"2 + address (not an address on the left)", int_value(2), '+', address, int_value(102)},
    };
    check_binary(std::begin(cases), std::end(cases));
}

// An empty operand on either side makes the result empty, whatever the operator is.
TEST(ApplyBinary, NoValueOnEitherSide) {
    EXPECT_EQ(describe(apply_binary(ConstValue{}, int_value(1), '+')), describe(ConstValue{}));
    EXPECT_EQ(describe(apply_binary(int_value(1), ConstValue{}, '<')), describe(ConstValue{}));
}

// --- apply_unary ------------------------------------------------------------

TEST(ApplyUnary, FollowsTheClassOfItsOperand) {
    // ul names the unsigned long flag pair used for expected results.
    const uint8_t ul = CONST_UNSIGNED | CONST_LONG;
    // A zero address lets the cases check both ! and the unsupported minus.
    ConstValue address = make_integer(0, 0, FORM_ADDRESS);
    // Each case applies one operator to one operand. ! on a complex value tests only its real
    // part, and ~ on floating or complex values gives zero. + on a double rounds it to single
    // precision, and negating a CONST_UNSIGNED floating value drops that flag. + on an int takes
    // its low 16 bits with sign, so 0x18000 becomes 0xFFFF8000. !0x100000000L is true in 32 bits
    // but false for unsigned long, which uses all 64 bits.
    struct Case {
        const char* text;
        ConstValue operand;
        int op;
        ConstValue expected;
    } cases[] = {
        {"-none", ConstValue{}, '-', ConstValue{}},
        {"!address 0", address, '!', truth(1)},
        {"-address", address, '-', ConstValue{}},
        {"+complex", make_complex(1.0, 2.0), '+', make_complex(1.0, 2.0)},
        {"-complex", make_complex(1.0, 2.0), '-', make_complex(-1.0, -2.0)},
        {"~complex", make_complex(1.0, 2.0), '~', make_complex(0.0, 0.0)},
        {"!complex looks at the real part", make_complex(0.0, 2.0), '!', truth(1)},
        {"+long double unchanged", make_floating(0.1, CONST_LONG), '+', make_floating(0.1, CONST_LONG)},
        {"-long double", make_floating(0.1, CONST_LONG), '-', make_floating(-0.1, CONST_LONG)},
        {"~long double", make_floating(0.1, CONST_LONG), '~', make_floating(0.0, CONST_LONG)},
        {"+double to single", make_floating(0.1, 0), '+', make_floating(0.1f, 0)},
        {"-float literal", make_floating(0.1, CONST_UNSIGNED), '-', make_floating(-0.1f, 0)},
        {"~double", make_floating(0.1, 0), '~', make_floating(0.0, 0)},
        {"!0.0", make_floating(0.0, 0), '!', truth(1)},
        {"+int takes the low 16 bits", int_value(0x18000), '+', integer(0xFFFF8000u, 0, FORM_DECIMAL)},
        {"-int", int_value(0x8000), '-', int_value(32768)},
        {"~int", int_value(0), '~', integer(0xFFFFFFFFu, 0, FORM_DECIMAL)},
        {"!65536", int_value(65536), '!', truth(1)},
        {"+unsigned int", uint_value(0x1FFFF), '+', integer(0xFFFF, CONST_UNSIGNED, FORM_HEX)},
        {"-1U (32-bit negation)", uint_value(1), '-', integer(0xFFFFFFFFu, CONST_UNSIGNED, FORM_HEX)},
        {"~0U (32-bit complement)", uint_value(0), '~', integer(0xFFFFFFFFu, CONST_UNSIGNED, FORM_HEX)},
        {"+long", long_value(0x123456789ll), '+', long_value(0x23456789)},
        {"~0L", long_value(0), '~', long_value(0xFFFFFFFFll)},
        {"!0x100000000L", long_value(0x100000000ll), '!', truth(1)},
        {"-1UL", ulong_value(1), '-', integer(~0ull, ul, FORM_HEX)},
        {"~0UL", ulong_value(0), '~', integer(~0ull, ul, FORM_HEX)},
        {"!0x100000000UL", ulong_value(0x100000000ll), '!', truth(0)},
        {"unknown operator", int_value(1), '*', ConstValue{}},
    };
    // A failing case is labelled with its text.
    for (const Case& c : cases)
        EXPECT_EQ(describe(apply_unary(c.operand, c.op)), describe(c.expected)) << c.text;
}

// --- apply_cast -------------------------------------------------------------

TEST_F(ConstantFixture, CastsNarrowByTheWrittenTypeBits) {
    // ul is the flag pair expected from the casts to unsigned short, unsigned int, int64 and
    // unsigned long.
    const uint8_t ul = CONST_UNSIGNED | CONST_LONG;
    // type_bits are the written specifier bits. Each one is turned into a specifiers node before
    // apply_cast runs. Plain and unsigned char keep 8 bits in hex form, and signed char
    // sign-extends, so 0x80 becomes 0xFFFFFF80. int and int32 narrow to 16 bits, so 70000 becomes
    // 4464, while long narrows to 32 bits. Floating operands are truncated toward zero before
    // narrowing, so 300.7 cast to char is 44.
    struct Case {
        uint32_t type_bits;
        ConstValue operand;
        ConstValue expected;
    } cases[] = {
        {TYPE_CHAR, int_value(0x1FF), integer(0xFF, 0, FORM_HEX)},
        {TYPE_UNSIGNED | TYPE_CHAR, int_value(300), integer(44, 0, FORM_HEX)},
        {TYPE_INT8, long_value(0x181), integer(0x81, 0, FORM_HEX)},
        {TYPE_SIGNED | TYPE_CHAR, int_value(0x80), integer(0xFFFFFF80u, 0, FORM_DECIMAL)},
        {TYPE_SHORT, long_value(0x18000), integer(0xFFFF8000u, 0, FORM_DECIMAL)},
        {TYPE_INT, ulong_value(0x12345), int_value(0x2345)},
        {TYPE_INT16, int_value(1), int_value(1)},
        {TYPE_INT32, long_value(70000), int_value(70000 - 65536)},
        {TYPE_LONG, ulong_value(0x123456789ull), long_value(0x23456789)},
        {TYPE_UNSIGNED | TYPE_SHORT, int_value(low32(-1)), integer(0xFFFF, ul, FORM_HEX)},
        {TYPE_UNSIGNED | TYPE_INT, long_value(70000), integer(70000 - 65536, ul, FORM_HEX)},
        {TYPE_INT64, long_value(70000), integer(70000 - 65536, ul, FORM_HEX)},
        {TYPE_UNSIGNED | TYPE_LONG, ulong_value(0x123456789ull), integer(0x23456789, ul, FORM_HEX)},
        {TYPE_LONG_LONG, ulong_value(0x123456789ull), ulong_value(0x123456789ull)},
        {TYPE_DOUBLE, int_value(3), int_value(3)},
        {TYPE_LONG | TYPE_DOUBLE, make_floating(0.1, 0), make_floating(0.1, 0)},
        {TYPE_FLOAT, make_floating(0.1, CONST_LONG), make_floating(0.1f, CONST_UNSIGNED)},
        // Written combinations without a normal form leave the value alone.
        {TYPE_SHORT | TYPE_INT, int_value(40000), int_value(40000)},
        {TYPE_LONG | TYPE_INT, ulong_value(0x123456789ull), ulong_value(0x123456789ull)},
        {TYPE_SIGNED | TYPE_INT, int_value(40000), int_value(40000)},
        {TYPE_UNSIGNED, int_value(40000), int_value(40000)},
        {TYPE_UNSIGNED | TYPE_LONG | TYPE_INT, int_value(40000), int_value(40000)},
        {TYPE_BOOL, int_value(2), int_value(2)},
        {0, int_value(40000), int_value(40000)},
        // Floating operands are truncated toward zero first.
        {TYPE_INT, make_floating(3.9, 0), int_value(3)},
        {TYPE_INT, make_floating(-3.9, 0), integer(low32(-3), 0, FORM_DECIMAL)},
        {TYPE_LONG, make_floating(-2.5, CONST_LONG), long_value(low32(-2))},
        {TYPE_CHAR, make_floating(300.7, 0), integer(44, 0, FORM_HEX)},
        {TYPE_UNSIGNED | TYPE_LONG, make_floating(4000000000.5, 0), integer(4000000000u, ul, FORM_HEX)},
        // Out of range and NaN give the x86 "integer indefinite" value.
        {TYPE_LONG, make_floating(1e20, 0), long_value(0x80000000ll)},
        {TYPE_LONG, make_floating(std::nan(""), 0), long_value(0x80000000ll)},
        {TYPE_UNSIGNED | TYPE_LONG, make_floating(-1.0, 0), integer(0xFFFFFFFFu, ul, FORM_HEX)},
        {TYPE_UNSIGNED | TYPE_LONG, make_floating(1e300, 0), integer(0, ul, FORM_HEX)},
        // Left open by the model; see the notes in constants.cpp.
        {TYPE_FLOAT, int_value(3), make_floating(3.0, CONST_UNSIGNED)},
        {TYPE_FLOAT, uint_value(0xFFFFFFFFu), make_floating(4294967296.0, CONST_UNSIGNED)},
        {TYPE_LONG_LONG, make_floating(-2.5, 0), integer(static_cast<uint64_t>(-2), ul, FORM_DECIMAL)},
        {TYPE_LONG_LONG, make_floating(1e300, 0), integer(0x8000000000000000ull, ul, FORM_DECIMAL)},
        {TYPE_COMPLEX, int_value(2), make_complex(2.0, 0.0)},
        {TYPE_DOUBLE | TYPE_COMPLEX, make_floating(0.1, 0), make_complex(0.1f, 0.0)},
        {TYPE_IMAGINARY, make_complex(1.0, 2.0), make_complex(0.0, 2.0)},
        {TYPE_INT, make_complex(7.5, 2.0), int_value(7)},
    };
    // Each case builds its own specifiers node, and a failure reports the bits and the operand.
    for (const Case& c : cases) {
        SyntaxNode* type = tree.specifiers(c.type_bits);
        EXPECT_EQ(describe(apply_cast(type, c.operand)), describe(c.expected))
            << "type bits 0x" << std::hex << c.type_bits << " operand " << describe(c.operand);
    }
}

// A cast to a pointer, array or function type gives FORM_ADDRESS. It keeps the operand's value and
// imag, so the element size 9 set on the operand survives the cast.
TEST_F(ConstantFixture, CastToADerivedTypeMakesAnAddress) {
    SyntaxNode* char_pointer = tree.pointer(tree.specifiers(TYPE_CHAR));
    ConstValue operand = long_value(0x1000);
    operand.imag = 9;
    EXPECT_EQ(describe(apply_cast(char_pointer, operand)), describe([] {
                  ConstValue v = make_integer(0x1000, 0, FORM_ADDRESS);
                  v.imag = 9;
                  return v;
              }()));
    // An array type also produces an address, even from a plain int operand.
    EXPECT_EQ(apply_cast(tree.array(tree.specifiers(TYPE_INT), 3), int_value(5)).form, FORM_ADDRESS);
    // A function type produces an address even from a floating operand.
    EXPECT_EQ(apply_cast(tree.function(tree.specifiers(TYPE_INT)), make_floating(1.5, 0)).form, FORM_ADDRESS);
    // An empty operand stays empty whether the target type is derived or a plain specifier.
    EXPECT_EQ(describe(apply_cast(char_pointer, ConstValue{})), describe(ConstValue{}));
    EXPECT_EQ(describe(apply_cast(tree.specifiers(TYPE_CHAR), ConstValue{})), describe(ConstValue{}));
}

// Traces nested casts and signs. (unsigned char)-1 is 255, and (short)0x10000 keeps only the low
// 16 bits, which are 0. -(long)3 is -3 in the long class, so 255 - (-3) gives 258 as a long.
TEST_F(ConstantFixture, EvaluatesNestedCastsAndSigns) {
    // (unsigned char)-1 + (short)0x10000 - -(long)3
    SyntaxNode* expression = tree.binary(
        NODE_ADD_COMPARE, '-',
        tree.add(tree.cast(tree.specifiers(TYPE_UNSIGNED | TYPE_CHAR), tree.unary(NODE_SIGN, '-', tree.integer(1))),
                 tree.cast(tree.specifiers(TYPE_SHORT), tree.integer(0x10000, 0, FORM_HEX))),
        tree.unary(NODE_SIGN, '-', tree.cast(tree.specifiers(TYPE_LONG), tree.integer(3))));
    EXPECT_EQ(describe(evaluate_constant(expression)), describe(long_value(258)));
}

// low_word returns the low 32 bits read as a signed number. The empty value reads as 0,
// 0x1FFFFFFFF reads as -1, and 40000 stays 40000 because no 16-bit narrowing applies here.
TEST(LowWord, ReadsTheLow32BitsSigned) {
    EXPECT_EQ(low_word(ConstValue{}), 0);
    EXPECT_EQ(low_word(make_integer(0x1FFFFFFFFull, CONST_UNSIGNED | CONST_LONG, FORM_HEX)), -1);
    EXPECT_EQ(low_word(int_value(40000)), 40000);
}

}  // namespace
}  // namespace tarnwick

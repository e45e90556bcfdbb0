// Values of constant expressions in the header.
//
// The front end does not fold constants while parsing; consumers (array sizes,
// bit-field widths, the printers) ask for a value on demand. The arithmetic
// follows a fixed model of the C types: "int" works on its low 16 bits,
// "long" on 32 bits, "unsigned long" on all 64 bits, floating values in
// single precision unless they are long double, complex values in single
// precision.
#pragma once

#include <cstdint>
#include <functional>

#include "frontend/tree.h"

namespace tarnwick {

// ConstValue::form: how the value was written or computed. Any form not named
// here (2, 8, 10, 16) is an integer in that base.
constexpr uint8_t FORM_NONE = 0;  // no value
constexpr uint8_t FORM_CHAR = 1;
constexpr uint8_t FORM_BINARY = 2;  // also the form of comparison results
constexpr uint8_t FORM_OCTAL = 8;
constexpr uint8_t FORM_DECIMAL = 10;
constexpr uint8_t FORM_HEX = 16;
constexpr uint8_t FORM_FLOATING = 21;
constexpr uint8_t FORM_COMPLEX = 42;
constexpr uint8_t FORM_ADDRESS = 255;

// ConstValue::flags.
constexpr uint8_t CONST_UNSIGNED = 0x1;  // integers; the "f" suffix on floating literals
constexpr uint8_t CONST_LONG = 0x2;      // integers; wide characters; long double

// The value of a constant expression, also the payload of a NODE_CONSTANT
// node and of a CONSTANT token. Form 0 is "no value"; a zeroed record is one.
struct ConstValue {
    uint64_t value = 0;  // integer bits, or the bits of a double (form 21, 42)
    uint64_t imag = 0;   // imaginary part (double bits); for an address its low
                         // 32 bits are the element size
    uint8_t flags = 0;
    uint8_t form = FORM_NONE;
};

static_assert(sizeof(ConstValue) <= NODE_PAYLOAD_BYTES,
              "a constant fits the payload words of its node");

// The ConstValue kept in a NODE_CONSTANT node's payload words.
ConstValue constant_of(const SyntaxNode* node);
// Stores `value` in the payload words; words the value does not use become 0.
void set_constant(SyntaxNode* node, const ConstValue& value);

// Reading and making floating values (the double's bits live in value/imag).
double real_part(const ConstValue& value);
double imaginary_part(const ConstValue& value);
ConstValue make_floating(double value, uint8_t flags);
ConstValue make_complex(double real, double imaginary);
ConstValue make_integer(uint64_t value, uint8_t flags, uint8_t form);

// The value of an expression subtree; "no value" (form 0) for none and for
// everything that is not a literal, an operator or a cast.
ConstValue evaluate_constant(const SyntaxNode* expression);
// As above; `leaf` gives the value of every other operand (a name, a sizeof).
ConstValue evaluate_constant(const SyntaxNode* expression, const std::function<ConstValue(const SyntaxNode*)>& leaf);

// `op` is the tag of NODE_SIGN, NODE_COMPLEMENT or NODE_NOT: a UnaryOperator.
ConstValue apply_unary(const ConstValue& operand, int op);

// `op` is the tag of NODE_MUL_DIV, NODE_INT_OP or NODE_ADD_COMPARE: a BinaryOperator.
// An integer division or remainder by zero and a division of the most
// negative value of a class by -1 give "no value".
ConstValue apply_binary(const ConstValue& left, const ConstValue& right, int op);

// `type_name` is the type name of a cast: a NODE_SPECIFIERS, or the first
// node of an abstract declarator's chain.
ConstValue apply_cast(const SyntaxNode* type_name, const ConstValue& operand);

// Convenience for consumers: the low 32 bits of an integer value, read as a
// signed number (0 for "no value").
int32_t low_word(const ConstValue& value);

}  // namespace tarnwick

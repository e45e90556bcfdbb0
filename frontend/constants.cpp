// Constant expression evaluation with the fixed arithmetic model of the
// header's C types (see constants.h).
#include "frontend/constants.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <vector>

namespace tarnwick {

namespace {

// The classes the unary, binary and cast rules dispatch on; the four integer classes carry the
// widths the header's model gives int, unsigned int, long and unsigned long, and they are told
// apart only by the CONST_UNSIGNED and CONST_LONG flags.
enum class ValueClass { none, address, complex, floating, int16, uint16, long32, ulong64 };

// The form picks the four non-integer classes; any other form (char, binary, octal, decimal, hex)
// is an integer whose class comes from its flags alone. For example flags CONST_LONG give long32,
// and CONST_UNSIGNED | CONST_LONG gives ulong64.
ValueClass class_of(const ConstValue& v) {
    switch (v.form) {
    case FORM_NONE:
        return ValueClass::none;
    case FORM_ADDRESS:
        return ValueClass::address;
    case FORM_COMPLEX:
        return ValueClass::complex;
    case FORM_FLOATING:
        return ValueClass::floating;
    default:
        break;
    }
    // Masking keeps only the two class bits, so other flag bits cannot change the class; both bits
    // set reach the default case.
    switch (v.flags & (CONST_UNSIGNED | CONST_LONG)) {
    case 0:
        return ValueClass::int16;
    case CONST_UNSIGNED:
        return ValueClass::uint16;
    case CONST_LONG:
        return ValueClass::long32;
    default:
        return ValueClass::ulong64;
    }
}

// memcpy reinterprets the 64 stored bits as a double without the aliasing problems of a pointer
// cast; floating and complex values keep their doubles in value and imag this way.
double double_from_bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t bits_from_double(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

bool is_comparison_or_logical(int op) {
    switch (op) {
    case OP_LESS:
    case OP_GREATER:
    case OP_LESS_EQUAL:
    case OP_GREATER_EQUAL:
    case OP_EQUAL:
    case OP_NOT_EQUAL:
    case OP_LOGICAL_AND:
    case OP_LOGICAL_OR:
        return true;
    default:
        return false;
    }
}

// A comparison or logical result is the int-class integer 0 or 1 (flags 0), in FORM_BINARY as the
// header describes.
ConstValue truth(bool holds) { return make_integer(holds ? 1 : 0, 0, FORM_BINARY); }

// A default-built record has form FORM_NONE, which class_of reads as none, so apply_unary,
// apply_binary and apply_cast all pass it on as "no value".
ConstValue no_value() { return ConstValue{}; }

// An integer operand taking part in floating arithmetic.
double integer_as_double(const ConstValue& v) {
    // An unsigned operand converts from all 64 stored bits.
    if (v.flags & CONST_UNSIGNED)
        return static_cast<double>(v.value);
    // A signed operand reads its low 32 bits as int32_t: an int value stored as 0xFFFFFFFF (-1
    // after sign extension) gives -1.0, not 4294967295.0.
    return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v.value)));
}

struct ComplexPair {
    double real;
    double imaginary;
};

// A double rounded to single precision. The value passes through a volatile
// float: GCC 12's basic-block vectorizer otherwise merges two adjacent
// double-float-double round trips into one vector move and loses the rounding.
double single_precision(double x) {
    volatile float narrowed = static_cast<float>(x);
    return narrowed;
}

// Promotes either operand of a complex operation to a pair whose imaginary part is 0 unless it is
// complex; an integer operand's stored bits are converted as an unsigned number.
ComplexPair complex_operand(const ConstValue& v) {
    switch (class_of(v)) {
    case ValueClass::complex:
        return {real_part(v), imaginary_part(v)};
    case ValueClass::floating:
        return {real_part(v), 0.0};
    default:
        return {static_cast<double>(v.value), 0.0};
    }
}

// Truncation toward zero of a floating value into integer bits. C leaves
// out-of-range conversions undefined; they give the "integer indefinite"
// value of the x86 conversion instructions instead, and NaN does too.
uint32_t truncate_to_int32(double d) {
    // The exclusive bounds admit every double whose truncation fits int32_t: -2147483648.9
    // truncates to INT32_MIN, while 2147483648.0 falls out. NaN fails both comparisons and so
    // takes the fallback.
    if (d > -2147483649.0 && d < 2147483648.0)
        return static_cast<uint32_t>(static_cast<int32_t>(d));
    return 0x80000000u;
}

// The lower bound excludes -2^63 itself, but the fallback is the same bit pattern that value would
// truncate to, so the result agrees.
uint64_t truncate_to_int64(double d) {
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<uint64_t>(static_cast<int64_t>(d));
    return 0x8000000000000000ull;
}

// The low 32 bits of the value truncated toward zero, read as unsigned; a
// negative value wraps as it does for integers.
uint32_t truncate_to_uint32(double d) {
    // Values in [0, 2^32) convert directly; the rest go through 64-bit truncation and keep its low
    // 32 bits. For example -1.5 gives int64 -1 and then 0xFFFFFFFF, and 2^32 + 5 gives 5.
    if (d >= 0.0 && d < 4294967296.0)
        return static_cast<uint32_t>(d);
    return static_cast<uint32_t>(truncate_to_int64(d));
}

// Address arithmetic scales the integer operand by the element size kept in the low 32 bits of
// imag: an address 100 with element size 4, plus 3, gives 112. Operators other than + and - give
// false for comparisons and no value otherwise.
ConstValue apply_address(const ConstValue& left, const ConstValue& right, int op) {
    uint64_t element_size = left.imag & 0xFFFFFFFFu;
    switch (op) {
    case OP_ADD:
        return make_integer(left.value + right.value * element_size, 0, FORM_ADDRESS);
    case OP_SUBTRACT:
        if (class_of(right) == ValueClass::address)
            return make_integer(left.value - right.value, CONST_LONG, FORM_DECIMAL);
        return make_integer(left.value - right.value * element_size, 0, FORM_ADDRESS);
    default:
        return is_comparison_or_logical(op) ? truth(false) : no_value();
    }
}

// Both operands are narrowed to float before any operation, which is the header's single-precision
// complex model. Division uses ((ac+bd) + (bc-ad)i) / (c^2+d^2): (1+2i)/(1+i) has divisor 2, real
// part 3/2 = 1.5 and imaginary part 1/2 = 0.5. Tags with no complex meaning give 0+0i.
ConstValue apply_complex(const ConstValue& left, const ConstValue& right, int op) {
    ComplexPair l = complex_operand(left);
    ComplexPair r = complex_operand(right);
    float a = static_cast<float>(l.real);
    float b = static_cast<float>(l.imaginary);
    float c = static_cast<float>(r.real);
    float d = static_cast<float>(r.imaginary);
    // The magnitudes are formed in double from the float parts and are used only by the four
    // ordering comparisons.
    double left_magnitude = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
    double right_magnitude = std::sqrt(static_cast<double>(c) * c + static_cast<double>(d) * d);
    switch (op) {
    case OP_ADD:
        return make_complex(a + c, b + d);
    case OP_SUBTRACT:
        return make_complex(a - c, b - d);
    case OP_MULTIPLY: {
        float real = a * c - b * d;
        float imaginary = b * c + a * d;
        return make_complex(real, imaginary);
    }
    case OP_DIVIDE: {
        float divisor = c * c + d * d;
        float real = (a * c + b * d) / divisor;
        float imaginary = (b * c - a * d) / divisor;
        return make_complex(real, imaginary);
    }
    case OP_LESS:
        return truth(left_magnitude < right_magnitude);
    case OP_GREATER:
        return truth(left_magnitude > right_magnitude);
    case OP_LESS_EQUAL:
        return truth(left_magnitude <= right_magnitude);
    case OP_GREATER_EQUAL:
        return truth(left_magnitude >= right_magnitude);
    case OP_EQUAL:
        return truth(a == c && b == d);
    case OP_NOT_EQUAL:
        return truth(a != c && b != d);
    case OP_LOGICAL_AND:
        return truth(a != 0 && b != 0 && c != 0 && d != 0);
    case OP_LOGICAL_OR:
        return truth((a != 0 || c != 0) && (b != 0 || d != 0));
    default:
        return make_complex(0.0, 0.0);
    }
}

// The comparison and logical tags on two operands already read in one class.
template <typename Number>
ConstValue compare(Number l, Number r, int op) {
    switch (op) {
    case OP_LESS:
        return truth(l < r);
    case OP_GREATER:
        return truth(l > r);
    case OP_LESS_EQUAL:
        return truth(l <= r);
    case OP_GREATER_EQUAL:
        return truth(l >= r);
    case OP_EQUAL:
        return truth(l == r);
    case OP_NOT_EQUAL:
        return truth(l != r);
    case OP_LOGICAL_AND:
        return truth(l != 0 && r != 0);
    default:  // OP_LOGICAL_OR
        return truth(l != 0 || r != 0);
    }
}

template <typename Real>
ConstValue floating_operation(Real l, Real r, int op, uint8_t flags) {
    if (is_comparison_or_logical(op))
        return compare(l, r, op);
    switch (op) {
    case OP_ADD:
        return make_floating(static_cast<Real>(l + r), flags);
    case OP_SUBTRACT:
        return make_floating(static_cast<Real>(l - r), flags);
    case OP_MULTIPLY:
        return make_floating(static_cast<Real>(l * r), flags);
    case OP_DIVIDE:
        return make_floating(static_cast<Real>(l / r), flags);
    default:
        return make_floating(0.0, flags);
    }
}

// Mixes an integer operand into floating arithmetic through integer_as_double, then chooses double
// or float for the whole operation.
ConstValue apply_floating(const ConstValue& left, const ConstValue& right, int op) {
    bool left_floating = class_of(left) == ValueClass::floating;
    bool right_floating = class_of(right) == ValueClass::floating;
    double l = left_floating ? real_part(left) : integer_as_double(left);
    double r = right_floating ? real_part(right) : integer_as_double(right);
    // CONST_LONG means long double only on a floating operand; on an integer operand it means
    // long. That is why each test checks floating-ness first: 1.0L + 2 is done in double, while
    // 1.0f + 2L is done in float.
    bool long_double = (left_floating && (left.flags & CONST_LONG)) ||
                       (right_floating && (right.flags & CONST_LONG));
    if (long_double)
        return floating_operation<double>(l, r, op, CONST_LONG);
    // On the float path both operands are rounded to single before the operation, and the result
    // carries flags 0.
    return floating_operation<float>(static_cast<float>(l), static_cast<float>(r), op, 0);
}

// Integer arithmetic on operands already read as the class's signed numbers
// (32 bits for int, unsigned int and long, 64 bits for unsigned long). The
// 16-bit classes read their operands into 32 bits, so their products, sums
// and quotients are not narrowed, and the sign- or zero-extension makes the
// 32-bit right shift, bitwise operators and comparisons act on the 16-bit
// values. Sums, differences, products and left shifts wrap; a division by
// zero or of the most negative number by -1 has no value.
template <typename Signed>
ConstValue integer_operation(Signed l, Signed r, uint64_t shift_count, int op, uint8_t flags, uint8_t form) {
    using Unsigned = std::make_unsigned_t<Signed>;
    constexpr uint64_t width = sizeof(Signed) * 8;
    if (is_comparison_or_logical(op))
        return compare(l, r, op);
    Unsigned ul = static_cast<Unsigned>(l);
    Unsigned ur = static_cast<Unsigned>(r);
    Unsigned result;
    switch (op) {
    case OP_MULTIPLY:
        result = ul * ur;
        break;
    case OP_DIVIDE:
        // The check runs before l / r because dividing the most negative Signed value by -1
        // overflows in C++. With 16-bit operands that value cannot occur; the check matters for
        // long and unsigned long.
        if (r == 0 || (l == std::numeric_limits<Signed>::min() && r == -1))
            return no_value();
        result = static_cast<Unsigned>(l / r);
        break;
    case OP_REMAINDER:
        if (r == 0)
            return no_value();
        // Any remainder by -1 is 0. Answering directly avoids computing INT_MIN % -1, which
        // overflows like the division.
        result = r == -1 ? 0 : static_cast<Unsigned>(l % r);
        break;
    case OP_ADD:
        result = ul + ur;
        break;
    case OP_SUBTRACT:
        result = ul - ur;
        break;
    case OP_SHIFT_LEFT:
        // Shifting a C++ integer by its width or more is undefined, so such counts give 0, which
        // is what shifting out every bit leaves. Shifting the unsigned copy also avoids
        // signed-overflow rules.
        result = shift_count >= width ? 0 : static_cast<Unsigned>(ul << shift_count);
        break;
    case OP_SHIFT_RIGHT:
        // A count beyond the width leaves only the sign, as a run of
        // single-step arithmetic shifts would.
        result = static_cast<Unsigned>(shift_count >= width ? (l < 0 ? -1 : 0) : l >> shift_count);
        break;
    case OP_BIT_AND:
        result = ul & ur;
        break;
    case OP_BIT_OR:
        result = ul | ur;
        break;
    case OP_BIT_XOR:
        result = ul ^ ur;
        break;
    default:
        result = 0;
        break;
    }
    // The Unsigned result is zero-extended into the 64-bit field. A 32-bit class stores -1 as
    // 0xFFFFFFFF, which later readers sign-extend from the low 16 or 32 bits of their class.
    return make_integer(result, flags, form);
}

// Picks the class of the operation the way C's usual conversions rank these types: long wins over
// int, unsigned wins over signed, and both together give unsigned long. For example an int 3 and
// an unsigned long 5 are combined in 64 bits. Signed results are written in decimal and unsigned
// ones in hex.
ConstValue apply_integer(const ConstValue& left, const ConstValue& right, int op) {
    bool either_long = ((left.flags | right.flags) & CONST_LONG) != 0;
    bool either_unsigned = ((left.flags | right.flags) & CONST_UNSIGNED) != 0;
    // The 16- and 32-bit classes use the low 5 bits of the shift count.
    uint64_t short_count = right.value & 31;
    if (!either_long && !either_unsigned) {  // int
        // The low 16 bits are sign-extended: 0xFFFF reads as -1 and 0x8000 as -32768, so
        // comparisons and right shifts behave as they do on 16-bit ints.
        int32_t l = static_cast<int16_t>(static_cast<uint16_t>(left.value));
        int32_t r = static_cast<int16_t>(static_cast<uint16_t>(right.value));
        return integer_operation(l, r, short_count, op, 0, FORM_DECIMAL);
    }
    if (!either_long) {  // unsigned int
        // Zero extension keeps 0xFFFF as 65535, so a signed 32-bit comparison still orders the
        // unsigned 16-bit values correctly.
        int32_t l = static_cast<int32_t>(left.value & 0xFFFFu);
        int32_t r = static_cast<int32_t>(right.value & 0xFFFFu);
        return integer_operation(l, r, short_count, op, CONST_UNSIGNED, FORM_HEX);
    }
    if (!either_unsigned) {  // long
        // long reads the low 32 bits as signed, e.g. 0xFFFFFFFF is -1.
        int32_t l = static_cast<int32_t>(static_cast<uint32_t>(left.value));
        int32_t r = static_cast<int32_t>(static_cast<uint32_t>(right.value));
        return integer_operation(l, r, short_count, op, CONST_LONG, FORM_DECIMAL);
    }
    // unsigned long: all 64 bits, signed division, comparison and right shift
    return integer_operation(static_cast<int64_t>(left.value), static_cast<int64_t>(right.value), right.value, op,
                             CONST_UNSIGNED | CONST_LONG, FORM_HEX);
}

// The four tags NODE_SIGN, NODE_COMPLEMENT and NODE_NOT can carry; apply_unary gives no value for
// any other tag.
bool is_unary_operator(int op) { return op == OP_PLUS || op == OP_MINUS || op == OP_COMPLEMENT || op == OP_NOT; }

// The integer bits a narrowing cast starts from.
uint64_t bits_to_narrow(const ConstValue& v) {
    switch (class_of(v)) {
    case ValueClass::floating:
        return truncate_to_int32(real_part(v));
    case ValueClass::complex:
        return truncate_to_int32(real_part(v));
    default:
        return v.value;
    }
}

// Both parts are rounded to single precision. For an imaginary type the real part is dropped, so
// casting 2+3i to an imaginary type gives 0+3i.
ConstValue cast_to_complex(const ConstValue& v, bool imaginary_only) {
    ComplexPair pair = complex_operand(v);
    return make_complex(imaginary_only ? 0.0 : single_precision(pair.real), single_precision(pair.imaginary));
}

}  // namespace

// The payload is copied byte-wise, so its alignment does not matter; the header's static_assert
// guarantees that a ConstValue fits in it.
ConstValue constant_of(const SyntaxNode* node) {
    ConstValue value;
    std::memcpy(&value, node_payload(node), sizeof value);
    return value;
}

void set_constant(SyntaxNode* node, const ConstValue& value) {
    // Zeroing the whole payload first makes the bytes the record does not cover read as 0, as the
    // header promises.
    std::memset(node_payload(node), 0, NODE_PAYLOAD_BYTES);
    std::memcpy(node_payload(node), &value, sizeof value);
}

// real_part is meaningful only for forms 21 and 42; on an integer it reinterprets the integer's
// bits.
double real_part(const ConstValue& value) { return double_from_bits(value.value); }

double imaginary_part(const ConstValue& value) { return double_from_bits(value.imag); }

ConstValue make_floating(double value, uint8_t flags) {
    ConstValue v;
    v.value = bits_from_double(value);
    v.flags = flags;
    v.form = FORM_FLOATING;
    return v;
}

ConstValue make_complex(double real, double imaginary) {
    ConstValue v;
    v.value = bits_from_double(real);
    v.imag = bits_from_double(imaginary);
    v.form = FORM_COMPLEX;
    return v;
}

ConstValue make_integer(uint64_t value, uint8_t flags, uint8_t form) {
    ConstValue v;
    v.value = value;
    v.flags = flags;
    v.form = form;
    return v;
}

// Returning 0 for "no value" lets callers compare two sizes that have no value without checking
// the form first.
int32_t low_word(const ConstValue& value) {
    if (value.form == FORM_NONE)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(value.value));
}

// Dispatches on the operand's class. Each integer class reads its own width and writes a 32-bit
// pattern (ulong64 writes all 64 bits), so the result keeps the operand's class.
ConstValue apply_unary(const ConstValue& operand, int op) {
    if (!is_unary_operator(op))
        return no_value();
    uint64_t bits = operand.value;
    switch (class_of(operand)) {
    case ValueClass::none:
        return no_value();
    case ValueClass::address:
        // An address has a value only under !, which is true for a null address.
        return op == OP_NOT ? truth(bits == 0) : no_value();
    case ValueClass::complex: {
        double a = real_part(operand);
        double b = imaginary_part(operand);
        switch (op) {
        case OP_PLUS:
            return make_complex(a, b);
        case OP_MINUS:
            return make_complex(-a, -b);
        case OP_COMPLEMENT:
            return make_complex(0.0, 0.0);
        default:
            return truth(a == 0.0);
        }
    }
    case ValueClass::floating: {
        double x = real_part(operand);
        if (op == OP_NOT)
            return truth(x == 0.0);
        // long double keeps full double precision for + and -.
        if (operand.flags & CONST_LONG) {
            if (op == OP_COMPLEMENT)
                return make_floating(0.0, CONST_LONG);
            return make_floating(op == OP_MINUS ? -x : x, CONST_LONG);
        }
        if (op == OP_COMPLEMENT)
            return make_floating(0.0, 0);
        // The float class is rounded to single before it is negated, so +x and -x differ only in
        // sign: 0.1 becomes the nearest float to 0.1 either way.
        double single = single_precision(x);
        return make_floating(op == OP_MINUS ? -single : single, 0);
    }
    case ValueClass::int16: {
        // The result is not narrowed back to 16 bits: -(-32768) is stored as 0x00008000 and reads
        // back as -32768 through the int class's 16-bit sign extension.
        int32_t s = static_cast<int16_t>(static_cast<uint16_t>(bits));
        if (op == OP_NOT)
            return truth(s == 0);
        int32_t result = op == OP_MINUS ? -s : op == OP_COMPLEMENT ? ~s : s;
        return make_integer(static_cast<uint32_t>(result), 0, FORM_DECIMAL);
    }
    case ValueClass::uint16: {
        // Negation wraps in 32 bits: -1u is stored as 0xFFFFFFFF, whose low 16 bits are the 65535
        // the unsigned int class reads.
        uint32_t u = static_cast<uint32_t>(bits & 0xFFFFu);
        if (op == OP_NOT)
            return truth(u == 0);
        uint32_t result = op == OP_MINUS ? 0u - u : op == OP_COMPLEMENT ? ~u : u;
        return make_integer(result, CONST_UNSIGNED, FORM_HEX);
    }
    case ValueClass::long32: {
        uint32_t l = static_cast<uint32_t>(bits);
        if (op == OP_NOT)
            return truth(l == 0);
        uint32_t result = op == OP_MINUS ? 0u - l : op == OP_COMPLEMENT ? ~l : l;
        return make_integer(result, CONST_LONG, FORM_DECIMAL);
    }
    case ValueClass::ulong64:
        if (op == OP_NOT)
            return truth(bits == 0);
        return make_integer(op == OP_MINUS ? 0u - bits : op == OP_COMPLEMENT ? ~bits : bits,
                            CONST_UNSIGNED | CONST_LONG, FORM_HEX);
    }
    return no_value();
}

// The order of the tests decides mixed operands: "no value" on either side wins first, then an
// address on the left, then complex on either side, so a float combined with a complex value is
// complex arithmetic; floating comes before integers.
ConstValue apply_binary(const ConstValue& left, const ConstValue& right, int op) {
    ValueClass l = class_of(left);
    ValueClass r = class_of(right);
    if (l == ValueClass::none || r == ValueClass::none)
        return no_value();
    if (l == ValueClass::address)
        return apply_address(left, right, op);
    if (l == ValueClass::complex || r == ValueClass::complex)
        return apply_complex(left, right, op);
    if (l == ValueClass::floating || r == ValueClass::floating)
        return apply_floating(left, right, op);
    return apply_integer(left, right, op);
}

// A null type name leaves the operand unchanged. A type name that is not a specifiers node is a
// declarator chain (a pointer or array type), and the cast keeps the operand's bits as an address
// with its flags cleared.
ConstValue apply_cast(const SyntaxNode* type_name, const ConstValue& operand) {
    ValueClass operand_class = class_of(operand);
    if (operand_class == ValueClass::none)
        return no_value();
    if (type_name == nullptr)
        return operand;
    if (type_name->kind != NODE_SPECIFIERS) {
        ConstValue address = operand;
        address.form = FORM_ADDRESS;
        address.flags = 0;
        return address;
    }
    // The cases match exact type-bit sets; sets not listed fall through to the complex and
    // imaginary tests below.
    uint32_t type_bits = specifier_type_bits(type_name);
    switch (type_bits) {
    case TYPE_CHAR:
    case TYPE_UNSIGNED | TYPE_CHAR:
    case TYPE_INT8:
        // Plain and unsigned char and __int8 keep the low 8 bits without sign: 300 gives 44 and -1
        // gives 255.
        return make_integer(bits_to_narrow(operand) & 0xFFu, 0, FORM_HEX);
    case TYPE_SIGNED | TYPE_CHAR: {
        // signed char sign-extends the low byte: 200 gives -56, stored as 0xFFFFFFC8.
        int32_t narrowed = static_cast<int8_t>(static_cast<uint8_t>(bits_to_narrow(operand)));
        return make_integer(static_cast<uint32_t>(narrowed), 0, FORM_DECIMAL);
    }
    case TYPE_SHORT:
    case TYPE_INT:
    case TYPE_INT16:
    case TYPE_INT32: {
        // short and int are 16 bits in this model, so the low 16 bits are sign-extended: 70000
        // gives 4464 and 40000 gives -25536.
        int32_t narrowed = static_cast<int16_t>(static_cast<uint16_t>(bits_to_narrow(operand)));
        return make_integer(static_cast<uint32_t>(narrowed), 0, FORM_DECIMAL);
    }
    case TYPE_LONG:
        // long keeps the low 32 bits, so a floating 3.7 gives 3.
        return make_integer(static_cast<uint32_t>(bits_to_narrow(operand)), CONST_LONG, FORM_DECIMAL);
    case TYPE_UNSIGNED | TYPE_SHORT:
    case TYPE_UNSIGNED | TYPE_INT:
    case TYPE_INT64:
        return make_integer(bits_to_narrow(operand) & 0xFFFFu, CONST_UNSIGNED | CONST_LONG, FORM_HEX);
    case TYPE_UNSIGNED | TYPE_LONG: {
        // A floating or complex operand goes through truncate_to_uint32, so -1.0 wraps to
        // 0xFFFFFFFF; an integer keeps its low 32 bits.
        uint32_t narrowed = operand_class == ValueClass::floating || operand_class == ValueClass::complex
                                ? truncate_to_uint32(real_part(operand))
                                : static_cast<uint32_t>(operand.value);
        return make_integer(narrowed, CONST_UNSIGNED | CONST_LONG, FORM_HEX);
    }
    case TYPE_LONG_LONG:
        // A floating or complex operand is truncated in 64 bits; an integer operand is returned as
        // it stands.
        if (operand_class == ValueClass::floating || operand_class == ValueClass::complex)
            return make_integer(truncate_to_int64(real_part(operand)), CONST_UNSIGNED | CONST_LONG,
                                FORM_DECIMAL);
        return operand;
    case TYPE_FLOAT:
        if (operand_class == ValueClass::floating || operand_class == ValueClass::complex)
            return make_floating(single_precision(real_part(operand)), CONST_UNSIGNED);
        if (operand_class == ValueClass::address)
            return operand;
        return make_floating(single_precision(integer_as_double(operand)), CONST_UNSIGNED);
    default:
        break;
    }
    // Any other type-bit set with the complex or imaginary bit becomes a single-precision pair;
    // every remaining set returns the operand unchanged.
    if (type_bits & TYPE_COMPLEX)
        return cast_to_complex(operand, false);
    if (type_bits & TYPE_IMAGINARY)
        return cast_to_complex(operand, true);
    return operand;
}

ConstValue evaluate_constant(const SyntaxNode* expression) { return evaluate_constant(expression, nullptr); }

// A bare constant is answered without building the stacks. Otherwise each Step is first expanded
// (operands_done false), pushing itself marked done and then its operands; a done step pops its
// operand's value and applies the operator. For "1-2" the steps become [-(done), 2, 1]; 1 and then
// 2 are pushed as values, and the done step pops 2 and combines it with the 1 below it, giving -1.
ConstValue evaluate_constant(const SyntaxNode* expression, const std::function<ConstValue(const SyntaxNode*)>& leaf) {
    if (expression != nullptr && expression->kind == NODE_CONSTANT)
        return constant_of(expression);

    // Left-nested operator chains ("1+1+1+...") can be arbitrarily deep, so
    // the tree is walked with explicit stacks rather than by recursion.
    struct Step {
        const SyntaxNode* node;
        bool operands_done;
    };
    std::vector<Step> steps;
    std::vector<ConstValue> values;
    steps.push_back({expression, false});
    while (!steps.empty()) {
        Step step = steps.back();
        steps.pop_back();
        const SyntaxNode* node = step.node;
        // A done step finds its last operand's value on top of the value stack, and for a binary
        // node the first operand's value directly beneath it.
        if (step.operands_done) {
            ConstValue operand = values.back();
            values.pop_back();
            switch (node->kind) {
            case NODE_CAST:
                values.push_back(apply_cast(cast_type(node), operand));
                break;
            case NODE_MUL_DIV:
            case NODE_INT_OP:
            case NODE_ADD_COMPARE:
                // The left value is overwritten in place, so the two operand values become one.
                values.back() = apply_binary(values.back(), operand, binary_operator(node));
                break;
            default:
                // NODE_SIGN, NODE_COMPLEMENT and NODE_NOT reach this default.
                values.push_back(apply_unary(operand, unary_operator(node)));
                break;
            }
            continue;
        }
        // A comma expression (or any list) has the value of its last element.
        while (node != nullptr && node->kind == NODE_LIST) {
            const SyntaxNode* cell = node;
            while (list_next(cell) != nullptr)
                cell = list_next(cell);
            node = list_element(cell);
        }
        // A missing subtree (an absent operand or an empty last element) gives "no value", which
        // then passes up through every operator above it.
        if (node == nullptr) {
            values.push_back(no_value());
            continue;
        }
        switch (node->kind) {
        case NODE_CONSTANT:
            values.push_back(constant_of(node));
            break;
        case NODE_SIGN:
        case NODE_COMPLEMENT:
        case NODE_NOT:
            steps.push_back({node, true});
            steps.push_back({operand_of(node), false});
            break;
        case NODE_CAST:
            steps.push_back({node, true});
            steps.push_back({cast_operand(node), false});
            break;
        case NODE_MUL_DIV:
        case NODE_INT_OP:
        case NODE_ADD_COMPARE:
            steps.push_back({node, true});
            steps.push_back({second_operand(node), false});
            // The first operand is pushed last so it is expanded and valued first, leaving its
            // value below the second operand's.
            steps.push_back({first_operand(node), false});
            break;
        default:
            // Names, sizeof and every other node take their value from the caller's leaf function;
            // without one they have no value.
            values.push_back(leaf ? leaf(node) : no_value());
            break;
        }
    }
    // Each expanded subtree leaves exactly one value, so one value remains at the end.
    return values.back();
}

}  // namespace tarnwick

/*
 * Every integer that a literal, operator, cast or leaf yields is re-marked as a long and keeps its
 * low 32 bits. Casts to 32-bit integer types are done here, and all other casts go to the front
 * end's apply_cast. Operators recurse with a depth count, and any other node is handed to the
 * caller's leaf function.
 */
#include "model/target_constants.h"

#include "frontend/layout.h"
#include "model/types.h"

namespace tarnwick {

namespace {

// Nesting past this depth gives no value instead of exhausting the stack.
constexpr int MAX_EXPRESSION_DEPTH = 1000;

bool is_integer(const ConstValue& value) {
    return value.form != FORM_NONE && value.form != FORM_FLOATING && value.form != FORM_COMPLEX &&
           value.form != FORM_ADDRESS;
}

// An int or unsigned int of the front end's model keeps its 32-bit pattern
// as a long or unsigned long.
ConstValue widened(ConstValue value) {
    // Values already marked long, and the floating, complex, address and no-value forms, pass
    // through unchanged.
    if (!is_integer(value) || (value.flags & CONST_LONG)) return value;
    value.value &= 0xFFFFFFFFu;
    value.flags |= CONST_LONG;
    return value;
}

ConstValue cast_for_target(const SyntaxNode* type_name, const ConstValue& operand) {
    const SyntaxNode* type = type_name && type_name->kind == NODE_SPECIFIERS ? resolve_typedefs(type_name) : nullptr;
    // Only a plain arithmetic type (no tag or typedef left after resolving) with an integer
    // operand is cast here; anything else falls through to apply_cast.
    if (type && type->kind == NODE_SPECIFIERS && !referenced_type_of(type) && is_integer(operand)) {
        const uint32_t bits = canonical_type_bits(type_bits_of(type));
        const uint32_t width = bits & ~TYPE_UNSIGNED;
        if (width == TYPE_INT || width == TYPE_LONG || width == TYPE_INT32) {
            const uint8_t flags = (bits & TYPE_UNSIGNED) ? CONST_LONG | CONST_UNSIGNED : CONST_LONG;
            // The operand's form is kept and only its value is cut to 32 bits; unsigned int, for
            // example, gets CONST_LONG and CONST_UNSIGNED.
            return make_integer(operand.value & 0xFFFFFFFFu, flags, operand.form);
        }
    }
    return widened(apply_cast(type_name, operand));
}

ConstValue evaluate(const SyntaxNode* node, const std::function<ConstValue(const SyntaxNode*)>& leaf, int depth) {
    if (depth > MAX_EXPRESSION_DEPTH) return ConstValue{};
    // A comma expression (or any list) has the value of its last element.
    while (node && node->kind == NODE_LIST) {
        const SyntaxNode* cell = node;
        while (list_next(cell)) cell = list_next(cell);
        node = list_element(cell);
    }
    if (!node) return ConstValue{};
    switch (node->kind) {
    case NODE_CONSTANT:
        return widened(constant_of(node));
    case NODE_SIGN:
    case NODE_COMPLEMENT:
    case NODE_NOT:
        return widened(apply_unary(evaluate(operand_of(node), leaf, depth + 1), unary_operator(node)));
    case NODE_CAST:
        return cast_for_target(cast_type(node), evaluate(cast_operand(node), leaf, depth + 1));
    case NODE_MUL_DIV:
    case NODE_INT_OP:
    case NODE_ADD_COMPARE: {
        const ConstValue first = evaluate(first_operand(node), leaf, depth + 1);
        const ConstValue second = evaluate(second_operand(node), leaf, depth + 1);
        return widened(apply_binary(first, second, binary_operator(node)));
    }
    default:
        // Without a leaf function, names and sizeofs have no value.
        return widened(leaf ? leaf(node) : ConstValue{});
    }
}

}  // namespace

ConstValue evaluate_for_target(const SyntaxNode* expression, const std::function<ConstValue(const SyntaxNode*)>& leaf) {
    return evaluate(expression, leaf, 0);
}

}  // namespace tarnwick

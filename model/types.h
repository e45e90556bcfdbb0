// Questions about types: what a typedef name stands for, whether a type is
// plain char, unsigned char or void, and where the specifiers of a chain
// are. resolve_typedefs is the one place that sees through typedef names.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "frontend/tree.h"

namespace tarnwick {

inline uint32_t type_bits_of(const SyntaxNode* specifiers) { return specifier_type_bits(specifiers); }
inline uint32_t qualifier_bits_of(const SyntaxNode* node) {
    return node->kind == NODE_SPECIFIERS ? specifier_qualifiers(node) : pointer_qualifiers(node);
}
inline bool has_name(const SyntaxNode* node) { return node && node_name(node) != nullptr; }

inline bool is_typedef_reference(const SyntaxNode* specifiers) {
    const SyntaxNode* ref = referenced_type_of(specifiers);
    return ref && ref->kind == NODE_DECLARATOR;
}

// Replaces typedef names by the types they name, repeatedly. `each_step`,
// when given, sees every NODE_SPECIFIERS on the way, the last one included.
inline const SyntaxNode* resolve_typedefs(const SyntaxNode* type,
                                          const std::function<void(const SyntaxNode*)>& each_step) {
    // A typedef cannot name itself, but a broken tree must not hang a pass.
    for (int steps = 0; type && steps < 10000; ++steps) {
        if (type->kind != NODE_SPECIFIERS) break;
        if (each_step) each_step(type);
        if (!is_typedef_reference(type)) break;
        type = declarator_type(referenced_type_of(type));
    }
    return type;
}

inline const SyntaxNode* resolve_typedefs(const SyntaxNode* type) { return resolve_typedefs(type, nullptr); }

// As above; `const_seen` is set when a NODE_SPECIFIERS on the way carries "const".
inline const SyntaxNode* resolve_typedefs(const SyntaxNode* type, bool* const_seen) {
    return resolve_typedefs(type, [const_seen](const SyntaxNode* specifiers) {
        if (qualifier_bits_of(specifiers) & QUAL_CONST) *const_seen = true;
    });
}

inline bool is_specifiers_with_bits(const SyntaxNode* type, uint32_t bits) {
    return type && type->kind == NODE_SPECIFIERS && !referenced_type_of(type) && type_bits_of(type) == bits;
}

// Plain char: exactly the keyword "char" (after typedefs).
inline bool is_plain_char(const SyntaxNode* type) { return is_specifiers_with_bits(resolve_typedefs(type), TYPE_CHAR); }
inline bool is_unsigned_char(const SyntaxNode* type) {
    return is_specifiers_with_bits(resolve_typedefs(type), TYPE_UNSIGNED | TYPE_CHAR);
}
inline bool is_void(const SyntaxNode* type) { return is_specifiers_with_bits(resolve_typedefs(type), TYPE_VOID); }

// A wide character: a typedef named wchar_t on the way (the C headers of
// Windows declare "typedef unsigned short wchar_t;", so only the name tells
// it from a number), as through WCHAR.
inline bool is_wide_char(const SyntaxNode* type) {
    bool named_wchar = false;
    resolve_typedefs(type, [&named_wchar](const SyntaxNode* specifiers) {
        const SyntaxNode* typedef_name = referenced_type_of(specifiers);
        if (typedef_name && typedef_name->kind == NODE_DECLARATOR && has_name(typedef_name) &&
            std::strcmp(declarator_name(typedef_name), "wchar_t") == 0) {
            named_wchar = true;
        }
    });
    return named_wchar;
}

inline bool is_type_chain_node(const SyntaxNode* node) {
    return node && (node->kind == NODE_DECLARATOR || node->kind == NODE_POINTER || node->kind == NODE_ARRAY ||
                    node->kind == NODE_FUNCTION || node->kind == NODE_BITFIELD);
}

// The NODE_SPECIFIERS at the bottom of a type chain, or null.
inline const SyntaxNode* bottom_specifiers(const SyntaxNode* type) {
    while (is_type_chain_node(type)) type = chain_next(type);
    return type && type->kind == NODE_SPECIFIERS ? type : nullptr;
}

// True when the first node of the member's type chain is a bit field.
inline bool starts_with_bitfield(const SyntaxNode* item) {
    if (!item) return false;
    if (item->kind == NODE_BITFIELD) return true;
    return item->kind == NODE_DECLARATOR && declarator_type(item) && declarator_type(item)->kind == NODE_BITFIELD;
}

}  // namespace tarnwick

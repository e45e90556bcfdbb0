// The IDL dialect's attributes and marshalling: which way a parameter
// travels and how many elements it carries, the attributes of string and
// buffer members, and the opaque replacements of bit fields and unions.
#include <string>

#include "emit/printer.h"
#include "emit/printer_internal.h"
#include "emit/types.h"
#include "frontend/constants.h"
#include "frontend/layout.h"

namespace tarnwick {

namespace {

bool has_constant_size(const SyntaxNode* array) {
    return array_size(array) && evaluate_constant(array_size(array)).form != FORM_NONE;
}

// "const" of an array element or pointee: a pointer's own qualifier, or for
// specifiers the qualifier on them or on a typedef's specifiers on the way.
bool is_const_element(const SyntaxNode* element) {
    if (!element) return false;
    if (element->kind == NODE_POINTER) return (qualifier_bits_of(element) & QUAL_CONST) != 0;
    if (element->kind != NODE_SPECIFIERS) return false;
    bool const_seen = false;
    resolve_typedefs(element, &const_seen);
    return const_seen;
}

std::string decimal(int32_t value) { return std::to_string(value); }

}  // namespace

void print_parameter_attributes(Printer& p, std::string& out, const SyntaxNode* declarator) {
    const SyntaxNode* type = resolve_typedefs(declarator_type(declarator));
    if (!type) return;
    const RunSettings& settings = p.settings();
    switch (type->kind) {
    case NODE_FUNCTION:
        return;
    case NODE_ARRAY: {
        const bool is_const = is_const_element(array_element(type));
        if (has_constant_size(type)) {
            out += is_const ? "[in] " : "[in, out] ";
            return;
        }
        out += is_const ? "[in, size_is(" : "[in, out, size_is(";
        if (array_size(type)) {
            print_with_precedence(p, out, array_size(type), 0, 0);
        } else {
            report_message(p.diag(), msg::ARRAY_SIZE_NECESSARY, msg::ARRAY_SIZE_NECESSARY_TEXT, &declarator->loc);
        }
        out += ")] ";
        return;
    }
    case NODE_POINTER: {
        const SyntaxNode* pointee = pointer_target(type);
        // For a pointer to pointer the character tests look one level
        // further down. "const" is then that of the pointed-to pointer, which
        // the front end keeps on the first pointer of the chain (the
        // qualifiers written after the leftmost "*").
        const SyntaxNode* resolved = resolve_typedefs(pointee);
        const SyntaxNode* tested = resolved;
        bool is_const = is_const_element(pointee);
        if (resolved && resolved->kind == NODE_POINTER) {
            tested = resolve_typedefs(pointer_target(resolved));
            is_const = (qualifier_bits_of(type) & QUAL_CONST) != 0;
        }
        const std::string strings = decimal(settings.max_string_size);
        const std::string buffers = decimal(settings.max_buffer_size);
        if (is_specifiers_with_bits(tested, TYPE_CHAR)) {
            out += is_const ? "[in, string, unique] " : "[in, out, string, unique, size_is(" + strings + ")] ";
        } else if (is_specifiers_with_bits(tested, TYPE_UNSIGNED | TYPE_CHAR)) {
            out += is_const ? "[in, unique, size_is(" + buffers + ")] "
                            : "[in, out, unique, size_is(" + buffers + ")] ";
        } else {
            out += is_const ? "[in, unique] " : "[in, out, unique] ";
        }
        return;
    }
    default:
        out += "[in] ";
        return;
    }
}

void print_member_attributes(Printer& p, std::string& out, const SyntaxNode* declaration,
                             const SyntaxNode* member_cell) {
    const SyntaxNode* first_cell = declaration_declarators(declaration);
    const SyntaxNode* first = first_cell ? declarator_of(list_element(first_cell)) : nullptr;
    if (!first || first->kind != NODE_DECLARATOR) return;
    const SyntaxNode* pointer = declarator_type(first);
    if (!pointer || pointer->kind != NODE_POINTER) return;
    // A pointer to pointer gets nothing.
    if (pointer_target(pointer) && pointer_target(pointer)->kind == NODE_POINTER) return;
    if (is_plain_char(pointer_target(pointer))) {
        print_indentation(p, out);
        out += "[string, unique] ";
    } else if (is_unsigned_char(pointer_target(pointer))) {
        const std::string length = member_cell ? buffer_member_length(member_cell, first_cell) : "";
        print_indentation(p, out);
        out += "[size_is(" + (length.empty() ? decimal(p.settings().max_buffer_size) : length) + ")] ";
    }
}

void add_bitfield_widths(Printer& p, const SyntaxNode* declaration) {
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
        const SyntaxNode* item = declarator_of(list_element(cell));
        if (!item) continue;
        const SyntaxNode* bitfield = item->kind == NODE_BITFIELD ? item : declarator_type(item);
        if (!bitfield || bitfield->kind != NODE_BITFIELD) continue;
        const int32_t width = low_word(evaluate_constant(bitfield_width(bitfield)));
        p.pending_bitfield_bits += width == 0 ? 32 : width;
    }
}

void flush_bitfield_run(Printer& p, std::string& out, const SourceLocation& where, bool at_list_end) {
    report_message(p.diag(), msg::OWN_MARSHALING_BITFIELD, msg::OWN_MARSHALING_BITFIELD_TEXT, &where);
    const int32_t members = p.pending_bitfield_bits / 32 + 1;
    for (int32_t i = 0; i < members; ++i) {
        if (at_list_end && i > 0) out += "\n";
        print_indentation(p, out);
        out += "int bf" + std::to_string(p.bitfield_counter) + ";";
        ++p.bitfield_counter;
        if (!at_list_end) out += "\n";
    }
    p.pending_bitfield_bits = 0;
}

void print_union_replacement(Printer& p, std::string& out, const SyntaxNode* union_node) {
    report_message(p.diag(), msg::OWN_MARSHALING_UNION, msg::OWN_MARSHALING_UNION_TEXT, &union_node->loc);
    // Tags declared inside the body are visible while it is measured.
    const SyntaxNode* body = struct_body(union_node);
    push_scope(p.front, block_scope(body));
    TypeLayout layout(p.front);
    const int32_t size = type_size(layout, union_node, false);
    if (p.front.scope_level == 0) {
        report_message(p.diag(), msg::NO_MORE_SCOPE, msg::NO_MORE_SCOPE_TEXT, nullptr);
    }
    close_scope(p.front);
    out += "\n";
    print_indentation(p, out);
    out += "{\n";
    ++p.indent_level;
    print_indentation(p, out);
    out += "unsigned char umars[" + std::to_string(size) + "];";
    --p.indent_level;
    out += "\n";
    print_indentation(p, out);
    out += "}";
}

}  // namespace tarnwick

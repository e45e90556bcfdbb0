// The IDL dialect's attributes and marshalling: which way a parameter
// travels and how many elements it carries, the attributes of string and
// buffer members, and the opaque replacements of bit fields and unions, as
// the model decided them.
#include <string>

#include "emit/printer.h"
#include "emit/printer_internal.h"
#include "frontend/constants.h"
#include "model/types.h"

namespace tarnwick {

namespace {

std::string decimal(int32_t value) { return std::to_string(value); }

// "[in, unique, size_is(len)] " for a buffer whose length parameter the
// header names; with an in/out count the DLL's own count comes back.
std::string sized_buffer_attributes(const ParameterModel& parameter) {
    // Only an In parameter counts as read-only here; every other direction gets the "in, out" form
    // and may get length_is as well.
    const bool is_const = parameter.direction == Direction::In;
    // The count is chosen in this order: the narrowed copy's name when the model narrowed the
    // length, otherwise the length parameter's own name, dereferenced when it comes through a
    // pointer. A length `cb` passed as a pointer gives "*cb".
    const std::string count = parameter.length_narrowed ? narrowed_length(parameter)
                              : (parameter.length_through_pointer ? "*" : "") + std::string(node_name(parameter.length));
    std::string text = is_const ? "[in, unique, size_is(" : "[in, out, unique, size_is(";
    text += count + ")";
    // length_is is added only for a writable buffer whose count comes through a pointer. For that
    // `cb` the result is "[in, out, unique, size_is(*cb), length_is(*cb)] ".
    if (parameter.length_through_pointer && !is_const) text += ", length_is(" + count + ")";
    return text + "] ";
}

}  // namespace

// sized_buffer_attributes uses this name as the buffer's count when the model narrowed the length
// parameter. A length named `len` gives "tarnwick_len".
std::string narrowed_length(const ParameterModel& parameter) {
    return "tarnwick_" + std::string(node_name(parameter.length));
}

// Appends either nothing or an attribute prefix that ends with a blank, as chosen by the
// parameter's crossing. The fixed sizes for strings and byte buffers come from the run settings.
void print_parameter_attributes(Printer& p, std::string& out, const ParameterModel& parameter) {
    const RunSettings& settings = p.settings();
    const bool is_const = parameter.direction == Direction::In;
    const std::string strings = decimal(settings.max_string_size);
    const std::string buffers = decimal(settings.max_buffer_size);
    switch (parameter.crossing) {
    case Crossing::Function:
    case Crossing::Ellipsis:
    case Crossing::FormatArguments:
        return;
    case Crossing::Handle:
    case Crossing::Callback:
    case Crossing::Context:
        out += "[in] ";
        return;
    case Crossing::HandlePointer:
        out += is_const ? "[in, unique] " : "[in, out, unique] ";
        return;
    case Crossing::FunctionOut:
        out += "[in, out, unique] ";
        return;
    case Crossing::HandleArray:
        // Unlike SizedBuffer, this uses the length parameter's plain name: there is no narrowing
        // and no dereference.
        out += std::string(is_const ? "[in, unique, size_is(" : "[in, out, unique, size_is(") +
               node_name(parameter.length) + ")] ";
        return;
    case Crossing::SizedBuffer:
        out += sized_buffer_attributes(parameter);
        return;
    case Crossing::FixedArray:
        out += is_const ? "[in] " : "[in, out] ";
        return;
    case Crossing::SizedArray:
        out += is_const ? "[in, size_is(" : "[in, out, size_is(";
        // The size expression is printed with no outer precedence, so it gets no parentheses of
        // its own. Without an expression the attribute stays an empty "size_is()".
        if (parameter.size_expression) print_with_precedence(p, out, parameter.size_expression, 0, 0);
        out += ")] ";
        return;
    case Crossing::String:
        // A read-only string relies on the string attribute alone. A writable one also gets the
        // fixed max_string_size, so a setting of 260 gives "[in, out, string, unique,
        // size_is(260)] ".
        out += is_const ? "[in, string, unique] " : "[in, out, string, unique, size_is(" + strings + ")] ";
        return;
    case Crossing::ByteBuffer:
        out += is_const ? "[in, unique, size_is(" + buffers + ")] " : "[in, out, unique, size_is(" + buffers + ")] ";
        return;
    case Crossing::Pointer:
        out += is_const ? "[in, unique] " : "[in, out, unique] ";
        return;
    case Crossing::Value:
    case Crossing::Structure:
    case Crossing::Union:
        out += "[in] ";
        return;
    }
}

// Only String and ByteBuffer members get a prefix here, printed on its own indentation. The member
// declaration printed after it starts with print_indentation again.
void print_member_attributes(Printer& p, std::string& out, const MemberModel& member) {
    switch (member.crossing) {
    case MemberCrossing::String:
        print_indentation(p, out);
        out += "[string, unique] ";
        return;
    case MemberCrossing::ByteBuffer:
        print_indentation(p, out);
        // A byte buffer member without a length expression from the model falls back to the
        // setting's max_buffer_size.
        out += "[size_is(" + (member.length.empty() ? decimal(p.settings().max_buffer_size) : member.length) + ")] ";
        return;
    case MemberCrossing::AsDeclared:
    case MemberCrossing::PointerSized:
    case MemberCrossing::Bytes:
        return;
    }
}

// Replaces each named declarator with an unsigned char array of the byte count the model gives it.
// Lines are joined by "\n" with no newline after the last.
void print_member_bytes(Printer& p, std::string& out, const SyntaxNode* declaration, const MemberModel& member) {
    size_t index = 0;
    bool first = true;
    // The index advances for every declarator, skipped ones too, so member.bytes is read by
    // position in the declarator list.
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell), ++index) {
        const SyntaxNode* declarator = declarator_of(list_element(cell));
        if (!declarator || declarator->kind != NODE_DECLARATOR || !has_name(declarator) || index >= member.bytes.size() ||
            p.model.is_left_out_of_idl(declarator)) {
            continue;
        }
        if (!first) out += "\n";
        first = false;
        print_indentation(p, out);
        out += std::string("unsigned char ") + p.model.spelled(node_name(declarator)) + "[" +
               decimal(member.bytes[index]) + "];";
    }
}

// Adds each bit field's declared width to the printer's pending run. These widths are summed
// across consecutive bit field declarations until flush_bitfield_run writes them out.
void add_bitfield_widths(Printer& p, const SyntaxNode* declaration) {
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
        const SyntaxNode* item = declarator_of(list_element(cell));
        if (!item) continue;
        const SyntaxNode* bitfield = item->kind == NODE_BITFIELD ? item : declarator_type(item);
        if (!bitfield || bitfield->kind != NODE_BITFIELD) continue;
        const int32_t width = low_word(evaluate_constant(bitfield_width(bitfield)));
        // A zero width counts as a full 32 bits.
        p.pending_bitfield_bits += width == 0 ? 32 : width;
    }
}

void flush_bitfield_run(Printer& p, std::string& out, bool at_list_end) {
    // The run becomes pending/32 + 1 int members. For example, 5 bits give one member and 40 bits
    // give two.
    const int32_t members = p.pending_bitfield_bits / 32 + 1;
    for (int32_t i = 0; i < members; ++i) {
        // At the end of the member list, the lines are separated only, because print_structure
        // adds the final line end. Inside the list, each line carries its own "\n", since the bit
        // field declarations that built the run printed no line of their own.
        if (at_list_end && i > 0) out += "\n";
        print_indentation(p, out);
        // Member names come from a counter shared across runs in one structure; print_structure
        // resets it to 0 after the last run.
        out += "int bf" + std::to_string(p.bitfield_counter) + ";";
        ++p.bitfield_counter;
        if (!at_list_end) out += "\n";
    }
    p.pending_bitfield_bits = 0;
}

// Replaces a union's body with one opaque byte array of the size the model computes, inside its
// own brace block: "{", the array one level deeper, then "}".
void print_union_replacement(Printer& p, std::string& out, const SyntaxNode* union_node) {
    out += "\n";
    print_indentation(p, out);
    out += "{\n";
    ++p.indent_level;
    print_indentation(p, out);
    out += "unsigned char umars[" + std::to_string(p.model.union_size(union_node)) + "];";
    --p.indent_level;
    out += "\n";
    print_indentation(p, out);
    out += "}";
}

}  // namespace tarnwick

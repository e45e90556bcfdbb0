// Types without names: as a cast writes them (print_abstract_type) and as
// the server's log line shows their values (print_value_format).
#include <string>

#include "emit/printer.h"
#include "emit/printer_internal.h"
#include "frontend/constants.h"
#include "model/types.h"

namespace tarnwick {

namespace {

// Writes the parameter types inside parentheses, without names. A function declared with no
// parameters gets "()", and a list cell without an element stands for the variadic tail and prints
// "...".
void print_abstract_parameters(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options) {
    out += "(";
    if (!has_no_parameters(function)) {
        bool first = true;
        for (const SyntaxNode* cell = block_first(function_parameters(function)); cell; cell = list_next(cell)) {
            if (!first) out += ", ";
            first = false;
            if (list_element(cell)) {
                print_abstract_type(p, out, list_element(cell), options);
            } else {
                out += "...";
            }
        }
    }
    out += ")";
}

// Conversions for the type keywords of a NODE_SPECIFIERS; "signed" does not
// count. A lone "unsigned" is unsigned int and no keyword at all is int, as
// the compiler reads them, so that every scalar the log passes has its
// conversion.
const char* keyword_format(uint32_t bits) {
    // Explicit "signed" is dropped first so "signed int" and "int" take the same case; "unsigned"
    // is kept apart and only changes the chosen conversion.
    bits &= ~TYPE_SIGNED;
    const uint32_t without_unsigned = bits & ~TYPE_UNSIGNED;
    const bool is_unsigned = (bits & TYPE_UNSIGNED) != 0;
    switch (without_unsigned) {
    case TYPE_CHAR:
        return is_unsigned ? "%x" : "%c";
    case 0:
    case TYPE_SHORT:
    case TYPE_INT:
    case TYPE_SHORT | TYPE_INT:
    case TYPE_LONG:
    case TYPE_LONG | TYPE_INT:
    case TYPE_INT8:
    case TYPE_INT16:
    case TYPE_INT32:
        return is_unsigned ? "%x" : "%d";
    case TYPE_BOOL:
        return is_unsigned ? "" : "%d";
    case TYPE_FLOAT:
    case TYPE_DOUBLE:
    case TYPE_LONG | TYPE_FLOAT:
        return is_unsigned ? "" : "%g";
    case TYPE_LONG | TYPE_DOUBLE:
        return is_unsigned ? "" : "%lg";
    case TYPE_LONG_LONG:
    case TYPE_LONG_LONG | TYPE_INT:
    case TYPE_INT64:
        return is_unsigned ? "%llx" : "%lld";
    default:
        break;
    }
    // Any unsigned combination not listed above, such as unsigned float, has no conversion and
    // yields the empty string.
    if (is_unsigned) return "";
    // An imaginary type whose remaining bits name float, double, long double or nothing is shown
    // as "I*%g"; a complex one of those bases is shown as "(%g+I*%g)", which takes two arguments.
    if (bits & TYPE_IMAGINARY) {
        const uint32_t rest = bits & ~TYPE_IMAGINARY;
        if (rest == 0 || rest == TYPE_FLOAT || rest == TYPE_DOUBLE || rest == (TYPE_LONG | TYPE_DOUBLE)) return "I*%g";
    }
    if (bits & TYPE_COMPLEX) {
        const uint32_t rest = bits & ~TYPE_COMPLEX;
        if (rest == 0 || rest == TYPE_FLOAT || rest == TYPE_DOUBLE || rest == (TYPE_LONG | TYPE_DOUBLE)) {
            return "(%g+I*%g)";
        }
    }
    return "";
}

void print_structure_format(Printer& p, std::string& out, const SyntaxNode* structure) {
    out += "{ ";
    // A union's members overlap, so no per-member conversions are written; a placeholder text
    // stands in, as it does for a struct without a body.
    if (structure->tag == TAG_UNION) {
        out += " -union- ";
    } else if (!struct_body(structure)) {
        out += " -incomplete struct- ";
    } else {
        bool first = true;
        for (const SyntaxNode* member = block_first(struct_body(structure)); member; member = list_next(member)) {
            const SyntaxNode* declaration = list_element(member);
            if (!declaration || declaration->kind != NODE_DECLARATION) continue;
            // Each declarator of a member declaration gets its own conversion, comma-separated, so
            // "int a, b;" yields two entries.
            for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
                if (!first) out += ", ";
                first = false;
                print_value_format(p, out, declarator_of(list_element(cell)));
            }
        }
    }
    out += " }";
}

// `stars`: the pointer levels met on the way down to the base type, which
// are written after it.
void print_abstract_levels(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions options, int stars) {
    // Pointer levels are counted on the way down and written after the base type, so "char**"
    // reaches the specifiers with stars 2 and prints "char" then "**".
    if (!type) return;
    switch (type->kind) {
    case NODE_DECLARATOR: print_abstract_levels(p, out, declarator_type(type), options, stars); return;
    case NODE_POINTER: {
        const SyntaxNode* pointee = pointer_target(type);
        if (pointee && pointee->kind == NODE_ARRAY) {
            // With PRINT_NO_RESULT_STARS the pointer and every array level under it are dropped
            // and only the element type is printed: a pointer to int[8] at stars 0 prints just
            // "int".
            if (options & PRINT_NO_RESULT_STARS) {
                while (pointee && pointee->kind == NODE_ARRAY) pointee = array_element(pointee);
                print_abstract_levels(p, out, pointee, options, stars);
            } else {
                // A pointer to an array needs the declarator's parentheses.
                print_node(p, out, type, options);
            }
            return;
        }
        print_abstract_levels(p, out, pointee, options, stars + 1);
        return;
    }
    case NODE_ARRAY: print_node(p, out, type, options); return;
    case NODE_FUNCTION:
        // Only with pointer levels is the result written. For two levels over a function returning
        // int that takes a char, this gives "int", "(**)", then "(char)". Without pointer levels
        // just the parameter list is printed.
        if (stars > 0) {
            // A pointer to a function is written in full: result (*)(parameters).
            print_abstract_levels(p, out, function_result(type), options, 0);
            out += "(";
            out.append(static_cast<size_t>(stars), '*');
            out += ")";
        }
        print_abstract_parameters(p, out, type, options);
        return;
    case NODE_STRUCT:
    case NODE_ENUM:
        // The tag name goes through the model's spelling; an unnamed struct or enum prints only
        // its stars.
        if (has_name(type)) out += p.model.spelled(node_name(type));
        out.append(static_cast<size_t>(stars), '*');
        return;
    case NODE_SPECIFIERS:
        print_specifiers(p, out, type, options);
        out.append(static_cast<size_t>(stars), '*');
        return;
    default:
        return;
    }
}

}  // namespace

void print_abstract_type(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions options) {
    print_abstract_levels(p, out, type, options, 0);
}

void print_value_format(Printer& p, std::string& out, const SyntaxNode* type) {
    if (!type) {
        out += "-undefined type-";
        return;
    }
    switch (type->kind) {
    case NODE_DECLARATOR:
        print_value_format(p, out, declarator_type(type));
        return;
    case NODE_POINTER: {
        // The target is resolved through typedefs before testing. A pointer to char, or a pointer
        // to a pointer to char, is shown as a quoted string; the backslashes keep the quotes
        // escaped inside the generated C string literal. Every other pointer is shown as an
        // address.
        const SyntaxNode* pointee = resolve_typedefs(pointer_target(type));
        const SyntaxNode* further = pointee && pointee->kind == NODE_POINTER ? resolve_typedefs(pointer_target(pointee)) : nullptr;
        if (is_specifiers_with_bits(pointee, TYPE_CHAR) || is_specifiers_with_bits(further, TYPE_CHAR)) {
            out += "\\\"%s\\\"";
        } else {
            out += "0x%p";
        }
        return;
    }
    case NODE_BITFIELD:
        out += "-bitfield-";
        return;
    case NODE_ARRAY: {
        out += "{";
        if (!array_size(type)) {
            out += " -variable size array- ";
        } else {
            // The size expression is evaluated and its low word taken as the count. A count of
            // zero or less prints "{}".
            const int32_t count = low_word(evaluate_constant(array_size(type)));
            for (int32_t i = 0; i < count; ++i) {
                // At most 65 element conversions are written (indices 0 to 64); a larger array
                // then ends in "...", so a huge array cannot flood the format.
                if (i == 65) {
                    out += "...";
                    break;
                }
                print_value_format(p, out, array_element(type));
                if (i + 1 < count) out += ", ";
            }
        }
        out += "}";
        return;
    }
    case NODE_FUNCTION:
        out += " (";
        if (!has_no_parameters(type)) {
            bool first = true;
            for (const SyntaxNode* cell = block_first(function_parameters(type)); cell; cell = list_next(cell)) {
                // Cells without an element (the variadic tail) and the va_list of a printf-style
                // function are skipped, since the log has no value to show for them.
                if (!list_element(cell) || is_format_va_list(p.model, type, list_element(cell))) continue;
                if (!first) out += ", ";
                first = false;
                print_value_format(p, out, list_element(cell));
            }
        }
        out += ") ";
        // Only a non-void result adds "-> " and its conversion after the parameter conversions.
        if (!is_void(function_result(type))) {
            out += "-> ";
            print_value_format(p, out, function_result(type));
        }
        return;
    case NODE_STRUCT:
        print_structure_format(p, out, type);
        return;
    case NODE_ENUM:
        out += "%d";
        return;
    case NODE_SPECIFIERS: {
        // A typedef name is followed to its declarator's type, and a struct or enum reference to
        // that type. Only plain keyword types reach keyword_format.
        const SyntaxNode* referenced = referenced_type_of(type);
        if (referenced && referenced->kind == NODE_DECLARATOR) {
            print_value_format(p, out, declarator_type(referenced));
        } else if (referenced && (referenced->kind == NODE_STRUCT || referenced->kind == NODE_ENUM)) {
            print_value_format(p, out, referenced);
        } else {
            out += keyword_format(type_bits_of(type));
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace tarnwick

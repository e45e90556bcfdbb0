// The recursive printer: lists, expressions, constants, statements,
// declarations, declarators, specifiers, structures and enumerations, in the
// C dialect and in the IDL dialect.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <functional>

#include "emit/printer.h"
#include "emit/printer_internal.h"
#include "frontend/constants.h"
#include "model/types.h"

namespace tarnwick {

namespace {

// An initializer is an assignment expression and a constant expression a
// conditional one: a comma expression in their place keeps its parentheses.
constexpr char INITIALIZER_PRECEDENCE = 'a';
// Matches NODE_CONDITIONAL's letter, so an assignment or comma expression inside a case label,
// enumerator value or bit field width is printed in parentheses.
constexpr char CONSTANT_EXPRESSION_PRECEDENCE = 'b';

// Precedence letters: a later letter binds tighter; 0 means never
// parenthesised.
char precedence_letter(const SyntaxNode* node) {
    // Maps an expression node to the letter that decides parenthesising. Comparisons sit between
    // the logical and bitwise operators. Any other ADD_COMPARE operator gets 'k', and any other
    // INT_OP operator shares NODE_MUL_DIV's 'l'.
    switch (node->kind) {
    case NODE_LIST:
        // A comma list gets '_', below assignment's 'a', so it is the first to be parenthesised.
        // Every other list kind is never parenthesised.
        return node->tag == LIST_EXPRESSIONS ? '_' : 0;
    case NODE_ASSIGN:
    case NODE_ASSIGN_MUL_DIV:
    case NODE_ASSIGN_INT_OP:
        return 'a';
    case NODE_CONDITIONAL:
        return 'b';
    case NODE_ADD_COMPARE:
        switch (binary_operator(node)) {
        case OP_LOGICAL_OR: return 'c';
        case OP_LOGICAL_AND: return 'd';
        case OP_EQUAL:
        case OP_NOT_EQUAL: return 'h';
        case OP_LESS:
        case OP_GREATER:
        case OP_LESS_EQUAL:
        case OP_GREATER_EQUAL: return 'i';
        default: return 'k';
        }
    case NODE_INT_OP:
        switch (binary_operator(node)) {
        case OP_BIT_OR: return 'e';
        case OP_BIT_XOR: return 'f';
        case OP_BIT_AND: return 'g';
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT: return 'j';
        default: return 'l';
        }
    case NODE_MUL_DIV:
        return 'l';
    case NODE_PREFIX_STEP:
    case NODE_ADDRESS:
    case NODE_INDIRECT:
    case NODE_SIGN:
    case NODE_COMPLEMENT:
    case NODE_NOT:
    case NODE_POINTER:
        return 'm';
    case NODE_SIZEOF:
    case NODE_CAST:
        return 'n';
    case NODE_SUBSCRIPT:
    case NODE_CALL:
    case NODE_ARROW:
    case NODE_DOT:
    case NODE_ARRAY:
    case NODE_FUNCTION:
        return 'o';
    case NODE_POSTFIX_STEP:
        return 'p';
    default:
        return 0;
    }
}

// The parser keeps every expression of the grammar's "expression" rule as a
// LIST_EXPRESSIONS list, also a single operand in parentheses. Only a list
// of two or more operands is a comma expression; a single operand stands for
// itself.
bool is_single_operand_list(const SyntaxNode* node) {
    // This test requires a LIST_EXPRESSIONS cell with an element and no next cell.
    return node->kind == NODE_LIST && node->tag == LIST_EXPRESSIONS && !list_next(node) && list_element(node);
}

bool is_declarator_kind(const SyntaxNode* node) {
    return node->kind == NODE_POINTER || node->kind == NODE_ARRAY || node->kind == NODE_FUNCTION ||
           node->kind == NODE_BITFIELD;
}

// The text of an operator whose tag is not already its one character.
const char* binary_operator_text(BinaryOperator op) {
    // A null result tells the caller to print the operator tag itself as one character.
    switch (op) {
    case OP_LESS_EQUAL: return "<=";
    case OP_GREATER_EQUAL: return ">=";
    case OP_LOGICAL_AND: return "&&";
    case OP_LOGICAL_OR: return "||";
    case OP_EQUAL: return "==";
    case OP_NOT_EQUAL: return "!=";
    case OP_SHIFT_LEFT: return "<<";
    case OP_SHIFT_RIGHT: return ">>";
    default: return nullptr;
    }
}

// The default case prints the operator's tag as a character followed by '='.
std::string assignment_operator_text(AssignOperator op) {
    switch (op) {
    case ASSIGN_PLAIN: return "=";
    case ASSIGN_SHIFT_LEFT: return "<<=";
    case ASSIGN_SHIFT_RIGHT: return ">>=";
    case ASSIGN_BIT_OR: return "|=";
    case ASSIGN_BIT_XOR: return "^=";
    default: return std::string(1, static_cast<char>(op)) + "=";
    }
}

// On GCC-compatible compilers, the format attribute has calls checked like printf.
void append_format(std::string& out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void append_format(std::string& out, const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    // Output longer than 127 characters is cut off at the buffer's size by vsnprintf.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}

// One character inside a character constant or string literal. Bytes of
// 128 and above are written as their three octal digits; a short octal escape
// that an octal digit follows is widened to three digits, so the digit does
// not join the escape.
void print_literal_char(std::string& out, int byte, char quote, int next_byte) {
    // Only the low byte is used, so all later tests see a value in 0..255.
    byte &= 0xFF;
    if (byte >= 128) {
        // A high byte becomes its octal escape, e.g. 200 becomes "\310".
        append_format(out, "\\%o", static_cast<unsigned>(byte));
    } else if (byte < 32) {
        std::string escape;
        print_char_escape(escape, byte);
        // An escape from print_char_escape counts as octal when its second character is an octal
        // digit. Byte 1 gives "\1"; if a '5' followed, it would read as "\15", so it becomes
        // "\001".
        const bool octal = escape.size() > 1 && escape[1] >= '0' && escape[1] <= '7';
        if (octal && next_byte >= '0' && next_byte <= '7') {
            append_format(out, "\\%03o", static_cast<unsigned>(byte));
        } else {
            out += escape;
        }
    } else if (byte == quote) {
        out += '\\';
        out += quote;
    } else if (byte == '\\') {
        out += "\\\\";
    } else {
        out += static_cast<char>(byte);
    }
}

void print_floating(std::string& out, double value, uint8_t flags) {
    char text[64];
    // "%G" keeps six significant digits. 3.0 prints "3" and gains ".0"; 1e20 prints "1E+20" and is
    // left alone because of the E.
    std::snprintf(text, sizeof text, "%G", value);
    out += text;
    // "%G" drops the point of an integral value; keep it a floating constant,
    // unless the text already is one (exponent form, infinity, NaN).
    if (std::isfinite(value) && value == std::floor(value) && !std::strpbrk(text, ".EIN")) out += ".0";
    // On a floating constant, the unsigned flag is written as the F suffix.
    if (flags & CONST_UNSIGNED) out += "F";
    if (flags & CONST_LONG) out += "L";
}

// Writes a constant in its source form: character, floating, complex, octal, decimal or
// hexadecimal, with its U and L suffixes.
void print_constant(std::string& out, const SyntaxNode* node) {
    const ConstValue v = constant_of(node);
    switch (v.form) {
    case FORM_NONE:
        return;
    case FORM_CHAR:
        if (v.flags & CONST_LONG) out += "L";
        out += "'";
        // A character constant prints only its low byte. Zero is passed as the next byte, since
        // the closing quote follows and cannot extend an escape.
        print_literal_char(out, static_cast<int>(v.value & 0xFF), '\'', 0);
        out += "'";
        return;
    case FORM_FLOATING:
        print_floating(out, real_part(v), v.flags);
        return;
    case FORM_COMPLEX:
        print_floating(out, real_part(v), v.flags);
        out += " + I * ";
        print_floating(out, imaginary_part(v), v.flags);
        return;
    default:
        break;
    }
    const bool is_unsigned = (v.flags & CONST_UNSIGNED) != 0;
    if (v.form == FORM_OCTAL) {
        // An octal constant is printed with its leading 0, e.g. 8 becomes "010".
        append_format(out, "0%" PRIo64, v.value);
    } else if (v.form == FORM_DECIMAL) {
        if (is_unsigned) {
            append_format(out, "%" PRIu64, v.value);
        } else {
            // A signed decimal reinterprets the 64 bits, so a value with every bit set prints as
            // -1.
            append_format(out, "%" PRId64, static_cast<int64_t>(v.value));
        }
    } else {
        // Every other integer form is printed in lowercase hexadecimal.
        append_format(out, "0x%" PRIx64, v.value);
    }
    if (is_unsigned) out += "U";
    if (v.flags & CONST_LONG) out += "L";
}

void print_string(std::string& out, const SyntaxNode* node) {
    // The L prefix is written only when string_is_wide returns exactly 1.
    if (string_is_wide(node) == 1) out += "L";
    out += "\"";
    const char* bytes = string_bytes(node) ? string_bytes(node) : "";
    for (size_t i = 0; bytes[i] != '\0'; ++i) {
        // Each byte is passed with its successor so an octal escape can be widened. The last byte
        // gets the terminating zero, which never widens one.
        print_literal_char(out, static_cast<unsigned char>(bytes[i]), '"', static_cast<unsigned char>(bytes[i + 1]));
    }
    out += "\"";
}

// Prints a linked list of cells. The first cell's top two tag bits choose the brackets: 0x80 gives
// braces, any other nonzero value gives parentheses, zero gives none. Returns true if brackets or
// any element were printed.
bool print_list(Printer& p, std::string& out, const SyntaxNode* first, PrintOptions options) {
    const uint8_t list_tag = first->tag;
    const char* open = nullptr;
    const char* close = nullptr;
    if ((list_tag & 0xC0) == 0x80) {
        open = "{";
        close = "}";
    } else if (list_tag & 0xC0) {
        open = "(";
        close = ")";
    }
    if (open) out += open;
    bool any = open != nullptr;
    bool previous_printed = false;
    for (const SyntaxNode* cell = first; cell; cell = list_next(cell)) {
        // A separator is written only after a cell that printed something, so skipped elements
        // leave no doubled separators. Bits 0x30 of the cell's tag pick the separator and bit 0x08
        // picks its inline or line-ending form.
        if (cell != first && previous_printed) {
            static const char* const inline_separators[] = {" ", ", ", ", ", "; "};
            static const char* const block_separators[] = {"\n", ",\n", ",\n", ";\n"};
            const int which = (cell->tag & 0x30) >> 4;
            out += (cell->tag & 0x08) ? inline_separators[which] : block_separators[which];
        }
        bool printed = false;
        if (list_element(cell)) {
            printed = print_node(p, out, list_element(cell), options);
        } else if (cell->tag == LIST_PARAMETERS && !list_next(cell)) {
            out += "...";
            printed = true;
        } else if (cell->tag == LIST_INITIALIZERS) {
            out += "0";
            printed = true;
        }
        previous_printed = printed;
        any = any || printed;
    }
    if (close) out += close;
    return any;
}

// A statement one indentation level deeper than the current one.
void print_nested_statement(Printer& p, std::string& out, const SyntaxNode* statement, PrintOptions options) {
    ++p.indent_level;
    print_node(p, out, statement, options);
    --p.indent_level;
}

// if / switch / while: head, then the statement one level deeper.
void print_conditional_statement(Printer& p, std::string& out, const char* keyword, const SyntaxNode* node,
                                 PrintOptions options) {
    // The keyword already contains the opening parenthesis; the ")" is added after the condition.
    print_indentation(p, out);
    out += keyword;
    print_with_precedence(p, out, statement_condition(node), options, 0);
    const SyntaxNode* body = statement_body(node);
    // A statement without a body ends right after its head, as "while (x);".
    if (!body) {
        out += ");";
        return;
    }
    out += ")\n";
    // An else node carries both branches; a missing branch prints as a lone ";".
    if (body->kind == NODE_ELSE) {
        if (else_if_true(body)) {
            print_nested_statement(p, out, else_if_true(body), options);
        } else {
            out += ";";
        }
        out += "\n";
        print_indentation(p, out);
        out += "else\n";
        if (else_if_false(body)) {
            print_nested_statement(p, out, else_if_false(body), options);
        } else {
            out += ";";
        }
        return;
    }
    print_nested_statement(p, out, body, options);
}

// The parts of a for head are printed without their own indentation and ";".
void print_for_part(Printer& p, std::string& out, const SyntaxNode* part, PrintOptions options) {
    if (!part) return;
    if (part->kind == NODE_EXPR_STMT) {
        print_with_precedence(p, out, statement_expression(part), options, 0);
        return;
    }
    if (part->kind == NODE_DECLARATION) {
        // A declaration prints its own indentation and ";". Indentation is zeroed for it, and the
        // ";" is removed, because the for head supplies "; " itself.
        const int8_t saved = p.indent_level;
        p.indent_level = 0;
        std::string text;
        print_node(p, text, part, options);
        p.indent_level = saved;
        if (!text.empty() && text.back() == ';') text.pop_back();
        out += text;
        return;
    }
    print_with_precedence(p, out, part, options, 0);
}

// A label or case: one level less of indentation, its head, then the statement.
void print_labelled(Printer& p, std::string& out, const SyntaxNode* statement, PrintOptions options) {
    // The label or case word was printed one level out by print_outdented; the statement follows
    // on the next line at the current level.
    if (statement) {
        out += ":\n";
        print_node(p, out, statement, options);
    } else {
        out += ": ;";
    }
}

// Indents one level less than the current level, leaving indent_level as it was.
void print_outdented(Printer& p, std::string& out) {
    --p.indent_level;
    print_indentation(p, out);
    ++p.indent_level;
}

// One method per function of the declaration ("int a(void), b(int);" gives
// two); a function that cannot cross gets none.
bool print_methods(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    bool printed = false;
    for (const SyntaxNode* cell = declaration_declarators(node); cell; cell = list_next(cell)) {
        const SyntaxNode* declarator = declarator_of(list_element(cell));
        const SyntaxNode* function_type = function_type_of(declarator);
        // Declarators that are not functions, are left out by the model, or repeat an earlier
        // declaration produce no method.
        if (!function_type || p.model.left_out.count(declarator) || p.model.is_repeated(declarator)) continue;
        const FunctionModel* function = p.model.function_type(function_type);
        if (!function || !function->crosses()) continue;
        if (printed) out += "\n";
        print_indentation(p, out);
        // HRESULT takes the place of the result type. The flag drops the star of the first pointer
        // level the declarator's prefix pass reaches, and print_declarator clears it again after
        // that level.
        p.suppress_next_star = true;
        out += "HRESULT ";
        // With PRINT_SERVER_METHOD, print_specifiers writes only calling conventions and
        // declspecs, not the result's type words.
        if (print_specifiers(p, out, declaration_specifiers(node), options | PRINT_SERVER_METHOD)) out += " ";
        print_node(p, out, declarator, options | PRINT_DECLARATOR_ONLY);
        out += ";";
        printed = true;
    }
    return printed;
}

// A function pointer or a handle (void *, a pointer to an incomplete
// structure) in a structure: its value means nothing in the other process,
// but the structure keeps its layout in both bitnesses: __int3264 is
// pointer-sized on each side.
void print_function_pointer_member(Printer& p, std::string& out, const SyntaxNode* declaration) {
    // All named declarators of the declaration share one "unsigned __int3264" line. Array
    // declarators keep their brackets.
    print_indentation(p, out);
    out += "unsigned __int3264 ";
    bool first = true;
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
        const SyntaxNode* declarator = declarator_of(list_element(cell));
        if (!declarator || declarator->kind != NODE_DECLARATOR || !has_name(declarator) ||
            p.model.is_left_out_of_idl(declarator)) {
            continue;
        }
        if (!first) out += ", ";
        first = false;
        out += p.model.spelled(node_name(declarator));
        const SyntaxNode* type = declarator_type(declarator);
        // array_brackets prints the brackets with no precedence around them, so no stray
        // parenthesis appears.
        if (type && type->kind == NODE_ARRAY) out += array_brackets(p, type, 0);
    }
    out += ";";
}

// True when the specifiers reference a union that has a body.
bool is_union_with_body(const SyntaxNode* specifiers) {
    const SyntaxNode* referenced = specifiers ? referenced_type_of(specifiers) : nullptr;
    return referenced && referenced->kind == NODE_STRUCT && referenced->tag == TAG_UNION && struct_body(referenced);
}

// True when the specifiers name a typedef that resolves to a structure or union, both being
// NODE_STRUCT.
bool is_structure_typedef(const SyntaxNode* specifiers) {
    if (!specifiers || !is_typedef_reference(specifiers)) return false;
    const SyntaxNode* resolved = resolve_typedefs(specifiers);
    const SyntaxNode* referenced = resolved && resolved->kind == NODE_SPECIFIERS ? referenced_type_of(resolved) : nullptr;
    return referenced && referenced->kind == NODE_STRUCT;
}

// A plain declarator names the specifiers' type directly, with no pointer, array or function level
// between them.
bool is_plain_declarator(const SyntaxNode* declarator, const SyntaxNode* specifiers) {
    return declarator && declarator->kind == NODE_DECLARATOR && has_name(declarator) &&
           declarator_type(declarator) == specifiers;
}

// "typedef enum e {...} E, *PE;": the IDL compiler gives the typedef's
// [v1_enum] to each name it declares and takes it for a pointer to none,
// so the names that are no enumeration follow in typedefs of their own
// that name the first plain one ("typedef E *PE;"). That name, or null when
// the declaration needs no split.
const SyntaxNode* enumeration_alias(const Printer& p, const SyntaxNode* specifiers, const SyntaxNode* first_cell,
                                    PrintOptions options) {
    const SyntaxNode* referenced = referenced_type_of(specifiers);
    // A split applies only to a typedef, in IDL, outside a structure, of an enumeration that
    // defines its enumerators.
    if (!p.idl_mode || (options & PRINT_IN_STRUCTURE) || storage_class(specifiers) != STORAGE_TYPEDEF || !referenced ||
        referenced->kind != NODE_ENUM || !enum_enumerators(referenced)) {
        return nullptr;
    }
    const SyntaxNode* alias = nullptr;
    bool split = false;
    for (const SyntaxNode* cell = first_cell; cell; cell = list_next(cell)) {
        const SyntaxNode* declarator = declarator_of(list_element(cell));
        if (p.model.is_left_out_of_idl(declarator)) continue;
        if (is_plain_declarator(declarator, specifiers)) {
            if (!alias) alias = declarator;
        } else {
            split = true;
        }
    }
    // For "typedef enum e {...} E, *PE;" this returns E. It returns null when every declarator is
    // plain, or when none is.
    return split ? alias : nullptr;
}

// The declarators of a declaration; in IDL without those the model leaves
// out, and with `alias` the plain ones alone.
void print_declarators(Printer& p, std::string& out, const SyntaxNode* first_cell, PrintOptions options,
                       const SyntaxNode* alias) {
    // In C, or when nothing is left out and there is no split, the list prints as print_list
    // prints it.
    if (!p.idl_mode || (p.model.idl_left_out.empty() && !alias)) {
        print_node(p, out, first_cell, options | PRINT_DECLARATOR_ONLY);
        return;
    }
    // The alias's type is the shared specifiers, against which each other declarator is tested for
    // plainness.
    const SyntaxNode* specifiers = alias ? declarator_type(alias) : nullptr;
    bool first = true;
    for (const SyntaxNode* cell = first_cell; cell; cell = list_next(cell)) {
        if (p.model.is_left_out_of_idl(declarator_of(list_element(cell)))) continue;
        if (alias && !is_plain_declarator(declarator_of(list_element(cell)), specifiers)) continue;
        if (!first) out += ", ";
        first = false;
        print_node(p, out, list_element(cell), options | PRINT_DECLARATOR_ONLY);
    }
}

// Prints a declaration with its specifiers and declarators, ending with ";". In IDL, bit field
// runs, model member crossings and function declarations each take a path of their own first.
bool print_declaration(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    const SyntaxNode* specifiers = declaration_specifiers(node);
    const SyntaxNode* first_cell = declaration_declarators(node);
    const SyntaxNode* first = first_cell ? declarator_of(list_element(first_cell)) : nullptr;
    if (p.idl_mode) {
        // A declaration led by a bit field prints nothing and returns false, so print_members
        // writes no line end for it.
        if (starts_with_bitfield(first)) {
            add_bitfield_widths(p, node);
            return false;
        }
        // A named member ends the pending run: its int members are written before this member's
        // line.
        if (p.pending_bitfield_bits != 0 && first && first->kind == NODE_DECLARATOR && has_name(first)) {
            flush_bitfield_run(p, out, false);
        }
        // Member models are looked up only when the caller asks for member attributes, which
        // print_structure does for members of structures but not unions.
        const MemberModel* member = (options & PRINT_IDL_MEMBER_ATTRS) ? p.model.member(node) : nullptr;
        if (member && member->crossing == MemberCrossing::PointerSized) {
            print_function_pointer_member(p, out, node);
            return true;
        }
        if (member && member->crossing == MemberCrossing::Bytes) {
            print_member_bytes(p, out, node, *member);
            return true;
        }
        if (member) print_member_attributes(p, out, *member);
        // A function declaration in IDL becomes one method per crossing function.
        if (first && first->kind == NODE_DECLARATOR && first->tag == NAME_FUNCTION) {
            return print_methods(p, out, node, options);
        }
    }
    print_indentation(p, out);
    print_node(p, out, specifiers, options);
    // An anonymous member's declarator has no name: "union { ... };".
    const bool anonymous = first && first->kind == NODE_DECLARATOR && !has_name(first) && declarator_type(first) == specifiers;
    // The alias is taken before the declarators are printed; print_declarators then prints only
    // the plain ones.
    const SyntaxNode* alias = enumeration_alias(p, specifiers, first_cell, options);
    if (first_cell && !anonymous) {
        out += " ";
        print_declarators(p, out, first_cell, options, alias);
    } else if (p.idl_mode && ((anonymous && is_union_with_body(specifiers)) ||
                              ((anonymous || !first_cell) && p.model.member(node) && is_structure_typedef(specifiers)))) {
        // The IDL compiler takes no unnamed member; the union's bytes, or a
        // structure named by its typedef alone ("INNER;", the Microsoft
        // extension), need no name of the header, so the member gets one of
        // its own.
        out += " tarnwick_u" + std::to_string(p.anonymous_unions++);
    }
    out += ";";
    // With an alias, each non-plain declarator follows in its own typedef naming the alias, as
    // "typedef E *PE;".
    for (const SyntaxNode* cell = alias ? first_cell : nullptr; cell; cell = list_next(cell)) {
        const SyntaxNode* declarator = declarator_of(list_element(cell));
        if (p.model.is_left_out_of_idl(declarator) || is_plain_declarator(declarator, specifiers)) continue;
        out += "\n";
        print_indentation(p, out);
        out += std::string("typedef ") + p.model.spelled_type(node_name(alias)) + " ";
        print_node(p, out, list_element(cell), options | PRINT_DECLARATOR_ONLY);
        out += ";";
    }
    return true;
}


// Prints a named declarator: optional specifiers, the prefix pass (stars and opening parentheses),
// then the suffix pass (name, brackets, parameters, closing parentheses).
bool print_declarator_node(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    if (!(options & PRINT_DECLARATOR_ONLY)) {
        if (!p.idl_mode) {
            print_specifiers(p, out, node, options);
            out += " ";
        } else if (node->tag == NAME_FUNCTION) {
            if (options & PRINT_SERVER_METHOD) {
                out += "HRESULT ";
                p.suppress_next_star = true;
                if (print_specifiers(p, out, node, options)) out += " ";
            }
        } else if (print_specifiers(p, out, node, options)) {
            out += " ";
        }
    }
    // Both passes leave their precedence in current_precedence, so it is restored for whatever
    // comes after the declarator.
    const char saved = p.current_precedence;
    print_declarator(p, out, node, options & ~PRINT_SUFFIX_PASS);
    // The prefix pass ends just before the name, so the server method prefix lands directly in
    // front of the name the suffix pass prints.
    if (options & PRINT_SERVER_METHOD) out += p.names.server_method_prefix;
    print_declarator(p, out, node, options | PRINT_SUFFIX_PASS);
    p.current_precedence = saved;
    return true;
}

// A pointer, array, bit field or function met outside a declarator: a type
// name of a cast or sizeof, an unnamed parameter, a result type. The passes
// start from the surrounding precedence, so an array of pointers stays
// "char *[4]" and a pointer to an array becomes "char (*)[4]".
bool print_type_name(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    if (!(options & PRINT_DECLARATOR_ONLY)) {
        print_specifiers(p, out, node, options);
        out += " ";
    }
    const char saved = p.current_precedence;
    print_declarator(p, out, node, options & ~PRINT_SUFFIX_PASS);
    print_declarator(p, out, node, options | PRINT_SUFFIX_PASS);
    p.current_precedence = saved;
    return true;
}

// The member list as print_list prints it.
void print_members(Printer& p, std::string& out, const SyntaxNode* first, PrintOptions options) {
    // A line end is written only between members that printed something.
    bool previous_printed = false;
    for (const SyntaxNode* cell = first; cell; cell = list_next(cell)) {
        // A member of no bytes leaves no line, nor the line end before one.
        if (p.idl_mode && p.model.leaves_out_declaration(list_element(cell))) continue;
        if (cell != first && previous_printed) out += "\n";
        previous_printed = print_node(p, out, list_element(cell), options);
    }
}

// A tag reference that the IDL file writes by the typedef of the same type:
// one after that typedef, which the IDL compiler reads as a type name.
bool is_tag_by_typedef(const Printer& p, const SyntaxNode* node, PrintOptions options) {
    // Either the model lists this tag node, or, after the declarations, a tag with no body is
    // named by a typedef the model records.
    if (!p.idl_mode) return false;
    if (p.model.tags_by_typedef.count(node)) return true;
    const bool has_body = node->kind == NODE_STRUCT ? struct_body(node) != nullptr : enum_enumerators(node) != nullptr;
    return (options & PRINT_AFTER_DECLARATIONS) && !has_body && has_name(node) &&
           p.model.tags_named_by_typedefs.count(node_name(node));
}

void print_structure(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    if (is_tag_by_typedef(p, node, options)) {
        out += p.model.spelled_type(node_name(node));
        return;
    }
    const bool is_union = node->tag == TAG_UNION;
    // IDL writes every union as a struct. C does so too when PRINT_UNIONS_AS_STRUCTS is given.
    out += (is_union && !p.idl_mode && !(options & PRINT_UNIONS_AS_STRUCTS)) ? "union" : "struct";
    if (tagged_declspec(node) && !p.idl_mode && !(options & PRINT_NO_DECLSPEC)) {
        out += " __declspec(";
        out += tagged_declspec(node);
        out += ")";
    }
    if (has_name(node)) {
        out += " ";
        out += p.model.spelled(node_name(node));
    }
    const SyntaxNode* body = struct_body(node);
    if (!body) return;
    // In IDL a union's body becomes the opaque byte array, so its members are never printed.
    if (is_union && p.idl_mode) {
        print_union_replacement(p, out, node);
        return;
    }
    out += "\n";
    print_indentation(p, out);
    out += "{\n";
    ++p.indent_level;
    // Members print their bit field widths and know they are inside a structure. Only the context
    // options of the surrounding call are kept.
    PrintOptions member_options = context_options(options) | PRINT_BITFIELD_WIDTH | PRINT_IN_STRUCTURE;
    if (!is_union) member_options |= PRINT_IDL_MEMBER_ATTRS;
    print_members(p, out, block_first(body), member_options);
    // A run still pending at the member list's end is written without a trailing line end.
    // Resetting the counter lets the next structure number its members from bf0.
    if (p.idl_mode && p.pending_bitfield_bits != 0) {
        flush_bitfield_run(p, out, true);
        p.bitfield_counter = 0;
    }
    --p.indent_level;
    out += "\n";
    print_indentation(p, out);
    out += "}";
}

void print_enumeration(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    if (is_tag_by_typedef(p, node, options)) {
        out += p.model.spelled_type(node_name(node));
        return;
    }
    // The attribute belongs to the definition; the IDL compiler refuses it
    // on a parameter or result that names the enumeration by its tag, and
    // on a member that defines one (it then crosses in 16 bits, as an
    // enumeration without the attribute does).
    out += (p.idl_mode && enum_enumerators(node) && !(options & PRINT_IN_STRUCTURE)) ? "[v1_enum] enum" : "enum";
    if (tagged_declspec(node) && !p.idl_mode && !(options & PRINT_NO_DECLSPEC)) {
        out += " __declspec(";
        out += tagged_declspec(node);
        out += ")";
    }
    if (has_name(node)) {
        out += " ";
        out += p.model.spelled(node_name(node));
    }
    if (!enum_enumerators(node)) return;
    out += "\n";
    print_indentation(p, out);
    out += "{\n";
    ++p.indent_level;
    print_node(p, out, enum_enumerators(node), context_options(options));
    --p.indent_level;
    out += "\n";
    print_indentation(p, out);
    out += "}";
}

// Prints both operands with the operator between blanks.
bool print_binary(Printer& p, std::string& out, const SyntaxNode* node, const std::string& op, PrintOptions options) {
    const PrintOptions operand_options = context_options(options);
    print_node(p, out, first_operand(node), operand_options);
    out += " ";
    out += op;
    out += " ";
    // Left-associative operators: a right operand of the same precedence
    // needs its parentheses, as in a - (b - c).
    p.right_operand = node->kind == NODE_MUL_DIV || node->kind == NODE_INT_OP || node->kind == NODE_ADD_COMPARE;
    print_node(p, out, second_operand(node), operand_options);
    p.right_operand = false;
    return true;
}

// Prints one node's text, choosing by its kind. Returns whether anything was written; an unknown
// kind writes nothing and returns false.
bool print_node_text(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    const PrintOptions operand = context_options(options);
    switch (node->kind) {
    case NODE_LIST:
        return print_list(p, out, node, options);
    case NODE_CONSTANT:
        print_constant(out, node);
        return true;
    case NODE_STRING:
        print_string(out, node);
        return true;
    case NODE_NAME:
        if (!has_name(node)) return false;
        out += p.model.spelled(node_name(node));
        return true;
    case NODE_SUBSCRIPT:
        print_node(p, out, first_operand(node), operand);
        out += "[";
        print_with_precedence(p, out, second_operand(node), operand, 0);
        out += "]";
        return true;
    case NODE_CALL:
        print_node(p, out, call_function(node), operand);
        out += " (";
        // The arguments are printed under 'a', so a comma expression given as one argument is
        // parenthesised.
        print_with_precedence(p, out, call_arguments(node), operand, 'a');
        out += ")";
        return true;
    case NODE_ARROW:
    case NODE_DOT:
        print_node(p, out, operand_of(node), operand);
        out += node->kind == NODE_ARROW ? "->" : ".";
        if (has_name(node)) out += p.model.spelled(node_name(node));
        return true;
    case NODE_POSTFIX_STEP:
        print_node(p, out, operand_of(node), operand);
        // The step operator's character is printed twice, so '+' gives "++".
        out += static_cast<char>(step_operator(node));
        out += static_cast<char>(step_operator(node));
        return true;
    case NODE_PREFIX_STEP:
        out += static_cast<char>(step_operator(node));
        out += static_cast<char>(step_operator(node));
        print_node(p, out, operand_of(node), operand);
        return true;
    case NODE_ADDRESS:
    case NODE_INDIRECT:
        out += node->kind == NODE_ADDRESS ? "&" : "*";
        print_node(p, out, operand_of(node), operand);
        return true;
    case NODE_SIGN:
    case NODE_COMPLEMENT:
    case NODE_NOT:
        out += static_cast<char>(unary_operator(node));
        print_node(p, out, operand_of(node), operand);
        return true;
    case NODE_SIZEOF: {
        const bool alignment = sizeof_form(node) == ALIGNOF_EXPRESSION || sizeof_form(node) == ALIGNOF_TYPE;
        out += alignment ? "__alignof" : "sizeof";
        // The expression forms print their operand after a blank; the type forms put it in
        // parentheses.
        if (sizeof_form(node) == SIZEOF_EXPRESSION || sizeof_form(node) == ALIGNOF_EXPRESSION) {
            out += " ";
            print_node(p, out, operand_of(node), operand);
        } else {
            out += " (";
            print_with_precedence(p, out, operand_of(node), operand, 'a');
            out += ")";
        }
        return true;
    }
    case NODE_CAST:
        out += "(";
        // The cast's type is printed under 'a' inside its own parentheses; the operand follows at
        // the cast's letter 'n'.
        print_with_precedence(p, out, cast_type(node), operand, 'a');
        out += ") ";
        print_node(p, out, cast_operand(node), operand);
        return true;
    case NODE_MUL_DIV:
    case NODE_INT_OP:
    case NODE_ADD_COMPARE: {
        const char* text = binary_operator_text(binary_operator(node));
        return print_binary(p, out, node, text ? std::string(text) : std::string(1, static_cast<char>(binary_operator(node))),
                            options);
    }
    case NODE_CONDITIONAL: {
        print_node(p, out, first_operand(node), operand);
        out += " ? ";
        // The second operand holds both branches of the conditional.
        const SyntaxNode* inner = second_operand(node);
        if (inner) {
            print_node(p, out, first_operand(inner), operand);
            out += " : ";
            print_node(p, out, second_operand(inner), operand);
        }
        return true;
    }
    case NODE_ASSIGN:
    case NODE_ASSIGN_MUL_DIV:
    case NODE_ASSIGN_INT_OP:
        print_node(p, out, first_operand(node), operand);
        out += " ";
        out += assignment_operator_text(assignment_operator(node));
        out += " ";
        print_node(p, out, second_operand(node), operand);
        return true;
    case NODE_INIT_ITEM:
        if (init_item_designation(node)) {
            print_node(p, out, init_item_designation(node), operand);
            out += " = ";
        }
        print_with_precedence(p, out, init_item_value(node), operand, INITIALIZER_PRECEDENCE);
        return true;
    case NODE_PRAGMA:
        if (pragma_text(node)) out += pragma_text(node);
        return true;
    case NODE_DECLARATOR:
        return print_declarator_node(p, out, node, options);
    case NODE_POINTER:
    case NODE_ARRAY:
    case NODE_BITFIELD:
    case NODE_FUNCTION:
        return print_type_name(p, out, node, options);
    case NODE_SPECIFIERS:
        return print_specifiers(p, out, node, options);
    case NODE_STRUCT:
        print_structure(p, out, node, options);
        return true;
    case NODE_ENUM:
        print_enumeration(p, out, node, options);
        return true;
    case NODE_ENUMERATOR:
        print_indentation(p, out);
        if (has_name(node)) out += p.model.spelled(node_name(node));
        if (enumerator_value(node)) {
            out += " = ";
            print_with_precedence(p, out, enumerator_value(node), operand, CONSTANT_EXPRESSION_PRECEDENCE);
        }
        return true;
    case NODE_INIT_DECLARATOR:
        print_node(p, out, declarator_of(node), options);
        out += " = ";
        print_with_precedence(p, out, init_declarator_initializer(node), operand, INITIALIZER_PRECEDENCE);
        return true;
    case NODE_DECLARATION:
        return print_declaration(p, out, node, options);
    case NODE_EXPR_STMT:
        print_indentation(p, out);
        print_node(p, out, statement_expression(node), operand);
        out += ";";
        return true;
    case NODE_BLOCK:
        // A non-compound block prints its contents without braces or indentation of its own.
        if (node->tag != BLOCK_COMPOUND) return block_first(node) ? print_node(p, out, block_first(node), options) : false;
        print_indentation(p, out);
        out += "{\n";
        ++p.indent_level;
        if (block_first(node)) print_node(p, out, block_first(node), options);
        --p.indent_level;
        out += "\n";
        print_indentation(p, out);
        out += "}";
        return true;
    case NODE_IF:
        print_conditional_statement(p, out, "if (", node, options);
        return true;
    case NODE_SWITCH:
        print_conditional_statement(p, out, "switch (", node, options);
        return true;
    case NODE_WHILE:
        print_conditional_statement(p, out, "while (", node, options);
        return true;
    case NODE_DO:
        print_indentation(p, out);
        out += "do\n";
        print_nested_statement(p, out, statement_body(node), options);
        out += "\n";
        print_indentation(p, out);
        out += "while (";
        print_with_precedence(p, out, statement_condition(node), operand, 0);
        out += ");";
        return true;
    case NODE_FOR: {
        const SyntaxNode* head = for_head(node);
        const SyntaxNode* tail = for_tail(node);
        print_indentation(p, out);
        out += "for (";
        // A missing head leaves both of its parts empty, e.g. "for (; ; )".
        if (head) print_for_part(p, out, for_initialisation(head), operand);
        out += "; ";
        if (head) print_for_part(p, out, for_condition(head), operand);
        out += "; ";
        if (tail) print_with_precedence(p, out, for_step(tail), operand, 0);
        if (tail && statement_body(tail)) {
            out += ")\n";
            print_nested_statement(p, out, statement_body(tail), options);
        } else {
            out += ");";
        }
        return true;
    }
    case NODE_GOTO:
        print_indentation(p, out);
        out += "goto ";
        // The label name is printed as it stands, without going through the model's spelling.
        if (has_name(node)) out += node_name(node);
        out += ";";
        return true;
    case NODE_CONTINUE:
        print_indentation(p, out);
        out += "continue;";
        return true;
    case NODE_BREAK:
        print_indentation(p, out);
        out += "break;";
        return true;
    case NODE_RETURN:
        print_indentation(p, out);
        if (statement_expression(node)) {
            out += "return ";
            print_with_precedence(p, out, statement_expression(node), operand, 0);
            out += ";";
        } else {
            out += "return;";
        }
        return true;
    case NODE_LABEL:
        // Labels and cases go one level out, then print_labelled writes ":" and the statement.
        print_outdented(p, out);
        if (has_name(node)) out += node_name(node);
        print_labelled(p, out, label_statement(node), options);
        return true;
    case NODE_CASE:
        print_outdented(p, out);
        if (case_value(node)) {
            out += "case ";
            print_with_precedence(p, out, case_value(node), operand, CONSTANT_EXPRESSION_PRECEDENCE);
        } else {
            out += "default";
        }
        print_labelled(p, out, statement_body(node), options);
        return true;
    case NODE_TRY_FINALLY:
        print_indentation(p, out);
        out += "__try\n";
        print_node(p, out, try_block(node), options);
        out += "\n";
        print_indentation(p, out);
        out += "__finally\n";
        print_node(p, out, try_handler(node), options);
        return true;
    case NODE_TRY_EXCEPT: {
        print_indentation(p, out);
        out += "__try\n";
        print_node(p, out, try_block(node), options);
        out += "\n";
        print_indentation(p, out);
        out += "__except";
        const SyntaxNode* handler = try_handler(node);
        // The filter expression is printed only when the handler has one.
        if (handler && except_filter(handler)) {
            out += "( ";
            print_with_precedence(p, out, except_filter(handler), operand, 0);
            out += ") ";
        }
        out += "\n";
        if (handler) print_node(p, out, except_block(handler), options);
        return true;
    }
    case NODE_LEAVE:
        print_indentation(p, out);
        out += "__leave";
        return true;
    case NODE_ASM:
        print_indentation(p, out);
        out += "__asm ";
        if (asm_text(node)) out += asm_text(node);
        return true;
    case NODE_FUNCTION_DEF:
        // The declarator and the body each end with a line end.
        print_node(p, out, definition_declarator(node), options);
        out += "\n";
        print_node(p, out, definition_body(node), options);
        out += "\n";
        return true;
    default:
        return false;
    }
}

// The IDL language spells some C types of the same size its own way:
// _Bool is its one-byte boolean, and it has no __int8 or __int16.
const char* idl_type_keyword(uint32_t bit, const char* c_text) {
    // Swaps the C keyword for the IDL one; every other type bit keeps its C text.
    switch (bit) {
    case TYPE_BOOL: return "boolean";
    case TYPE_INT8: return "char";
    case TYPE_INT16: return "short";
    default: return c_text;
    }
}

// Passes the storage class keyword, if any, to `word`, so the caller's blank handling applies.
void print_storage_class(intptr_t storage, const std::function<void(const char*)>& word) {
    switch (storage) {
    case STORAGE_TYPEDEF: word("typedef"); break;
    case STORAGE_EXTERN: word("extern"); break;
    case STORAGE_STATIC: word("static"); break;
    case STORAGE_AUTO: word("auto"); break;
    case STORAGE_REGISTER: word("register"); break;
    default: break;
    }
}

// Calling conventions, each followed by a blank and preceded by `lead`.
void print_conventions(std::string& out, uint32_t bits, const char* lead) {
    // Each chained append writes the lead and then the convention, so every convention gets its
    // own lead.
    if (bits & QUAL_FASTCALL) (out += lead) += "__fastcall ";
    if (bits & QUAL_STDCALL) (out += lead) += "__stdcall ";
    if (bits & QUAL_CDECL) (out += lead) += "__cdecl ";
    if (bits & QUAL_VECTORCALL) (out += lead) += "__vectorcall ";
    if (bits & QUAL_THISCALL) (out += lead) += "__thiscall ";
    if (bits & QUAL_CLRCALL) (out += lead) += "__clrcall ";
}

// A pointer's declspec, when present and allowed, is written before its calling conventions.
void print_pointer_conventions(std::string& out, const SyntaxNode* pointer, PrintOptions options, bool leading_blank) {
    const uint32_t bits = qualifier_bits_of(pointer);
    const char* lead = leading_blank ? " " : "";
    if ((bits & QUAL_DECLSPEC) && !(options & PRINT_NO_DECLSPEC)) {
        out += lead;
        out += "__declspec(";
        if (pointer_declspec(pointer)) out += pointer_declspec(pointer);
        out += ") ";
    }
    print_conventions(out, bits, lead);
}

}  // namespace

void print_indentation(Printer& p, std::string& out) {
    // Each level indents by two blanks.
    for (int i = 0; i < p.indent_level; ++i) out += "  ";
}

// Prints the node as if it stood under the given precedence letter, restoring the previous letter
// afterwards. A letter of 0 suppresses the node's outer parentheses.
bool print_with_precedence(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options, char letter) {
    const char saved = p.current_precedence;
    p.current_precedence = letter;
    const bool printed = print_node(p, out, node, options);
    p.current_precedence = saved;
    return printed;
}

// The central printer: it decides the parentheses a node needs against the surrounding precedence,
// prints its text, and returns whether anything was written.
bool print_node(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    // The right-operand flag is consumed on entry, so only the operand print_binary passes it to
    // can see it.
    const bool right_operand = p.right_operand;
    p.right_operand = false;
    if (!node) return false;
    if (is_single_operand_list(node)) {
        // A single-operand list hands the flag on to its element, which is then printed in its
        // place.
        p.right_operand = right_operand;
        return print_node(p, out, list_element(node), options);
    }
    // Type nodes take their parentheses from the declarator printer.
    const char letter = is_declarator_kind(node) ? 0 : precedence_letter(node);
    const char outer = p.current_precedence;
    // Parentheses appear when both letters are set and the node binds looser than its context, or
    // equally as a right operand. An addition ('k') under a multiplication ('l') gives "(a + b) *
    // c".
    const bool parenthesised =
        letter && outer && (letter < outer || (right_operand && letter == outer));
    if (parenthesised) out += "(";
    if (letter) p.current_precedence = letter;
    bool printed = print_node_text(p, out, node, options);
    p.current_precedence = outer;
    if (parenthesised) out += ")";
    // Parentheses count as printed output even when the node itself printed nothing.
    return printed || parenthesised;
}

// Prints the type words of the specifiers at the bottom of a type chain, each separated from the
// previous by one blank. Returns whether any word was printed.
bool print_specifiers(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions options) {
    const SyntaxNode* specifiers = bottom_specifiers(type);
    if (!specifiers) return false;
    bool printed = false;
    auto word = [&](const char* text) {
        if (printed) out += " ";
        out += text;
        printed = true;
    };
    // A server method keeps only its conventions and declspec, unless conventions are suppressed
    // as well.
    const bool only_conventions = (options & PRINT_SERVER_METHOD) && !(options & PRINT_NO_CALLCONV);
    if (!only_conventions) {
        // The IDL file declares no objects: of "extern enum e {...} e;" it
        // keeps the type alone.
        const intptr_t storage = storage_class(specifiers);
        // In IDL only typedef is kept. Storage classes are dropped in C as well when conventions
        // are suppressed or for a server method.
        if (!(options & (PRINT_NO_CALLCONV | PRINT_SERVER_METHOD)) && (!p.idl_mode || storage == STORAGE_TYPEDEF)) {
            print_storage_class(storage, word);
        }
        const uint32_t qualifiers = qualifier_bits_of(specifiers);
        // The IDL language knows neither volatile nor restrict; the C
        // compiler's view of a marshalled copy needs neither.
        if ((qualifiers & QUAL_VOLATILE) && !p.idl_mode) word("volatile");
        if (qualifiers & QUAL_CONST) word("const");
        if (qualifiers & QUAL_INLINE) word("inline");
        if (qualifiers & QUAL_MS_INLINE) word("__inline");
        if (qualifiers & QUAL_FORCEINLINE) word("__forceinline");
        if ((qualifiers & QUAL_RESTRICT) && !p.idl_mode) word("restrict");
        const SyntaxNode* referenced = referenced_type_of(specifiers);
        if (referenced && referenced->kind == NODE_DECLARATOR) {
            // A type named by a typedef is printed through the model's type spelling.
            if (has_name(referenced)) word(p.model.spelled_type(node_name(referenced)));
        } else if (referenced && (referenced->kind == NODE_STRUCT || referenced->kind == NODE_ENUM)) {
            if (printed) out += " ";
            // An inline structure or enumeration is printed in full, with the same blank rule as
            // the other words.
            print_node(p, out, referenced, context_options(options));
            printed = true;
        } else {
            static const struct {
                uint32_t bit;
                const char* text;
            } keywords[] = {
                {TYPE_BOOL, "_Bool"},     {TYPE_COMPLEX, "_Complex"}, {TYPE_IMAGINARY, "_Imaginary"},
                {TYPE_VOID, "void"},      {TYPE_SIGNED, "signed"},    {TYPE_UNSIGNED, "unsigned"},
                {TYPE_CHAR, "char"},      {TYPE_SHORT, "short"},      {TYPE_LONG, "long"},
                {TYPE_LONG_LONG, "long long"}, {TYPE_INT, "int"},     {TYPE_DOUBLE, "double"},
                {TYPE_FLOAT, "float"},    {TYPE_INT8, "__int8"},      {TYPE_INT16, "__int16"},
                {TYPE_INT32, "__int32"},  {TYPE_INT64, "__int64"},
            };
            const uint32_t bits = type_bits_of(specifiers);
            const char* complex = complex_type_name(bits);
            if (complex) {
                word(complex);
            } else {
                for (const auto& keyword : keywords) {
                    // Each set bit adds its keyword in table order, so unsigned, long and int give
                    // "unsigned long int".
                    if (bits & keyword.bit) word(p.idl_mode ? idl_type_keyword(keyword.bit, keyword.text) : keyword.text);
                }
            }
            // The IDL compiler takes "signed" only before an integer keyword.
            if ((bits & ~TYPE_SIGNED) == 0 && p.idl_mode) word("int");
        }
    }
    if (!(options & PRINT_NO_CALLCONV)) {
        const uint32_t qualifiers = qualifier_bits_of(specifiers);
        if ((qualifiers & QUAL_DECLSPEC) && !(options & PRINT_NO_DECLSPEC)) {
            // The declspec's text is appended straight after "__declspec(" with no blank between
            // them.
            word("__declspec(");
            if (specifier_declspec(specifiers)) out += specifier_declspec(specifiers);
            out += ")";
        }
        if (qualifiers & QUAL_FASTCALL) word("__fastcall");
        if (qualifiers & QUAL_STDCALL) word("__stdcall");
        if (qualifiers & QUAL_CDECL) word("__cdecl");
        if (qualifiers & QUAL_VECTORCALL) word("__vectorcall");
        if (qualifiers & QUAL_THISCALL) word("__thiscall");
        if (qualifiers & QUAL_CLRCALL) word("__clrcall");
    }
    return printed;
}

// Prints a declarator chain in two passes. The prefix pass walks from the innermost node outward,
// writing stars and opening parentheses. The suffix pass walks from the outermost node inward,
// writing names, brackets, parameter lists and closing parentheses. current_precedence carries the
// state between them.
void print_declarator(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options) {
    if (!node || node->kind == NODE_SPECIFIERS || !is_type_chain_node(node)) return;
    const SyntaxNode* inner = chain_next(node);
    const char letter = precedence_letter(node);
    // With PRINT_NO_RESULT_STARS the result's pointer levels are left out in
    // both passes, so neither pass descends into that result.
    const bool skip_result = node->kind == NODE_FUNCTION && inner && inner->kind == NODE_POINTER &&
                             (options & PRINT_NO_RESULT_STARS);
    if (!(options & PRINT_SUFFIX_PASS)) {
        if (skip_result) {
            if (!(options & PRINT_NO_CALLCONV)) print_pointer_conventions(out, inner, options, false);
        } else {
            print_declarator(p, out, inner, options);
        }
        if (letter) {
            // A looser level inside a tighter one opens a parenthesis. A pointer ('m') reached
            // after an array ('o') writes "(*".
            if (p.current_precedence && letter < p.current_precedence) out += "(";
            p.current_precedence = letter;
        }
        if (node->kind == NODE_POINTER) {
            // The suppression flag drops both the star and its conventions. It is cleared after
            // each node's prefix part, so only the first level reached loses its star.
            if (!p.suppress_next_star && !(options & (PRINT_NO_CALLCONV | PRINT_IDL_PARAM_ATTRS))) {
                print_conventions(out, pointer_conventions(node), "");
            }
            if (!p.suppress_next_star) out += "*";
            if (!(options & (PRINT_NO_CALLCONV | PRINT_IDL_PARAM_ATTRS))) print_pointer_conventions(out, node, options, true);
        }
        p.suppress_next_star = false;
        return;
    }

    if (letter) {
        // The suffix pass closes the parenthesis again. For "char (*)[4]", the pointer leaves 'm',
        // then the array's 'o' writes ")" before "[4]".
        if (p.current_precedence && letter > p.current_precedence) out += ")";
        p.current_precedence = letter;
    }
    const PrintOptions sub = context_options(options);
    switch (node->kind) {
    case NODE_DECLARATOR:
        // "int (__cdecl f)(void)": the convention stays with the DLL's
        // function; the server's method that calls it has its own.
        if (declarator_conventions(node) && !(options & (PRINT_NO_CALLCONV | PRINT_IDL_PARAM_ATTRS | PRINT_SERVER_METHOD))) {
            print_conventions(out, declarator_conventions(node), "");
        }
        // In IDL, a declarator led by a bit field loses its name, since the run's int members
        // replace it.
        if (has_name(node) && !(p.idl_mode && starts_with_bitfield(node))) {
            if (node->tag == NAME_FUNCTION) {
                out += options & PRINT_C_FUNCTION_NAMES ? p.model.c_function_name(node_name(node)) : node_name(node);
            } else {
                out += node->tag == NAME_TYPEDEF ? p.model.spelled_type(node_name(node)) : p.model.spelled(node_name(node));
            }
        }
        break;
    case NODE_BITFIELD:
        // In IDL the widths join the pending run when the member declaration
        // is read; the member itself prints nothing.
        if (!p.idl_mode && (options & PRINT_BITFIELD_WIDTH)) {
            out += ":";
            print_with_precedence(p, out, bitfield_width(node), sub, CONSTANT_EXPRESSION_PRECEDENCE);
        }
        break;
    case NODE_ARRAY:
        out += "[";
        // A size that evaluates as a constant is printed as written. Otherwise the model's count
        // is printed, or nothing when that count is negative.
        if (array_size(node) && evaluate_constant(array_size(node)).form != FORM_NONE) {
            print_with_precedence(p, out, array_size(node), sub, CONSTANT_EXPRESSION_PRECEDENCE);
        } else if (p.model.array_count(node) >= 0) {
            // An enumerator or a sizeof: the IDL compiler would take the
            // array as conformant, so the model's count stands in for it.
            out += std::to_string(p.model.array_count(node));
        }
        out += "]";
        break;
    case NODE_FUNCTION: {
        out += " (";
        const char saved = p.current_precedence;
        // Parameters are printed under 'a', so a comma list among them is parenthesised.
        p.current_precedence = 'a';
        if (options & PRINT_SERVER_METHOD) {
            print_server_method_parameters(p, out, node, options);
        } else if (p.idl_mode) {
            print_idl_method_parameters(p, out, node, options);
        } else {
            print_parameter_list(p, out, node, sub);
        }
        p.current_precedence = saved;
        out += ")";
        // The flag stops the tail recursion below the function, so the result's pointer levels
        // never reach the suffix pass.
        if (skip_result) p.suppress_declarator_tail = true;
        break;
    }
    default:
        break;
    }
    if (!p.suppress_declarator_tail) {
        PrintOptions next = options;
        // Below a non-declarator node the width option is dropped, so only the bit field directly
        // under the named declarator prints its width.
        if (node->kind != NODE_DECLARATOR) next &= ~PRINT_BITFIELD_WIDTH;
        print_declarator(p, out, inner, next);
    }
    // The flag applies to a single level and is cleared on the way out.
    p.suppress_declarator_tail = false;
}

// The suffix pass leaves its precedence behind for the declarator around
// it; brackets printed on their own start from none and leave none.
std::string array_brackets(Printer& p, const SyntaxNode* array, PrintOptions options) {
    // Prints an array's suffix text as a separate string, leaving the caller's precedence
    // untouched.
    std::string text;
    const char saved = p.current_precedence;
    p.current_precedence = 0;
    print_declarator(p, text, array, context_options(options) | PRINT_SUFFIX_PASS);
    p.current_precedence = saved;
    return text;
}

// Prints the IDL file's items with one line end between printed items. An item is either a
// declaration printed in IDL, a C-only declaration wrapped in cpp_quote, or a literal line.
void print_idl_items(Printer& p, std::string& out, const std::vector<IdlItem>& items, PrintOptions options) {
    bool previous_printed = false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0 && previous_printed) out += "\n";
        const IdlItem& item = items[i];
        if (item.declaration && item.c_only) {
            // A second printer over the same settings, names and model prints the declaration in
            // the C dialect.
            Printer c(p.settings_record, p.names, p.model, Dialect::C);
            std::string text;
            // As the C compiler reads it: with the result's pointer levels.
            print_node(c, text, item.declaration, options & ~PRINT_NO_RESULT_STARS);
            print_indentation(p, out);
            out += "cpp_quote(\"";
            // Quotes and backslashes are escaped, and line ends become blanks, so the C text fits
            // on one cpp_quote line.
            for (char ch : text) {
                if (ch == '"' || ch == '\\') out += '\\';
                out += ch == '\n' ? ' ' : ch;
            }
            out += "\")";
            previous_printed = true;
        } else if (item.declaration) {
            previous_printed = print_node(p, out, item.declaration, options);
        } else {
            out += item.quoted_line;
            // An empty quoted line counts as not printed, so no line end follows it.
            previous_printed = !item.quoted_line.empty();
        }
    }
}

void print_parameter_list(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options) {
    const SyntaxNode* block = function_parameters(function);
    // A function without parameters, or with an empty block, prints nothing between its
    // parentheses.
    if (block && block_first(block)) print_node(p, out, block_first(block), options);
}

// Known control characters and the backslash get their letter escapes. Any other value prints in
// minimal octal, e.g. 27 becomes "\33".
void print_char_escape(std::string& out, int c) {
    switch (c) {
    case 7: out += "\\a"; return;
    case 8: out += "\\b"; return;
    case 9: out += "\\t"; return;
    case 10: out += "\\n"; return;
    case 11: out += "\\v"; return;
    case 12: out += "\\f"; return;
    case 13: out += "\\r"; return;
    case 92: out += "\\\\"; return;
    default: append_format(out, "\\%o", static_cast<unsigned>(c)); return;
    }
}

}  // namespace tarnwick

// What can cross the process boundary and in which form. A pointer the
// caller never looks into travels as a handle, a byte buffer with the count
// its header names, and a function with a callback or a variable argument
// list not at all: such a function keeps only a stub in the wrapper DLL.
#include <cctype>
#include <string>

#include "emit/printer.h"
#include "emit/printer_internal.h"
#include "emit/types.h"
#include "platform/ascii.h"

namespace tarnwick {

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The structure or union a tag reference names: its definition when the
// header has one.
const SyntaxNode* defined_structure(Printer& p, const SyntaxNode* structure) {
    // A structure that has a body, or a tag with no name, is already as defined as it gets; only a
    // named reference without a body is looked up among the tags. When the lookup finds nothing,
    // or finds something that is not a structure, the reference itself is returned and later reads
    // as having no body.
    if (struct_body(structure) || !has_name(structure)) return structure;
    const SyntaxNode* defined = lookup_tag(p.front, NamePair{node_name(structure), node_name_bucket(structure)});
    return defined && defined->kind == NODE_STRUCT ? defined : structure;
}

// DECLARE_HANDLE makes "struct NAME__ { int unused; }".
bool is_declared_handle(const SyntaxNode* structure) {
    // The structure must have exactly one member. No body, no member, or a second member all fail
    // here.
    const SyntaxNode* body = struct_body(structure);
    const SyntaxNode* member = body ? block_first(body) : nullptr;
    if (!member || list_next(member)) return false;
    const SyntaxNode* declaration = list_element(member);
    if (!declaration || declaration->kind != NODE_DECLARATION || !declaration_declarators(declaration)) return false;
    const SyntaxNode* cell = declaration_declarators(declaration);
    const SyntaxNode* declarator = declarator_of(list_element(cell));
    // That one member must declare a single named declarator. Then only the name "unused" with
    // plain int bits marks the handle shape, so a real structure that happens to hold one int is
    // not taken for a handle.
    if (list_next(cell) || !declarator || declarator->kind != NODE_DECLARATOR || !has_name(declarator)) return false;
    return std::string(declarator_name(declarator)) == "unused" &&
           is_specifiers_with_bits(declarator_type(declarator), TYPE_INT);
}

// A type that resolves to a function counts as well as a pointer to one, since a parameter
// declared with a function type is passed as a pointer.
bool is_function_pointer(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (resolved && resolved->kind == NODE_FUNCTION) return true;
    if (!resolved || resolved->kind != NODE_POINTER) return false;
    const SyntaxNode* pointee = resolve_typedefs(pointer_target(resolved));
    return pointee && pointee->kind == NODE_FUNCTION;
}

// A place for a function pointer ("json_malloc_t *malloc_fn"), which the
// DLL would fill with an address of its own process.
bool points_to_function_pointer(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    return resolved && resolved->kind == NODE_POINTER && is_function_pointer(pointer_target(resolved));
}

// va_list is a typedef of a pointer or a compiler type; its names tell it.
bool is_va_list(const SyntaxNode* type) {
    // The walk follows typedef references one name at a time instead of resolving them at once,
    // because resolving would drop the names that identify va_list. For example, "typedef va_list
    // my_list" fails on my_list and then matches va_list one step later. The cap of 10000 steps
    // ends a chain that would not end on its own.
    for (int steps = 0; type && type->kind == NODE_SPECIFIERS && is_typedef_reference(type) && steps < 10000;
         ++steps) {
        const SyntaxNode* typedef_name = referenced_type_of(type);
        if (has_name(typedef_name)) {
            const std::string name = node_name(typedef_name);
            if (name == "va_list" || name == "__gnuc_va_list" || name == "__builtin_va_list" ||
                name == "__ms_va_list" || name == "__va_list") {
                return true;
            }
        }
        type = declarator_type(typedef_name);
    }
    return false;
}

// A pointer to a handle: the DLL would write a handle into caller memory.
bool is_pointer_to_handle(Printer& p, const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    return resolved && resolved->kind == NODE_POINTER && handle_kind(p, pointer_target(resolved)) != HandleKind::None;
}

// Only bare specifiers that reference no other type pass, and only when every bit is an integer
// bit. "unsigned long" passes, while void, whose bit lies outside the set, fails, and so do
// specifiers with no bits at all.
bool is_integer(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (!resolved || resolved->kind != NODE_SPECIFIERS || referenced_type_of(resolved)) return false;
    const uint32_t bits = type_bits_of(resolved);
    const uint32_t integer_bits = TYPE_CHAR | TYPE_SHORT | TYPE_INT | TYPE_LONG | TYPE_LONG_LONG | TYPE_SIGNED |
                                  TYPE_UNSIGNED | TYPE_INT8 | TYPE_INT16 | TYPE_INT32 | TYPE_INT64;
    return bits != 0 && (bits & ~integer_bits) == 0;
}

std::string parameter_name(const SyntaxNode* parameter) {
    return parameter && parameter->kind == NODE_DECLARATOR && has_name(parameter) ? declarator_name(parameter) : "";
}

}  // namespace

// A pointer to void gives VoidPointer, checked before the specifiers test. A pointer to a
// structure with no definition, or to a DECLARE_HANDLE structure, gives Opaque. A pointer to any
// other defined structure, or anything else, gives None, because the caller may look into it.
HandleKind handle_kind(Printer& p, const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (!resolved || resolved->kind != NODE_POINTER) return HandleKind::None;
    const SyntaxNode* pointee = resolve_typedefs(pointer_target(resolved));
    if (!pointee) return HandleKind::None;
    if (is_specifiers_with_bits(pointee, TYPE_VOID)) return HandleKind::VoidPointer;
    if (pointee->kind != NODE_SPECIFIERS) return HandleKind::None;
    const SyntaxNode* referenced = referenced_type_of(pointee);
    if (!referenced || referenced->kind != NODE_STRUCT) return HandleKind::None;
    const SyntaxNode* structure = defined_structure(p, referenced);
    if (!struct_body(structure) || is_declared_handle(structure)) return HandleKind::Opaque;
    return HandleKind::None;
}

// The integer width of a handle on the interface depends on `reverse_direction`: unsigned long
// long when it is set, unsigned long when it is not.
std::string handle_type(const Printer& p) {
    return p.settings().reverse_direction ? "unsigned long long" : "unsigned long";
}

// Checks the result first, then the parameters in declared order. The first problem found is the
// reason; an empty string means the function can cross.
std::string blocking_reason(Printer& p, const SyntaxNode* function) {
    const SyntaxNode* function_type = function_type_of(function);
    if (!function_type) return "";
    const SyntaxNode* result = function_result(function_type);
    if (is_function_pointer(result) || points_to_function_pointer(result)) return "function pointer result";
    if (is_pointer_to_handle(p, result)) return "pointer to a handle as result";
    if (has_no_parameters(function_type)) return "";
    for (const SyntaxNode* cell = block_first(function_parameters(function_type)); cell; cell = list_next(cell)) {
        const SyntaxNode* parameter = list_element(cell);
        // A cell without an element is the "..." of a variable argument list, so such a function
        // cannot cross.
        if (!parameter) return "variable argument list";
        const std::string name = parameter_name(parameter);
        const SyntaxNode* type = parameter->kind == NODE_DECLARATOR ? declarator_type(parameter) : parameter;
        if (is_va_list(type)) return "va_list parameter " + name;
        if (type && type->kind == NODE_ARRAY && !array_size(type)) return "array parameter " + name + " without size";
        if (is_function_pointer(type)) return "callback parameter " + name;
        if (points_to_function_pointer(type)) return "pointer to a callback in parameter " + name;
        if (is_pointer_to_handle(p, type)) return "pointer to a handle in parameter " + name;
    }
    return "";
}

// Only a pointer to unsigned char, const or not, or a pointer to non-const char counts as a byte
// buffer. `is_const` collects a const met while resolving typedefs of the pointee, so a typedef of
// const char is still treated as a string.
bool is_buffer_parameter(const SyntaxNode* parameter) {
    if (!parameter || parameter->kind != NODE_DECLARATOR) return false;
    const SyntaxNode* type = resolve_typedefs(declarator_type(parameter));
    if (!type || type->kind != NODE_POINTER) return false;
    const SyntaxNode* pointee = pointer_target(type);
    bool is_const = false;
    const SyntaxNode* element = resolve_typedefs(pointee, &is_const);
    if (!element || element->kind != NODE_SPECIFIERS) return false;
    if (is_specifiers_with_bits(element, TYPE_UNSIGNED | TYPE_CHAR)) return true;
    // A const char * is a string, whose length its terminator gives.
    return is_specifiers_with_bits(element, TYPE_CHAR) && !is_const;
}

// Three tests in turn: an exact word, a tail (both on the lower-cased name), and a Hungarian
// prefix followed by an upper-case letter. The prefix test uses the original spelling, since
// lowering would lose that capital. For example, "destLen" passes by its tail "len", and "cbData"
// passes by the prefix "cb" followed by "D". Any name ending in "size", such as "fontsize", counts
// as a length.
bool is_length_name(const std::string& length) {
    const std::string name = platform::lower(length);
    static const char* const words[] = {"n", "cb", "cch", "len", "length", "size", "count", "num", "nbytes"};
    for (const char* word : words) {
        if (name == word) return true;
    }
    // buflen, destLen, data_size, nbytes, itemcount
    static const char* const tails[] = {"len", "length", "size", "count", "bytes"};
    for (const char* tail : tails) {
        if (ends_with(name, tail)) return true;
    }
    // Hungarian counts: cbData, cchName, nSize.
    for (const std::string prefix : {"cb", "cch", "n"}) {
        if (length.size() > prefix.size() && length.compare(0, prefix.size(), prefix) == 0 &&
            std::isupper(static_cast<unsigned char>(length[prefix.size()]))) {
            return true;
        }
    }
    return false;
}

bool is_void_pointer_parameter(const SyntaxNode* parameter) {
    if (!parameter || parameter->kind != NODE_DECLARATOR) return false;
    const SyntaxNode* type = resolve_typedefs(declarator_type(parameter));
    return type && type->kind == NODE_POINTER && is_void(pointer_target(type));
}

// The length must be the parameter right after the buffer. For "(unsigned char *data, size_t
// len)", `length` is len. For "(void *p, DWORD *pcb)", `length` is pcb with `through_pointer` set.
// For "(void *p, int flags)" nothing is found, because "flags" is not a length name. A buffer in
// the last position never has a length.
BufferLength buffer_length(const SyntaxNode* cell) {
    BufferLength found;
    if (!cell || !list_next(cell)) return found;
    if (!is_buffer_parameter(list_element(cell)) && !is_void_pointer_parameter(list_element(cell))) return found;
    const SyntaxNode* next = list_element(list_next(cell));
    if (!next || next->kind != NODE_DECLARATOR || !has_name(next)) return found;
    if (!is_length_name(node_name(next))) return found;
    const SyntaxNode* type = resolve_typedefs(declarator_type(next));
    if (is_integer(type)) {
        found.length = next;
    } else if (type && type->kind == NODE_POINTER && is_integer(pointer_target(type))) {
        found.length = next;
        found.through_pointer = true;
    }
    return found;
}

HandleKind parameter_handle_kind(Printer& p, const SyntaxNode* cell) {
    const SyntaxNode* parameter = list_element(cell);
    if (!parameter || parameter->kind != NODE_DECLARATOR) return HandleKind::None;
    // A void pointer followed by a length is a byte buffer, not a handle, so it is kept out of the
    // handle kinds.
    if (is_void_pointer_parameter(parameter) && buffer_length(cell).length) return HandleKind::None;
    return handle_kind(p, declarator_type(parameter));
}

// For a member pointing to unsigned char, the length is the next declarator in the same
// declaration or, when this is the last one, the first declarator of the next member. That
// declarator must be an integer with a length name; otherwise the result is "".
std::string buffer_member_length(const SyntaxNode* member_cell, const SyntaxNode* declarator_cell) {
    const SyntaxNode* buffer = declarator_of(list_element(declarator_cell));
    if (!buffer || buffer->kind != NODE_DECLARATOR || !has_name(buffer)) return "";
    const SyntaxNode* pointer = resolve_typedefs(declarator_type(buffer));
    if (!pointer || pointer->kind != NODE_POINTER || !is_unsigned_char(pointer_target(pointer))) return "";
    const SyntaxNode* next = nullptr;
    if (list_next(declarator_cell)) {
        next = declarator_of(list_element(list_next(declarator_cell)));
    } else if (list_next(member_cell)) {
        const SyntaxNode* declaration = list_element(list_next(member_cell));
        if (declaration && declaration->kind == NODE_DECLARATION && declaration_declarators(declaration)) {
            next = declarator_of(list_element(declaration_declarators(declaration)));
        }
    }
    if (!next || next->kind != NODE_DECLARATOR || !has_name(next) || !is_integer(declarator_type(next))) return "";
    return is_length_name(node_name(next)) ? node_name(next) : "";
}

// Only the first declarator of the declaration is examined, here and in is_handle_member.
bool is_function_pointer_member(const SyntaxNode* declaration) {
    if (!declaration || declaration->kind != NODE_DECLARATION || !declaration_declarators(declaration)) return false;
    const SyntaxNode* first = declarator_of(list_element(declaration_declarators(declaration)));
    return first && first->kind == NODE_DECLARATOR && is_function_pointer(declarator_type(first));
}

bool is_handle_member(Printer& p, const SyntaxNode* declaration) {
    if (!declaration || declaration->kind != NODE_DECLARATION || !declaration_declarators(declaration)) return false;
    const SyntaxNode* first = declarator_of(list_element(declaration_declarators(declaration)));
    return first && first->kind == NODE_DECLARATOR && handle_kind(p, declarator_type(first)) != HandleKind::None;
}

// A function with a blocking reason gets a single CANNOT_CROSS message and nothing more. Otherwise
// each byte buffer without a length is reported with the cap that will be copied instead, and a
// single VOID_POINTER_HANDLE message covers a void pointer handle in the result or in any
// parameter.
void report_function_crossing(Printer& p, const SyntaxNode* declarator) {
    const SyntaxNode* function = function_type_of(declarator);
    if (!function) return;
    const std::string name = has_name(declarator) ? declarator_name(declarator) : "";
    const std::string reason = blocking_reason(p, declarator);
    if (!reason.empty()) {
        report_message(p.diag(), msg::CANNOT_CROSS, msg::CANNOT_CROSS_TEXT, &declarator->loc, name.c_str(),
                       reason.c_str());
        return;
    }
    bool void_handle = handle_kind(p, function_result(function)) == HandleKind::VoidPointer;
    if (!has_no_parameters(function)) {
        for (const SyntaxNode* cell = block_first(function_parameters(function)); cell; cell = list_next(cell)) {
            const SyntaxNode* parameter = list_element(cell);
            if (!parameter || parameter->kind != NODE_DECLARATOR) continue;
            if (parameter_handle_kind(p, cell) == HandleKind::VoidPointer) void_handle = true;
            if (is_buffer_parameter(parameter) && !buffer_length(cell).length) {
                // Non-const char buffers are treated as strings and use max_string_size; unsigned
                // char buffers use max_buffer_size.
                const bool is_string = is_plain_char(pointer_target(resolve_typedefs(declarator_type(parameter))));
                const RunSettings& settings = p.settings();
                report_message(p.diag(), msg::BUFFER_WITHOUT_LENGTH, msg::BUFFER_WITHOUT_LENGTH_TEXT,
                               &parameter->loc, parameter_name(parameter).c_str(), name.c_str(),
                               static_cast<int>(is_string ? settings.max_string_size : settings.max_buffer_size));
            }
        }
    }
    if (void_handle) report_message(p.diag(), msg::VOID_POINTER_HANDLE, msg::VOID_POINTER_HANDLE_TEXT,
                                    &declarator->loc, name.c_str());
}

}  // namespace tarnwick

// What can cross the process boundary and in which form. A pointer the
// caller never looks into travels as a handle, a byte buffer with the count
// its header names, the arguments of a printf format as a record of their
// values, and a function with a callback or another variable argument list
// not at all: such a function keeps only a stub in the wrapper DLL.
#include "model/crossing.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "frontend/constants.h"
#include "frontend/layout.h"
#include "model/target_constants.h"
#include "model/types.h"
#include "platform/ascii.h"

namespace tarnwick {



static bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// DECLARE_HANDLE makes "struct NAME__ { int unused; }".
static bool is_declared_handle(const SyntaxNode* structure) {
    const SyntaxNode* body = struct_body(structure);
    const SyntaxNode* member = body ? block_first(body) : nullptr;
    if (!member || list_next(member)) return false;
    const SyntaxNode* declaration = list_element(member);
    if (!declaration || declaration->kind != NODE_DECLARATION || !declaration_declarators(declaration)) return false;
    const SyntaxNode* cell = declaration_declarators(declaration);
    const SyntaxNode* declarator = declarator_of(list_element(cell));
    if (list_next(cell) || !declarator || declarator->kind != NODE_DECLARATOR || !has_name(declarator)) return false;
    return std::string(declarator_name(declarator)) == "unused" &&
           is_specifiers_with_bits(declarator_type(declarator), TYPE_INT);
}

bool is_function_pointer(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (resolved && resolved->kind == NODE_FUNCTION) return true;
    if (!resolved || resolved->kind != NODE_POINTER) return false;
    const SyntaxNode* pointee = resolve_typedefs(pointer_target(resolved));
    return pointee && pointee->kind == NODE_FUNCTION;
}

// A place for a function pointer ("json_malloc_t *malloc_fn"), which the
// DLL would fill with an address of its own process.
static bool points_to_function_pointer(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    return resolved && resolved->kind == NODE_POINTER && is_function_pointer(pointer_target(resolved));
}

// va_list is a typedef of a pointer or a compiler type; its names tell it.
bool is_va_list(const SyntaxNode* type) {
    bool found = false;
    resolve_typedefs(type, [&found](const SyntaxNode* specifiers) {
        if (!is_typedef_reference(specifiers) || !has_name(referenced_type_of(specifiers))) return;
        const std::string name = node_name(referenced_type_of(specifiers));
        if (name == "va_list" || name == "__gnuc_va_list" || name == "__builtin_va_list" || name == "__ms_va_list" ||
            name == "__va_list") {
            found = true;
        }
    });
    return found;
}

// The IDL compiler takes no 64-bit integer as the element count of a
// buffer.
bool is_wide_integer(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (resolved && resolved->kind == NODE_POINTER) resolved = resolve_typedefs(pointer_target(resolved));
    return is_integer(resolved) && (type_bits_of(resolved) & (TYPE_LONG_LONG | TYPE_INT64)) != 0;
}

bool is_integer(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (!resolved || resolved->kind != NODE_SPECIFIERS || referenced_type_of(resolved)) return false;
    const uint32_t bits = type_bits_of(resolved);
    const uint32_t integer_bits = TYPE_CHAR | TYPE_SHORT | TYPE_INT | TYPE_LONG | TYPE_LONG_LONG | TYPE_SIGNED |
                                  TYPE_UNSIGNED | TYPE_INT8 | TYPE_INT16 | TYPE_INT32 | TYPE_INT64;
    return bits != 0 && (bits & ~integer_bits) == 0;
}



// Its size is the one the DLL's compiler gave it (8 bytes with the Windows
// compilers, 12 or 16 with gcc), and the IDL language has no such type.
bool holds_long_double(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    for (int depth = 0; resolved && depth < 10000; ++depth) {
        if (resolved->kind == NODE_POINTER) {
            resolved = resolve_typedefs(pointer_target(resolved));
        } else if (resolved->kind == NODE_ARRAY) {
            resolved = resolve_typedefs(array_element(resolved));
        } else {
            break;
        }
    }
    return resolved && resolved->kind == NODE_SPECIFIERS && !referenced_type_of(resolved) &&
           (type_bits_of(resolved) & (TYPE_LONG | TYPE_DOUBLE)) == (TYPE_LONG | TYPE_DOUBLE);
}

namespace {

// A complex value itself, not a pointer to one: the IDL file spells it as
// a structure of its two parts, which a pointer or a member may stand for,
// but a value of it is passed and returned in other places than such a
// structure.
bool is_complex_value(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    return resolved && resolved->kind == NODE_SPECIFIERS && !referenced_type_of(resolved) &&
           (type_bits_of(resolved) & TYPE_COMPLEX) != 0;
}

// "obj **items, int *count": the DLL may hand back another number of
// handles than the caller made room for, which the server's copy of the
// array does not follow yet.
bool is_counted_through_pointer(const SyntaxNode* cell) {
    const SyntaxNode* array = list_element(cell);
    const SyntaxNode* next = list_next(cell) ? list_element(list_next(cell)) : nullptr;
    if (!array || array->kind != NODE_DECLARATOR || !has_name(array)) return false;
    if (!next || next->kind != NODE_DECLARATOR || !has_name(next)) return false;
    const SyntaxNode* count = resolve_typedefs(declarator_type(next));
    return count && count->kind == NODE_POINTER && is_integer(pointer_target(count)) &&
           is_count_name(node_name(next), node_name(array));
}

std::string parameter_name(const SyntaxNode* parameter) {
    return parameter && parameter->kind == NODE_DECLARATOR && has_name(parameter) ? declarator_name(parameter) : "";
}

}  // namespace

HandleKind CrossingRules::handle_kind(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (!resolved || resolved->kind != NODE_POINTER) return HandleKind::None;
    const SyntaxNode* pointee = resolve_typedefs(pointer_target(resolved));
    if (!pointee) return HandleKind::None;
    if (is_specifiers_with_bits(pointee, TYPE_VOID)) return HandleKind::VoidPointer;
    if (pointee->kind != NODE_SPECIFIERS) return HandleKind::None;
    const SyntaxNode* referenced = referenced_type_of(pointee);
    if (!referenced || referenced->kind != NODE_STRUCT) return HandleKind::None;
    const SyntaxNode* structure = definition(referenced);
    if (!struct_body(structure) || is_declared_handle(structure)) return HandleKind::Opaque;
    return model.owned_structures.count(structure) ? HandleKind::Owned : HandleKind::None;
}

HandleKind CrossingRules::pointed_handle_kind(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    return resolved && resolved->kind == NODE_POINTER ? handle_kind(pointer_target(resolved)) : HandleKind::None;
}

// A pointer to a handle, also through further pointers ("struct port ***"):
// the DLL would write a handle into caller memory.
bool CrossingRules::is_pointer_to_handle(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    for (int depth = 0; resolved && resolved->kind == NODE_POINTER && depth < 10000; ++depth) {
        if (handle_kind(pointer_target(resolved)) != HandleKind::None) return true;
        resolved = resolve_typedefs(pointer_target(resolved));
    }
    return false;
}

// An array parameter of handles ("assuan_fd_t filedes[2]"): the DLL would
// read or write handles in caller memory.
bool CrossingRules::is_handle_array(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (!resolved || resolved->kind != NODE_ARRAY) return false;
    for (int depth = 0; resolved && resolved->kind == NODE_ARRAY && depth < 10000; ++depth) {
        resolved = resolve_typedefs(array_element(resolved));
    }
    return resolved && (handle_kind(resolved) != HandleKind::None || is_pointer_to_handle(resolved));
}

// A C API names the objects it owns with a pointer typedef
// ("typedef struct gcry_md_handle *gcry_md_hd_t") and creates them through
// its address. Such an object lives in the DLL's process even when the
// header shows its structure: a copy would reach the DLL at another address.
// A plain "struct item **" is as often an array the DLL hands back, so only
// the typedef's address counts.
void CrossingRules::note_owned_structures(const SyntaxNode* function_type) {
    if (!function_type || has_no_parameters(function_type)) return;
    for (const SyntaxNode* cell = block_first(function_parameters(function_type)); cell; cell = list_next(cell)) {
        const SyntaxNode* parameter = list_element(cell);
        if (!parameter || parameter->kind != NODE_DECLARATOR) continue;
        const SyntaxNode* pointer = resolve_typedefs(declarator_type(parameter));
        if (!pointer || pointer->kind != NODE_POINTER) continue;
        const SyntaxNode* named = pointer_target(pointer);
        if (!named || named->kind != NODE_SPECIFIERS || !is_typedef_reference(named)) continue;
        const SyntaxNode* target = resolve_typedefs(named);
        if (!target || target->kind != NODE_POINTER) continue;
        const SyntaxNode* pointee = resolve_typedefs(pointer_target(target));
        const SyntaxNode* referenced = pointee && pointee->kind == NODE_SPECIFIERS ? referenced_type_of(pointee) : nullptr;
        if (!referenced || referenced->kind != NODE_STRUCT || referenced->tag == TAG_UNION) continue;
        const SyntaxNode* structure = definition(referenced);
        if (struct_body(structure) && !is_declared_handle(structure)) model.owned_structures.insert(structure);
    }
}

const SyntaxNode* format_arguments_cell(const SyntaxNode* function_type, const std::string& function_name) {
    if (!function_type || has_no_parameters(function_type)) return nullptr;
    const std::string function = platform::lower(function_name);
    if (ends_with(function, "scanf")) return nullptr;
    const SyntaxNode* format = nullptr;
    for (const SyntaxNode* cell = block_first(function_parameters(function_type)); cell; cell = list_next(cell)) {
        const SyntaxNode* parameter = list_element(cell);
        const bool variable =
            !parameter || (parameter->kind == NODE_DECLARATOR && is_va_list(declarator_type(parameter)));
        if (variable && format) {
            const std::string name = platform::lower(parameter_name(format));
            if (ends_with(name, "fmt") || ends_with(name, "format") || ends_with(function, "printf")) return cell;
        }
        format = nullptr;
        if (!parameter || parameter->kind != NODE_DECLARATOR) continue;
        const SyntaxNode* pointer = resolve_typedefs(declarator_type(parameter));
        if (!pointer || pointer->kind != NODE_POINTER) continue;
        bool is_const = false;
        const SyntaxNode* element = resolve_typedefs(pointer_target(pointer), &is_const);
        if (is_const && element && element->kind == NODE_SPECIFIERS && type_bits_of(element) == TYPE_CHAR) {
            format = parameter;
        }
    }
    return nullptr;
}

Blocking CrossingRules::blocking(const SyntaxNode* function_type, const SyntaxNode* format_cell) {
    if (!function_type) return {};
    const SyntaxNode* result = function_result(function_type);
    if (is_function_pointer(result)) {
        const std::string problem = handed_back_problem(result);
        if (!problem.empty()) return {"function pointer result: " + problem, "function pointer result"};
    } else if (points_to_function_pointer(result)) {
        return {"function pointer result", "function pointer result"};
    }
    if (is_pointer_to_handle(result)) {
        return {"pointer to a handle as result", "pointer to a handle as result"};
    }
    if (holds_long_double(result)) return {"long double result", "long double result"};
    if (is_complex_value(result)) return {"complex result", "complex result"};
    if (reaches_long_double_member(result)) return {"long double member in result", "long double member in result"};
    if (reaches_large_structure(result)) return {"structure over 65535 bytes in result", "structure over 65535 bytes in result"};
    if (reaches_flexible_array_member(result)) return {"flexible array member in result", "flexible array member in result"};
    if (reaches_com_interface(result)) return {"COM interface in result", "COM interface in result"};
    if (has_no_parameters(function_type)) return {};
    for (const SyntaxNode* cell = block_first(function_parameters(function_type)); cell; cell = list_next(cell)) {
        if (cell == format_cell) continue;
        const SyntaxNode* parameter = list_element(cell);
        if (!parameter) return {"variable argument list", "variable argument list"};
        const std::string name = parameter_name(parameter);
        const SyntaxNode* type = parameter->kind == NODE_DECLARATOR ? declarator_type(parameter) : parameter;
        if (is_va_list(type)) return {"va_list parameter " + name, "va_list parameter"};
        if (type && type->kind == NODE_ARRAY && !array_size(type)) {
            return {"array parameter " + name + " without size", "array parameter without size"};
        }
        if (is_function_pointer(type)) {
            const std::string problem = callback_problem(parameter);
            if (!problem.empty()) return {"callback parameter " + name + ": " + problem, "callback parameter"};
            continue;
        }
        if (points_to_function_pointer(type)) {
            // A place the DLL fills with one of its functions.
            const SyntaxNode* place = resolve_typedefs(type);
            bool is_const = false;
            resolve_typedefs(pointer_target(place), &is_const);
            const std::string problem =
                is_const || (qualifier_bits_of(place) & QUAL_CONST) ? "the DLL only reads it" : handed_back_problem(pointer_target(place));
            if (!problem.empty()) {
                return {"pointer to a callback in parameter " + name + ": " + problem, "pointer to a callback in parameter"};
            }
            continue;
        }
        // "T **" crosses as a pointer to a handle unless the DLL may change
        // the count of an array of them; deeper pointers do not cross.
        const bool handle_pointer = pointed_handle_kind(type) != HandleKind::None;
        if ((handle_pointer && is_counted_through_pointer(cell)) || (!handle_pointer && is_pointer_to_handle(type))) {
            return {"pointer to a handle in parameter " + name, "pointer to a handle in parameter"};
        }
        if (holds_long_double(type)) return {"long double parameter " + name, "long double parameter"};
        if (is_complex_value(type)) return {"complex parameter " + name, "complex parameter"};
        if (reaches_long_double_member(type)) {
            return {"long double member in parameter " + name, "long double member in parameter"};
        }
        if (reaches_large_structure(type)) {
            return {"structure over 65535 bytes in parameter " + name, "structure over 65535 bytes in parameter"};
        }
        if (reaches_flexible_array_member(type)) {
            return {"flexible array member in parameter " + name, "flexible array member in parameter"};
        }
        if (reaches_com_interface(type)) return {"COM interface in parameter " + name, "COM interface in parameter"};
        if (is_handle_array(type)) return {"array of handles in parameter " + name, "array of handles in parameter"};
        const BufferLength length = buffer_length(cell);
        // A 64-bit count the DLL may update would have to come back through
        // a narrowed copy of it; one it only reads crosses beside its copy.
        if (length.length && length.through_pointer && is_wide_integer(declarator_type(length.length))) {
            return {"64-bit length parameter " + parameter_name(length.length), "64-bit length parameter"};
        }
    }
    return {};
}

// The structures and unions a type reaches by value or through pointers and
// arrays, also through their members: true once `stops` holds for one. A
// handle reaches nothing: what it points to stays in the DLL. Without
// `into_unions` the walk stops at unions, which cross as their bytes.
bool CrossingRules::reaches_structure(const SyntaxNode* type, const std::function<bool(const SyntaxNode*)>& stops,
                                      bool into_unions) {
    if (handle_kind(type) != HandleKind::None || pointed_handle_kind(type) != HandleKind::None) return false;
    std::unordered_set<const SyntaxNode*> seen;
    std::vector<const SyntaxNode*> types{type};
    while (!types.empty() && seen.size() < 100000) {
        const SyntaxNode* resolved = resolve_typedefs(types.back());
        types.pop_back();
        for (int depth = 0; resolved && (resolved->kind == NODE_POINTER || resolved->kind == NODE_ARRAY) && depth < 10000;
             ++depth) {
            resolved = resolve_typedefs(resolved->kind == NODE_POINTER ? pointer_target(resolved) : array_element(resolved));
        }
        const SyntaxNode* referenced =
            resolved && resolved->kind == NODE_SPECIFIERS ? referenced_type_of(resolved) : nullptr;
        if (!referenced || referenced->kind != NODE_STRUCT) continue;
        const SyntaxNode* structure = definition(referenced);
        if (!struct_body(structure) || (!into_unions && structure->tag == TAG_UNION) || !seen.insert(structure).second) {
            continue;
        }
        if (stops(structure)) return true;
        for (const SyntaxNode* member = block_first(struct_body(structure)); member; member = list_next(member)) {
            const SyntaxNode* declaration = list_element(member);
            if (!declaration || declaration->kind != NODE_DECLARATION) continue;
            // A handle or function pointer member crosses as a number.
            if (is_function_pointer_member(declaration) || is_handle_member(declaration)) continue;
            for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
                const SyntaxNode* declarator = declarator_of(list_element(cell));
                types.push_back(declarator && declarator->kind == NODE_DECLARATOR ? declarator_type(declarator)
                                                                                  : declarator);
            }
            // An anonymous member names its structure by its specifiers alone.
            if (!declaration_declarators(declaration)) types.push_back(declaration_specifiers(declaration));
        }
    }
    return false;
}

namespace {

// True when the type chain of a declarator of the structure's members satisfies `holds`.
bool any_member_type(const SyntaxNode* structure, const std::function<bool(const SyntaxNode*)>& holds) {
    for (const SyntaxNode* member = block_first(struct_body(structure)); member; member = list_next(member)) {
        const SyntaxNode* declaration = list_element(member);
        if (!declaration || declaration->kind != NODE_DECLARATION) continue;
        for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
            const SyntaxNode* declarator = declarator_of(list_element(cell));
            if (declarator && declarator->kind == NODE_DECLARATOR && holds(declarator_type(declarator))) return true;
        }
    }
    return false;
}

}  // namespace

// A member that holds a long double: the IDL file gives it no type of the
// DLL's layout.
bool CrossingRules::reaches_long_double_member(const SyntaxNode* type) {
    return reaches_structure(type, [](const SyntaxNode* structure) { return any_member_type(structure, holds_long_double); });
}

// The IDL compiler marshals no structure of more than 65535 bytes.
bool CrossingRules::reaches_large_structure(const SyntaxNode* type) {
    return reaches_structure(type, [this](const SyntaxNode* structure) {
        const auto known = large_structures.find(structure);
        if (known != large_structures.end()) return known->second;
        TypeLayout layout = target_layout();
        const bool large = type_size(layout, structure, false) > MAX_IDL_STRUCTURE_BYTES;
        large_structures.emplace(structure, large);
        return large;
    });
}

bool CrossingRules::is_flexible_array(const SyntaxNode* type) {
    for (int depth = 0; type && type->kind == NODE_ARRAY && depth < 10000; ++depth, type = array_element(type)) {
        int32_t count = 0;
        if (!array_size(type) || (constant_array_count(type, count) && count == 0)) return true;
    }
    return false;
}

// The elements of a flexible array lie past the structure's end, where no
// copy of the structure reaches; the IDL file leaves the member out, and
// the structure's alignment may then differ too. A union's bytes hold
// whatever they hold, pointers too.
bool CrossingRules::reaches_flexible_array_member(const SyntaxNode* type) {
    return reaches_structure(
        type,
        [this](const SyntaxNode* structure) {
            return any_member_type(structure, [this](const SyntaxNode* member_type) { return is_flexible_array(member_type); });
        },
        false);
}

bool CrossingRules::reaches_com_interface(const SyntaxNode* type) {
    return reaches_structure(
        type,
        [](const SyntaxNode* structure) {
            const SyntaxNode* first = block_first(struct_body(structure));
            const SyntaxNode* declaration = first ? list_element(first) : nullptr;
            const SyntaxNode* cell = declaration && declaration->kind == NODE_DECLARATION
                                         ? declaration_declarators(declaration)
                                         : nullptr;
            const SyntaxNode* declarator = cell ? declarator_of(list_element(cell)) : nullptr;
            return declarator && declarator->kind == NODE_DECLARATOR && has_name(declarator) &&
                   std::strcmp(node_name(declarator), "lpVtbl") == 0;
        },
        false);
}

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

namespace {

std::string without_prefix(const std::string& text, const std::string& prefix) {
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

std::string without_suffix(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() && ends_with(text, suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

// "items", "item", "Items" name the same things.
std::string things(const std::string& name) {
    return without_suffix(without_prefix(platform::lower(name), "p"), "s");
}

}  // namespace

// A size or a length could be that of the object a single handle points
// to ("pool_create(pool **out, size_t size)"), and "num_threads" after
// "opj_codec_t *p_codec" counts threads: taking either for the count of the
// handles would copy caller memory past the one pointer. So a count is "n",
// "num" or "count", or names the array's things ("num_items", "nItems",
// "item_count", "itemCount" for "items").
bool is_count_name(const std::string& count, const std::string& array) {
    const std::string name = platform::lower(count);
    if (name == "n" || name == "num" || name == "count") return true;
    std::string counted = without_suffix(without_suffix(name, "count"), "_");
    if (counted == name) {
        counted = without_prefix(name, "num");
        if (counted == name && count.size() > 1 && count[0] == 'n' &&
            std::isupper(static_cast<unsigned char>(count[1]))) {
            counted = name.substr(1);
        }
        counted = without_prefix(counted, "_");
    }
    return counted != name && !counted.empty() && things(counted) == things(array);
}

const SyntaxNode* handle_count(const SyntaxNode* cell) {
    const SyntaxNode* array = cell ? list_element(cell) : nullptr;
    const SyntaxNode* next = cell && list_next(cell) ? list_element(list_next(cell)) : nullptr;
    if (!array || array->kind != NODE_DECLARATOR || !has_name(array)) return nullptr;
    if (!next || next->kind != NODE_DECLARATOR || !has_name(next)) return nullptr;
    if (!is_count_name(node_name(next), node_name(array))) return nullptr;
    return is_integer(declarator_type(next)) ? next : nullptr;
}

bool is_void_pointer_parameter(const SyntaxNode* parameter) {
    if (!parameter || parameter->kind != NODE_DECLARATOR) return false;
    const SyntaxNode* type = resolve_typedefs(declarator_type(parameter));
    return type && type->kind == NODE_POINTER && is_void(pointer_target(type));
}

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

HandleKind CrossingRules::parameter_handle_kind(const SyntaxNode* cell) {
    const SyntaxNode* parameter = list_element(cell);
    if (!parameter || parameter->kind != NODE_DECLARATOR) return HandleKind::None;
    if (is_void_pointer_parameter(parameter) && buffer_length(cell).length) return HandleKind::None;
    return handle_kind(declarator_type(parameter));
}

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
    // A 64-bit count is no count the IDL compiler takes: the member gets U.
    if (is_wide_integer(declarator_type(next))) return "";
    return is_length_name(node_name(next)) ? node_name(next) : "";
}

namespace {

// The element type of a member's first declarator, through its arrays: an
// array of handles crosses as an array of pointer-sized integers.
const SyntaxNode* member_element_type(const SyntaxNode* declaration) {
    if (!declaration || declaration->kind != NODE_DECLARATION || !declaration_declarators(declaration)) return nullptr;
    const SyntaxNode* first = declarator_of(list_element(declaration_declarators(declaration)));
    if (!first || first->kind != NODE_DECLARATOR) return nullptr;
    const SyntaxNode* type = declarator_type(first);
    for (int depth = 0; type && type->kind == NODE_ARRAY && depth < 10000; ++depth) type = array_element(type);
    return type;
}

}  // namespace

bool is_function_pointer_member(const SyntaxNode* declaration) {
    const SyntaxNode* type = member_element_type(declaration);
    return type && is_function_pointer(type);
}

bool CrossingRules::is_handle_member(const SyntaxNode* declaration) {
    const SyntaxNode* type = member_element_type(declaration);
    return type && (handle_kind(type) != HandleKind::None || is_pointer_to_handle(type));
}

namespace {

// The search keeps one path per buffer found so far: the slot a structure
// starts in holds the path to it, which its members extend.
struct BufferSearch {
    CrossingRules& rules;
    std::string paths[MAX_BUFFER_PATHS];
    std::string lengths[MAX_BUFFER_PATHS];
};

int search_buffer_members(BufferSearch& search, const SyntaxNode* node, int depth);

int search_structure(BufferSearch& search, const SyntaxNode* structure, int depth) {
    // A union travels as opaque bytes, so pointers inside it are not copied.
    if (structure->tag == TAG_UNION) return 0;
    const SyntaxNode* body = struct_body(structure);
    if (!body) {
        // Referenced by tag: the definition seen by the parser.
        const SyntaxNode* defined = search.rules.definition(structure);
        if (defined->kind == NODE_STRUCT && defined->tag == TAG_STRUCT) body = struct_body(defined);
    }
    if (!body) return 0;
    std::string prefix = search.paths[depth];
    if (!prefix.empty()) prefix += ".";
    search.paths[depth] = prefix;
    int found = 0;
    for (const SyntaxNode* member = block_first(body); member; member = list_next(member)) {
        const SyntaxNode* declaration = list_element(member);
        if (!declaration || declaration->kind != NODE_DECLARATION) continue;
        for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
            if (depth + found >= MAX_BUFFER_PATHS) return found;
            const int here = depth + found;
            const int counted = search_buffer_members(search, declarator_of(list_element(cell)), here);
            // A buffer member directly in this structure may have its count
            // in the member after it.
            if (counted == 1 && search.lengths[here].empty()) {
                const std::string length = buffer_member_length(member, cell);
                if (!length.empty()) search.lengths[here] = prefix + length;
            }
            found += counted;
            if (depth + found < MAX_BUFFER_PATHS) search.paths[depth + found] = prefix;
        }
    }
    return found;
}

int search_buffer_members(BufferSearch& search, const SyntaxNode* node, int depth) {
    if (!node || depth >= MAX_BUFFER_PATHS) return 0;
    switch (node->kind) {
    case NODE_DECLARATOR:
        if (has_name(node)) search.paths[depth] += node_name(node);
        return search_buffer_members(search, declarator_type(node), depth);
    case NODE_POINTER: {
        const SyntaxNode* pointee = resolve_typedefs(pointer_target(node));
        if (pointee && pointee->kind == NODE_POINTER) pointee = resolve_typedefs(pointer_target(pointee));
        return is_specifiers_with_bits(pointee, TYPE_UNSIGNED | TYPE_CHAR) ? 1 : 0;
    }
    case NODE_SPECIFIERS: {
        const SyntaxNode* resolved = resolve_typedefs(node);
        if (!resolved) return 0;
        if (resolved->kind == NODE_SPECIFIERS) {
            const SyntaxNode* referenced = referenced_type_of(resolved);
            return referenced && referenced->kind == NODE_STRUCT ? search_structure(search, referenced, depth) : 0;
        }
        return resolved->kind == NODE_POINTER ? 0 : search_buffer_members(search, resolved, depth);
    }
    case NODE_STRUCT: return search_structure(search, node, depth);
    default:
        return 0;
    }
}

}  // namespace

const SyntaxNode* CrossingRules::definition(const SyntaxNode* tagged) {
    if ((tagged->kind == NODE_STRUCT ? struct_body(tagged) != nullptr : enum_enumerators(tagged) != nullptr) ||
        !has_name(tagged)) {
        return tagged;
    }
    const auto known = model.tag_definitions.find(tagged);
    if (known != model.tag_definitions.end()) return known->second;
    const SyntaxNode* defined = lookup_tag(front, NamePair{node_name(tagged), node_name_bucket(tagged)});
    if (!defined || defined->kind != tagged->kind) defined = tagged;
    model.tag_definitions.emplace(tagged, defined);
    return defined;
}

ResultClass CrossingRules::result_class(const SyntaxNode* function_type) {
    const SyntaxNode* type = function_result(function_type);
    if (is_void(type)) return ResultClass::Void;
    if (is_function_pointer(type)) return ResultClass::Function;
    if (handle_kind(type) != HandleKind::None) return ResultClass::Handle;
    if (type && type->kind == NODE_POINTER) {
        const SyntaxNode* pointee = pointer_target(type);
        if (pointee && pointee->kind == NODE_ARRAY) return ResultClass::PointerToArray;
        if (is_plain_char(pointee) || is_wide_char(pointee)) return ResultClass::PointerToChar;
        if (is_unsigned_char(pointee)) return ResultClass::PointerToUnsignedChar;
        return ResultClass::OtherPointer;
    }
    if (!buffer_members(type).empty()) return ResultClass::StructureWithBuffers;
    return ResultClass::Plain;
}

bool CrossingRules::is_owned_result(const SyntaxNode* function_type) {
    const ResultClass result = result_class(function_type);
    if (result != ResultClass::PointerToChar && result != ResultClass::PointerToUnsignedChar &&
        result != ResultClass::OtherPointer) {
        return false;
    }
    bool is_const = false;
    resolve_typedefs(pointer_target(function_result(function_type)), &is_const);
    return !is_const;
}

bool is_release_name(const std::string& name) {
    const std::string lowered = platform::lower(name);
    for (const std::string word : {"free", "close", "destroy", "release", "delete"}) {
        for (size_t at = lowered.find(word); at != std::string::npos; at = lowered.find(word, at + 1)) {
            const size_t end = at + word.size();
            // A word starts the name, follows a non-letter or starts with a
            // capital after a small letter (xmlFreeDoc); it ends the name,
            // or a non-letter or a capital follows it.
            const bool starts = at == 0 || !std::isalpha(static_cast<unsigned char>(name[at - 1])) ||
                                (std::isupper(static_cast<unsigned char>(name[at])) &&
                                 std::islower(static_cast<unsigned char>(name[at - 1])));
            const bool ends = end == name.size() || !std::isalpha(static_cast<unsigned char>(name[end])) ||
                              std::isupper(static_cast<unsigned char>(name[end]));
            if (starts && ends) return true;
        }
    }
    return false;
}

std::vector<BufferMember> CrossingRules::buffer_members(const SyntaxNode* type) {
    BufferSearch search{*this, {}, {}};
    const int found = search_buffer_members(search, type, 0);
    std::vector<BufferMember> members;
    for (int i = 0; i < found; ++i) members.push_back({search.paths[i], search.lengths[i]});
    return members;
}

void CrossingRules::enumerators(const SyntaxNode* enumeration) {
    ConstValue next = make_integer(0, CONST_LONG, FORM_DECIMAL);
    for (const SyntaxNode* cell = enum_enumerators(enumeration); cell; cell = list_next(cell)) {
        const SyntaxNode* enumerator = list_element(cell);
        if (!enumerator || enumerator->kind != NODE_ENUMERATOR) continue;
        ConstValue value = next;
        if (enumerator_value(enumerator)) {
            value = evaluate_for_target(enumerator_value(enumerator), [this](const SyntaxNode* leaf) {
                return named_value(leaf);
            });
        }
        enumerator_values[enumerator] = value;
        next = value.form == FORM_NONE ? value
                                       : apply_binary(value, make_integer(1, CONST_LONG, FORM_DECIMAL), '+');
    }
}

// An enumerator the model has seen, or the sizeof of a type.
ConstValue CrossingRules::named_value(const SyntaxNode* leaf) {
    if (leaf->kind == NODE_NAME && has_name(leaf)) {
        const SyntaxNode* named = lookup_visible(front, NamePair{node_name(leaf), node_name_bucket(leaf)});
        const auto known = named ? enumerator_values.find(named) : enumerator_values.end();
        return known == enumerator_values.end() ? ConstValue{} : known->second;
    }
    // sizeof "$XFD": the bytes of the string with its terminator.
    if (leaf->kind == NODE_SIZEOF && sizeof_form(leaf) == SIZEOF_EXPRESSION && operand_of(leaf)) {
        const SyntaxNode* operand = operand_of(leaf);
        if (operand->kind == NODE_LIST) operand = list_element(operand);
        if (!operand || operand->kind != NODE_STRING || !string_bytes(operand)) return ConstValue{};
        const uint64_t size = (std::strlen(string_bytes(operand)) + 1) * (string_is_wide(operand) ? 2 : 1);
        return make_integer(size, CONST_LONG | CONST_UNSIGNED, FORM_DECIMAL);
    }
    if (leaf->kind == NODE_SIZEOF && sizeof_form(leaf) == SIZEOF_TYPE && operand_of(leaf)) {
        const SyntaxNode* type = operand_of(leaf);
        if (type->kind == NODE_LIST) type = list_element(type);
        if (!type || (type->kind != NODE_SPECIFIERS && !is_type_chain_node(type))) return ConstValue{};
        TypeLayout layout = target_layout();
        const int32_t size = type_size(layout, type, false);
        return size > 0 ? make_integer(static_cast<uint64_t>(size), CONST_LONG | CONST_UNSIGNED, FORM_DECIMAL)
                        : ConstValue{};
    }
    return ConstValue{};
}

bool CrossingRules::constant_array_count(const SyntaxNode* array, int32_t& count) {
    if (!array || array->kind != NODE_ARRAY || !array_size(array)) return false;
    const ConstValue value =
        evaluate_for_target(array_size(array), [this](const SyntaxNode* leaf) { return named_value(leaf); });
    if (value.form == FORM_NONE || value.form == FORM_FLOATING || value.form == FORM_COMPLEX ||
        value.form == FORM_ADDRESS) {
        return false;
    }
    count = low_word(value);
    if (evaluate_constant(array_size(array)).form == FORM_NONE) model.array_counts[array] = count;
    return true;
}

TypeLayout CrossingRules::target_layout() {
    TypeLayout layout(front);
    layout.array_count = [this](const SyntaxNode* array) {
        int32_t count = 0;
        return constant_array_count(array, count) ? count : 0;
    };
    return layout;
}

// The front end refuses runs whose count does not fit 32 bits; the product
// is still formed in 64 bits so that no input makes it overflow.
int32_t array_element_count(const SyntaxNode* array_type) {
    int64_t count = 1;
    for (const SyntaxNode* array = array_type; array && array->kind == NODE_ARRAY; array = array_element(array)) {
        count *= low_word(evaluate_constant(array_size(array)));
        if (count < INT32_MIN || count > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(count);
}

}  // namespace tarnwick

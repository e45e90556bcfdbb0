// Callbacks: the function types the DLL calls back through a parameter.
// The caller's function runs in the caller's process, so what the DLL
// hands it crosses like the arguments of a forward call, the other way:
// numbers, structures, read-only strings, buffers with their counts,
// handles and the caller's own context value. What cannot cross that way
// blocks the function that takes the callback, with the reason. A function
// of the DLL that the DLL hands back (a result, or through a place for a
// function pointer) is called by the caller through the server, with the
// same kinds of arguments the forward way.
#include <string>

#include "frontend/constants.h"
#include "model/crossing.h"
#include "model/types.h"

namespace tarnwick {

namespace {

constexpr uint32_t OTHER_CONVENTIONS = QUAL_FASTCALL | QUAL_VECTORCALL | QUAL_THISCALL | QUAL_CLRCALL;

// The calling conventions written on a function pointer type: on its
// pointer, on a typedef's declarator or specifiers on the way, or on the
// result's specifiers ("int (__stdcall *)(int)" and "WINAPI" alike).
uint32_t conventions_of(const SyntaxNode* type) {
    uint32_t bits = 0;
    const SyntaxNode* resolved = resolve_typedefs(type, [&bits](const SyntaxNode* specifiers) {
        bits |= specifier_qualifiers(specifiers);
        const SyntaxNode* referenced = referenced_type_of(specifiers);
        if (referenced && referenced->kind == NODE_DECLARATOR) bits |= declarator_conventions(referenced);
    });
    if (resolved && resolved->kind == NODE_POINTER) {
        bits |= pointer_qualifiers(resolved) | pointer_conventions(resolved);
        resolved = resolve_typedefs(pointer_target(resolved), [&bits](const SyntaxNode* specifiers) {
            bits |= specifier_qualifiers(specifiers);
        });
    }
    if (resolved && resolved->kind == NODE_FUNCTION) {
        const SyntaxNode* result = function_result(resolved);
        if (result && result->kind == NODE_POINTER) bits |= pointer_qualifiers(result) | pointer_conventions(result);
        while (result && result->kind == NODE_POINTER) result = pointer_target(result);
        resolve_typedefs(result, [&bits](const SyntaxNode* specifiers) { bits |= specifier_qualifiers(specifiers); });
    }
    return bits & (QUAL_STDCALL | QUAL_CDECL | OTHER_CONVENTIONS);
}

bool is_const_target(const SyntaxNode* pointer) {
    bool is_const = false;
    resolve_typedefs(pointer_target(pointer), &is_const);
    if (pointer_target(pointer) && pointer_target(pointer)->kind == NODE_POINTER) {
        is_const = (qualifier_bits_of(pointer_target(pointer)) & QUAL_CONST) != 0;
    }
    return is_const;
}

// A described type takes the next method of its list ("Callback2").
void add_type(std::vector<CallbackModel>& types, std::unordered_map<const SyntaxNode*, int32_t>& index,
              CallbackModel described, const std::string& method_stem) {
    described.method = method_stem + std::to_string(types.size() + 1);
    index.emplace(described.function, static_cast<int32_t>(types.size()));
    types.push_back(std::move(described));
}

std::string parameter_label(const SyntaxNode* parameter, int index) {
    if (parameter && parameter->kind == NODE_DECLARATOR && has_name(parameter)) return declarator_name(parameter);
    return std::to_string(index + 1);
}

}  // namespace

const SyntaxNode* called_function(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    if (resolved && resolved->kind == NODE_POINTER) resolved = resolve_typedefs(pointer_target(resolved));
    return resolved && resolved->kind == NODE_FUNCTION ? resolved : nullptr;
}

std::string CrossingRules::callback_problem(const SyntaxNode* parameter) {
    const SyntaxNode* type = parameter->kind == NODE_DECLARATOR ? declarator_type(parameter) : parameter;
    const SyntaxNode* function = called_function(type);
    if (!function) return "not a function";
    const auto known = callback_problems.find(function);
    if (known != callback_problems.end()) return known->second;
    // A callback type that reaches itself is refused on the way.
    callback_problems.emplace(function, "a callback of its own type");
    CallbackModel callback;
    // "int (__stdcall *cb)(int)" keeps the convention on the parameter's declarator.
    const uint32_t conventions = parameter->kind == NODE_DECLARATOR ? declarator_conventions(parameter) : 0;
    const std::string problem = describe_function_type(type, conventions, true, callback);
    callback_problems[function] = problem;
    if (problem.empty()) add_type(model.callbacks, model.callback_index, std::move(callback), "Callback");
    return problem;
}

std::string CrossingRules::handed_back_problem(const SyntaxNode* type) {
    const SyntaxNode* function = called_function(type);
    if (!function) return "not a function";
    const auto known = handed_back_problems.find(function);
    if (known != handed_back_problems.end()) return known->second;
    CallbackModel handed_back;
    const std::string problem = describe_function_type(type, 0, false, handed_back);
    handed_back_problems[function] = problem;
    if (problem.empty()) add_type(model.handed_back, model.handed_back_index, std::move(handed_back), "tarnwick_call_");
    return problem;
}

// A pointer's element that crosses by value both ways: a number, an
// enumeration or a structure that crosses by value; no characters (a
// string or a buffer without its count) and nothing the DLL owns.
bool CrossingRules::lends_one_element(const SyntaxNode* pointee) {
    if (!pointee || pointee->kind != NODE_SPECIFIERS || is_void(pointee) || is_wide_char(pointee)) return false;
    if (type_bits_of(pointee) & TYPE_CHAR) return false;
    if (holds_long_double(pointee) || reaches_long_double_member(pointee) || reaches_flexible_array_member(pointee) ||
        reaches_large_structure(pointee)) {
        return false;
    }
    const SyntaxNode* referenced = referenced_type_of(pointee);
    if (!referenced) return true;
    if (referenced->kind == NODE_ENUM) return true;
    return referenced->kind == NODE_STRUCT && referenced->tag != TAG_UNION && struct_body(definition(referenced)) &&
           buffer_members(pointee).empty();
}

std::string CrossingRules::describe_function_type(const SyntaxNode* type, uint32_t conventions, bool called_back,
                                                  CallbackModel& callback) {
    const SyntaxNode* function = called_function(type);
    callback.function = function;
    callback.type = type;
    std::string problem;
    conventions |= conventions_of(type);
    callback.stdcall = (conventions & QUAL_STDCALL) != 0;
    if (conventions & OTHER_CONVENTIONS) problem = "its calling convention";
    const SyntaxNode* result = function_result(function);
    if (problem.empty() && !is_void(result)) {
        const SyntaxNode* resolved = resolve_typedefs(result);
        if (!resolved || resolved->kind != NODE_SPECIFIERS) {
            problem = "its result is a pointer";
        } else if (holds_long_double(result) || reaches_long_double_member(result)) {
            problem = "its result holds a long double";
        } else if (reaches_flexible_array_member(result)) {
            problem = "its result holds a flexible array member";
        } else if (result_class(function) != ResultClass::Plain || reaches_large_structure(result)) {
            problem = "its result holds pointers";
        }
        callback.returns_value = true;
    }

    int index = 0;
    const SyntaxNode* first = has_no_parameters(function) ? nullptr : block_first(function_parameters(function));
    for (const SyntaxNode* cell = first; cell && problem.empty(); cell = list_next(cell), ++index) {
        const SyntaxNode* parameter = list_element(cell);
        const std::string label = parameter_label(parameter, index);
        if (!parameter) {
            problem = "it takes a variable argument list";
            break;
        }
        const SyntaxNode* parameter_type = parameter->kind == NODE_DECLARATOR ? declarator_type(parameter) : parameter;
        CallbackParameter crossing;
        crossing.type = parameter_type;
        // The count of a buffer before it: a number, already classified.
        const bool counts_previous = !callback.parameters.empty() && callback.parameters.back().length == index;
        const SyntaxNode* resolved = resolve_typedefs(parameter_type);
        if (is_va_list(parameter_type)) {
            problem = "its parameter " + label + " is a va_list";
        } else if (is_function_pointer(parameter_type)) {
            problem = "its parameter " + label + " is a callback";
        } else if (holds_long_double(parameter_type) || reaches_long_double_member(parameter_type)) {
            problem = "its parameter " + label + " holds a long double";
        } else if (reaches_flexible_array_member(parameter_type)) {
            problem = "its parameter " + label + " holds a flexible array member";
        } else if (reaches_large_structure(parameter_type)) {
            problem = "its parameter " + label + " is a structure over 65535 bytes";
        } else if (!resolved || resolved->kind == NODE_ARRAY) {
            problem = "its parameter " + label + " is an array";
        } else if (resolved->kind == NODE_POINTER) {
            const BufferLength length = buffer_length(cell);
            const HandleKind handle = handle_kind(parameter_type);
            const SyntaxNode* pointee = resolve_typedefs(pointer_target(resolved));
            if (length.length && !length.through_pointer && !is_wide_integer(declarator_type(length.length))) {
                crossing.crossing = Crossing::SizedBuffer;
                crossing.direction = is_const_target(resolved) ? Direction::In : Direction::InOut;
                crossing.length = index + 1;
            } else if (handle == HandleKind::VoidPointer && is_const_target(resolved)) {
                // The DLL's own data, which the caller's function cannot read.
                problem = "its parameter " + label + " points to the DLL's data";
            } else if (handle == HandleKind::VoidPointer) {
                crossing.crossing = Crossing::Context;
            } else if (handle != HandleKind::None) {
                crossing.crossing = Crossing::Handle;
            } else if (is_const_target(resolved) && is_specifiers_with_bits(pointee, TYPE_CHAR)) {
                crossing.crossing = Crossing::String;
            } else if (called_back && is_specifiers_with_bits(pointee, TYPE_CHAR)) {
                // C libraries hand their callbacks messages as plain "char *",
                // string literals among them: the caller's function reads a
                // copy, and nothing is written back into the DLL's memory.
                crossing.crossing = Crossing::String;
            } else if (lends_one_element(pointee)) {
                // One number or structure of the DLL's: the caller's function
                // reads it and, unless it is const, what it writes goes back.
                crossing.crossing = Crossing::Pointer;
                crossing.direction = is_const_target(resolved) ? Direction::In : Direction::InOut;
            } else {
                problem = "its parameter " + label + " is a pointer";
            }
        } else {
            const SyntaxNode* referenced = resolved->kind == NODE_SPECIFIERS ? referenced_type_of(resolved) : nullptr;
            if (referenced && referenced->kind == NODE_STRUCT) {
                crossing.crossing = referenced->tag == TAG_UNION ? Crossing::Union : Crossing::Structure;
                if (crossing.crossing == Crossing::Structure && !buffer_members(parameter_type).empty()) {
                    problem = "its parameter " + label + " is a structure with buffers";
                }
            } else if (counts_previous && !is_integer(parameter_type)) {
                problem = "its parameter " + label + " counts a buffer but is no integer";
            }
        }
        callback.parameters.push_back(crossing);
    }
    if (problem.empty() && !callback.parameters.empty() && callback.parameters.back().length >= index) {
        problem = "a buffer without its count";
    }
    return problem;
}

}  // namespace tarnwick

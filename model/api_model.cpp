// The model pass: runs once after the parse and decides, for the whole
// header, what crosses and how. Its walk over the IDL file's declarations
// follows the order in which the IDL writer prints them, so that the
// messages it keeps come out in the order of the file.
#include "model/api_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "frontend/constants.h"
#include "frontend/layout.h"
#include "model/crossing.h"
#include "model/types.h"

namespace tarnwick {

namespace {

std::string formatted(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    return text;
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

// The const of what a buffer parameter points to; for a pointer to pointer
// that of the pointed-to pointer.
bool has_const_pointee(const SyntaxNode* parameter) {
    bool is_const = false;
    const SyntaxNode* pointer = resolve_typedefs(declarator_type(parameter));
    resolve_typedefs(pointer_target(pointer), &is_const);
    if (pointer_target(pointer) && pointer_target(pointer)->kind == NODE_POINTER) {
        is_const = (qualifier_bits_of(pointer_target(pointer)) & QUAL_CONST) != 0;
    }
    return is_const;
}

// "T * const *": the DLL only reads the caller's handle. The front end
// keeps a const written after the leftmost "*" on the first pointer of the
// chain; through a typedef it is on the typedef's specifiers.
bool has_const_handle(const SyntaxNode* parameter) {
    const SyntaxNode* pointer = resolve_typedefs(declarator_type(parameter));
    const SyntaxNode* handle = pointer_target(pointer);
    if (handle && handle->kind == NODE_POINTER) return (qualifier_bits_of(pointer) & QUAL_CONST) != 0;
    return is_const_element(handle);
}

Direction direction_of(bool is_const) { return is_const ? Direction::In : Direction::InOut; }

// How a parameter declarator crosses when it is neither a handle nor a
// buffer with a length: by its type, seen through typedefs.
void classify_by_type(CrossingRules& rules, ParameterModel& parameter, const SyntaxNode* declarator) {
    const SyntaxNode* type = resolve_typedefs(declarator_type(declarator));
    parameter.direction = Direction::In;
    if (!type) {
        parameter.crossing = Crossing::Function;
        return;
    }
    switch (type->kind) {
    case NODE_FUNCTION:
        parameter.crossing = Crossing::Function;
        return;
    case NODE_ARRAY: {
        parameter.direction = direction_of(is_const_element(array_element(type)));
        int32_t count = 0;
        parameter.crossing = rules.constant_array_count(type, count) ? Crossing::FixedArray : Crossing::SizedArray;
        parameter.size_expression = array_size(type);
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
        parameter.direction = direction_of(is_const);
        // A read-only wide string crosses up to its terminator like a char
        // one; a writable wide buffer keeps the rule of other pointers.
        const bool wide_string = is_const && tested == resolved && is_wide_char(pointee);
        if (is_specifiers_with_bits(tested, TYPE_CHAR) || wide_string) {
            parameter.crossing = Crossing::String;
        } else if (is_specifiers_with_bits(tested, TYPE_UNSIGNED | TYPE_CHAR)) {
            parameter.crossing = Crossing::ByteBuffer;
        } else {
            parameter.crossing = Crossing::Pointer;
        }
        return;
    }
    default: {
        const SyntaxNode* referenced = type->kind == NODE_SPECIFIERS ? referenced_type_of(type) : nullptr;
        if (referenced && referenced->kind == NODE_STRUCT) {
            parameter.crossing = referenced->tag == TAG_UNION ? Crossing::Union : Crossing::Structure;
        } else {
            parameter.crossing = Crossing::Value;
        }
        return;
    }
    }
}

NamedType named_type(const SyntaxNode* type) {
    const SyntaxNode* resolved = resolve_typedefs(type);
    const SyntaxNode* referenced =
        resolved && resolved->kind == NODE_SPECIFIERS ? referenced_type_of(resolved) : nullptr;
    // The products spell a complex type as a structure.
    if (!referenced) {
        const bool complex = resolved && resolved->kind == NODE_SPECIFIERS && complex_type_name(type_bits_of(resolved));
        return complex ? NamedType::Structure : NamedType::Other;
    }
    if (referenced->kind == NODE_STRUCT) return NamedType::Structure;
    return referenced->kind == NODE_ENUM ? NamedType::Enumeration : NamedType::Other;
}

ParameterModel parameter_model(CrossingRules& rules, const SyntaxNode* cell, const SyntaxNode* format_cell) {
    ParameterModel parameter;
    parameter.node = list_element(cell);
    if (cell == format_cell) {
        if (parameter.node && has_name(parameter.node)) parameter.name = rules.model.spelled(declarator_name(parameter.node));
        parameter.crossing = Crossing::FormatArguments;
        return parameter;
    }
    if (!parameter.node) {
        parameter.crossing = Crossing::Ellipsis;
        return parameter;
    }
    if (parameter.node->kind != NODE_DECLARATOR) return parameter;
    // A function type's parameters keep the header's names in the tree (the
    // functions' own are renamed there), so an IDL keyword among them
    // (ltdl's "module") takes the spelling every printer gives it.
    if (has_name(parameter.node)) parameter.name = rules.model.spelled(declarator_name(parameter.node));
    parameter.handle = rules.parameter_handle_kind(cell);
    const BufferLength length = buffer_length(cell);
    parameter.length = length.length;
    parameter.length_through_pointer = length.through_pointer;
    parameter.void_buffer = length.length && is_void_pointer_parameter(parameter.node);
    // The method lists name a handle or a sized buffer; an unnamed
    // declarator keeps the form of its type.
    const bool named = !parameter.name.empty();
    const HandleKind pointed = rules.pointed_handle_kind(declarator_type(parameter.node));
    if (named && parameter.handle != HandleKind::None) {
        parameter.crossing = Crossing::Handle;
    } else if (named && pointed != HandleKind::None) {
        parameter.length = handle_count(cell);
        parameter.crossing = parameter.length ? Crossing::HandleArray : Crossing::HandlePointer;
        parameter.handle = pointed;
        parameter.direction = direction_of(has_const_handle(parameter.node));
    } else if (named && length.length) {
        parameter.crossing = Crossing::SizedBuffer;
        parameter.direction = direction_of(has_const_pointee(parameter.node));
        parameter.length_narrowed = !length.through_pointer && is_wide_integer(declarator_type(length.length));
    } else {
        classify_by_type(rules, parameter, parameter.node);
    }
    return parameter;
}

// The callback parameters of a function that crosses, and its void
// pointers when a callback takes one too: the caller's context, which comes
// back to its callback as it was given.
void mark_callbacks(CrossingRules& rules, FunctionModel& function) {
    bool callback_takes_context = false;
    for (ParameterModel& parameter : function.parameters) {
        if (!parameter.node || parameter.node->kind != NODE_DECLARATOR) continue;
        const SyntaxNode* called = called_function(declarator_type(parameter.node));
        const auto index = called ? rules.model.callback_index.find(called) : rules.model.callback_index.end();
        if (index == rules.model.callback_index.end()) continue;
        parameter.crossing = Crossing::Callback;
        parameter.direction = Direction::In;
        parameter.callback = index->second;
        parameter.handle = HandleKind::None;
        function.takes_callbacks = true;
        for (const CallbackParameter& taken : rules.model.callbacks[static_cast<size_t>(index->second)].parameters) {
            if (taken.crossing == Crossing::Context) callback_takes_context = true;
        }
    }
    if (!callback_takes_context) return;
    for (ParameterModel& parameter : function.parameters) {
        if (parameter.crossing != Crossing::Handle || parameter.handle != HandleKind::VoidPointer) continue;
        parameter.crossing = Crossing::Context;
        parameter.handle = HandleKind::None;
    }
    function.carries_handles = function.result_handle != HandleKind::None || function.result_owned;
    for (const ParameterModel& parameter : function.parameters) {
        if (parameter.handle != HandleKind::None) function.carries_handles = true;
    }
}

// The function pointers the DLL hands back: its result, and the places for
// one that it fills (what they held before the call stays with the caller).
void mark_handed_back(CrossingRules& rules, FunctionModel& function) {
    const auto& index = rules.model.handed_back_index;
    if (function.result == ResultClass::Function) {
        function.result_function = index.at(called_function(function_result(function.type)));
    }
    for (ParameterModel& parameter : function.parameters) {
        if (!parameter.node || parameter.node->kind != NODE_DECLARATOR || parameter.crossing == Crossing::Callback) continue;
        const SyntaxNode* place = resolve_typedefs(declarator_type(parameter.node));
        if (!place || place->kind != NODE_POINTER) continue;
        const SyntaxNode* called = called_function(pointer_target(place));
        if (!called || !is_function_pointer(pointer_target(place))) continue;
        parameter.crossing = Crossing::FunctionOut;
        parameter.direction = Direction::InOut;
        parameter.callback = index.at(called);
        parameter.handle = HandleKind::None;
    }
}

// `name`: the function's name for a function of the header, which may
// make it printf-style; empty for the function types of declarations.
const FunctionModel& function_model(CrossingRules& rules, const SyntaxNode* type, const std::string& name = "") {
    auto known = rules.model.function_types.find(type);
    if (known != rules.model.function_types.end()) return known->second;
    FunctionModel function;
    function.type = type;
    const SyntaxNode* format_cell = name.empty() ? nullptr : format_arguments_cell(type, name);
    Blocking blocking = rules.blocking(type, format_cell);
    function.blocking_reason = std::move(blocking.reason);
    function.blocking_kind = std::move(blocking.kind);
    function.no_parameters = has_no_parameters(type);
    const SyntaxNode* result = function_result(type);
    function.result = rules.result_class(type);
    function.result_handle = rules.handle_kind(result);
    function.result_names = named_type(result);
    if (function.result == ResultClass::StructureWithBuffers) function.result_buffers = rules.buffer_members(result);
    if (function.result == ResultClass::PointerToArray) {
        function.result_array_count = array_element_count(pointer_target(result));
    }
    function.result_owned = rules.is_owned_result(type);
    function.result_wide = function.result == ResultClass::PointerToChar && is_wide_char(pointer_target(result));
    function.carries_handles = function.result_handle != HandleKind::None || function.result_owned;
    if (!function.no_parameters) {
        for (const SyntaxNode* cell = block_first(function_parameters(type)); cell; cell = list_next(cell)) {
            function.parameters.push_back(parameter_model(rules, cell, format_cell));
            if (cell == format_cell) {
                function.format = list_element(cell) ? FormatStyle::VaList : FormatStyle::Ellipsis;
                function.format_parameter = function.parameters[function.parameters.size() - 2].name;
            }
            if (function.parameters.back().handle != HandleKind::None) function.carries_handles = true;
            if (function.parameters.back().crossing == Crossing::HandleArray) function.carries_handle_arrays = true;
        }
        if (function.crosses()) mark_callbacks(rules, function);
    }
    if (function.crosses()) mark_handed_back(rules, function);
    return rules.model.function_types.emplace(type, std::move(function)).first->second;
}

// __stdcall counts when it is recorded on the result type: on the result's
// own pointer ("char * __stdcall f(void)"), or on its specifiers or those of
// a typedef on its way ("__stdcall char *f(void)" puts it there too).
bool is_stdcall(const SyntaxNode* function) {
    const SyntaxNode* result = function_result(function);
    if (result && result->kind == NODE_POINTER && (pointer_qualifiers(result) & QUAL_STDCALL)) return true;
    while (result && result->kind == NODE_POINTER) result = pointer_target(result);
    bool stdcall = false;
    resolve_typedefs(result, [&stdcall](const SyntaxNode* specifiers) {
        if (specifier_qualifiers(specifiers) & QUAL_STDCALL) stdcall = true;
    });
    return stdcall;
}

// The argument bytes of a __stdcall function, as its decorated name counts them.
int32_t stack_bytes_of(FrontEnd& front, const SyntaxNode* function) {
    if (has_no_parameters(function)) return 0;
    TypeLayout layout(front);
    int32_t total = 0;
    const SyntaxNode* block = function_parameters(function);
    for (const SyntaxNode* cell = block ? block_first(block) : nullptr; cell; cell = list_next(cell)) {
        if (!list_element(cell)) continue;
        total += type_size(layout, list_element(cell), true);
    }
    return total;
}

// The walk over the IDL file's declarations, in the order the IDL writer
// prints them: the messages of structures (unions, bit fields, function
// pointer members) and of functions (why one cannot cross, buffers without
// a length, void pointers taken as handles), how each member crosses, the
// function types that the declarators spell and the sizes of the unions.
class IdlWalk {
public:
    IdlWalk(CrossingRules& rules, const RunSettings& settings) : rules_(rules), settings_(settings) {}

    void item(const SyntaxNode* node) {
        if (node && node->kind == NODE_DECLARATION) declaration(node, false, nullptr);
    }

private:
    void message(int32_t code, std::string text, const SourceLocation& where) {
        rules_.model.idl_messages.push_back(ModelMessage{code, std::move(text), where});
    }

    // `member_cell`: the cell of a structure's member list holding the
    // declaration, whose next member may give a buffer member's length.
    void declaration(const SyntaxNode* node, bool is_member, const SyntaxNode* member_cell) {
        const SyntaxNode* specifiers = declaration_specifiers(node);
        const SyntaxNode* first_cell = declaration_declarators(node);
        const SyntaxNode* first = first_cell ? declarator_of(list_element(first_cell)) : nullptr;
        if (starts_with_bitfield(first)) {
            add_bitfield_widths(node);
            return;
        }
        if (pending_bitfield_bits_ != 0 && first && first->kind == NODE_DECLARATOR && has_name(first)) {
            flush_bitfield_run(node->loc);
        }
        if (is_member) {
            flexible_arrays(node);
            if (rules_.model.leaves_out_declaration(node)) return;
            MemberModel member = member_model(node, member_cell);
            rules_.model.members.emplace(node, member);
            if (member.crossing == MemberCrossing::Bytes) return;
            if (member.crossing == MemberCrossing::PointerSized) {
                array_counts(node);
                return;
            }
        }
        if (first && first->kind == NODE_DECLARATOR && first->tag == NAME_FUNCTION) {
            methods(node);
            return;
        }
        type_specifiers(specifiers);
        for (const SyntaxNode* cell = first_cell; cell; cell = list_next(cell)) chain(declarator_of(list_element(cell)));
    }

    void flexible_arrays(const SyntaxNode* declaration) {
        for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
            const SyntaxNode* declarator = declarator_of(list_element(cell));
            if (declarator && declarator->kind == NODE_DECLARATOR && rules_.is_flexible_array(declarator_type(declarator))) {
                rules_.model.idl_left_out.insert(declarator);
            }
        }
    }

    MemberModel member_model(const SyntaxNode* declaration, const SyntaxNode* member_cell) {
        MemberModel member;
        if (is_function_pointer_member(declaration) || rules_.is_handle_member(declaration)) {
            member.crossing = MemberCrossing::PointerSized;
            return member;
        }
        const SyntaxNode* first_cell = declaration_declarators(declaration);
        const SyntaxNode* first = first_cell ? declarator_of(list_element(first_cell)) : nullptr;
        if (!first || first->kind != NODE_DECLARATOR) return member;
        if (holds_long_double(declarator_type(first))) {
            member.crossing = MemberCrossing::Bytes;
            TypeLayout layout = rules_.target_layout();
            for (const SyntaxNode* cell = first_cell; cell; cell = list_next(cell)) {
                member.bytes.push_back(type_size(layout, declarator_of(list_element(cell)), false));
            }
            return member;
        }
        const SyntaxNode* pointer = declarator_type(first);
        if (!pointer || pointer->kind != NODE_POINTER) return member;
        // A pointer to pointer gets nothing.
        if (pointer_target(pointer) && pointer_target(pointer)->kind == NODE_POINTER) return member;
        if (is_plain_char(pointer_target(pointer))) {
            member.crossing = MemberCrossing::String;
        } else if (is_unsigned_char(pointer_target(pointer))) {
            member.crossing = MemberCrossing::ByteBuffer;
            member.length = member_cell ? buffer_member_length(member_cell, first_cell) : "";
        }
        return member;
    }

    void add_bitfield_widths(const SyntaxNode* declaration) {
        for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
            const SyntaxNode* item = declarator_of(list_element(cell));
            if (!item) continue;
            const SyntaxNode* bitfield = item->kind == NODE_BITFIELD ? item : declarator_type(item);
            if (!bitfield || bitfield->kind != NODE_BITFIELD) continue;
            const int32_t width = low_word(evaluate_constant(bitfield_width(bitfield)));
            pending_bitfield_bits_ += width == 0 ? 32 : width;
        }
    }

    void flush_bitfield_run(const SourceLocation& where) {
        message(msg::OWN_MARSHALING_BITFIELD, msg::OWN_MARSHALING_BITFIELD_TEXT, where);
        pending_bitfield_bits_ = 0;
    }

    // The structures and enumerations a declaration's specifiers define.
    void type_specifiers(const SyntaxNode* specifiers) {
        if (!specifiers || specifiers->kind != NODE_SPECIFIERS) return;
        const SyntaxNode* referenced = referenced_type_of(specifiers);
        if (referenced && referenced->kind == NODE_STRUCT) structure(referenced);
    }

    void structure(const SyntaxNode* node) {
        const SyntaxNode* body = struct_body(node);
        if (!body) return;
        if (node->tag == TAG_UNION) {
            message(msg::OWN_MARSHALING_UNION, msg::OWN_MARSHALING_UNION_TEXT, node->loc);
            // Tags declared inside the body are visible while it is measured.
            push_scope(rules_.front, block_scope(body));
            TypeLayout layout = rules_.target_layout();
            rules_.model.union_bytes[node] = type_size(layout, node, false);
            close_scope(rules_.front);
            return;
        }
        for (const SyntaxNode* member = block_first(body); member; member = list_next(member)) {
            if (!is_function_pointer_member(list_element(member))) continue;
            message(msg::FUNCTION_POINTER_MEMBERS,
                    formatted(msg::FUNCTION_POINTER_MEMBERS_TEXT, has_name(node) ? node_name(node) : ""), node->loc);
            break;
        }
        push_scope(rules_.front, block_scope(body));
        for (const SyntaxNode* cell = block_first(body); cell; cell = list_next(cell)) {
            const SyntaxNode* member = list_element(cell);
            if (member && member->kind == NODE_DECLARATION) declaration(member, true, cell);
        }
        if (pending_bitfield_bits_ != 0) flush_bitfield_run(node->loc);
        close_scope(rules_.front);
    }

    // The counts of the arrays of a member that crosses as pointer-sized integers.
    void array_counts(const SyntaxNode* declaration) {
        for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
            const SyntaxNode* declarator = declarator_of(list_element(cell));
            const SyntaxNode* type = declarator && declarator->kind == NODE_DECLARATOR ? declarator_type(declarator) : nullptr;
            int32_t count = 0;
            for (int depth = 0; type && type->kind == NODE_ARRAY && depth < 10000; ++depth, type = array_element(type)) {
                rules_.constant_array_count(type, count);
            }
        }
    }

    // The function types of a declarator's chain, with their parameters,
    // and the counts of its arrays.
    void chain(const SyntaxNode* node) {
        for (int depth = 0; is_type_chain_node(node) && depth < 100000; ++depth) {
            if (node->kind == NODE_FUNCTION) function_type(node);
            int32_t count = 0;
            if (node->kind == NODE_ARRAY) rules_.constant_array_count(node, count);
            node = chain_next(node);
        }
    }

    void function_type(const SyntaxNode* type) {
        const FunctionModel& function = function_model(rules_, type);
        for (const ParameterModel& parameter : function.parameters) {
            if (!parameter.node) continue;
            const bool printed_by_type = parameter.crossing != Crossing::Handle &&
                                         parameter.crossing != Crossing::HandlePointer &&
                                         parameter.crossing != Crossing::HandleArray &&
                                         parameter.crossing != Crossing::SizedBuffer;
            if (printed_by_type && parameter.node->kind == NODE_DECLARATOR && parameter.crossing == Crossing::SizedArray &&
                !parameter.size_expression) {
                message(msg::ARRAY_SIZE_NECESSARY, msg::ARRAY_SIZE_NECESSARY_TEXT, parameter.node->loc);
            }
            chain(parameter.node);
        }
    }

    // One method per function of the declaration; a function that cannot
    // cross gets none.
    void methods(const SyntaxNode* node) {
        for (const SyntaxNode* cell = declaration_declarators(node); cell; cell = list_next(cell)) {
            const SyntaxNode* declarator = declarator_of(list_element(cell));
            const SyntaxNode* type = function_type_of(declarator);
            if (!type || rules_.model.left_out.count(declarator) || rules_.model.is_repeated(declarator)) continue;
            const FunctionModel& function = function_model(rules_, type);
            crossing_messages(declarator, function);
            if (function.crosses()) function_type(type);
        }
    }

    void crossing_messages(const SyntaxNode* declarator, const FunctionModel& function) {
        const std::string name = has_name(declarator) ? declarator_name(declarator) : "";
        if (!function.crosses()) {
            message(msg::CANNOT_CROSS,
                    formatted(msg::CANNOT_CROSS_TEXT, name.c_str(), function.blocking_reason.c_str()),
                    declarator->loc);
            return;
        }
        bool void_handle = function.result_handle == HandleKind::VoidPointer;
        for (const ParameterModel& parameter : function.parameters) {
            if (!parameter.node || parameter.node->kind != NODE_DECLARATOR) continue;
            if (parameter.crossing == Crossing::FormatArguments) continue;
            if (parameter.handle == HandleKind::VoidPointer) void_handle = true;
            if (is_buffer_parameter(parameter.node) && !parameter.length) {
                const bool is_string = is_plain_char(pointer_target(resolve_typedefs(declarator_type(parameter.node))));
                message(msg::BUFFER_WITHOUT_LENGTH,
                        formatted(msg::BUFFER_WITHOUT_LENGTH_TEXT, parameter.name.c_str(), name.c_str(),
                                  static_cast<int>(is_string ? settings_.max_string_size : settings_.max_buffer_size)),
                        parameter.node->loc);
            }
        }
        if (void_handle) message(msg::VOID_POINTER_HANDLE, formatted(msg::VOID_POINTER_HANDLE_TEXT, name.c_str()),
                                 declarator->loc);
    }

    CrossingRules& rules_;
    const RunSettings& settings_;
    int32_t pending_bitfield_bits_ = 0;  // bits of the bit-field run not yet replaced
};

// The enumerations that the declaration's specifiers define, also inside
// the bodies of its structures, so that array sizes can name their values.
void record_enumerators(CrossingRules& rules, const SyntaxNode* declaration, int depth) {
    if (!declaration || declaration->kind != NODE_DECLARATION || depth > 100) return;
    const SyntaxNode* specifiers = declaration_specifiers(declaration);
    const SyntaxNode* referenced =
        specifiers && specifiers->kind == NODE_SPECIFIERS ? referenced_type_of(specifiers) : nullptr;
    if (!referenced) return;
    if (referenced->kind == NODE_ENUM && enum_enumerators(referenced)) rules.enumerators(referenced);
    if (referenced->kind != NODE_STRUCT || !struct_body(referenced)) return;
    for (const SyntaxNode* cell = block_first(struct_body(referenced)); cell; cell = list_next(cell)) {
        record_enumerators(rules, list_element(cell), depth + 1);
    }
}

// The structure that stands for a complex type in the IDL file.
IdlItem complex_structure(const char* name) {
    const char* real = std::strstr(name, "float") ? "float" : "double";
    return IdlItem{nullptr, formatted("typedef struct %s { %s re; %s im; } %s;", name, real, real, name)};
}

// "typedef struct list list;": once the IDL compiler has read the typedef,
// it takes the tag name for the type name and refuses "struct list *l".
// Such a reference after the typedef is written by the typedef name, when
// that names the same structure (or enumeration). The walk over the
// file's types also notes the complex types they name and the typedefs
// named like a tag of another type.
class TagReferences {
public:
    explicit TagReferences(ApiModel& model) : model_(model) {}

    // False for "struct list;" after the typedef: it declares nothing new,
    // and the IDL compiler reads no such line.
    bool item(const SyntaxNode* declaration) {
        if (!declaration || declaration->kind != NODE_DECLARATION) return true;
        const SyntaxNode* specifiers = declaration_specifiers(declaration);
        specifiers_of(specifiers, 0);
        const SyntaxNode* referenced =
            specifiers && specifiers->kind == NODE_SPECIFIERS ? referenced_type_of(specifiers) : nullptr;
        if (!declaration_declarators(declaration) && model_.tags_by_typedef.count(referenced)) return false;
        for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
            const SyntaxNode* declarator = declarator_of(list_element(cell));
            chain(declarator, 0);
            if (specifiers && specifiers->kind == NODE_SPECIFIERS && storage_class(specifiers) == STORAGE_TYPEDEF &&
                declarator && declarator->kind == NODE_DECLARATOR && has_name(declarator)) {
                if (!typedefs_.count(node_name(declarator))) typedef_order_.push_back(node_name(declarator));
                typedefs_[node_name(declarator)] = declarator;
                if (is_idl_type_keyword(node_name(declarator))) model_.declared_idl_types.insert(node_name(declarator));
            }
        }
        return true;
    }

private:
    void specifiers_of(const SyntaxNode* specifiers, int depth) {
        if (!specifiers || specifiers->kind != NODE_SPECIFIERS || depth > 200) return;
        const SyntaxNode* referenced = referenced_type_of(specifiers);
        if (!referenced) note_complex(type_bits_of(specifiers));
        if (!referenced || (referenced->kind != NODE_STRUCT && referenced->kind != NODE_ENUM)) return;
        if (has_name(referenced)) tag_names_.insert(node_name(referenced));
        const bool has_body =
            referenced->kind == NODE_STRUCT ? struct_body(referenced) != nullptr : enum_enumerators(referenced) != nullptr;
        if (!has_body) {
            if (has_name(referenced) && names_same_type(referenced)) model_.tags_by_typedef.insert(referenced);
            return;
        }
        if (referenced->kind == NODE_ENUM) return;
        for (const SyntaxNode* cell = block_first(struct_body(referenced)); cell; cell = list_next(cell)) {
            const SyntaxNode* member = list_element(cell);
            if (!member || member->kind != NODE_DECLARATION) continue;
            specifiers_of(declaration_specifiers(member), depth + 1);
            for (const SyntaxNode* item = declaration_declarators(member); item; item = list_next(item)) {
                chain(declarator_of(list_element(item)), depth + 1);
            }
        }
    }

    void chain(const SyntaxNode* node, int depth) {
        for (int steps = 0; is_type_chain_node(node) && steps < 100000; ++steps) {
            if (node->kind == NODE_FUNCTION && !has_no_parameters(node)) {
                for (const SyntaxNode* cell = block_first(function_parameters(node)); cell; cell = list_next(cell)) {
                    chain(list_element(cell), depth + 1);
                }
            }
            node = chain_next(node);
        }
        specifiers_of(node, depth + 1);
    }

public:
    // The typedef names that are tag names too, in the order of the file:
    // those that name the tag of their name ("typedef struct printbuf
    // printbuf;", `own_tag`), or those that name another type ("typedef
    // struct option *option;"), after which the IDL compiler reads "struct
    // option" as the start of a definition, so every product spells such a
    // typedef name anew.
    std::vector<const char*> typedefs_named_like_tags(bool own_tag) const {
        std::vector<const char*> names;
        for (const char* name : typedef_order_) {
            if (!tag_names_.count(name)) continue;
            const SyntaxNode* type = resolve_typedefs(declarator_type(typedefs_.at(name)));
            const SyntaxNode* referenced = type && type->kind == NODE_SPECIFIERS ? referenced_type_of(type) : nullptr;
            const bool names_its_tag = referenced && (referenced->kind == NODE_STRUCT || referenced->kind == NODE_ENUM) &&
                                       has_name(referenced) && node_name(referenced) == name;
            if (names_its_tag == own_tag) names.push_back(name);
        }
        return names;
    }

private:
    void note_complex(uint32_t bits) {
        const char* name = complex_type_name(bits);
        auto& used = model_.complex_types;
        if (name && std::find(used.begin(), used.end(), name) == used.end()) used.push_back(name);
    }

    bool names_same_type(const SyntaxNode* tagged) const {
        const auto found = typedefs_.find(node_name(tagged));
        if (found == typedefs_.end()) return false;
        const SyntaxNode* type = resolve_typedefs(declarator_type(found->second));
        const SyntaxNode* referenced = type && type->kind == NODE_SPECIFIERS ? referenced_type_of(type) : nullptr;
        return referenced && referenced->kind == tagged->kind && referenced->tag == tagged->tag && has_name(referenced) &&
               node_name(referenced) == node_name(tagged);
    }

    ApiModel& model_;
    std::unordered_map<const char*, const SyntaxNode*> typedefs_;  // by interned name, as the IDL file declares them
    std::vector<const char*> typedef_order_;                        // their names in the order of the file
    std::unordered_set<const char*> tag_names_;                     // of structures, unions and enumerations
};

}  // namespace

const char* complex_type_name(uint32_t type_bits) {
    if (!(type_bits & TYPE_COMPLEX) || (type_bits & TYPE_LONG)) return nullptr;
    return (type_bits & TYPE_FLOAT) && !(type_bits & TYPE_DOUBLE) ? "tarnwick_complex_float" : "tarnwick_complex_double";
}

const FunctionModel* ApiModel::function_type(const SyntaxNode* function) const {
    const auto found = function_types.find(function);
    return found == function_types.end() ? nullptr : &found->second;
}

const MemberModel* ApiModel::member(const SyntaxNode* declaration) const {
    const auto found = members.find(declaration);
    return found == members.end() ? nullptr : &found->second;
}

int32_t ApiModel::union_size(const SyntaxNode* union_node) const {
    const auto found = union_bytes.find(union_node);
    return found == union_bytes.end() ? 0 : found->second;
}

bool ApiModel::leaves_out_declaration(const SyntaxNode* declaration) const {
    if (idl_left_out.empty() || !declaration || declaration->kind != NODE_DECLARATION) return false;
    const SyntaxNode* first = declaration_declarators(declaration);
    if (!first) return false;
    for (const SyntaxNode* cell = first; cell; cell = list_next(cell)) {
        if (!is_left_out_of_idl(declarator_of(list_element(cell)))) return false;
    }
    return true;
}

int32_t ApiModel::array_count(const SyntaxNode* array) const {
    const auto found = array_counts.find(array);
    return found == array_counts.end() ? -1 : found->second;
}

const SyntaxNode* ApiModel::definition_of(const SyntaxNode* tagged) const {
    const auto found = tag_definitions.find(tagged);
    return found == tag_definitions.end() ? tagged : found->second;
}

namespace {

// True when the specifiers of a declaration define a structure, union or
// enumeration with its body.
bool defines_type(const SyntaxNode* specifiers) {
    const SyntaxNode* referenced = referenced_type_of(specifiers);
    if (!referenced) return false;
    if (referenced->kind == NODE_STRUCT) return struct_body(referenced) != nullptr;
    return referenced->kind == NODE_ENUM && enum_enumerators(referenced) != nullptr;
}

// Only objects ("extern struct impl default_impl;", a static with an
// initializer), perhaps with the type they are of: the interface carries
// no variables, and the IDL compiler reads no object declarations.
bool declares_objects_only(const SyntaxNode* declaration) {
    const SyntaxNode* specifiers = declaration_specifiers(declaration);
    if (!specifiers || specifiers->kind != NODE_SPECIFIERS || storage_class(specifiers) == STORAGE_TYPEDEF ||
        !declaration_declarators(declaration)) {
        return false;
    }
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
        const SyntaxNode* declarator = declarator_of(list_element(cell));
        if (!declarator || declarator->kind != NODE_DECLARATOR || declarator->tag == NAME_FUNCTION) return false;
    }
    return true;
}

std::vector<const SyntaxNode*> declarators_of(const SyntaxNode* declaration) {
    std::vector<const SyntaxNode*> declarators;
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
        declarators.push_back(declarator_of(list_element(cell)));
    }
    return declarators;
}

// "typedef unsigned char byte;": a base type of the IDL language defined
// as the IDL compiler's header defines it, whose keyword the IDL file
// cannot declare; the products keep using the name.
bool defines_idl_base_type(const SyntaxNode* declarator) {
    const char* name = node_name(declarator);
    const SyntaxNode* type = resolve_typedefs(declarator_type(declarator));
    if (!type || type->kind != NODE_SPECIFIERS || referenced_type_of(type)) return false;
    const uint32_t bits = canonical_type_bits(type_bits_of(type));
    if (std::strcmp(name, "byte") == 0 || std::strcmp(name, "boolean") == 0) return bits == (TYPE_UNSIGNED | TYPE_CHAR);
    if (std::strcmp(name, "small") == 0) return bits == TYPE_CHAR;
    if (std::strcmp(name, "hyper") == 0) return bits == TYPE_LONG_LONG || bits == TYPE_INT64;
    // C has no wchar_t of its own; headers define it for Windows (glew).
    if (std::strcmp(name, "wchar_t") == 0) return bits == (TYPE_UNSIGNED | TYPE_SHORT);
    return false;
}

// The declarations the IDL file leaves out: objects (of a type the
// declaration defines, the type stays); a typedef that names a
// type again (C11 allows it; ssize_t of the C library and of a header's own
// "#ifdef _MSC_VER" branch), as the IDL compiler takes no second definition
// and the C sources already see the first one; a typedef of a base type of
// the IDL language by its keyword. A typedef that holds a long double,
// which the IDL language lacks, reaches the C sources alone: only
// functions that do not cross use it (a structure member that holds one
// blocks the functions that reach the structure). So does a typedef of a
// function type whose result is a function pointer: its method list would
// hand the result back as a function returning a function.
std::vector<IdlItem> idl_declarations(const SyntaxNode* root, std::vector<IdlItem> items) {
    std::unordered_set<const char*> typedef_names;
    std::unordered_set<const SyntaxNode*> left_out;
    std::unordered_set<const SyntaxNode*> type_of_objects;
    std::unordered_set<const SyntaxNode*> c_only;
    for (const IdlItem& item : every_declaration(root)) {
        const SyntaxNode* declaration = item.declaration;
        if (!declaration || declaration->kind != NODE_DECLARATION) continue;
        const SyntaxNode* specifiers = declaration_specifiers(declaration);
        if (declares_objects_only(declaration)) (defines_type(specifiers) ? type_of_objects : left_out).insert(declaration);
        if (!specifiers || specifiers->kind != NODE_SPECIFIERS || storage_class(specifiers) != STORAGE_TYPEDEF) continue;
        bool all_known = declaration_declarators(declaration) != nullptr;
        bool c_text = false;
        for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
            const SyntaxNode* declarator = declarator_of(list_element(cell));
            if (!declarator || declarator->kind != NODE_DECLARATOR || !has_name(declarator)) {
                all_known = false;
                continue;
            }
            const SyntaxNode* type = declarator_type(declarator);
            c_text = c_text || holds_long_double(type) ||
                     (type && type->kind == NODE_FUNCTION && is_function_pointer(function_result(type)));
            if (!typedef_names.insert(node_name(declarator)).second || defines_idl_base_type(declarator)) continue;
            all_known = false;
        }
        // A type defined in the typedef still needs its body.
        if (defines_type(specifiers)) continue;
        if (all_known) {
            left_out.insert(declaration);
        } else if (c_text) {
            c_only.insert(declaration);
        }
    }
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&left_out](const IdlItem& item) { return left_out.count(item.declaration) != 0; }),
                items.end());
    for (IdlItem& item : items) {
        item.c_only = c_only.count(item.declaration) != 0;
        if (type_of_objects.count(item.declaration)) item.object_declarators = declarators_of(item.declaration);
    }
    return items;
}

// The tags that the interface header declares at file scope: those of the
// IDL file's declarations other than functions, and of their members that
// keep their types.
class FileScopeTags {
public:
    explicit FileScopeTags(const ApiModel& model) : model_(model) {
        for (const IdlItem& item : model.idl_items) {
            const SyntaxNode* declaration = item.declaration;
            if (!declaration || declaration->kind != NODE_DECLARATION || item.c_only) continue;
            const SyntaxNode* cell = declaration_declarators(declaration);
            const SyntaxNode* first = cell ? declarator_of(list_element(cell)) : nullptr;
            if (first && first->kind == NODE_DECLARATOR && first->tag == NAME_FUNCTION) continue;
            specifiers(declaration_specifiers(declaration), 0);
        }
    }

    // The tags a function's result and parameters name that are not declared.
    void undeclared(const SyntaxNode* node, std::vector<std::string>& found, int depth) {
        for (int steps = 0; is_type_chain_node(node) && steps < 10000 && depth < 100; ++steps) {
            if (node->kind == NODE_FUNCTION && !has_no_parameters(node)) {
                for (const SyntaxNode* cell = block_first(function_parameters(node)); cell; cell = list_next(cell)) {
                    undeclared(list_element(cell), found, depth + 1);
                }
            }
            node = chain_next(node);
        }
        const SyntaxNode* referenced =
            node && node->kind == NODE_SPECIFIERS && !is_typedef_reference(node) ? referenced_type_of(node) : nullptr;
        if (!referenced || referenced->kind != NODE_STRUCT || !has_name(referenced) || struct_body(referenced) ||
            declared_.count(node_name(referenced))) {
            return;
        }
        declared_.insert(node_name(referenced));
        // The C sources see a union of the interface as a structure.
        found.push_back(std::string("struct ") + model_.spelled(node_name(referenced)));
    }

private:
    void specifiers(const SyntaxNode* node, int depth) {
        if (!node || node->kind != NODE_SPECIFIERS || depth > 200 || is_typedef_reference(node)) return;
        const SyntaxNode* referenced = referenced_type_of(node);
        if (!referenced || (referenced->kind != NODE_STRUCT && referenced->kind != NODE_ENUM)) return;
        if (has_name(referenced)) declared_.insert(node_name(referenced));
        if (referenced->kind != NODE_STRUCT || !struct_body(referenced)) return;
        for (const SyntaxNode* cell = block_first(struct_body(referenced)); cell; cell = list_next(cell)) {
            const SyntaxNode* member = list_element(cell);
            if (!member || member->kind != NODE_DECLARATION) continue;
            const MemberModel* crossing = model_.member(member);
            if (crossing && (crossing->crossing == MemberCrossing::PointerSized ||
                             crossing->crossing == MemberCrossing::Bytes)) {
                continue;
            }
            specifiers(declaration_specifiers(member), depth + 1);
        }
    }

    const ApiModel& model_;
    std::unordered_set<const char*> declared_;
};

}  // namespace

ApiModel build_api_model(FrontEnd& front, SyntaxNode* root, const std::string& header_dir,
                         const HeaderReader& read_header, const DllExports& exports, const SystemNames& system) {
    std::vector<IdlItem> items =
        idl_declarations(root, select_header_api(front, root, header_dir, read_header, system.in_every_source));
    const std::unordered_set<const SyntaxNode*> compiled_by_caller = leave_out_compiled_by_caller(front);
    std::vector<NotExported> not_exported = leave_out_unexported(front, exports);
    name_unnamed_parameters(front);
    return describe_api(front, std::move(items), std::move(not_exported), compiled_by_caller, system.in_some_source);
}

std::unordered_set<const SyntaxNode*> leave_out_compiled_by_caller(FrontEnd& front) {
    std::unordered_set<const SyntaxNode*> left_out;
    std::vector<SyntaxNode*> forwarded;
    for (SyntaxNode* cell : front.function_table) {
        const SyntaxNode* declarator = declarator_of(cell);
        const SyntaxNode* specifiers = declarator ? bottom_specifiers(declarator_type(declarator)) : nullptr;
        const bool compiled_by_caller =
            specifiers && (storage_class(specifiers) == STORAGE_STATIC ||
                           (qualifier_bits_of(specifiers) & (QUAL_INLINE | QUAL_MS_INLINE | QUAL_FORCEINLINE)) != 0);
        if (compiled_by_caller) {
            left_out.insert(declarator);
        } else {
            forwarded.push_back(cell);
        }
    }
    front.function_table = std::move(forwarded);
    return left_out;
}

std::vector<NotExported> leave_out_unexported(FrontEnd& front, const DllExports& exports) {
    std::vector<NotExported> left_out;
    if (exports.state != DllExports::State::Read) return left_out;
    std::vector<SyntaxNode*> exported;
    for (SyntaxNode* cell : front.function_table) {
        const SyntaxNode* declarator = declarator_of(cell);
        const char* name = declarator ? declarator_name(declarator) : nullptr;
        if (name && exports.lacks(name)) {
            report_message(front.diag, msg::NOT_EXPORTED, msg::NOT_EXPORTED_TEXT, &declarator->loc, name);
            left_out.push_back(NotExported{declarator, name, exported.size(), 0});
        } else {
            exported.push_back(cell);
        }
    }
    front.function_table = std::move(exported);
    return left_out;
}

ApiModel describe_api(FrontEnd& front, std::vector<IdlItem> items, std::vector<NotExported> not_exported,
                      const std::unordered_set<const SyntaxNode*>& compiled_by_caller,
                      const std::unordered_set<std::string>& system_functions) {
    ApiModel model;
    model.idl_items = std::move(items);
    model.not_exported = std::move(not_exported);
    for (const NotExported& function : model.not_exported) model.left_out.insert(function.declarator);
    for (const IdlItem& item : model.idl_items) {
        model.idl_left_out.insert(item.imported_declarators.begin(), item.imported_declarators.end());
        model.idl_left_out.insert(item.object_declarators.begin(), item.object_declarators.end());
    }
    model.left_out.insert(compiled_by_caller.begin(), compiled_by_caller.end());
    respell_idl_keywords(front, model);
    TagReferences tags(model);
    model.idl_items.erase(std::remove_if(model.idl_items.begin(), model.idl_items.end(),
                                         [&tags](const IdlItem& item) { return !tags.item(item.declaration); }),
                          model.idl_items.end());
    for (const char* name : tags.typedefs_named_like_tags(true)) model.tags_named_by_typedefs.insert(name);
    for (const char* name : tags.typedefs_named_like_tags(false)) {
        std::string text = std::string(name) + "_";
        while (is_interned(front, text)) text += "_";
        model.typedef_spellings[name] = intern_name(front, text).text;
    }
    std::vector<IdlItem> complex_structures;
    for (const char* name : model.complex_types) complex_structures.push_back(complex_structure(name));
    model.idl_items.insert(model.idl_items.begin(), complex_structures.begin(), complex_structures.end());
    CrossingRules rules{front, model};
    for (const SyntaxNode* cell : front.function_table) rules.note_owned_structures(function_type_of(cell));
    for (const IdlItem& item : model.idl_items) record_enumerators(rules, item.declaration, 0);
    std::unordered_set<std::string> declared;
    auto left_out = model.not_exported.begin();
    for (size_t index = 0; index < front.function_table.size(); ++index) {
        const SyntaxNode* cell = front.function_table[index];
        for (; left_out != model.not_exported.end() && left_out->exported_before <= index; ++left_out) {
            left_out->next_function = model.functions.size();
        }
        ApiFunction function;
        function.cell = cell;
        function.declarator = declarator_of(cell);
        function.name = function.declarator && declarator_name(function.declarator) ? declarator_name(function.declarator)
                                                                                    : "";
        if (!function.name.empty() && !declared.insert(function.name).second) {
            model.repeated_declarators.insert(function.declarator);
            continue;
        }
        function.c_name = function.name;
        if (system_functions.count(function.name)) {
            function.c_name = "tarnwick_" + function.name;
            while (is_interned(front, function.c_name) || system_functions.count(function.c_name)) function.c_name += "_";
            model.function_c_names[declarator_name(function.declarator)] = function.c_name;
        }
        const SyntaxNode* type = function_type_of(cell);
        if (type) {
            function.model = &function_model(rules, type, function.name);
            // "int (__stdcall f)(int);" keeps the convention on the name.
            function.stdcall = is_stdcall(type) || (function.declarator && (declarator_conventions(function.declarator) &
                                                                            QUAL_STDCALL) != 0);
            if (function.stdcall && function.model->crosses()) function.stack_bytes = stack_bytes_of(front, type);
            const SyntaxNode* result = function_result(type);
            function.pointer_to_array = result && result->kind == NODE_POINTER && pointer_target(result) &&
                                        pointer_target(result)->kind == NODE_ARRAY;
            function.releases = is_release_name(function.name);
            if (function.model->crosses() && function.model->result_owned) model.keeps_result_copies = true;
            if (function.model->crosses() && function.model->format != FormatStyle::None) {
                model.has_format_functions = true;
            }
        }
        model.functions.push_back(function);
    }
    for (; left_out != model.not_exported.end(); ++left_out) left_out->next_function = model.functions.size();

    IdlWalk walk(rules, front.settings);
    for (const IdlItem& item : model.idl_items) walk.item(item.declaration);
    FileScopeTags tags_declared(model);
    for (const ApiFunction& function : model.functions) {
        tags_declared.undeclared(declarator_type(function.declarator), model.undeclared_tags, 0);
    }
    return model;
}

std::vector<IdlItem> every_declaration(const SyntaxNode* root) {
    std::vector<IdlItem> items;
    for (const SyntaxNode* cell = root ? block_first(root) : nullptr; cell; cell = list_next(cell)) {
        items.push_back(IdlItem{list_element(cell), ""});
    }
    return items;
}

void report_idl_messages(Diagnostics& diag, const ApiModel& model) {
    for (const ModelMessage& message : model.idl_messages) {
        report_message(diag, message.code, "%s", &message.where, message.text.c_str());
    }
}

std::string handle_type(bool reverse_direction) { return reverse_direction ? "unsigned long long" : "unsigned long"; }

const SyntaxNode* function_type_of(const SyntaxNode* node) {
    if (node && node->kind == NODE_FUNCTION) return node;
    const SyntaxNode* declarator = declarator_of(node);
    if (!declarator || declarator->kind != NODE_DECLARATOR) return nullptr;
    const SyntaxNode* type = declarator_type(declarator);
    return type && type->kind == NODE_FUNCTION ? type : nullptr;
}

bool has_no_parameters(const SyntaxNode* function) {
    const SyntaxNode* block = function_parameters(function);
    if (!block || !block_first(block)) return true;
    const SyntaxNode* first = block_first(block);
    const SyntaxNode* parameter = list_element(first);
    return !list_next(first) && parameter && parameter->kind == NODE_SPECIFIERS && is_void(parameter);
}

}  // namespace tarnwick

// Results and out-parameters: a COM method returns HRESULT, so a function's
// result travels back as the first parameter "retval". Memory a result
// points to lives in the server and is copied into CoTaskMemAlloc'd blocks
// that the marshalling carries across. This unit prints the result
// parameter, the server's call of the real function with that copy, the
// client's call through the interface, and the server's log arguments.
#include <string>

#include "emit/printer.h"
#include "emit/printer_internal.h"
#include "emit/types.h"
#include "frontend/constants.h"

namespace tarnwick {

namespace {

std::string specifiers_text(Printer& p, const SyntaxNode* type, PrintOptions options) {
    std::string text;
    print_specifiers(p, text, type, context_options(options) | PRINT_NO_CALLCONV);
    return text;
}

// The declared parameter names separated by ", ". Parameters without a name
// and "..." have nothing to pass and are left out. A handle becomes the
// server's pointer again on the server's side (`server_side`) and the
// integer the interface carries on the caller's side.
std::string argument_names(Printer& p, const SyntaxNode* function, bool server_side) {
    std::string names;
    const SyntaxNode* block = function_parameters(function);
    if (has_no_parameters(function)) return names;
    for (const SyntaxNode* cell = block_first(block); cell; cell = list_next(cell)) {
        const SyntaxNode* parameter = list_element(cell);
        if (!parameter || parameter->kind != NODE_DECLARATOR || !has_name(parameter)) continue;
        if (!names.empty()) names += ", ";
        const std::string name = declarator_name(parameter);
        if (parameter_handle_kind(p, cell) == HandleKind::None) {
            names += name;
        } else if (server_side) {
            std::string type;
            print_abstract_type(p, type, declarator_type(parameter), PRINT_NO_CALLCONV);
            names += "(" + type + ") tarnwick_handle_in (" + name + ")";
        } else {
            names += "(" + handle_type(p) + ")(ULONG_PTR) " + name;
        }
    }
    return names;
}

// "[in, unique, size_is(len)] " for a buffer whose length parameter the
// header names; with an in/out count the DLL's own count comes back.
bool has_const_pointee(const SyntaxNode* parameter) {
    bool is_const = false;
    const SyntaxNode* pointer = resolve_typedefs(declarator_type(parameter));
    resolve_typedefs(pointer_target(pointer), &is_const);
    if (pointer_target(pointer) && pointer_target(pointer)->kind == NODE_POINTER) {
        is_const = (qualifier_bits_of(pointer_target(pointer)) & QUAL_CONST) != 0;
    }
    return is_const;
}

std::string sized_buffer_attributes(const SyntaxNode* parameter, const BufferLength& length) {
    const bool is_const = has_const_pointee(parameter);
    const std::string count = (length.through_pointer ? "*" : "") + std::string(node_name(length.length));
    std::string text = is_const ? "[in, unique, size_is(" : "[in, out, unique, size_is(";
    text += count + ")";
    if (length.through_pointer && !is_const) text += ", length_is(" + count + ")";
    return text + "] ";
}

// The parameters of a method: handles as integers, buffers with the count
// their header names; the IDL file adds the attributes.
void print_method_parameter_list(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options,
                                 bool with_attributes) {
    bool first = true;
    for (const SyntaxNode* cell = block_first(function_parameters(function)); cell; cell = list_next(cell)) {
        if (!first) out += ", ";
        first = false;
        const SyntaxNode* parameter = list_element(cell);
        if (!parameter) {
            out += "...";
            continue;
        }
        const bool is_declarator = parameter->kind == NODE_DECLARATOR && has_name(parameter);
        if (is_declarator && parameter_handle_kind(p, cell) != HandleKind::None) {
            if (with_attributes) out += "[in] ";
            out += handle_type(p) + " " + node_name(parameter);
            continue;
        }
        const BufferLength length = is_declarator ? buffer_length(cell) : BufferLength{};
        if (with_attributes && length.length) out += sized_buffer_attributes(parameter, length);
        if (length.length && is_void_pointer_parameter(parameter)) {
            // The interface has no void buffers; the bytes are the same.
            out += std::string(has_const_pointee(parameter) ? "const " : "") + "unsigned char *" + node_name(parameter);
            continue;
        }
        if (with_attributes && length.length) {
            print_node(p, out, parameter, options);
            continue;
        }
        print_node(p, out, parameter, with_attributes ? options | PRINT_IDL_PARAM_ATTRS : options);
    }
}

// The result parameter; `with_attributes` for the IDL method list.
void print_result_parameter(Printer& p, std::string& out, const SyntaxNode* function, ResultClass result,
                            PrintOptions options, bool with_attributes) {
    const SyntaxNode* type = function_result(function);
    const std::string buffers = std::to_string(p.settings().max_buffer_size);
    if (result == ResultClass::PointerToArray) {
        const SyntaxNode* array = pointer_target(type);
        if (with_attributes) out += "[out, ref, size_is(1," + std::to_string(array_element_count(array)) + ")] ";
        out += specifiers_text(p, array, options) + " (**retval)" + array_brackets(p, array, options);
        return;
    }
    if (result == ResultClass::Handle) {
        if (with_attributes) out += "[out, ref] ";
        out += handle_type(p) + " *retval";
        return;
    }
    const bool is_pointer = type && type->kind == NODE_POINTER;
    if (with_attributes) {
        switch (result) {
        case ResultClass::PointerToChar: out += "[out, ref, string] "; break;
        case ResultClass::PointerToUnsignedChar: out += "[out, ref, size_is(1," + buffers + ")] "; break;
        default: out += "[out, ref] "; break;
        }
    }
    out += specifiers_text(p, type, options);
    out += is_pointer ? "  **retval" : " *retval";
}

// The search keeps one path per buffer found so far: the slot a structure
// starts in holds the path to it, which its members extend.
struct BufferSearch {
    Printer& p;
    std::string paths[MAX_BUFFER_PATHS];
    std::string lengths[MAX_BUFFER_PATHS];
};

int search_buffer_members(BufferSearch& search, const SyntaxNode* node, int depth);

int search_structure(BufferSearch& search, const SyntaxNode* structure, int depth) {
    // A union travels as opaque bytes, so pointers inside it are not copied.
    if (structure->tag == TAG_UNION) return 0;
    const SyntaxNode* body = struct_body(structure);
    if (!body && has_name(structure)) {
        // Referenced by tag: the definition seen by the parser.
        const SyntaxNode* defined =
            lookup_tag(search.p.front, NamePair{node_name(structure), node_name_bucket(structure)});
        if (defined && defined->kind == NODE_STRUCT && defined->tag == TAG_STRUCT) body = struct_body(defined);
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

void print_log_leaf(const std::string& expression, std::string& out) {
    out += ", ";
    out += expression;
}

// `expression` is the C expression of the value `node` describes.
void walk_log_arguments(std::string& expression, std::string& out, const SyntaxNode* node) {
    if (!node) return;
    const size_t length_on_entry = expression.size();
    switch (node->kind) {
    case NODE_DECLARATOR:
        if (has_name(node)) expression += node_name(node);
        walk_log_arguments(expression, out, declarator_type(node));
        break;
    case NODE_ARRAY: {
        if (!array_size(node) || evaluate_constant(array_size(node)).form == FORM_NONE) break;
        const int32_t count = low_word(evaluate_constant(array_size(node)));
        for (int32_t i = 0; i < count && i < 65; ++i) {
            const size_t length = expression.size();
            expression += "[" + std::to_string(i) + "]";
            walk_log_arguments(expression, out, array_element(node));
            expression.resize(length);
        }
        break;
    }
    case NODE_FUNCTION:
        if (!has_no_parameters(node)) {
            for (const SyntaxNode* cell = block_first(function_parameters(node)); cell; cell = list_next(cell)) {
                walk_log_arguments(expression, out, list_element(cell));
            }
        }
        if (!is_void(function_result(node))) {
            expression = "(*retval)";
            walk_log_arguments(expression, out, function_result(node));
        }
        expression.clear();
        break;
    case NODE_STRUCT:
        if (node->tag == TAG_UNION || !struct_body(node)) break;
        expression += ".";
        for (const SyntaxNode* member = block_first(struct_body(node)); member; member = list_next(member)) {
            const SyntaxNode* declaration = list_element(member);
            if (!declaration || declaration->kind != NODE_DECLARATION) continue;
            for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
                const size_t length = expression.size();
                walk_log_arguments(expression, out, declarator_of(list_element(cell)));
                expression.resize(length);
            }
        }
        break;
    case NODE_SPECIFIERS: {
        const SyntaxNode* referenced = referenced_type_of(node);
        if (referenced && referenced->kind == NODE_DECLARATOR) {
            walk_log_arguments(expression, out, declarator_type(referenced));
        } else if (referenced && referenced->kind == NODE_STRUCT) {
            walk_log_arguments(expression, out, referenced);
        } else {
            print_log_leaf(expression, out);
        }
        break;
    }
    case NODE_POINTER:
    case NODE_ENUM: print_log_leaf(expression, out); break;
    default:
        break;
    }
    if (expression.size() > length_on_entry) expression.resize(length_on_entry);
}

}  // namespace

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

ResultClass result_class(Printer& p, const SyntaxNode* function) {
    const SyntaxNode* function_type = function_type_of(function);
    if (!function_type) return ResultClass::Plain;
    const SyntaxNode* type = function_result(function_type);
    if (is_void(type)) return ResultClass::Void;
    if (handle_kind(p, type) != HandleKind::None) return ResultClass::Handle;
    if (type && type->kind == NODE_POINTER) {
        const SyntaxNode* pointee = pointer_target(type);
        if (pointee && pointee->kind == NODE_ARRAY) return ResultClass::PointerToArray;
        if (is_plain_char(pointee)) return ResultClass::PointerToChar;
        if (is_unsigned_char(pointee)) return ResultClass::PointerToUnsignedChar;
        return ResultClass::OtherPointer;
    }
    if (!buffer_members(p, type).empty()) return ResultClass::StructureWithBuffers;
    return ResultClass::Plain;
}

void print_idl_method_parameters(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options) {
    const ResultClass result = result_class(p, function);
    const bool no_parameters = has_no_parameters(function);
    if (result != ResultClass::Void) {
        print_result_parameter(p, out, function, result, options, true);
        if (!no_parameters) out += ", ";
    }
    if (!no_parameters) print_method_parameter_list(p, out, function, context_options(options), true);
}

void print_server_method_parameters(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options) {
    const ResultClass result = result_class(p, function);
    const bool no_parameters = has_no_parameters(function);
    out += p.names.this_parameter_text;
    if (result != ResultClass::Void || !no_parameters) out += ", ";
    if (result != ResultClass::Void) {
        print_result_parameter(p, out, function, result, options, false);
        if (!no_parameters) out += ", ";
    }
    if (!no_parameters) print_method_parameter_list(p, out, function, context_options(options), false);
}

void print_call_with_copy_back(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options) {
    const SyntaxNode* declarator = declarator_of(function);
    const SyntaxNode* function_type = function_type_of(function);
    if (!function_type) return;
    const std::string name = (declarator && declarator->kind == NODE_DECLARATOR && has_name(declarator))
                                 ? node_name(declarator)
                                 : "";
    const std::string args = argument_names(p, function_type, !(options & PRINT_COPY_BACK));
    const ResultClass result = result_class(p, function_type);
    const bool no_parameters = has_no_parameters(function_type);
    const RunSettings& settings = p.settings();

    if (options & PRINT_COPY_BACK) {
        out += name + " (" + p.names.link_name;
        if (!no_parameters || result != ResultClass::Void) out += ", ";
        if (result != ResultClass::Void) {
            out += "&retval";
            if (!no_parameters) out += ", ";
        }
        out += args + "))) \n";
        return;
    }

    const SyntaxNode* type = function_result(function_type);
    const std::string call = name + " (" + args + "); \n";
    const std::string strings = std::to_string(settings.max_string_size);
    const std::string buffers = std::to_string(settings.max_buffer_size);
    const std::string t = specifiers_text(p, type, options);
    // A null result stays null; otherwise it is copied into a block the
    // marshalling carries across and frees.
    auto call_and_copy = [&](const std::string& allocation, const std::string& copy_line) {
        out += "  *retval = NULL; \n";
        out += "  tmp = " + call;
        out += "  if(tmp) \n";
        out += "  { \n";
        out += "  " + allocation;
        out += "    if(*retval) \n";
        out += "    { \n";
        out += "  " + copy_line;
        out += "    } \n";
        out += "  } \n";
    };
    switch (result) {
    case ResultClass::Void:
        out += "  " + call;
        return;
    case ResultClass::Plain:
        out += "  *retval = " + call;
        return;
    case ResultClass::Handle:
        out += "  *retval = tarnwick_handle_out (" + name + " (" + args + ")); \n";
        return;
    case ResultClass::PointerToChar:
        // The string ends at C characters, so the marshalling never reads
        // past the block (the cast is for a const char result).
        out += "  " + t + "  *tmp; \n";
        call_and_copy("  *retval = (" + t + "*) CoTaskMemAlloc((" + strings + "+1)*sizeof(" + t + "));\n",
                      "    strncpy ( *retval, tmp, " + strings + "); \n      ((char *) *retval)[" + strings + "] = 0; \n");
        return;
    case ResultClass::PointerToUnsignedChar:
        out += "  " + t + "  *tmp; \n";
        call_and_copy("  *retval = (" + t + "*) CoTaskMemAlloc(" + buffers + "*sizeof(" + t + "));\n",
                      "    memcpy (*retval, tmp, " + buffers + "); \n");
        return;
    case ResultClass::OtherPointer:
        out += "  " + t + "  *tmp; \n";
        call_and_copy("  *retval = (" + t + "*) CoTaskMemAlloc(sizeof(" + t + "));\n",
                      "    memcpy (*retval, tmp, sizeof(" + t + ")); \n");
        return;
    case ResultClass::PointerToArray: {
        const SyntaxNode* array = pointer_target(type);
        const std::string count = std::to_string(array_element_count(array));
        const std::string brackets = array_brackets(p, array, options);
        out += "  " + t + " (*tmp)" + brackets + ";\n";
        call_and_copy("  *retval = (" + t + "(*)" + brackets + ") CoTaskMemAlloc((" + count + ")*sizeof(" + t +
                          "));\n",
                      "    memcpy (*retval, tmp, (" + count + ")*sizeof(" + t + ")); \n");
        return;
    }
    case ResultClass::StructureWithBuffers: {
        out += "  " + t + " tmp; \n";
        out += "  tmp = " + call;
        out += "  memcpy (retval, &tmp, sizeof(" + t + ")); \n";
        for (const BufferMember& member : buffer_members(p, type)) {
            const std::string& path = member.path;
            const std::string size = member.length.empty() ? buffers : "tmp." + member.length;
            out += "  retval->" + path + " = NULL; \n";
            out += "  if(tmp." + path + ") \n";
            out += "  { \n";
            out += "    retval->" + path + " = (unsigned char*) CoTaskMemAlloc(" + size +
                   "*sizeof(unsigned char)); \n";
            out += "    if(retval->" + path + ") \n";
            out += "    { \n";
            out += "      memcpy (retval->" + path + ", tmp." + path + ", " + size + "*sizeof(unsigned char));\n";
            out += "    } \n";
            out += "  } \n";
        }
        return;
    }
    }
}

std::vector<BufferMember> buffer_members(Printer& p, const SyntaxNode* type) {
    BufferSearch search{p, {}, {}};
    const int found = search_buffer_members(search, type, 0);
    std::vector<BufferMember> members;
    for (int i = 0; i < found; ++i) members.push_back({search.paths[i], search.lengths[i]});
    return members;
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

void print_log_arguments(Printer&, std::string& out, const SyntaxNode* type, PrintOptions) {
    std::string expression;
    walk_log_arguments(expression, out, type);
}

}  // namespace tarnwick

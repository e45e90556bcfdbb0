// Results and out-parameters: a COM method returns HRESULT, so a function's
// result travels back as the first parameter "retval". Memory a result
// points to lives in the server and is copied into CoTaskMemAlloc'd blocks
// that the marshalling carries across. This unit prints the result
// parameter, the server's call of the real function with that copy, the
// client's call through the interface, and the server's log arguments.
#include <string>
#include <vector>

#include "emit/printer.h"
#include "emit/printer_internal.h"
#include "frontend/constants.h"
#include "model/types.h"

namespace tarnwick {

namespace {

std::string specifiers_text(Printer& p, const SyntaxNode* type, PrintOptions options) {
    std::string text;
    print_specifiers(p, text, type, context_options(options) | PRINT_NO_CALLCONV);
    return text;
}

// The trampoline the server hands the DLL for a callback parameter.
std::string callback_local(const ParameterModel& parameter) { return "tarnwick_callback_" + parameter.name; }

// A pointer to a handle passes the address of a local of each side: the
// caller's integer in the wrapper, the DLL's pointer in the server.
std::string handle_local(const ParameterModel& parameter) { return "tarnwick_" + parameter.name; }

// The element count of an array of handles, in the type of the helpers
// that convert it.
std::string count_of(const ParameterModel& parameter) { return "(long) " + std::string(node_name(parameter.length)); }

// The type of the handles a HandlePointer or HandleArray parameter points
// to, as declared.
std::string pointed_handle_type(Printer& p, const ParameterModel& parameter) {
    std::string type;
    print_abstract_type(p, type, pointer_target(resolve_typedefs(declarator_type(parameter.node))),
                        PRINT_NO_CALLCONV | PRINT_UNIONS_AS_STRUCTS);
    return type;
}

// The function pointer type a FunctionOut parameter points to, with its
// calling convention.
std::string placed_function_type(Printer& p, const ParameterModel& parameter) {
    std::string type;
    print_abstract_type(p, type, pointer_target(resolve_typedefs(declarator_type(parameter.node))), PRINT_UNIONS_AS_STRUCTS);
    return type;
}

// The variable arguments of a printf-style function as the server passes
// them to the DLL: the words themselves after the fixed arguments, or the
// va_list of its twin, a local of the parameter's name.
std::string format_arguments(const ParameterModel& parameter) {
    return parameter.node ? parameter.name : "STDCOM_FORMAT_WORD_ARGUMENTS (&tarnwick_arguments)";
}

// The declared parameter names separated by ", ". Parameters without a name
// and "..." have nothing to pass and are left out; the variable arguments
// of a printf-style function pass the record (the caller's side) or its
// words (the server's side). A handle becomes the
// server's pointer again on the server's side (`server_side`) and the
// integer the interface carries on the caller's side.
std::string argument_names(Printer& p, const FunctionModel& function, bool server_side) {
    std::string names;
    for (const ParameterModel& parameter : function.parameters) {
        if (parameter.crossing == Crossing::FormatArguments) {
            if (!names.empty()) names += ", ";
            names += server_side ? format_arguments(parameter)
                                 : "(unsigned long) tarnwick_record.size, tarnwick_record.bytes";
            continue;
        }
        if (!parameter.node || parameter.node->kind != NODE_DECLARATOR || parameter.name.empty()) continue;
        if (!names.empty()) names += ", ";
        if (parameter.crossing == Crossing::Callback) {
            if (server_side) {
                std::string type;
                print_abstract_type(p, type, declarator_type(parameter.node), PRINT_NO_CALLCONV);
                // A parameter declared with a function type is a pointer to it.
                const SyntaxNode* resolved = resolve_typedefs(declarator_type(parameter.node));
                if (resolved && resolved->kind == NODE_FUNCTION) type += "*";
                names += "(" + type + ") " + callback_local(parameter);
            } else {
                names += "tarnwick_callback_in ((void (*)(void)) " + parameter.name + ", tarnwick_shared)";
            }
        } else if (parameter.crossing == Crossing::Context) {
            if (server_side) {
                std::string type;
                print_abstract_type(p, type, declarator_type(parameter.node), PRINT_NO_CALLCONV);
                names += "(" + type + ")(ULONG_PTR) " + parameter.name;
            } else {
                names += "tarnwick_context_in ((const void *) " + parameter.name + ")";
            }
        } else if (parameter.crossing == Crossing::FunctionOut && server_side) {
            // The local is a plain function pointer: a type written out in
            // the declaration cannot name a variable in C.
            std::string type;
            print_abstract_type(p, type, declarator_type(parameter.node), PRINT_UNIONS_AS_STRUCTS);
            names += "(" + parameter.name + " ? (" + type + ") &" + handle_local(parameter) + " : NULL)";
        } else if (parameter.crossing == Crossing::HandlePointer || parameter.crossing == Crossing::FunctionOut) {
            names += "(" + parameter.name + " ? &" + handle_local(parameter) + " : NULL)";
        } else if (parameter.crossing == Crossing::HandleArray) {
            names += handle_local(parameter);
        } else if (parameter.handle == HandleKind::None) {
            names += parameter.name;
        } else if (!server_side && p.model.keeps_result_copies) {
            // A copy of an owned result goes back as the DLL's own pointer.
            names += "tarnwick_owned_in (" + parameter.name + ")";
        } else if (server_side) {
            std::string type;
            print_abstract_type(p, type, declarator_type(parameter.node), PRINT_NO_CALLCONV);
            names += "(" + type + ") tarnwick_handle_in (" + parameter.name + ")";
        } else {
            names += "(" + handle_type(p.settings().reverse_direction) + ")(ULONG_PTR) " + parameter.name;
        }
    }
    // The 32-bit copies of 64-bit counts, which the caller checked.
    for (const ParameterModel& parameter : function.parameters) {
        if (!server_side && parameter.length_narrowed) {
            names += std::string(names.empty() ? "" : ", ") + "(unsigned long) " + node_name(parameter.length);
        }
    }
    // The caller's callback object goes with a call that can register a
    // callback, unless the server has it already.
    if (!server_side && function.takes_callbacks) names += std::string(names.empty() ? "" : ", ") + "tarnwick_object";
    return names;
}

// The parameters of a method: handles as integers, buffers with the count
// their header names; the IDL file adds the attributes.
void print_method_parameter_list(Printer& p, std::string& out, const FunctionModel& function, PrintOptions options,
                                 bool with_attributes) {
    bool first = true;
    for (const ParameterModel& parameter : function.parameters) {
        if (!first) out += ", ";
        first = false;
        if (parameter.crossing == Crossing::Ellipsis) {
            out += "...";
            continue;
        }
        if (parameter.crossing == Crossing::FormatArguments) {
            out += with_attributes ? "[in] unsigned long tarnwick_record_size, [in, size_is(tarnwick_record_size)] "
                                   : "unsigned long tarnwick_record_size, ";
            out += "unsigned char *tarnwick_record";
            continue;
        }
        const bool is_declarator = parameter.node->kind == NODE_DECLARATOR;
        if (with_attributes && is_declarator) print_parameter_attributes(p, out, parameter);
        if (parameter.crossing == Crossing::Handle) {
            out += handle_type(p.settings().reverse_direction) + " " + parameter.name;
            continue;
        }
        // The caller's function and the caller's context are the caller's
        // own numbers, of its width, which the DLL never dereferences.
        if (parameter.crossing == Crossing::Callback || parameter.crossing == Crossing::Context) {
            out += "unsigned long long " + parameter.name;
            continue;
        }
        if (parameter.crossing == Crossing::HandlePointer || parameter.crossing == Crossing::HandleArray) {
            out += handle_type(p.settings().reverse_direction) + " *" + parameter.name;
            continue;
        }
        if (parameter.crossing == Crossing::FunctionOut) {
            out += "unsigned long long *" + parameter.name;
            continue;
        }
        if (parameter.crossing == Crossing::SizedBuffer && parameter.void_buffer) {
            // The interface has no void buffers; the bytes are the same.
            out += std::string(parameter.direction == Direction::In ? "const " : "") + "unsigned char *" + parameter.name;
            continue;
        }
        if (parameter.crossing == Crossing::SizedBuffer) {
            print_node(p, out, parameter.node, options);
            continue;
        }
        print_node(p, out, parameter.node, with_attributes ? options | PRINT_IDL_PARAM_ATTRS : options);
    }
    for (const ParameterModel& parameter : function.parameters) {
        if (!parameter.length_narrowed) continue;
        out += std::string(first ? "" : ", ") + (with_attributes ? "[in] " : "") + "unsigned long " +
               narrowed_length(parameter);
        first = false;
    }
    if (function.takes_callbacks) {
        out += std::string(first ? "" : ", ") + (with_attributes ? "[in, unique] " : "") +
               p.names.callback_interface_name + " *tarnwick_callbacks";
    }
}

// The result parameter; `with_attributes` for the IDL method list.
void print_result_parameter(Printer& p, std::string& out, const FunctionModel& function, PrintOptions options,
                            bool with_attributes) {
    const ResultClass result = function.result;
    const SyntaxNode* type = function_result(function.type);
    const std::string buffers = std::to_string(p.settings().max_buffer_size);
    if (result == ResultClass::PointerToArray) {
        const SyntaxNode* array = pointer_target(type);
        if (with_attributes) out += "[out, ref, size_is(1," + std::to_string(function.result_array_count) + ")] ";
        out += specifiers_text(p, array, options) + " (**retval)" + array_brackets(p, array, options);
        return;
    }
    if (result == ResultClass::Handle) {
        if (with_attributes) out += "[out, ref] ";
        out += handle_type(p.settings().reverse_direction) + " *retval";
        return;
    }
    if (result == ResultClass::Function) {
        if (with_attributes) out += "[out, ref] ";
        out += "unsigned long long *retval";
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
    if (function.result_owned) {
        out += ", ";
        if (with_attributes) out += "[out, ref] ";
        out += handle_type(p.settings().reverse_direction) + " *tarnwick_retval";
    }
}

void print_log_leaf(const std::string& expression, std::string& out) {
    out += ", ";
    out += expression;
}

// `expression` is the C expression of the value `node` describes.
void walk_log_arguments(const ApiModel& model, std::string& expression, std::string& out, const SyntaxNode* node) {
    if (!node) return;
    const size_t length_on_entry = expression.size();
    switch (node->kind) {
    case NODE_DECLARATOR:
        if (has_name(node)) expression += model.spelled(node_name(node));
        walk_log_arguments(model, expression, out, declarator_type(node));
        break;
    case NODE_ARRAY: {
        if (!array_size(node) || evaluate_constant(array_size(node)).form == FORM_NONE) break;
        const int32_t count = low_word(evaluate_constant(array_size(node)));
        for (int32_t i = 0; i < count && i < 65; ++i) {
            const size_t length = expression.size();
            expression += "[" + std::to_string(i) + "]";
            walk_log_arguments(model, expression, out, array_element(node));
            expression.resize(length);
        }
        break;
    }
    case NODE_FUNCTION:
        if (!has_no_parameters(node)) {
            for (const SyntaxNode* cell = block_first(function_parameters(node)); cell; cell = list_next(cell)) {
                if (is_format_va_list(model, node, list_element(cell))) continue;
                walk_log_arguments(model, expression, out, list_element(cell));
            }
        }
        if (!is_void(function_result(node))) {
            expression = "(*retval)";
            walk_log_arguments(model, expression, out, function_result(node));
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
                walk_log_arguments(model, expression, out, declarator_of(list_element(cell)));
                expression.resize(length);
            }
        }
        break;
    case NODE_SPECIFIERS: {
        const SyntaxNode* referenced = referenced_type_of(node);
        if (referenced && referenced->kind == NODE_DECLARATOR) {
            walk_log_arguments(model, expression, out, declarator_type(referenced));
        } else if (referenced && referenced->kind == NODE_STRUCT) {
            walk_log_arguments(model, expression, out, referenced);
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

// The server's call of the DLL's function and what it does with the result.
// `guard`: the lines that end the method before the call, after the
// declarations of the result's locals.
void print_server_call(Printer& p, std::string& out, const ApiFunction& api_function, const std::string& args,
                       const std::string& guard, PrintOptions options) {
    const FunctionModel& function = *api_function.model;
    const std::string& name = api_function.c_name;
    const ResultClass result = function.result;
    const RunSettings& settings = p.settings();
    const SyntaxNode* type = function_result(function.type);
    // The DLL's variadic function reads the words as its own arguments
    // through a type that passes them all.
    const std::string callee =
        function.format == FormatStyle::Ellipsis ? "((p" + name + "_words) (void (*)(void)) " + name + ")" : name;
    const std::string call = callee + " (" + args + "); \n";
    const std::string strings = std::to_string(settings.max_string_size);
    const std::string buffers = std::to_string(settings.max_buffer_size);
    const std::string t = specifiers_text(p, type, options);
    // A null result stays null; otherwise it is copied into a block the
    // marshalling carries across and frees.
    auto call_and_copy = [&](const std::string& allocation, const std::string& copy_line) {
        out += guard;
        out += "  *retval = NULL; \n";
        out += "  tmp = " + call;
        if (function.result_owned) out += "  *tarnwick_retval = tarnwick_handle_out (tmp); \n";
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
        out += guard + "  " + call;
        return;
    case ResultClass::Plain:
        out += guard + "  *retval = " + call;
        return;
    case ResultClass::Handle:
        out += guard + "  *retval = tarnwick_handle_out (" + name + " (" + args + ")); \n";
        return;
    case ResultClass::Function:
        // The call was made; a function the server's table has no room
        // for does not reach the caller.
        out += guard + "  *retval = tarnwick_function_out (" + std::to_string(function.result_function) +
               ", (void (*)(void)) " + callee + " (" + args + ")); \n";
        out += "  if (*retval == TARNWICK_FUNCTION_FULL) return HRESULT_FROM_WIN32 (ERROR_NOT_ENOUGH_QUOTA); \n";
        return;
    case ResultClass::PointerToChar:
        // The string ends at C characters, so the marshalling never reads
        // past the block (the cast is for a const char result).
        out += "  " + t + "  *tmp; \n";
        call_and_copy("  *retval = (" + t + "*) CoTaskMemAlloc((" + strings + "+1)*sizeof(" + t + "));\n",
                      function.result_wide
                          ? "    wcsncpy ((wchar_t *) *retval, (const wchar_t *) tmp, " + strings +
                                "); \n      ((wchar_t *) *retval)[" + strings + "] = 0; \n"
                          : "    strncpy ( *retval, tmp, " + strings + "); \n      ((char *) *retval)[" + strings +
                                "] = 0; \n");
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
        const std::string count = std::to_string(function.result_array_count);
        const std::string brackets = array_brackets(p, array, options);
        out += "  " + t + " (*tmp)" + brackets + ";\n";
        call_and_copy("  *retval = (" + t + "(*)" + brackets + ") CoTaskMemAlloc((" + count + ")*sizeof(" + t +
                          "));\n",
                      "    memcpy (*retval, tmp, (" + count + ")*sizeof(" + t + ")); \n");
        return;
    }
    case ResultClass::StructureWithBuffers: {
        out += "  " + t + " tmp; \n";
        out += guard;
        out += "  tmp = " + call;
        out += "  memcpy (retval, &tmp, sizeof(" + t + ")); \n";
        for (const BufferMember& member : function.result_buffers) {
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

// The DLL's pointer for each pointer to a handle, made from the caller's
// handle; the DLL's pointers for an array of them.
std::string server_handle_locals(Printer& p, const FunctionModel& function) {
    std::string out;
    for (const ParameterModel& parameter : function.parameters) {
        if (parameter.crossing == Crossing::Callback) {
            out += "  void (*" + callback_local(parameter) + ")(void) = NULL; \n";
            continue;
        }
        if (parameter.crossing == Crossing::FunctionOut) {
            out += "  void (*" + handle_local(parameter) + ")(void) = NULL; \n";
            continue;
        }
        if (parameter.crossing != Crossing::HandlePointer && parameter.crossing != Crossing::HandleArray) continue;
        const std::string type = pointed_handle_type(p, parameter);
        if (parameter.crossing == Crossing::HandlePointer) {
            out += "  " + type + " " + handle_local(parameter) + " = " + parameter.name + " ? (" + type +
                   ") tarnwick_handle_in (*" + parameter.name + ") : NULL; \n";
        } else if (parameter.crossing == Crossing::HandleArray) {
            out += "  " + type + "* " + handle_local(parameter) + " = (" + type + "*) tarnwick_handles_in (" +
                   parameter.name + ", " + count_of(parameter) + "); \n";
        }
    }
    return out;
}

// The words of a printf-style function's record; the va_list twin hands
// them to the DLL as the va_list parameter.
std::string server_format_locals(Printer& p, const FunctionModel& function) {
    if (function.format == FormatStyle::None) return "";
    std::string out = "  StdcomFormatArguments tarnwick_arguments; \n";
    out += "  StdcomFormatProblem tarnwick_problem; \n";
    for (const ParameterModel& parameter : function.parameters) {
        if (parameter.crossing != Crossing::FormatArguments || !parameter.node) continue;
        std::string type;
        print_abstract_type(p, type, declarator_type(parameter.node), PRINT_NO_CALLCONV);
        out += "  " + type + " " + parameter.name + " = STDCOM_FORMAT_VA_LIST (&tarnwick_arguments); \n";
    }
    return out;
}

// A record the server cannot turn into words fails the call before the
// DLL sees it.
std::string server_format_guard(const ApiFunction& api_function) {
    if (api_function.model->format == FormatStyle::None) return "";
    return "  if (stdcom_format_arguments (&tarnwick_arguments, tarnwick_record, tarnwick_record_size, "
           "&tarnwick_problem) != STDCOM_FORMAT_OK) return HRESULT_FROM_WIN32 (stdcom_format_report "
           "(&tarnwick_problem, \"" + api_function.name + "\")); \n";
}

// An array the server could not make fails the call before the DLL sees
// it, and so does a callback when its table of trampolines is full, or
// when the caller left out its callback object and the server has none
// for the function yet (the caller then calls again with the object).
std::string server_handle_guard(const FunctionModel& function) {
    std::string out;
    for (const ParameterModel& parameter : function.parameters) {
        if (parameter.crossing == Crossing::Callback) {
            out += "  if (" + parameter.name + " && !(" + callback_local(parameter) + " = tarnwick_trampoline (" + std::to_string(parameter.callback) + ", (IUnknown *) tarnwick_callbacks, " +
                   parameter.name + "))) return tarnwick_callbacks ? HRESULT_FROM_WIN32 (ERROR_NOT_ENOUGH_QUOTA) : TARNWICK_E_NO_CALLBACKS; \n";
        }
        // The DLL reads as many bytes as the count it gets says, the
        // interface brought as many as its copy said.
        if (parameter.length_narrowed) {
            out += "  if (" + std::string(node_name(parameter.length)) + " != " + narrowed_length(parameter) +
                   ") return E_INVALIDARG; \n";
        }
        if (parameter.crossing != Crossing::HandleArray) continue;
        out += "  if (" + parameter.name + " && !" + handle_local(parameter) + ") return E_OUTOFMEMORY; \n";
    }
    return out;
}

// The handles of what the DLL left in them; NULL comes back as 0.
std::string server_handle_results(const FunctionModel& function) {
    std::string out;
    for (const ParameterModel& parameter : function.parameters) {
        const bool in_out = parameter.direction == Direction::InOut;
        if (parameter.crossing == Crossing::FunctionOut) {
            out += "  if (" + parameter.name + ") *" + parameter.name + " = tarnwick_function_out (" +
                   std::to_string(parameter.callback) + ", " + handle_local(parameter) + "); \n";
            out += "  if (" + parameter.name + " && *" + parameter.name +
                   " == TARNWICK_FUNCTION_FULL) return HRESULT_FROM_WIN32 (ERROR_NOT_ENOUGH_QUOTA); \n";
        }
        if (parameter.crossing == Crossing::HandlePointer && in_out) {
            out += "  if (" + parameter.name + ") *" + parameter.name + " = tarnwick_handle_out (" +
                   handle_local(parameter) + "); \n";
        } else if (parameter.crossing == Crossing::HandleArray) {
            out += "  tarnwick_handles_back (" + (in_out ? parameter.name + ", " : std::string("NULL, ")) +
                   "(void **) " + handle_local(parameter) + ", " + (in_out ? count_of(parameter) : "0") + "); \n";
        }
    }
    return out;
}

}  // namespace

bool is_format_va_list(const ApiModel& model, const SyntaxNode* function_type, const SyntaxNode* parameter) {
    const FunctionModel* function = model.function_type(function_type);
    if (!parameter || !function || function->format != FormatStyle::VaList) return false;
    for (const ParameterModel& candidate : function->parameters) {
        if (candidate.node == parameter) return candidate.crossing == Crossing::FormatArguments;
    }
    return false;
}

void print_idl_method_parameters(Printer& p, std::string& out, const SyntaxNode* function_type, PrintOptions options) {
    const FunctionModel* function = p.model.function_type(function_type);
    if (!function) return;
    const bool no_parameters = function->no_parameters;
    if (function->result != ResultClass::Void) {
        print_result_parameter(p, out, *function, options, true);
        if (!no_parameters) out += ", ";
    }
    if (!no_parameters) print_method_parameter_list(p, out, *function, context_options(options), true);
}

void print_server_method_parameters(Printer& p, std::string& out, const SyntaxNode* function_type,
                                    PrintOptions options) {
    const FunctionModel* function = p.model.function_type(function_type);
    if (!function) return;
    const bool no_parameters = function->no_parameters;
    out += p.names.this_parameter_text;
    if (function->result != ResultClass::Void || !no_parameters) out += ", ";
    if (function->result != ResultClass::Void) {
        print_result_parameter(p, out, *function, options, false);
        if (!no_parameters) out += ", ";
    }
    if (!no_parameters) print_method_parameter_list(p, out, *function, context_options(options), false);
}

void print_call_with_copy_back(Printer& p, std::string& out, const ApiFunction& api_function, PrintOptions options) {
    const FunctionModel& function = *api_function.model;
    const std::string& name = api_function.c_name;
    const std::string args = argument_names(p, function, !(options & PRINT_COPY_BACK));
    const ResultClass result = function.result;
    const bool no_parameters = function.no_parameters;

    if (options & PRINT_COPY_BACK) {
        out += name + " (" + p.names.link_name;
        if (!no_parameters || result != ResultClass::Void) out += ", ";
        if (result != ResultClass::Void) {
            out += function.result_owned ? "&retval, &tarnwick_retval" : "&retval";
            if (!no_parameters) out += ", ";
        }
        out += args + ")";
        return;
    }

    out += server_handle_locals(p, function);
    out += server_format_locals(p, function);
    print_server_call(p, out, api_function, args, server_handle_guard(function) + server_format_guard(api_function),
                      options);
    out += server_handle_results(function);
}

void print_client_handle_locals(Printer& p, std::string& out, const FunctionModel& function) {
    const std::string handle = handle_type(p.settings().reverse_direction);
    for (const ParameterModel& parameter : function.parameters) {
        if (parameter.crossing == Crossing::FunctionOut) {
            out += "  unsigned long long " + handle_local(parameter) + " = 0; \n";
        } else if (parameter.crossing == Crossing::HandlePointer) {
            out += "  " + handle + " " + handle_local(parameter) + " = " + parameter.name + " ? (" + handle +
                   ")(ULONG_PTR) *" + parameter.name + " : 0; \n";
        } else if (parameter.crossing == Crossing::HandleArray) {
            out += "  " + handle + " *" + handle_local(parameter) + " = NULL; \n";
        }
    }
}

std::vector<std::string> client_handle_array_failures(const FunctionModel& function) {
    std::vector<std::string> conditions;
    for (const ParameterModel& parameter : function.parameters) {
        if (parameter.crossing != Crossing::HandleArray) continue;
        conditions.push_back(parameter.name + " && !(" + handle_local(parameter) +
                             " = tarnwick_handle_array ((void *const *) " + parameter.name + ", " +
                             count_of(parameter) + "))");
    }
    return conditions;
}

std::vector<std::string> client_handle_stores(Printer& p, const FunctionModel& function, bool failed) {
    std::vector<std::string> lines;
    for (const ParameterModel& parameter : function.parameters) {
        const bool in_out = !failed && parameter.direction == Direction::InOut;
        if (parameter.crossing == Crossing::FunctionOut && !failed) {
            lines.push_back("if (SUCCEEDED (result) && " + parameter.name + ") *" + parameter.name + " = (" +
                            placed_function_type(p, parameter) + ") tarnwick_function_in (" +
                            std::to_string(parameter.callback) + ", " + handle_local(parameter) + ");");
        }
        if (parameter.crossing == Crossing::HandlePointer && in_out) {
            lines.push_back("if (SUCCEEDED (result) && " + parameter.name + ") *" + parameter.name + " = (" +
                            pointed_handle_type(p, parameter) + ")(ULONG_PTR) " + handle_local(parameter) + ";");
        } else if (parameter.crossing == Crossing::HandleArray) {
            lines.push_back("tarnwick_handle_array_back (" +
                            (in_out ? "SUCCEEDED (result) ? (void **) " + parameter.name + " : NULL"
                                    : std::string("NULL")) +
                            ", " + handle_local(parameter) + ", " + (in_out ? count_of(parameter) : "0") + ");");
        }
    }
    return lines;
}

void print_log_arguments(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions) {
    std::string expression;
    walk_log_arguments(p.model, expression, out, type);
}

}  // namespace tarnwick

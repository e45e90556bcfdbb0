// The printers: turn the front end's syntax trees back into C or IDL text.
//
// One recursive printer (print_node) knows every node kind the parser makes.
// It has two dialects, chosen when a Printer is made: plain C, and the IDL
// dialect with parameter and member attributes, methods that return HRESULT
// and hand the function's result back through a first out-parameter
// "retval", byte arrays in place of unions and bit fields, and [v1_enum]
// enumerations. Around it sit the small printers the generators use for
// casts, log formats and the forwarding code of results and out-parameters.
//
// How a function, parameter or member crosses is the model's decision
// (model/api_model.h); the printers spell it and ask the tree nothing else.
// All printer state lives in one Printer record; a generator makes one for
// its output (tests make as many as they like). Every operation appends to
// the string it is given.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/names.h"
#include "core/settings.h"
#include "frontend/syntax.h"
#include "model/api_model.h"

namespace tarnwick {

// Print options. Node options apply to the node they are given for and are
// dropped when the printer descends into a sub-expression, a parameter list,
// an initializer or a structure body; context options are passed on.
using PrintOptions = uint32_t;
constexpr PrintOptions PRINT_SUFFIX_PASS = 0x0001;       // node: second pass of the declarator printer
constexpr PrintOptions PRINT_DECLARATOR_ONLY = 0x0002;   // node: leave the specifiers out
constexpr PrintOptions PRINT_IDL_PARAM_ATTRS = 0x0004;   // node: IDL attributes of a parameter
constexpr PrintOptions PRINT_IDL_MEMBER_ATTRS = 0x0008;  // node: IDL attributes of a structure member
constexpr PrintOptions PRINT_SERVER_METHOD = 0x0010;     // node: the server's method implementation head
constexpr PrintOptions PRINT_COPY_BACK = 0x0020;         // node: client-side call of print_call_with_copy_back
constexpr PrintOptions PRINT_NO_CALLCONV = 0x0100;       // context: no calling conventions, __declspec, storage class
constexpr PrintOptions PRINT_NO_DECLSPEC = 0x0200;       // context: no __declspec(...)
constexpr PrintOptions PRINT_NO_RESULT_STARS = 0x0400;   // context: no pointer levels of a function's result
constexpr PrintOptions PRINT_BITFIELD_WIDTH = 0x0800;    // context: ":" and the width after a bit-field member
constexpr PrintOptions PRINT_UNIONS_AS_STRUCTS = 0x1000;  // context: C text beside the interface header's types
constexpr PrintOptions PRINT_IN_STRUCTURE = 0x2000;       // context: a structure's members, whose types take no attribute
constexpr PrintOptions PRINT_C_FUNCTION_NAMES = 0x4000;   // context: functions by their C names (ApiFunction::c_name)
constexpr PrintOptions PRINT_AFTER_DECLARATIONS = 0x8000;  // context: IDL text after every declaration of the header

constexpr PrintOptions PRINT_NODE_OPTIONS = PRINT_SUFFIX_PASS | PRINT_DECLARATOR_ONLY | PRINT_IDL_PARAM_ATTRS |
                                            PRINT_IDL_MEMBER_ATTRS | PRINT_SERVER_METHOD | PRINT_COPY_BACK;

inline PrintOptions context_options(PrintOptions options) { return options & ~PRINT_NODE_OPTIONS; }

// The dialect a printer writes, fixed when it is made.
enum class Dialect {
    C,
    Idl,
};

// The state of the printers for one output: the dialect, the run settings
// (sizes of strings and buffers), the run's names (the identifiers of the
// interface) and the model of the header's API, which says how each
// function, parameter and member crosses.
struct Printer {
    Printer(const RunSettings& settings_, const ProductNames& names_, const ApiModel& model_, Dialect dialect)
        : settings_record(settings_), names(names_), model(model_), idl_mode(dialect == Dialect::Idl) {}

    const RunSettings& settings_record;
    const ProductNames& names;
    const ApiModel& model;
    const bool idl_mode;
    int8_t indent_level = 0;           // one level is two blanks
    char current_precedence = 0;       // letter of the innermost expression being printed
    bool suppress_next_star = false;   // the next pointer of a declarator's prefix pass prints no "*"
    bool suppress_declarator_tail = false;
    bool right_operand = false;        // the next node is the right operand of a binary operator
    int32_t pending_bitfield_bits = 0;  // bits of the bit-field run not yet replaced (IDL)
    int32_t bitfield_counter = 0;       // number of the next replacement member "bfN"
    int32_t anonymous_unions = 0;       // number of the next name of an unnamed union member (IDL)

    const RunSettings& settings() const { return settings_record; }
};

// The central printer; false when nothing was printed (also for null).
bool print_node(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options);

// Storage class, qualifiers, type and calling conventions of the
// NODE_SPECIFIERS at the bottom of `type`'s chain; false when nothing printed.
bool print_specifiers(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions options);

// The two-pass declarator printer: prefix pass without PRINT_SUFFIX_PASS,
// suffix pass with it.
void print_declarator(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options);

// "[10]" or "[2][3]": the brackets of an array type, printed apart from
// the declaration around them.
std::string array_brackets(Printer& p, const SyntaxNode* array, PrintOptions options);

// A type written as in a cast, without a name ("const char*").
void print_abstract_type(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions options);

// The printf conversion that shows a value of `type` in the server's log.
void print_value_format(Printer& p, std::string& out, const SyntaxNode* type);

// The escape sequence of a control character ("\\n", "\\1", ...).
void print_char_escape(std::string& out, int c);

// --- Results and out-parameters ----------------------------------------------

// The server-side call of the real function with the copy of its result;
// with PRINT_COPY_BACK the client-side call through the interface instead,
// the method's name and arguments without the interface prefix.
void print_call_with_copy_back(Printer& p, std::string& out, const ApiFunction& function, PrintOptions options);
// The caller's side of pointers to handles: the locals that
// print_call_with_copy_back passes; for each array of handles the condition
// under which the wrapper could not make its copy; after the call, the
// lines that store the handles into the caller's memory and free the
// copies (`failed`: only free them, before an early return).
void print_client_handle_locals(Printer& p, std::string& out, const FunctionModel& function);
std::vector<std::string> client_handle_array_failures(const FunctionModel& function);
std::vector<std::string> client_handle_stores(Printer& p, const FunctionModel& function, bool failed);

// ", " and the expression of every scalar leaf of a value; for a function
// type (the NODE_FUNCTION) its parameters and then "(*retval)".
void print_log_arguments(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions options);

// The IDL file's declaration part: the model's items, each declaration
// as the IDL dialect prints it and each quoted line as it stands.
void print_idl_items(Printer& p, std::string& out, const std::vector<IdlItem>& items, PrintOptions options);

}  // namespace tarnwick

// The printers: turn the front end's syntax trees back into C or IDL text.
//
// One recursive printer (print_node) knows every node kind the parser makes.
// It has two dialects, chosen by Printer::idl_mode: plain C, and the IDL
// dialect with parameter and member attributes, methods that return HRESULT
// and hand the function's result back through a first out-parameter
// "retval", byte arrays in place of unions and bit fields, and [v1_enum]
// enumerations. Around it sit the small printers the generators use for
// casts, log formats and the forwarding code of results and out-parameters.
//
// All printer state lives in one Printer record; a generator makes one for
// its output (tests make as many as they like). Every operation appends to
// the string it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/names.h"
#include "core/settings.h"
#include "frontend/frontend.h"
#include "frontend/syntax.h"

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

constexpr PrintOptions PRINT_NODE_OPTIONS = PRINT_SUFFIX_PASS | PRINT_DECLARATOR_ONLY | PRINT_IDL_PARAM_ATTRS |
                                            PRINT_IDL_MEMBER_ATTRS | PRINT_SERVER_METHOD | PRINT_COPY_BACK;

inline PrintOptions context_options(PrintOptions options) { return options & ~PRINT_NODE_OPTIONS; }

// How many access paths to unsigned char buffers a result structure can have.
constexpr int MAX_BUFFER_PATHS = 10;

// The state of the printers for one output. The front end supplies the
// scopes that structure bodies are printed in, the reporter and the run
// settings (sizes of strings and buffers); the run's names give the
// identifiers of the interface.
struct Printer {
    Printer(FrontEnd& front_, const ProductNames& names_) : front(front_), names(names_) {}

    FrontEnd& front;
    const ProductNames& names;
    bool idl_mode = true;
    int8_t indent_level = 0;           // one level is two blanks
    char current_precedence = 0;       // letter of the innermost expression being printed
    bool suppress_next_star = false;   // the next pointer of a declarator's prefix pass prints no "*"
    bool suppress_declarator_tail = false;
    bool right_operand = false;        // the next node is the right operand of a binary operator
    int32_t pending_bitfield_bits = 0;  // bits of the bit-field run not yet replaced (IDL)
    int32_t bitfield_counter = 0;       // number of the next replacement member "bfN"

    Diagnostics& diag() { return front.diag; }
    const RunSettings& settings() const { return front.settings; }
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

enum class ResultClass {
    Void,
    PointerToArray,
    PointerToChar,
    PointerToUnsignedChar,
    OtherPointer,
    Handle,
    StructureWithBuffers,
    Plain,
};

// Class of the result of a function: `function` is its NODE_FUNCTION, its
// NODE_DECLARATOR, or the function_table cell naming it.
ResultClass result_class(Printer& p, const SyntaxNode* function);

// The server-side call of the real function with the copy of its result;
// with PRINT_COPY_BACK the client-side call through the interface instead.
// `function` as for result_class.
void print_call_with_copy_back(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options);

// An unsigned char buffer member inside a result structure.
struct BufferMember {
    std::string path;    // "frame.data"
    std::string length;  // the path of the member that counts it; empty for U
};

// The buffer members of a structure type, in the order of their
// declarations, at most MAX_BUFFER_PATHS.
std::vector<BufferMember> buffer_members(Printer& p, const SyntaxNode* type);

// The product of the constant sizes of an array and the arrays directly
// nested in it.
int32_t array_element_count(const SyntaxNode* array_type);

// ", " and the expression of every scalar leaf of a value; for a function
// type (the NODE_FUNCTION) its parameters and then "(*retval)".
void print_log_arguments(Printer& p, std::string& out, const SyntaxNode* type, PrintOptions options);

// --- What crosses the process boundary, and how --------------------------------

// A pointer the caller cannot look into crosses as a handle: an integer of
// the server's pointer width that the server hands out and takes back.
enum class HandleKind {
    None,
    VoidPointer,  // void * or const void *, directly or through typedefs
    Opaque,       // a structure or union without a body, or a DECLARE_HANDLE type
};

// `type`: the type chain of a parameter (its declarator's w0) or a result.
HandleKind handle_kind(Printer& p, const SyntaxNode* type);

// The IDL and C type of a handle value: "unsigned long" for a 32-bit
// server, "unsigned long long" for a 64-bit one.
std::string handle_type(const Printer& p);

// Why a function cannot be forwarded ("callback parameter cb", "variable
// argument list", ...); empty when it can. `function` as for result_class.
std::string blocking_reason(Printer& p, const SyntaxNode* function);

// A parameter that receives or passes a byte buffer or a writable string
// (the parameters that get a fixed size U or C without a length).
bool is_buffer_parameter(const SyntaxNode* parameter);

// True when the name of an integer that follows a buffer says that it is
// the buffer's element count (the rule the README documents).
bool is_length_name(const std::string& length);

// The parameter after a buffer parameter that gives its element count.
struct BufferLength {
    const SyntaxNode* length = nullptr;  // its NODE_DECLARATOR; null when the header names none
    bool through_pointer = false;        // a pointer to the count, which the DLL may update
};
// `cell`: the LIST_PARAMETERS cell of a buffer parameter. A void pointer
// with a length is a byte buffer too.
BufferLength buffer_length(const SyntaxNode* cell);

// How the parameter in a LIST_PARAMETERS cell crosses: a void pointer that
// its length follows is a buffer, not a handle.
HandleKind parameter_handle_kind(Printer& p, const SyntaxNode* cell);
bool is_void_pointer_parameter(const SyntaxNode* parameter);

// Warnings for one function the IDL file declares (or leaves out): void
// pointers taken as handles, buffers without a length, or why it cannot
// cross. `declarator`: the function's NODE_DECLARATOR.
void report_function_crossing(Printer& p, const SyntaxNode* declarator);

// --- Small helpers the generators share ---------------------------------------

// The NODE_FUNCTION of a function declarator (or cell); null when none.
const SyntaxNode* function_type_of(const SyntaxNode* node);
// True for a parameter list that is empty or just "(void)".
bool has_no_parameters(const SyntaxNode* function_type);

}  // namespace tarnwick

// The rules of what crosses the process boundary and in which form, as
// questions about the syntax tree. Internal to the model pass, which asks
// them once per function, parameter and member and keeps the answers.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/constants.h"
#include "frontend/layout.h"
#include "model/api_model.h"

namespace tarnwick {

// The largest structure the IDL compiler marshals.
constexpr int32_t MAX_IDL_STRUCTURE_BYTES = 65535;

// Why a function cannot cross: the reason as warning W2405 gives it
// ("callback parameter cb"), and its kind, the same without the parameter's
// name ("callback parameter"), by which the crossing report counts.
struct Blocking {
    std::string reason;
    std::string kind;
};

// The questions need the definitions of tags referenced without a body,
// which the model binds once and keeps.
struct CrossingRules {
    FrontEnd& front;
    ApiModel& model;
    std::unordered_map<const SyntaxNode*, ConstValue> enumerator_values{};  // by NODE_ENUMERATOR
    std::unordered_map<const SyntaxNode*, bool> large_structures{};         // by structure definition

    // Records the values of the enumerators of an enumeration with a body.
    void enumerators(const SyntaxNode* enumeration);
    // The element count of an array with a size, also one that names an
    // enumerator or takes the sizeof of a type; false when it has none.
    bool constant_array_count(const SyntaxNode* array, int32_t& count);
    ConstValue named_value(const SyntaxNode* leaf);
    // Sizes of the DLL's types with the target's array counts (int of 32
    // bits, enumerators and sizeof named in a size).
    TypeLayout target_layout();

    // The structure, union or enumeration a tag reference names: its
    // definition when the header has one, else the reference itself.
    const SyntaxNode* definition(const SyntaxNode* tagged);

    // `type`: the type chain of a parameter (its declarator's w0) or a result.
    HandleKind handle_kind(const SyntaxNode* type);
    // Why a function type cannot cross; empty when it can. `format_cell`:
    // the variable arguments of a printf-style function, which cross.
    Blocking blocking(const SyntaxNode* function_type, const SyntaxNode* format_cell = nullptr);
    // How the parameter in a LIST_PARAMETERS cell crosses: a void pointer
    // that its length follows is a buffer, not a handle.
    HandleKind parameter_handle_kind(const SyntaxNode* cell);
    ResultClass result_class(const SyntaxNode* function_type);
    // A char, unsigned char or other pointer result whose pointee is not
    // const: memory the DLL may have allocated for the caller.
    bool is_owned_result(const SyntaxNode* function_type);
    // The buffer members of a structure type, in the order of their
    // declarations, at most MAX_BUFFER_PATHS.
    std::vector<BufferMember> buffer_members(const SyntaxNode* type);
    bool is_handle_member(const SyntaxNode* declaration);
    // The handle kind of what a pointer type points to; None for other types.
    HandleKind pointed_handle_kind(const SyntaxNode* type);
    // Records the structures the parameters of a function type hand out as
    // the DLL's own objects (HandleKind::Owned); run over every function
    // before any question about handles.
    void note_owned_structures(const SyntaxNode* function_type);
    bool is_pointer_to_handle(const SyntaxNode* type);
    bool is_handle_array(const SyntaxNode* type);
    bool reaches_structure(const SyntaxNode* type, const std::function<bool(const SyntaxNode*)>& stops,
                           bool into_unions = true);
    bool reaches_long_double_member(const SyntaxNode* type);
    bool reaches_large_structure(const SyntaxNode* type);
    // Why the DLL cannot call back through a function pointer parameter
    // (its declarator, or its bare type) ("its parameter 2 is a pointer");
    // empty when it can, and then the callback type has its entry in
    // model.callbacks.
    std::string callback_problem(const SyntaxNode* parameter);
    std::unordered_map<const SyntaxNode*, std::string> callback_problems{};  // by NODE_FUNCTION
    // Why the caller cannot call a function of the DLL that a function
    // pointer type (a result, or what a FunctionOut parameter points to)
    // calls; empty when it can, and then the type has its entry in
    // model.handed_back.
    std::string handed_back_problem(const SyntaxNode* type);
    std::unordered_map<const SyntaxNode*, std::string> handed_back_problems{};  // by NODE_FUNCTION
    // What a function type passes and returns as a callback or a function
    // handed back crosses; why it cannot, or empty. `conventions`: those
    // written on the way to it; `called_back`: the DLL calls it (else the
    // caller calls the DLL's function).
    std::string describe_function_type(const SyntaxNode* type, uint32_t conventions, bool called_back,
                                       CallbackModel& described);
    bool lends_one_element(const SyntaxNode* pointee);
    // An array member of no bytes: "T x[]" (C99) or "T x[0]" (the GNU and
    // Microsoft idiom), whose elements lie past the end of the structure.
    // `type`: the member declarator's type chain.
    bool is_flexible_array(const SyntaxNode* type);
    bool reaches_flexible_array_member(const SyntaxNode* type);
    // A COM interface: a structure whose first member is its method table
    // ("struct IStream { IStreamVtbl *lpVtbl; };", C's view of IUnknown
    // and every interface). The IDL compiler takes a pointer to one for an
    // interface pointer, which the interface's own marshalling would have
    // to carry; the IDL file does not describe it.
    bool reaches_com_interface(const SyntaxNode* type);
};

bool is_function_pointer(const SyntaxNode* type);
// va_list, by the names its typedefs have.
bool is_va_list(const SyntaxNode* type);
bool is_integer(const SyntaxNode* type);
bool is_wide_integer(const SyntaxNode* type);
// The NODE_FUNCTION a function pointer type (or function type) calls.
const SyntaxNode* called_function(const SyntaxNode* type);

// The LIST_PARAMETERS cell of the variable arguments of a printf-style
// function: a "..." or a va_list parameter right after a const char *
// format whose name is or ends in "fmt" or "format" (zFormat, pszFmt), of
// any name when the function's name ends in "printf". A scanf-style
// function (its name ends in "scanf") never is one: its arguments are
// places to write. Null for every other function.
const SyntaxNode* format_arguments_cell(const SyntaxNode* function_type, const std::string& function_name);

// A parameter that receives or passes a byte buffer or a writable string
// (the parameters that get a fixed size U or C without a length).
bool is_buffer_parameter(const SyntaxNode* parameter);
bool is_void_pointer_parameter(const SyntaxNode* parameter);

// The parameter after a buffer parameter that gives its element count.
struct BufferLength {
    const SyntaxNode* length = nullptr;  // its NODE_DECLARATOR; null when the header names none
    bool through_pointer = false;        // a pointer to the count, which the DLL may update
};
// `cell`: the LIST_PARAMETERS cell of a buffer parameter. A void pointer
// with a length is a byte buffer too.
BufferLength buffer_length(const SyntaxNode* cell);

// `cell`: the LIST_PARAMETERS cell of a pointer to handles. The integer
// parameter after it when its name counts them (is_count_name); else null.
const SyntaxNode* handle_count(const SyntaxNode* cell);

// The name of the member that gives the element count of the buffer member
// in `declarator_cell` (a cell of the declaration in `member_cell` of a
// structure's member list); empty when none does.
std::string buffer_member_length(const SyntaxNode* member_cell, const SyntaxNode* declarator_cell);
// True when a member declaration holds function pointers.
bool is_function_pointer_member(const SyntaxNode* declaration);

// A long double, or a pointer to or array of them, also through typedefs
// (long double _Complex too); not one inside a structure.
bool holds_long_double(const SyntaxNode* type);

// The product of the constant sizes of an array and the arrays directly
// nested in it.
int32_t array_element_count(const SyntaxNode* array_type);

}  // namespace tarnwick

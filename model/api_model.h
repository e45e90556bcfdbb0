// The header's API as every writer reads it. One pass after the parse
// selects what the products describe, names the unnamed parameters and
// decides, for each function in header order, whether it crosses the process
// boundary and how its result and each parameter travel. It also decides the
// messages about the header's declarations, which the IDL stage reports.
//
// The writers read this record and the syntax nodes it points to; they ask
// the tree no crossing question and look up no name or tag.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dll_exports.h"
#include "frontend/frontend.h"
#include "model/api_selection.h"

namespace tarnwick {

// How a parameter travels. Every new way of crossing is a new value here
// and a case in the classification (model/crossing.cpp); the writers switch
// over it.
enum class Crossing : uint8_t {
    Value,        // a scalar or an enumeration
    Structure,    // a structure by value
    Union,        // a union by value: its bytes
    FixedArray,   // an array of constant size
    SizedArray,   // an array whose size expression the IDL file repeats
    String,       // a char pointer: terminated when read only, else room for C characters
    ByteBuffer,   // an unsigned char pointer without length: U bytes
    SizedBuffer,  // a buffer (or void pointer) whose element count a length parameter gives
    Pointer,      // any other pointer: one element
    Handle,       // a pointer the caller cannot look into: an integer of the server's width
    HandlePointer,  // a pointer to a handle: the caller's handle goes in, the one the DLL leaves comes back
    HandleArray,    // handles whose element count the parameter after it gives; both ways like HandlePointer
    Function,     // a parameter of function type (never crosses)
    Ellipsis,     // "..."
    // The variable arguments of a printf-style function ("..." or the
    // va_list after its format): the bytes of a record of the values its
    // format names, which the server hands to the DLL's own function.
    FormatArguments,
    // A pointer to a function the DLL calls back: the caller's function as
    // a number; the server hands the DLL a trampoline that calls it through
    // the caller's callback object.
    Callback,
    // A void pointer of a function that takes a callback which takes a void
    // pointer too: the caller's own value, which the DLL only keeps and
    // gives back to the callback.
    Context,
    // A pointer to a place for a function pointer that the DLL fills with
    // one of its functions: a number that the caller's side turns into a
    // function the caller can call (as ResultClass::Function).
    FunctionOut,
};

// How a printf-style function takes the arguments its format names.
enum class FormatStyle : uint8_t {
    None,     // no printf-style function
    Ellipsis,  // "..."
    VaList,   // a va_list parameter
};

// Which way a parameter's data travels.
enum class Direction : uint8_t {
    In,
    InOut,
};

// A pointer the caller cannot look into crosses as a handle: an integer of
// the server's pointer width that the server hands out and takes back.
enum class HandleKind {
    None,
    VoidPointer,  // void * or const void *, directly or through typedefs
    Opaque,       // a structure or union without a body, or a DECLARE_HANDLE type
    // A structure with a body that the DLL hands out through a pointer
    // typedef's address ("gcry_md_hd_t *"): the object lives in the DLL.
    Owned,
};

// How a result travels back in the "retval" parameter.
enum class ResultClass {
    Void,
    PointerToArray,
    PointerToChar,
    PointerToUnsignedChar,
    OtherPointer,
    Handle,
    StructureWithBuffers,
    Plain,
    // A function pointer: a number that the caller's side turns into a
    // function it can call, which calls the DLL's function through the
    // server, or into the caller's own function when the DLL hands back
    // one of the caller's callbacks.
    Function,
};

// What a type's specifiers name, directly or through typedefs.
enum class NamedType : uint8_t {
    Other,
    Structure,  // a structure or union
    Enumeration,
};

// How many access paths to unsigned char buffers a result structure can have.
constexpr int MAX_BUFFER_PATHS = 10;

// An unsigned char buffer member inside a result structure.
struct BufferMember {
    std::string path;    // "frame.data"
    std::string length;  // the path of the member that counts it; empty for U
};

// True for the keywords of the IDL language that name a type of its own.
bool is_idl_type_keyword(const char* name);

// The IDL language has no complex type: the IDL file defines a structure
// of the real and imaginary parts for each complex type the header names
// (same size and alignment), and every product spells the type by its name.
// Null for types without _Complex and for long double _Complex, whose size
// is the DLL compiler's.
const char* complex_type_name(uint32_t type_bits);

struct ParameterModel {
    const SyntaxNode* node = nullptr;  // the cell's element: its NODE_DECLARATOR, or the bare type; null for "..."
    std::string name;                  // empty when unnamed
    Crossing crossing = Crossing::Value;
    Direction direction = Direction::In;
    // Handle: the parameter's kind; HandlePointer and HandleArray: that of
    // the handles it points to.
    HandleKind handle = HandleKind::None;
    // SizedBuffer and HandleArray: the parameter after it that counts its elements.
    const SyntaxNode* length = nullptr;
    bool length_through_pointer = false;  // a pointer to the count, which the DLL may update
    // SizedBuffer: a 64-bit count, which the IDL compiler takes no size
    // from; a 32-bit copy of it beside the parameters sizes the buffer.
    bool length_narrowed = false;
    bool void_buffer = false;             // a void pointer, which the interface carries as bytes
    // SizedArray: the size expression the IDL file repeats; null for "[]".
    const SyntaxNode* size_expression = nullptr;
    // Callback: its type's index in ApiModel::callbacks; FunctionOut: in
    // ApiModel::handed_back.
    int32_t callback = -1;
};

// A function type as it crosses: the functions of the header and the
// function types that the IDL file's declarations spell.
struct FunctionModel {
    const SyntaxNode* type = nullptr;  // its NODE_FUNCTION
    std::string blocking_reason;       // why it cannot cross ("callback parameter cb"); empty when it can
    std::string blocking_kind;         // the same without the parameter's name ("callback parameter")
    bool no_parameters = true;         // "()" or "(void)"
    ResultClass result = ResultClass::Void;
    HandleKind result_handle = HandleKind::None;
    NamedType result_names = NamedType::Other;
    std::vector<BufferMember> result_buffers;  // StructureWithBuffers
    int32_t result_array_count = 0;            // PointerToArray: elements of the array
    int32_t result_function = -1;              // Function: its type's index in ApiModel::handed_back
    bool result_wide = false;                  // PointerToChar: a string of wchar_t
    std::vector<ParameterModel> parameters;    // one per parameter cell; none when no_parameters
    bool carries_handles = false;
    // A copied pointer result whose pointee is not const, which the DLL may
    // have allocated for the caller to give back: the DLL's pointer travels
    // beside the copy as a handle ("tarnwick_retval").
    bool result_owned = false;
    bool carries_handle_arrays = false;  // a HandleArray parameter
    FormatStyle format = FormatStyle::None;
    std::string format_parameter;  // the name of the format a FormatArguments parameter follows
    // A Callback parameter: the method takes the caller's callback object too.
    bool takes_callbacks = false;

    bool crosses() const { return blocking_reason.empty(); }
};

// A function of the header, in header order.
struct ApiFunction {
    const SyntaxNode* cell = nullptr;        // its function_table cell
    const SyntaxNode* declarator = nullptr;  // its NODE_DECLARATOR
    std::string name;
    // The name the C sources give the wrapper's function and the server's
    // pointer to the DLL's: its own, or "tarnwick_NAME" where their system
    // headers declare NAME already (strtok_r of string.h, wcsset of
    // wchar.h). The wrapper exports it under its own name all the same.
    std::string c_name;
    // Null for a function declared through a typedef of a function type,
    // which keeps its prototype and export but has nothing to forward.
    const FunctionModel* model = nullptr;
    bool stdcall = false;        // __stdcall on the declaration
    int32_t stack_bytes = 0;     // the argument bytes its decorated __stdcall name counts
    bool pointer_to_array = false;
    // Its name says that it frees what it is given: after the call the
    // wrapper drops its copies of the results passed to it.
    bool releases = false;
};

// How a member of a structure crosses in the IDL file.
enum class MemberCrossing : uint8_t {
    AsDeclared,    // as written
    PointerSized,  // a function pointer or handle: an integer of each side's pointer width
    String,        // a char pointer: [string, unique]
    ByteBuffer,    // an unsigned char pointer: [size_is(length or U)]
    // A member that holds a long double, which the IDL language lacks: its
    // bytes as the Windows compilers lay it out. No function that crosses
    // reaches it (W2405).
    Bytes,
};

struct MemberModel {
    MemberCrossing crossing = MemberCrossing::AsDeclared;
    std::string length;  // ByteBuffer: the counting member's name; empty for U
    std::vector<int32_t> bytes;  // Bytes: the size of each declarator
};

// A parameter of a callback type as it crosses from the DLL back to the
// caller: Value, Structure, Union, String (read only), SizedBuffer (with the
// index of its count), Handle or Context.
struct CallbackParameter {
    const SyntaxNode* type = nullptr;  // its type as declared
    Crossing crossing = Crossing::Value;
    Direction direction = Direction::In;
    int32_t length = -1;  // SizedBuffer: the index of the parameter that counts it
};

// A function type the DLL calls back: one method of the callback interface,
// one table of trampolines in the server. Or a function type the DLL hands
// back: one method of the main interface that calls such a function of the
// DLL, one table of trampolines in the wrapper. Its parameters cross alike
// either way.
struct CallbackModel {
    const SyntaxNode* function = nullptr;  // its NODE_FUNCTION
    const SyntaxNode* type = nullptr;      // a parameter or result type that points to it, as declared
    std::string method;                    // "Callback1"; "tarnwick_call_1" for one handed back
    bool stdcall = false;
    bool returns_value = false;  // a number, enumeration or structure; false for void
    std::vector<CallbackParameter> parameters;
};

// One item of the IDL file's declaration part: a declaration of the header,
// or a line the IDL compiler reads as written (cpp_quote).
struct IdlItem {
    const SyntaxNode* declaration = nullptr;  // null for a quoted line
    std::string quoted_line;
    // A declaration the IDL compiler cannot read, which it passes to the C
    // sources in a cpp_quote as the C compiler reads it.
    bool c_only = false;
    // The declarators of a system typedef whose names the imported IDL
    // files declare already (LPWSTR of "typedef WCHAR *NWPSTR, *LPWSTR,
    // *PWSTR;"), which the IDL file leaves out.
    std::vector<const SyntaxNode*> imported_declarators{};
    // The objects of a declaration that also defines a type ("extern enum
    // cdio_cd_enums {...} cdio_cd_enums;"): the IDL file keeps the type alone.
    std::vector<const SyntaxNode*> object_declarators{};
};

// A message about the header's declarations, reported at the IDL stage.
struct ModelMessage {
    int32_t code;
    std::string text;
    SourceLocation where;
};

// A function the header declares and the DLL does not export (W2410).
struct NotExported {
    const SyntaxNode* declarator = nullptr;
    std::string name;
    size_t exported_before = 0;  // the exported functions declared before it
    size_t next_function = 0;    // the index in ApiModel::functions of the function after it
};

struct ApiModel {
    std::vector<IdlItem> idl_items;
    std::vector<ApiFunction> functions;
    std::vector<ModelMessage> idl_messages;  // in the order of the IDL file
    // Functions declared by the header that the DLL does not export, in
    // header order; their declarators and those of the functions declared
    // static or inline, which the IDL file prints no method for.
    std::vector<NotExported> not_exported;
    std::unordered_set<const SyntaxNode*> left_out;
    // Some function that crosses has an owned result: the wrapper keeps its
    // table of copies and passes the DLL's pointers in place of them.
    bool keeps_result_copies = false;
    // Some function that crosses is printf-style: the products take the
    // format runtime (com_format.h).
    bool has_format_functions = false;
    // The function types the DLL calls back through parameters of the
    // functions that cross, in the order they were first met.
    std::vector<CallbackModel> callbacks;
    std::unordered_map<const SyntaxNode*, int32_t> callback_index;  // by NODE_FUNCTION
    // The function types the DLL hands back as results or through
    // FunctionOut parameters, in the order they were first met.
    std::vector<CallbackModel> handed_back;
    std::unordered_map<const SyntaxNode*, int32_t> handed_back_index;  // by NODE_FUNCTION

    // Looked up by node while a writer prints the tree.
    std::unordered_map<const SyntaxNode*, FunctionModel> function_types;  // by NODE_FUNCTION
    std::unordered_map<const SyntaxNode*, MemberModel> members;           // by member NODE_DECLARATION
    std::unordered_map<const SyntaxNode*, int32_t> union_bytes;           // by union NODE_STRUCT with body
    // Declarators the IDL file leaves out of their declarations: flexible
    // array members ("T x[]", "T x[0]"), which take no bytes of their
    // structure (W2405 holds back every function that reaches one), and
    // the imported declarators of the items.
    std::unordered_set<const SyntaxNode*> idl_left_out;
    std::unordered_map<const SyntaxNode*, const SyntaxNode*> tag_definitions;  // tag reference -> definition
    // The structure definitions that cross as handles though the header
    // completes them (HandleKind::Owned).
    std::unordered_set<const SyntaxNode*> owned_structures;
    // The declarators of functions declared again: the first declaration
    // alone gets a method, a forwarding function and an export.
    std::unordered_set<const SyntaxNode*> repeated_declarators;
    // The element counts of arrays whose size names an enumerator or takes
    // a sizeof, which the model evaluates for the IDL compiler; by NODE_ARRAY.
    std::unordered_map<const SyntaxNode*, int32_t> array_counts;
    // Names of types, tags, members and enumerators that are keywords of the
    // IDL language, and how every product spells them; by interned text. The
    // generated C sources see these types through the IDL compiler's header.
    std::unordered_map<const char*, std::string> idl_names;
    // The tag references ("struct list", "enum kind" without body) that the
    // IDL file writes by the typedef name of the same type declared before them.
    std::unordered_set<const SyntaxNode*> tags_by_typedef;
    // The tags that a typedef of the same name and type names by the end of
    // the file ("typedef struct printbuf printbuf;"): what the IDL file writes
    // after every declaration names them by the typedef. By interned text.
    std::unordered_set<const char*> tags_named_by_typedefs;
    // "struct libusb_device_handle" and the like: the tags that prototypes
    // name and no declaration of the interface header declares, which the C
    // sources declare before their prototypes so that each names one type
    // and not one of its own parameter list. As the C text spells them.
    std::vector<std::string> undeclared_tags;
    // The complex types the IDL file names, by complex_type_name; the file
    // starts with their structures.
    std::vector<const char*> complex_types;

    const FunctionModel* function_type(const SyntaxNode* function) const;
    const MemberModel* member(const SyntaxNode* declaration) const;
    int32_t union_size(const SyntaxNode* union_node) const;
    // The structure a tag reference names: its definition when the header has one.
    const SyntaxNode* definition_of(const SyntaxNode* tagged) const;
    bool is_repeated(const SyntaxNode* declarator) const { return repeated_declarators.count(declarator) != 0; }
    bool is_left_out_of_idl(const SyntaxNode* declarator) const { return idl_left_out.count(declarator) != 0; }
    // True when the IDL file leaves out every declarator of a declaration.
    bool leaves_out_declaration(const SyntaxNode* declaration) const;
    // The functions whose C name is not their own (ApiFunction::c_name), by
    // interned name.
    std::unordered_map<const char*, std::string> function_c_names;
    const char* c_function_name(const char* name) const {
        const auto found = function_c_names.find(name);
        return found == function_c_names.end() ? name : found->second.c_str();
    }
    // How the products spell a name of the header that is no function's.
    const char* spelled(const char* name) const {
        const auto found = idl_names.find(name);
        return found == idl_names.end() ? name : found->second.c_str();
    }
    // The IDL language's own types (boolean, byte, ...) that the IDL file
    // declares as typedefs of the header's, by interned name: the header
    // gives them another type, so they are respelled like other keywords.
    std::unordered_set<const char*> declared_idl_types;
    // Typedef names that the IDL compiler would take for a tag of the same
    // name, and how every product spells them where a type is named; by
    // interned text.
    std::unordered_map<const char*, std::string> typedef_spellings;
    // A typedef name where a type is named: the IDL language's own types
    // keep their names there unless the header declares them otherwise.
    const char* spelled_type(const char* name) const {
        const auto respelled = typedef_spellings.find(name);
        if (respelled != typedef_spellings.end()) return respelled->second.c_str();
        return is_idl_type_keyword(name) && !declared_idl_types.count(name) ? name : spelled(name);
    }
    // The count the model evaluated for an array; -1 when it has none.
    int32_t array_count(const SyntaxNode* array) const;
};

// The pass after the parse: selects the API of the header's own files
// (`header_dir`, absolute, ends with a separator), leaves out the functions
// the DLL does not export when its exports were read (warning W2410 now),
// names the unnamed parameters (warnings W2403 and W2409 now), and builds
// the model. The messages of the IDL file wait in idl_messages.
// `system`: the names the generated C sources know from their system
// headers.
ApiModel build_api_model(FrontEnd& front, SyntaxNode* root, const std::string& header_dir,
                         const HeaderReader& read_header, const DllExports& exports = DllExports{},
                         const SystemNames& system = SystemNames{});

// Takes the functions the DLL does not export out of front.function_table,
// with warning W2410 for each, in header order, and returns them.
std::vector<NotExported> leave_out_unexported(FrontEnd& front, const DllExports& exports);

// Takes the functions declared static or inline out of
// front.function_table and returns their declarators: the caller's program
// compiles them from the header, and no DLL exports them.
std::unordered_set<const SyntaxNode*> leave_out_compiled_by_caller(FrontEnd& front);

// The decisions alone, over the given items and the functions of
// front.function_table as they stand (build_api_model's last step).
// `not_exported` and `compiled_by_caller`: the functions that get no method
// although their declarations stay in the IDL file.
ApiModel describe_api(FrontEnd& front, std::vector<IdlItem> items, std::vector<NotExported> not_exported = {},
                      const std::unordered_set<const SyntaxNode*>& compiled_by_caller = {},
                      const std::unordered_set<std::string>& system_functions = {});
// Every external declaration of a root, in order.
std::vector<IdlItem> every_declaration(const SyntaxNode* root);

// Reports the messages of the IDL file, in order.
void report_idl_messages(Diagnostics& diag, const ApiModel& model);

// Gives every parameter without a name of the functions in function_table a
// name (a NODE_DECLARATOR in front of its type), so that every product names
// it alike, and reports warning PARAMETER_NAMED for each; renames the
// parameters whose names are keywords of the IDL language, with warning
// PARAMETER_RENAMED.
void name_unnamed_parameters(FrontEnd& fe);
// Chooses a new spelling for every keyword of the IDL language that the
// header uses as the name of a type, tag, member or enumerator.
void respell_idl_keywords(FrontEnd& fe, ApiModel& model);

// The IDL and C type of a handle value: "unsigned long" for a 32-bit
// server, "unsigned long long" for a 64-bit one.
std::string handle_type(bool reverse_direction);

// True when a function's name says that it frees what it is given: "free",
// "close", "destroy", "release" or "delete" as a word of the name, in any
// case (the rule the README documents).
bool is_release_name(const std::string& name);

// True when the name of an integer that follows a buffer says that it is
// the buffer's element count (the rule the README documents).
bool is_length_name(const std::string& length);
// True when the name of an integer that follows a pointer to handles
// (named `array`) says that it counts them: a count of objects, never a
// size in bytes or a count of something else.
bool is_count_name(const std::string& count, const std::string& array);

// The NODE_FUNCTION of a function declarator (or cell); null when none.
const SyntaxNode* function_type_of(const SyntaxNode* node);
// True for a parameter list that is empty or just "(void)".
bool has_no_parameters(const SyntaxNode* function_type);

}  // namespace tarnwick

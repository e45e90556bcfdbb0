// The wrapper DLL: the DLL the caller loads in place of the wrapped one. It
// has the callers' bitness, exports every function of the header and the four
// memory services, and forwards each call through COM to the server program.
#include <string>

#include "driver/runner.h"
#include "emit/printer.h"
#include "generators/build_command.h"
#include "generators/build_file.h"
#include "generators/memory_services.h"
#include "generators/generators.h"
#include "generators/version_resource.h"

namespace tarnwick {

namespace {

// The type of a static copy of a result: without "const", which would put
// the copy into read-only memory ("const char *zlibVersion(void)").
std::string writable(const std::string& type) {
    std::string result;
    size_t start = 0;
    while (start < type.size()) {
        size_t end = type.find(' ', start);
        if (end == std::string::npos) end = type.size();
        const std::string word = type.substr(start, end - start);
        if (word != "const" && !word.empty()) result += (result.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return result;
}

struct WrapperText {
    Run& run;
    FrontEnd& front;
    Printer printer;
    std::string product;  // NAME + SUF + ".dll", the caption of the message boxes
    std::string out;

    const RunSettings& s() const { return run.settings; }
    // The name in generated identifiers; file names use base_name.
    std::string name() const { return run.settings.identifier_name(); }
};

// The failure branch of a forwarded call: the reporter tells the caller.
std::string report_failure(const std::string& indent, const std::string& step) {
    return indent + "tarnwick_failed (\"" + step + "\", result);\n";
}

void write_head(WrapperText& t) {
    t.out += "#include \"" + t.run.tools.tool_install_dir_escaped + "\\com.h\" \n";
    t.out += "#include \"" + t.run.names.build_dir + "\\Wrapper_proxy\\" + t.name() + ".h\" \n";
    t.out += " \n";
    t.out += "#include <stdio.h> \n";
    t.out += "#include <stdlib.h> \n";
    t.out += "#include <stdarg.h> \n";
    t.out += "#include <stddef.h> \n";
    t.out += "#include <string.h> \n";
    t.out += "#include <time.h> \n";
    t.out += "#include <WinBase.h> \n";
    t.out += "#include <Winuser.h> \n";
    t.out += "\n";
    t.out += "#define TARNWICK_STATE_IDLE       0x0\n";
    t.out += "#define TARNWICK_STATE_INIT_OK    0x1\n";
    t.out += "#define TARNWICK_STATE_COM_OK     0x2\n";
    t.out += "#define TARNWICK_STATE_QUERY_OK   0x4\n\n";
}

// The C text of the wrapper names the types of the interface header, where a
// union is a structure of the same tag.
constexpr PrintOptions C_DECLARATION = PRINT_NO_DECLSPEC | PRINT_UNIONS_AS_STRUCTS;

void write_prototypes(WrapperText& t) {
    for (const SyntaxNode* cell : t.front.function_table) {
        print_node(t.printer, t.out, declarator_of(cell), C_DECLARATION);
        t.out += ";\n";
    }
}

void write_service_prototypes(WrapperText& t) {
    const std::string& name = t.name();
    const std::string address = service_address_type(t.s().reverse_direction);
    // AllocHeap's size has always been called bytes here.
    const ServiceSpelling spelling{"", "void *buffer",       address + " addr", "unsigned long size",
                                   "", "unsigned long bytes"};
    for (const MemoryService& service : MEMORY_SERVICES) {
        t.out += (service.returns_address ? address : "void") + " __stdcall " + name + "_" + service.name + "(" +
                 service_parameters(service, spelling) + "); \n";
    }
    t.out += "\n";
}

// One connection serves the process: its interface sits in the Global
// Interface Table and every thread takes its own link from there. When the
// server goes away the connection is marked lost; calls fail at once until a
// second has passed, then the next call starts a new server.
void write_globals(WrapperText& t) {
    const std::string& name = t.name();
    std::string& o = t.out;
    o += "extern const GUID CLSID_O" + name + ";\n";
    o += "__declspec(thread) static I" + name + " *" + name + "_link;\n";
    o += "__declspec(thread) static int tarnwick_state;\n";
    o += "__declspec(thread) static LONG tarnwick_link_generation;\n";
    o += "static SRWLOCK tarnwick_lock = SRWLOCK_INIT;\n";
    o += "static DWORD tarnwick_cookie = 0;\n";
    o += "static volatile LONG tarnwick_generation = 0;\n";
    o += "static volatile LONG tarnwick_lost = 0;\n";
    o += "static DWORD tarnwick_retry_tick = 0;\n\n";
}

// Tells the caller why a call failed: the Windows error code through
// SetLastError, the text to a debugger, and a message box only when
// TARNWICK_ERROR_BOXES asks for one. An error that says the server is gone
// marks the connection lost, unless it came through the link of a connection
// that another thread has already replaced.
void write_failure_reporter(WrapperText& t) {
    std::string& o = t.out;
    o += "static BOOL tarnwick_server_gone(HRESULT result)\n";
    o += "{\n";
    o += "  return result == RPC_E_DISCONNECTED || result == RPC_E_SERVER_DIED || result == RPC_E_SERVER_DIED_DNE ||\n";
    o += "         result == CO_E_OBJNOTCONNECTED || result == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||\n";
    o += "         result == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) || result == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE);\n";
    o += "}\n";
    o += "\n";
    o += "static void tarnwick_failed(const char *step, HRESULT result)\n";
    o += "{\n";
    o += "  char msg[256+1];\n";
    o += "  char boxes[8];\n";
    o += "  DWORD code = (DWORD) result;\n";
    o += "  DWORD length;\n";
    o += "\n";
    o += "  if (tarnwick_server_gone(result))\n";
    o += "  {\n";
    o += "    code = RPC_S_SERVER_UNAVAILABLE;\n";
    o += "    if (tarnwick_link_generation == tarnwick_generation)\n";
    o += "    {\n";
    o += "      tarnwick_retry_tick = GetTickCount();\n";
    o += "      InterlockedExchange(&tarnwick_lost, 1);\n";
    o += "    }\n";
    o += "  }\n";
    o += "  if (HRESULT_FACILITY(result) == FACILITY_WIN32)\n";
    o += "  {\n";
    o += "    code = HRESULT_CODE(result);\n";
    o += "  }\n";
    o += "  _snprintf (msg, sizeof msg - 1, \"%s failed with error: %x\", step, (unsigned int) result);\n";
    o += "  msg[sizeof msg - 1] = 0;\n";
    o += "  OutputDebugStringA (msg);\n";
    o += "  length = GetEnvironmentVariableA(\"TARNWICK_ERROR_BOXES\", boxes, sizeof boxes);\n";
    o += "  if (length > 0 && !(length == 1 && boxes[0] == '0'))\n";
    o += "  {\n";
    o += "    MessageBoxA (NULL, msg, \"" + t.product + "\", MB_OK|MB_ICONERROR);\n";
    o += "  }\n";
    o += "  SetLastError(code);\n";
    o += "}\n";
    o += "\n";
}

// Connects the process to a new server; called with tarnwick_lock held.
// The calling thread keeps the link; the others take it from the table.
void write_connect_once(WrapperText& t) {
    const std::string& name = t.name();
    std::string& o = t.out;
    o += "static HRESULT tarnwick_connect(const char **step)\n";
    o += "{\n";
    o += "  IGlobalInterfaceTable *git;\n";
    o += "  IUnknown *unknown;\n";
    o += "  I" + name + " *link = NULL;\n";
    o += "  DWORD cookie = 0;\n";
    o += "  HRESULT result;\n";
    o += "\n";
    o += "  *step = \"StdGlobalInterfaceTable\";\n";
    o += "  if (FAILED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,\n";
    o += "                                        CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void **)&git)))\n";
    o += "  {\n";
    o += "    return result;\n";
    o += "  }\n";
    o += "  if (tarnwick_cookie)\n";
    o += "  {\n";
    o += "    IGlobalInterfaceTable_RevokeInterfaceFromGlobal(git, tarnwick_cookie);\n";
    o += "    tarnwick_cookie = 0;\n";
    o += "  }\n";
    o += "  *step = \"CoCreateInstance\";\n";
    o += "  if (SUCCEEDED (result = CoCreateInstance(&CLSID_O" + name +
         ", NULL, CLSCTX_ALL, &IID_IUnknown, (void **)&unknown)))\n";
    o += "  {\n";
    o += "    *step = \"QueryInterface\";\n";
    o += "    result = IUnknown_QueryInterface (unknown, &IID_I" + name + ", (void **)&link);\n";
    o += "    IUnknown_Release(unknown);\n";
    o += "  }\n";
    o += "  if (SUCCEEDED (result))\n";
    o += "  {\n";
    o += "    *step = \"Forward call to PidWatchDog\";\n";
    o += "    result = I" + name + "_PidWatchDog(link, GetCurrentProcessId());\n";
    o += "  }\n";
    o += "  if (SUCCEEDED (result))\n";
    o += "  {\n";
    o += "    *step = \"RegisterInterfaceInGlobal\";\n";
    o += "    result = IGlobalInterfaceTable_RegisterInterfaceInGlobal(git, (IUnknown*) link, &IID_I" + name +
         ", &cookie);\n";
    o += "  }\n";
    o += "  IGlobalInterfaceTable_Release(git);\n";
    o += "  if (FAILED (result))\n";
    o += "  {\n";
    o += "    if (link)\n";
    o += "    {\n";
    o += "      I" + name + "_Release(link);\n";
    o += "    }\n";
    o += "    return result;\n";
    o += "  }\n";
    o += "  tarnwick_cookie = cookie;\n";
    o += "  InterlockedIncrement(&tarnwick_generation);\n";
    o += "  InterlockedExchange(&tarnwick_lost, 0);\n";
    o += "  " + name + "_link = link;\n";
    o += "  tarnwick_link_generation = tarnwick_generation;\n";
    o += "  tarnwick_state |= TARNWICK_STATE_QUERY_OK;\n";
    o += "  return S_OK;\n";
    o += "}\n";
    o += "\n";
}

void write_connect(WrapperText& t) {
    const std::string& name = t.name();
    const char* coinit = t.s().single_threaded() ? "COINIT_APARTMENTTHREADED" : "COINIT_MULTITHREADED";
    std::string& o = t.out;
    write_failure_reporter(t);
    write_connect_once(t);
    o += "int __stdcall " + name + "_init(void)\n";
    o += "{\n";
    o += "  IGlobalInterfaceTable *git;\n";
    o += "  const char *step = \"GetInterfaceFromGlobal\";\n";
    o += "  HRESULT result;\n";
    o += "\n";
    o += "  if (!(tarnwick_state & TARNWICK_STATE_COM_OK))\n";
    o += "  {\n";
    o += "    if (FAILED (result = CoInitializeEx(NULL, " + std::string(coinit) +
         ")) && (result != RPC_E_CHANGED_MODE))\n";
    o += "    {\n";
    o += "      tarnwick_failed (\"CoInitializeEx\", result);\n";
    o += "      return FALSE;\n";
    o += "    }\n";
    o += "    if (result != RPC_E_CHANGED_MODE)\n";
    o += "    {\n";
    o += "      tarnwick_state |= TARNWICK_STATE_INIT_OK;\n";
    o += "    }\n";
    o += "    tarnwick_state |= TARNWICK_STATE_COM_OK;\n";
    o += "  }\n";
    o += "  if ((tarnwick_state & TARNWICK_STATE_QUERY_OK) && !tarnwick_lost &&\n";
    o += "      tarnwick_link_generation == tarnwick_generation)\n";
    o += "  {\n";
    o += "    return TRUE;\n";
    o += "  }\n";
    o += "\n";
    o += "  AcquireSRWLockExclusive(&tarnwick_lock);\n";
    o += "  if (tarnwick_state & TARNWICK_STATE_QUERY_OK)\n";
    o += "  {\n";
    o += "    I" + name + "_Release(" + name + "_link);\n";
    o += "    tarnwick_state &= ~TARNWICK_STATE_QUERY_OK;\n";
    o += "  }\n";
    o += "  if (tarnwick_lost && GetTickCount() - tarnwick_retry_tick < 1000)\n";
    o += "  {\n";
    o += "    ReleaseSRWLockExclusive(&tarnwick_lock);\n";
    o += "    SetLastError(RPC_S_SERVER_UNAVAILABLE);\n";
    o += "    return FALSE;\n";
    o += "  }\n";
    o += "  if (tarnwick_lost || !tarnwick_cookie)\n";
    o += "  {\n";
    o += "    result = tarnwick_connect(&step);\n";
    o += "  }\n";
    o += "  else if (SUCCEEDED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,\n";
    o += "                                                 CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void "
         "**)&git)))\n";
    o += "  {\n";
    o += "    result = IGlobalInterfaceTable_GetInterfaceFromGlobal(git, tarnwick_cookie, &IID_I" + name + ", (void **)&" +
         name + "_link);\n";
    o += "    IGlobalInterfaceTable_Release(git);\n";
    o += "    if (SUCCEEDED (result))\n";
    o += "    {\n";
    o += "      tarnwick_link_generation = tarnwick_generation;\n";
    o += "      tarnwick_state |= TARNWICK_STATE_QUERY_OK;\n";
    o += "    }\n";
    o += "  }\n";
    o += "  if (FAILED (result))\n";
    o += "  {\n";
    o += "    tarnwick_retry_tick = GetTickCount();\n";
    o += "    InterlockedExchange(&tarnwick_lost, 1);\n";
    o += "  }\n";
    o += "  ReleaseSRWLockExclusive(&tarnwick_lock);\n";
    o += "  if (FAILED (result))\n";
    o += "  {\n";
    o += "    tarnwick_failed (step, result);\n";
    o += "    return FALSE;\n";
    o += "  }\n";
    o += "  return TRUE;\n";
    o += "}\n";
    o += "\n";
}

void write_disconnect(WrapperText& t) {
    const std::string& name = t.name();
    t.out += "void __stdcall " + name + "_exit(void)\n";
    t.out += "{\n";
    t.out += "  if(tarnwick_state & TARNWICK_STATE_QUERY_OK)\n";
    t.out += "  {\n";
    t.out += "    IUnknown_Release(" + name + "_link);\n";
    t.out += "  }\n";
    t.out += "  if(tarnwick_state & TARNWICK_STATE_INIT_OK)\n";
    t.out += "  {\n";
    t.out += "    CoUninitialize();\n";
    t.out += "  }\n";
    t.out += "  tarnwick_state = TARNWICK_STATE_IDLE;\n";
    t.out += "}\n";
    t.out += "\n";
}

void write_services(WrapperText& t) {
    const std::string& name = t.name();
    const std::string handle = service_address_type(t.s().reverse_direction);
    const ServiceSpelling parameters{"", "void *buffer", handle + " addr", "unsigned long size", "", ""};
    const ServiceSpelling arguments{"&retval", "(unsigned char*) buffer", "addr", "size", "", ""};
    for (const MemoryService& service : MEMORY_SERVICES) {
        std::string& o = t.out;
        const bool has_result = service.returns_address;
        o += (has_result ? handle : "void") + " __stdcall " + name + "_" + service.name + "(" +
             service_parameters(service, parameters) + ") \n";
        o += "{\n";
        if (has_result) o += "  " + handle + " retval = 0; \n";
        o += "  HRESULT result;\n";
        o += "\n";
        o += "  if (!" + name + "_init())\n";
        o += "  {\n";
        o += has_result ? "    return retval;\n" : "    return;\n";
        o += "  }\n";
        o += "\n";
        // A blank has always stood before arguments that do not start with the buffer.
        o += "  if (FAILED (result = I" + name + "_" + name + "_" + service.name + "(" + name + "_link," +
             (service.parts[0] == ServicePart::Buffer ? "" : " ") + service_parameters(service, arguments) + "))) \n";
        o += "  {\n";
        o += report_failure("    ", "Forward call to " + std::string(service.name));
        o += "  } \n";
        if (has_result) o += "  return retval; \n";
        o += "}\n";
        o += "\n";
    }
}

// The kind of the structure, union or enumeration a type's specifiers name,
// directly or through typedefs; 0 for anything else.
int32_t named_tag_kind(const SyntaxNode* type) {
    while (type && type->kind == NODE_SPECIFIERS) {
        const SyntaxNode* referenced = referenced_type_of(type);
        if (!referenced) return 0;
        if (referenced->kind == NODE_STRUCT || referenced->kind == NODE_ENUM) return referenced->kind;
        if (referenced->kind != NODE_DECLARATOR || referenced->tag != NAME_TYPEDEF) return 0;
        type = declarator_type(referenced);
    }
    return 0;
}

std::string specifiers_of(Printer& p, const SyntaxNode* type) {
    std::string text;
    print_specifiers(p, text, type, PRINT_NO_CALLCONV);
    return text;
}

// The suffix pass leaves its precedence behind; the declarators printed
// after it must start from none.
std::string array_brackets(Printer& p, const SyntaxNode* array) {
    std::string text;
    const char saved = p.current_precedence;
    p.current_precedence = 0;
    print_declarator(p, text, array, PRINT_SUFFIX_PASS);
    p.current_precedence = saved;
    return text;
}

// A function that cannot cross keeps its export, so that programs importing
// it still load; calling it fails as the Windows API reports a missing one.
void write_stub_function(WrapperText& t, const SyntaxNode* cell) {
    Printer& p = t.printer;
    std::string& o = t.out;
    const SyntaxNode* result = function_result(function_type_of(cell));
    p.idl_mode = false;
    print_node(p, o, declarator_of(cell), C_DECLARATION);
    o += "\n{ \n";
    o += "  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);\n";
    if (result_class(p, cell) == ResultClass::Void) {
        // nothing to return
    } else if (named_tag_kind(result) == NODE_STRUCT) {
        std::string type;
        print_abstract_type(p, type, result, PRINT_NO_CALLCONV | PRINT_UNIONS_AS_STRUCTS);
        o += "  {\n";
        o += "    " + type + " zero;\n";
        o += "    memset(&zero, 0, sizeof(zero));\n";
        o += "    return(zero);\n";
        o += "  }\n";
    } else {
        o += "  return(0);\n";
    }
    o += "} \n \n";
    p.idl_mode = true;
}

void write_forwarding_function(WrapperText& t, const SyntaxNode* cell) {
    Printer& p = t.printer;
    std::string& o = t.out;
    const SyntaxNode* function = function_type_of(cell);
    const SyntaxNode* declarator = declarator_of(cell);
    if (!function || !declarator) return;
    if (!blocking_reason(p, cell).empty()) {
        write_stub_function(t, cell);
        return;
    }
    const std::string f = node_name(declarator) ? node_name(declarator) : "";
    const SyntaxNode* result = function_result(function);
    const ResultClass result_kind = result_class(p, cell);
    const std::string c = std::to_string(t.s().max_string_size);
    const std::string u = std::to_string(t.s().max_buffer_size);

    p.idl_mode = false;
    print_node(p, o, declarator, C_DECLARATION);
    o += "\n{ \n  ";

    // The locals carry the types as the interface header declares them; an
    // enumeration keeps its C spelling, which the compiler accepts.
    p.idl_mode = named_tag_kind(result) != NODE_ENUM;
    int buffers = 0;
    std::string pointee;  // T of the pointer classes
    std::string array_text;
    switch (result_kind) {
    case ResultClass::Void:
        break;
    case ResultClass::Plain:
        o += "  " + specifiers_of(p, result);
        o += named_tag_kind(result) == NODE_STRUCT ? " retval = {0}; \n\n  " : " retval = 0; \n\n  ";
        break;
    case ResultClass::Handle:
        o += "  " + handle_type(p) + " retval = 0; \n\n  ";
        break;
    case ResultClass::PointerToChar:
    case ResultClass::PointerToUnsignedChar:
    case ResultClass::OtherPointer: {
        pointee = specifiers_of(p, result);
        std::string type_name;
        print_node(p, type_name, result, PRINT_NO_CALLCONV);
        if (result_kind == ResultClass::PointerToChar) o += "static " + writable(pointee) + " tmp[" + c + "+1];\n";
        if (result_kind == ResultClass::PointerToUnsignedChar) o += "static " + writable(pointee) + " tmp[" + u + "];\n";
        if (result_kind == ResultClass::OtherPointer) o += "static " + writable(pointee) + " tmp; \n";
        o += "  " + type_name + " retval = 0; \n\n  ";
        break;
    }
    case ResultClass::PointerToArray: {
        const SyntaxNode* array = pointer_target(result);
        pointee = specifiers_of(p, array);
        array_text = array_brackets(p, array);
        o += "static " + writable(pointee) + " tmp" + array_text + ";\n  " + pointee + " (*retval)" + array_text +
             " = {0}; \n\n  ";
        break;
    }
    case ResultClass::StructureWithBuffers: {
        // The buffers are the blocks the marshalling brought, kept until
        // the next call: their lengths are the structure's own.
        pointee = specifiers_of(p, result);
        o += "static " + writable(pointee) + " tmp; \n";
        o += "  " + pointee + " retval = {0}; \n\n  ";
        buffers = find_buffer_members(p, result, 0);
        for (int i = 0; i < buffers; ++i) o += "static unsigned char *buf" + std::to_string(i) + ";\n  ";
        o += "\n  ";
        break;
    }
    }
    p.idl_mode = true;

    const bool is_void = result_kind == ResultClass::Void;
    const bool is_array = result_kind == ResultClass::PointerToArray;
    o += "HRESULT result;\n\n";
    o += "  if (!" + t.name() + "_init())\n  {\n    " +
         std::string(is_void                                 ? "return;"
                     : is_array                                ? "return(0);"
                     : result_kind == ResultClass::Handle ? "return(NULL);"
                                                               : "return(retval);") +
         "\n  }\n  ";
    o += "if (FAILED (result = " + t.s().interface_method_prefix;
    print_call_with_copy_back(p, o, cell, PRINT_COPY_BACK);

    p.idl_mode = false;
    o += "  {\n";
    o += report_failure("    ", "Forward call to " + f);
    // The copy below reads through the result, which a failed call left
    // empty: hand back the default at once instead.
    const bool copies_result = !is_void && result_kind != ResultClass::Plain && result_kind != ResultClass::Handle;
    if (copies_result) o += is_array ? "    return(0);\n" : "    return(retval);\n";
    o += "  } \n";
    // A null result is null for the caller too, not a copy of nothing.
    const bool is_pointer = result_kind == ResultClass::PointerToChar ||
                            result_kind == ResultClass::PointerToUnsignedChar ||
                            result_kind == ResultClass::OtherPointer || is_array;
    if (is_pointer) o += "  if (!retval) \n  {\n    return(NULL);\n  }\n";

    switch (result_kind) {
    case ResultClass::Void:
        break;
    case ResultClass::Plain:
        o += "\n  return(retval);\n";
        break;
    case ResultClass::Handle: {
        std::string type;
        print_abstract_type(p, type, result, PRINT_NO_CALLCONV | PRINT_UNIONS_AS_STRUCTS);
        o += "\n  return((" + type + ")(ULONG_PTR) retval);\n";
        break;
    }
    case ResultClass::PointerToChar:
        o += "\n  strncpy (tmp, retval, " + c + "); \n";
        o += "  CoTaskMemFree(retval);\n";
        o += "  return(tmp); \n";
        break;
    case ResultClass::PointerToUnsignedChar:
        o += "\n  memcpy(tmp, retval, " + u + "); \n";
        o += "  CoTaskMemFree(retval);\n";
        o += "  return(tmp); \n";
        break;
    case ResultClass::OtherPointer:
        o += "  memcpy(&tmp, retval, sizeof(" + specifiers_of(p, result) + ")); \n";
        o += "  CoTaskMemFree(retval);\n";
        o += "  return(&tmp); \n";
        break;
    case ResultClass::PointerToArray:
        o += "\n  memcpy(tmp, retval, (" + std::to_string(array_element_count(pointer_target(result))) + ")*sizeof(" +
             specifiers_of(p, pointer_target(result)) + ")); \n";
        o += "  CoTaskMemFree(retval);\n";
        o += "  return(&tmp); \n";
        break;
    case ResultClass::StructureWithBuffers: {
        o += "\n  memcpy(&tmp, &retval, sizeof(" + specifiers_of(p, result) + "));\n";
        for (int i = 0; i < buffers; ++i) {
            const std::string& path = p.buffer_paths[i];
            const std::string buffer = "buf" + std::to_string(i);
            o += "  CoTaskMemFree(" + buffer + ");\n";
            o += "  " + buffer + " = retval." + path + ";\n";
            o += "  tmp." + path + " = " + buffer + ";\n";
        }
        o += "  return(tmp); \n";
        break;
    }
    }
    o += "} \n \n";
}


}  // namespace

void generate_wrapper_dll(Run& run, FrontEnd& front) {
    const RunSettings& s = run.settings;
    const Toolchain& tools = run.tools;
    const std::string& name = s.base_name;
    const bool x = s.reverse_direction;
    const std::string& suffix = run.names.wrapper_suffix;

    report_message(run.diag, msg::STARTING_DLL, msg::STARTING_DLL_TEXT, nullptr);
    const std::string dir = run.names.build_dir + "\\Wrapper_dll\\";
    const std::string& product = run.names.wrapper;
    delete_file(run, dir + product);
    run_command(run, "mkdir \"" + dir + "\" 2>nul");

    WrapperText text{run, front, Printer(front), product, {}};
    text.printer.idl_mode = false;
    write_head(text);
    write_prototypes(text);
    write_service_prototypes(text);
    write_globals(text);
    write_connect(text);
    write_disconnect(text);
    write_services(text);
    for (const SyntaxNode* cell : front.function_table) write_forwarding_function(text, cell);
    text.out += "\n";
    write_build_file(run, dir + name + suffix + ".c", text.out);

    std::string def = "LIBRARY " + def_library_name(product) + "\n" + "EXPORTS\n";
    for (const SyntaxNode* cell : front.function_table) {
        const SyntaxNode* declarator = declarator_of(cell);
        if (declarator && node_name(declarator)) def += std::string(node_name(declarator)) + "\n";
    }
    for (const MemoryService& service : MEMORY_SERVICES) def += s.identifier_name() + "_" + service.name + " \n";
    write_build_file(run, dir + name + ".def", def);

    write_version_rc(run, dir + "version.rc", (x ? "32bit dll for " : "64bit dll for ") + s.header_file_name, true);
    run_command(run, resource_command(tools, !x, dir + "version.rc"));
    // The wrapper has the callers' bitness: 32-bit with X on.
    const BitnessTools bits = tools_for(tools, !x);
    ClCommand command;
    command.compiler = bits.compiler;
    command.lead = " ";
    command.inputs = {dir + name + suffix + ".c", run.names.build_dir + "\\Wrapper_proxy\\" + s.identifier_name() + "_i.c",
                      dir + "version.res", dir + name + ".def"};
    command.object_dir = dir;
    command.includes = bits.sdk_include + " " + tools.vc_include_flag;
    command.compiler_flags = "/MT /DWIN32 /D_WINDOWS /Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL";
    command.link = "rpcrt4.lib rpcns4.lib kernel32.lib uuid.lib ole32.lib user32.lib /subsystem:windows " +
                   std::string(bits.machine) + " /DLL";
    command.library_paths = bits.sdk_libpath + " " + bits.vc_libpath;
    command.output = dir + product;
    run_command(run, command.text());

    if (!run.host.files.exists(dir + product)) {
        report_message(run.diag, msg::BUILDING_DLL_FAILED, msg::BUILDING_DLL_FAILED_TEXT, nullptr);
    }
}

}  // namespace tarnwick

// The wrapper DLL: the DLL the caller loads in place of the wrapped one. It
// has the callers' bitness, exports every function of the header and the four
// memory services, and forwards each call through COM to the server program.
#include <algorithm>
#include <string>
#include <vector>

#include "core/runner.h"
#include "emit/printer.h"
#include "generators/build_command.h"
#include "generators/build_file.h"
#include "generators/callbacks.h"
#include "generators/generators.h"
#include "generators/memory_services.h"
#include "generators/out.h"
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

// The source text and what it is made from. Declarations print in C; the
// calls and the locals that hold their results carry the types as the
// interface header declares them, which the IDL dialect prints.
struct WrapperText {
    const Run& run;
    Printer c;
    Printer idl;
    std::string product;  // NAME + SUF + ".dll", the caption of the message boxes
    Out out;

    WrapperText(const Run& run_, const ApiModel& model, const std::string& product_)
        : run(run_),
          c(run_.settings, run_.names, model, Dialect::C),
          idl(run_.settings, run_.names, model, Dialect::Idl),
          product(product_) {}

    const RunSettings& s() const { return run.settings; }
    const ProductNames& names() const { return run.names; }
};

// The failure branch of a forwarded call: the reporter tells the caller.
void report_failure(Out& o, const std::string& step) { o.line("tarnwick_failed (\"" + step + "\", result);"); }

void write_head(WrapperText& t) {
    Out& o = t.out;
    o.line("#include \"" + t.run.tools.tool_install_dir_escaped + "\\com.h\" ");
    if (t.c.model.has_format_functions) {
        o.line("#include \"" + t.run.tools.tool_install_dir_escaped + "\\com_format.h\" ");
    }
    o.line("#include \"" + t.names().proxy_header + "\" ");
    o.line(" ");
    o.line("#include <stdio.h> ");
    o.line("#include <stdlib.h> ");
    o.line("#include <stdarg.h> ");
    o.line("#include <stddef.h> ");
    o.line("#include <string.h> ");
    o.line("#include <time.h> ");
    o.line("#include <WinBase.h> ");
    o.line("#include <Winuser.h> ");
    o.line();
    o.line("#define TARNWICK_STATE_IDLE       0x0");
    o.line("#define TARNWICK_STATE_INIT_OK    0x1");
    o.line("#define TARNWICK_STATE_COM_OK     0x2");
    o.line("#define TARNWICK_STATE_QUERY_OK   0x4");
    o.line();
}

// The C text of the wrapper names the types of the interface header, where a
// union is a structure of the same tag, and its functions by their C names.
constexpr PrintOptions C_DECLARATION = PRINT_NO_DECLSPEC | PRINT_UNIONS_AS_STRUCTS | PRINT_C_FUNCTION_NAMES;

void write_prototypes(WrapperText& t, const ApiModel& model) {
    for (const std::string& tag : model.undeclared_tags) t.out.line(tag + ";");
    for (const ApiFunction& function : model.functions) {
        print_node(t.c, t.out.indent(), function.declarator, C_DECLARATION);
        t.out.end_line(";");
    }
}

void write_service_prototypes(WrapperText& t) {
    const ProductNames& names = t.names();
    const std::string address = service_address_type(t.s().reverse_direction);
    // AllocHeap's size has always been called bytes here.
    const ServiceSpelling spelling{"", "void *buffer",       address + " addr", "unsigned long size",
                                   "", "unsigned long bytes"};
    for (const MemoryService& service : MEMORY_SERVICES) {
        t.out.line((service.returns_address ? address : "void") + " __stdcall " + names.service_prefix + service.name +
                   "(" + service_parameters(service, spelling) + "); ");
    }
    t.out.line();
}

// Nothing here calls COM. When the process exits nothing runs at all: the
// other threads were ended wherever they were, perhaps holding a lock that
// the detach would wait for. A thread's record goes at its end; its link
// cannot be released here and stays with COM.
void write_dll_main(WrapperText& t) {
    Out& o = t.out;
    o.line("BOOL WINAPI DllMain(HINSTANCE tarnwick_instance, DWORD tarnwick_reason, LPVOID tarnwick_reserved)");
    o.open();
    o.line("void *tarnwick_record;");
    o.line();
    o.line("(void) tarnwick_instance;");
    o.line("if (tarnwick_reason == DLL_PROCESS_ATTACH)");
    o.open();
    o.line("tarnwick_tls = TlsAlloc();");
    o.line("return tarnwick_tls != TLS_OUT_OF_INDEXES;");
    o.close();
    o.line("if (tarnwick_reason == DLL_THREAD_DETACH || (tarnwick_reason == DLL_PROCESS_DETACH && !tarnwick_reserved))");
    o.open();
    o.line("if ((tarnwick_record = TlsGetValue(tarnwick_tls)) != NULL)");
    o.open();
    o.line("HeapFree(GetProcessHeap(), 0, tarnwick_record);");
    o.close();
    o.close();
    o.line("if (tarnwick_reason == DLL_PROCESS_DETACH && !tarnwick_reserved)");
    o.open();
    o.line("TlsFree(tarnwick_tls);");
    o.close();
    o.line("return TRUE;");
    o.close();
    o.line();
}

// One connection serves the process: its interface sits in the Global
// Interface Table and every thread takes its own link from there. When the
// server goes away the connection is marked lost; calls fail at once until a
// second has passed, then the next call starts a new server.
//
// A thread's link and state sit in a record of a TLS slot, which the old
// names reach through macros. Compiler thread-local variables would be
// emulated by a MinGW build, whose runtime frees each thread's blocks and
// takes a lock of its own when the DLL detaches, also at process exit, after
// the other threads were ended wherever they were, inside the heap perhaps.
void write_globals(WrapperText& t) {
    Out& o = t.out;
    o.line("extern const GUID CLSID_" + t.names().class_name + ";");
    o.line("typedef struct");
    o.open();
    o.line(t.names().interface_name + " *link;");
    o.line("int state;");
    o.line("LONG link_generation;");
    o.close("} tarnwick_thread_record;");
    o.line("static DWORD tarnwick_tls = TLS_OUT_OF_INDEXES;");
    o.line("#define " + t.names().link_name + " (((tarnwick_thread_record *) TlsGetValue(tarnwick_tls))->link)");
    o.line("#define tarnwick_state (((tarnwick_thread_record *) TlsGetValue(tarnwick_tls))->state)");
    o.line("#define tarnwick_link_generation (((tarnwick_thread_record *) TlsGetValue(tarnwick_tls))->link_generation)");
    o.line("static SRWLOCK tarnwick_lock = SRWLOCK_INIT;");
    o.line("static DWORD tarnwick_cookie = 0;");
    o.line("static volatile LONG tarnwick_generation = 0;");
    o.line("static volatile LONG tarnwick_lost = 0;");
    o.line("static DWORD tarnwick_retry_tick = 0;");
    o.line();
    write_dll_main(t);
}

// Tells the caller why a call failed: the Windows error code through
// SetLastError, the text to a debugger, and a message box only when
// TARNWICK_ERROR_BOXES asks for one. An error that says the server is gone
// marks the connection lost, unless it came through the link of a connection
// that another thread has already replaced.
void write_failure_reporter(WrapperText& t) {
    Out& o = t.out;
    o.line("static BOOL tarnwick_server_gone(HRESULT result)");
    o.open();
    o.line("return result == RPC_E_DISCONNECTED || result == RPC_E_SERVER_DIED || result == RPC_E_SERVER_DIED_DNE ||");
    o.line("       result == CO_E_OBJNOTCONNECTED || result == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||");
    o.line(
        "       result == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) || result == "
        "HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE);");
    o.close();
    o.line();
    o.line("static void tarnwick_failed(const char *step, HRESULT result)");
    o.open();
    o.line("char msg[256+1];");
    o.line("char boxes[8];");
    o.line("DWORD code = (DWORD) result;");
    o.line("DWORD length;");
    o.line();
    o.line("if (tarnwick_server_gone(result))");
    o.open();
    o.line("code = RPC_S_SERVER_UNAVAILABLE;");
    o.line("if (tarnwick_link_generation == tarnwick_generation)");
    o.open();
    o.line("tarnwick_retry_tick = GetTickCount();");
    o.line("InterlockedExchange(&tarnwick_lost, 1);");
    o.close();
    o.close();
    o.line("if (HRESULT_FACILITY(result) == FACILITY_WIN32)");
    o.open();
    o.line("code = HRESULT_CODE(result);");
    o.close();
    o.line("_snprintf (msg, sizeof msg - 1, \"%s failed with error: %x\", step, (unsigned int) result);");
    o.line("msg[sizeof msg - 1] = 0;");
    o.line("OutputDebugStringA (msg);");
    o.line("length = GetEnvironmentVariableA(\"TARNWICK_ERROR_BOXES\", boxes, sizeof boxes);");
    o.line("if (length > 0 && !(length == 1 && boxes[0] == '0'))");
    o.open();
    o.line("MessageBoxA (NULL, msg, \"" + t.product + "\", MB_OK|MB_ICONERROR);");
    o.close();
    o.line("SetLastError(code);");
    o.close();
    o.line();
}

// Connects the process to a new server; called with tarnwick_lock held.
// The calling thread keeps the link; the others take it from the table.
void write_connect_once(WrapperText& t) {
    Out& o = t.out;
    o.line("static HRESULT tarnwick_connect(const char **step)");
    o.open();
    o.line("IGlobalInterfaceTable *git;");
    o.line("IUnknown *unknown;");
    o.line(t.names().interface_name + " *link = NULL;");
    o.line("DWORD cookie = 0;");
    o.line("HRESULT result;");
    o.line();
    o.line("*step = \"StdGlobalInterfaceTable\";");
    o.line("if (FAILED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,");
    o.line("                                      CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void **)&git)))");
    o.open();
    o.line("return result;");
    o.close();
    o.line("if (tarnwick_cookie)");
    o.open();
    o.line("IGlobalInterfaceTable_RevokeInterfaceFromGlobal(git, tarnwick_cookie);");
    o.line("tarnwick_cookie = 0;");
    o.close();
    o.line("*step = \"CoCreateInstance\";");
    o.line("if (SUCCEEDED (result = CoCreateInstance(&CLSID_" + t.names().class_name +
           ", NULL, CLSCTX_ALL, &IID_IUnknown, (void **)&unknown)))");
    o.open();
    o.line("*step = \"QueryInterface\";");
    o.line("result = IUnknown_QueryInterface (unknown, &IID_" + t.names().interface_name + ", (void **)&link);");
    o.line("IUnknown_Release(unknown);");
    o.close();
    o.line("if (SUCCEEDED (result))");
    o.open();
    o.line("*step = \"Forward call to PidWatchDog\";");
    o.line("result = " + t.names().interface_method_prefix + "PidWatchDog(link, GetCurrentProcessId());");
    o.close();
    o.line("if (SUCCEEDED (result))");
    o.open();
    o.line("*step = \"RegisterInterfaceInGlobal\";");
    o.line("result = IGlobalInterfaceTable_RegisterInterfaceInGlobal(git, (IUnknown*) link, &IID_" +
           t.names().interface_name + ", &cookie);");
    o.close();
    o.line("IGlobalInterfaceTable_Release(git);");
    o.line("if (FAILED (result))");
    o.open();
    o.line("if (link)");
    o.open();
    o.line(t.names().interface_method_prefix + "Release(link);");
    o.close();
    o.line("return result;");
    o.close();
    o.line("tarnwick_cookie = cookie;");
    o.line("InterlockedIncrement(&tarnwick_generation);");
    o.line("InterlockedExchange(&tarnwick_lost, 0);");
    o.line(t.names().link_name + " = link;");
    o.line("tarnwick_link_generation = tarnwick_generation;");
    o.line("tarnwick_state |= TARNWICK_STATE_QUERY_OK;");
    o.line("return S_OK;");
    o.close();
    o.line();
}

void write_connect(WrapperText& t) {
    const std::string coinit = t.s().single_threaded() ? "COINIT_APARTMENTTHREADED" : "COINIT_MULTITHREADED";
    Out& o = t.out;
    write_failure_reporter(t);
    write_connect_once(t);
    o.line("int __stdcall " + t.names().init_function + "(void)");
    o.open();
    o.line("IGlobalInterfaceTable *git;");
    o.line("const char *step = \"GetInterfaceFromGlobal\";");
    o.line("HRESULT result;");
    o.line("void *tarnwick_record;");
    o.line();
    o.line("if (!TlsGetValue(tarnwick_tls))");
    o.open();
    o.line("tarnwick_record = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tarnwick_thread_record));");
    o.line("if (!tarnwick_record || !TlsSetValue(tarnwick_tls, tarnwick_record))");
    o.open();
    o.line("if (tarnwick_record)");
    o.open();
    o.line("HeapFree(GetProcessHeap(), 0, tarnwick_record);");
    o.close();
    o.line("SetLastError(ERROR_NOT_ENOUGH_MEMORY);");
    o.line("return FALSE;");
    o.close();
    o.close();
    o.line("if (!(tarnwick_state & TARNWICK_STATE_COM_OK))");
    o.open();
    o.line("if (FAILED (result = CoInitializeEx(NULL, " + coinit + ")) && (result != RPC_E_CHANGED_MODE))");
    o.open();
    o.line("tarnwick_failed (\"CoInitializeEx\", result);");
    o.line("return FALSE;");
    o.close();
    o.line("if (result != RPC_E_CHANGED_MODE)");
    o.open();
    o.line("tarnwick_state |= TARNWICK_STATE_INIT_OK;");
    o.close();
    o.line("tarnwick_state |= TARNWICK_STATE_COM_OK;");
    o.close();
    o.line("if ((tarnwick_state & TARNWICK_STATE_QUERY_OK) && !tarnwick_lost &&");
    o.line("    tarnwick_link_generation == tarnwick_generation)");
    o.open();
    o.line("return TRUE;");
    o.close();
    o.line();
    o.line("AcquireSRWLockExclusive(&tarnwick_lock);");
    o.line("if (tarnwick_state & TARNWICK_STATE_QUERY_OK)");
    o.open();
    o.line(t.names().interface_method_prefix + "Release(" + t.names().link_name + ");");
    o.line("tarnwick_state &= ~TARNWICK_STATE_QUERY_OK;");
    o.close();
    o.line("if (tarnwick_lost && GetTickCount() - tarnwick_retry_tick < 1000)");
    o.open();
    o.line("ReleaseSRWLockExclusive(&tarnwick_lock);");
    o.line("SetLastError(RPC_S_SERVER_UNAVAILABLE);");
    o.line("return FALSE;");
    o.close();
    o.line("if (tarnwick_lost || !tarnwick_cookie)");
    o.open();
    o.line("result = tarnwick_connect(&step);");
    o.close();
    o.line("else if (SUCCEEDED (result = CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL,");
    o.line(
        "                                               CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, (void "
        "**)&git)))");
    o.open();
    o.line("result = IGlobalInterfaceTable_GetInterfaceFromGlobal(git, tarnwick_cookie, &IID_" +
           t.names().interface_name + ", (void **)&" + t.names().link_name + ");");
    o.line("IGlobalInterfaceTable_Release(git);");
    o.line("if (SUCCEEDED (result))");
    o.open();
    o.line("tarnwick_link_generation = tarnwick_generation;");
    o.line("tarnwick_state |= TARNWICK_STATE_QUERY_OK;");
    o.close();
    o.close();
    o.line("if (FAILED (result))");
    o.open();
    o.line("tarnwick_retry_tick = GetTickCount();");
    o.line("InterlockedExchange(&tarnwick_lost, 1);");
    o.close();
    o.line("ReleaseSRWLockExclusive(&tarnwick_lock);");
    o.line("if (FAILED (result))");
    o.open();
    o.line("tarnwick_failed (step, result);");
    o.line("return FALSE;");
    o.close();
    o.line("return TRUE;");
    o.close();
    o.line();
}

// The caller's copies of owned results, each with the DLL's pointer (the
// handle value the server gave). A result the table already knows reuses
// its copy, so a DLL that returns one static buffer grows the table by one
// entry; a copy goes when a function whose name frees is given it.
void write_result_copies(WrapperText& t, const ApiModel& model) {
    if (!model.keeps_result_copies) return;
    const std::string handle = handle_type(t.s().reverse_direction);
    Out& o = t.out;
    o.line("typedef struct");
    o.open();
    o.line("void *copy;");
    o.line("size_t size;");
    o.line(handle + " dll;");
    o.close("} tarnwick_owned_entry;");
    o.line("static SRWLOCK tarnwick_owned_lock = SRWLOCK_INIT;");
    o.line("static tarnwick_owned_entry *tarnwick_owned;");
    o.line("static size_t tarnwick_owned_count, tarnwick_owned_room;");
    o.line();
    o.line("static void *tarnwick_owned_copy(" + handle + " dll, const void *data, size_t length, size_t size)");
    o.open();
    o.line("tarnwick_owned_entry *entry = NULL;");
    o.line("void *copy;");
    o.line("size_t i;");
    o.line();
    o.line("AcquireSRWLockExclusive(&tarnwick_owned_lock);");
    o.line("for (i = 0; i < tarnwick_owned_count && !entry; i++)");
    o.open();
    o.line("if (tarnwick_owned[i].dll == dll)");
    o.open();
    o.line("entry = &tarnwick_owned[i];");
    o.close();
    o.close();
    o.line("if (!entry && tarnwick_owned_count == tarnwick_owned_room)");
    o.open();
    o.line("size_t room = tarnwick_owned_room ? tarnwick_owned_room * 2 : 64;");
    o.line("tarnwick_owned_entry *grown = (tarnwick_owned_entry *) realloc(tarnwick_owned, room * sizeof *grown);");
    o.line("if (grown)");
    o.open();
    o.line("tarnwick_owned = grown;");
    o.line("tarnwick_owned_room = room;");
    o.close();
    o.close();
    o.line("if (!entry && tarnwick_owned_count < tarnwick_owned_room)");
    o.open();
    o.line("copy = calloc(1, size);");
    o.line("if (copy)");
    o.open();
    o.line("entry = &tarnwick_owned[tarnwick_owned_count++];");
    o.line("entry->copy = copy;");
    o.line("entry->size = size;");
    o.line("entry->dll = dll;");
    o.close();
    o.close();
    o.line("if (!entry)");
    o.open();
    o.line("ReleaseSRWLockExclusive(&tarnwick_owned_lock);");
    o.line("SetLastError(ERROR_NOT_ENOUGH_MEMORY);");
    o.line("return NULL;");
    o.close();
    o.line("if (length > entry->size)");
    o.open();
    o.line("length = entry->size;");
    o.close();
    o.line("memcpy(entry->copy, data, length);");
    o.line("memset((char *) entry->copy + length, 0, entry->size - length);");
    // The entries move when another thread grows the table.
    o.line("copy = entry->copy;");
    o.line("ReleaseSRWLockExclusive(&tarnwick_owned_lock);");
    o.line("return copy;");
    o.close();
    o.line();
    o.line("static " + handle + " tarnwick_owned_in(const void *pointer)");
    o.open();
    o.line(handle + " dll = (" + handle + ")(ULONG_PTR) pointer;");
    o.line("size_t i;");
    o.line();
    o.line("AcquireSRWLockShared(&tarnwick_owned_lock);");
    o.line("for (i = 0; pointer && i < tarnwick_owned_count; i++)");
    o.open();
    o.line("if (tarnwick_owned[i].copy == pointer)");
    o.open();
    o.line("dll = tarnwick_owned[i].dll;");
    o.line("break;");
    o.close();
    o.close();
    o.line("ReleaseSRWLockShared(&tarnwick_owned_lock);");
    o.line("return dll;");
    o.close();
    o.line();
    o.line("static void tarnwick_owned_drop(const void *pointer)");
    o.open();
    o.line("size_t i;");
    o.line();
    o.line("AcquireSRWLockExclusive(&tarnwick_owned_lock);");
    o.line("for (i = 0; pointer && i < tarnwick_owned_count; i++)");
    o.open();
    o.line("if (tarnwick_owned[i].copy == pointer)");
    o.open();
    o.line("free(tarnwick_owned[i].copy);");
    o.line("tarnwick_owned[i] = tarnwick_owned[--tarnwick_owned_count];");
    o.line("break;");
    o.close();
    o.close();
    o.line("ReleaseSRWLockExclusive(&tarnwick_owned_lock);");
    o.close();
    o.line();
}

void write_disconnect(WrapperText& t) {
    Out& o = t.out;
    o.line("void __stdcall " + t.names().exit_function + "(void)");
    o.open();
    o.line("if (!TlsGetValue(tarnwick_tls))");
    o.open();
    o.line("return;");
    o.close();
    o.line("if(tarnwick_state & TARNWICK_STATE_QUERY_OK)");
    o.open();
    o.line("IUnknown_Release(" + t.names().link_name + ");");
    o.close();
    o.line("if(tarnwick_state & TARNWICK_STATE_INIT_OK)");
    o.open();
    o.line("CoUninitialize();");
    o.close();
    o.line("tarnwick_state = TARNWICK_STATE_IDLE;");
    o.close();
    o.line();
}

void write_services(WrapperText& t) {
    const ProductNames& names = t.names();
    const std::string handle = service_address_type(t.s().reverse_direction);
    const ServiceSpelling parameters{"", "void *buffer", handle + " addr", "unsigned long size", "", ""};
    const ServiceSpelling arguments{"&retval", "(unsigned char*) buffer", "addr", "size", "", ""};
    Out& o = t.out;
    for (const MemoryService& service : MEMORY_SERVICES) {
        const bool has_result = service.returns_address;
        o.line((has_result ? handle : "void") + " __stdcall " + names.service_prefix + service.name + "(" +
               service_parameters(service, parameters) + ") ");
        o.open();
        if (has_result) o.line(handle + " retval = 0; ");
        o.line("HRESULT result;");
        o.line();
        o.line("if (!" + t.names().init_function + "())");
        o.open();
        o.line(has_result ? "return retval;" : "return;");
        o.close();
        o.line();
        // A blank has always stood before arguments that do not start with the buffer.
        o.line("if (FAILED (result = " + names.interface_method_prefix + names.service_prefix + service.name + "(" +
               names.link_name + "," +
               (service.parts[0] == ServicePart::Buffer ? "" : " ") + service_parameters(service, arguments) + "))) ");
        o.open();
        report_failure(o, "Forward call to " + std::string(service.name));
        o.close("} ");
        if (has_result) o.line("return retval; ");
        o.close();
        o.line();
    }
}

std::string specifiers_of(Printer& p, const SyntaxNode* type) {
    std::string text;
    print_specifiers(p, text, type, PRINT_NO_CALLCONV);
    return text;
}

// A function that cannot cross keeps its export, so that programs importing
// it still load; calling it fails as the Windows API reports a missing one.
void write_stub_function(WrapperText& t, const ApiFunction& function) {
    Out& o = t.out;
    const SyntaxNode* result = function_result(function.model->type);
    print_node(t.c, o.indent(), function.declarator, C_DECLARATION);
    o.end_line();
    o.open("{ ");
    o.line("SetLastError(ERROR_CALL_NOT_IMPLEMENTED);");
    if (function.model->result == ResultClass::Void) {
        // nothing to return
    } else if (function.model->result_names == NamedType::Structure) {
        std::string type;
        print_abstract_type(t.c, type, result, PRINT_NO_CALLCONV | PRINT_UNIONS_AS_STRUCTS);
        o.open();
        o.line(type + " zero;");
        o.line("memset(&zero, 0, sizeof(zero));");
        o.line("return(zero);");
        o.close();
    } else {
        o.line("return(0);");
    }
    o.close("} ");
    o.line(" ");
}

// The static copy of a result and the local that receives it from the
// call; the types as the interface header declares them, but an
// enumeration keeps its C spelling, which the compiler accepts.
void write_result_locals(WrapperText& t, const FunctionModel& function) {
    const SyntaxNode* result = function_result(function.type);
    const ResultClass result_kind = function.result;
    const std::vector<BufferMember>& buffers = function.result_buffers;
    Out& o = t.out;
    Printer& p = function.result_names == NamedType::Enumeration ? t.c : t.idl;
    const std::string c = std::to_string(t.s().max_string_size);
    const std::string u = std::to_string(t.s().max_buffer_size);
    switch (result_kind) {
    case ResultClass::Void: return;
    case ResultClass::Plain:
        o.line("  " + specifiers_of(p, result) +
               (function.result_names == NamedType::Structure ? " retval = {0}; " : " retval = 0; "));
        break;
    case ResultClass::Handle: o.line("  " + handle_type(t.s().reverse_direction) + " retval = 0; "); break;
    case ResultClass::Function: o.line("  unsigned long long retval = 0; "); break;
    case ResultClass::PointerToChar:
    case ResultClass::PointerToUnsignedChar:
    case ResultClass::OtherPointer: {
        const std::string pointee = writable(specifiers_of(p, result));
        std::string type_name;
        print_node(p, type_name, result, PRINT_NO_CALLCONV);
        if (function.result_owned) {
            o.line(type_name + " retval = 0; ");
            o.line(handle_type(t.s().reverse_direction) + " tarnwick_retval = 0; ");
            o.line("void *tarnwick_copy; ");
            break;
        }
        if (result_kind == ResultClass::PointerToChar) o.line("static " + pointee + " tmp[" + c + "+1];");
        if (result_kind == ResultClass::PointerToUnsignedChar) o.line("static " + pointee + " tmp[" + u + "];");
        if (result_kind == ResultClass::OtherPointer) o.line("static " + pointee + " tmp; ");
        o.line(type_name + " retval = 0; ");
        break;
    }
    case ResultClass::PointerToArray: {
        const SyntaxNode* array = pointer_target(result);
        const std::string pointee = specifiers_of(p, array);
        const std::string brackets = array_brackets(p, array, 0);
        o.line("static " + writable(pointee) + " tmp" + brackets + ";");
        o.line(pointee + " (*retval)" + brackets + " = {0}; ");
        break;
    }
    case ResultClass::StructureWithBuffers: {
        // The buffers are the blocks the marshalling brought, kept until
        // the next call: their lengths are the structure's own.
        const std::string pointee = specifiers_of(p, result);
        o.line("static " + writable(pointee) + " tmp; ");
        o.line(pointee + " retval = {0}; ");
        o.line();
        for (size_t i = 0; i < buffers.size(); ++i) o.line("static unsigned char *buf" + std::to_string(i) + ";");
        // This blank line has always carried the indentation.
        o.indent();
        o.end_line();
        return;
    }
    }
    o.line();
}

// The caller's copy of what the result points to; the server's block is
// freed here.
void write_result_copy(WrapperText& t, const FunctionModel& function) {
    const SyntaxNode* result = function_result(function.type);
    const ResultClass result_kind = function.result;
    const std::vector<BufferMember>& buffers = function.result_buffers;
    Out& o = t.out;
    Printer& p = t.c;
    const std::string c = std::to_string(t.s().max_string_size);
    const std::string u = std::to_string(t.s().max_buffer_size);
    if (function.result_owned) {
        std::string type;
        print_abstract_type(p, type, result, PRINT_NO_CALLCONV | PRINT_UNIONS_AS_STRUCTS);
        const std::string length = function.result_wide ? "(wcslen ((const wchar_t *) retval) + 1) * sizeof(wchar_t)"
                                   : result_kind == ResultClass::PointerToChar ? "strlen (retval) + 1"
                                   : result_kind == ResultClass::PointerToUnsignedChar
                                       ? u
                                       : "sizeof(" + specifiers_of(p, result) + ")";
        const std::string size = function.result_wide ? "(" + c + "+1) * sizeof(wchar_t)"
                                 : result_kind == ResultClass::PointerToChar ? c + "+1"
                                                                             : length;
        o.line();
        o.line("tarnwick_copy = tarnwick_owned_copy (tarnwick_retval, retval, " + length + ", " + size + "); ");
        o.line("CoTaskMemFree(retval);");
        o.line("return((" + type + ") tarnwick_copy); ");
        return;
    }
    switch (result_kind) {
    case ResultClass::Void:
        break;
    case ResultClass::Plain:
        o.line();
        o.line("return(retval);");
        break;
    case ResultClass::Handle: {
        std::string type;
        print_abstract_type(p, type, result, PRINT_NO_CALLCONV | PRINT_UNIONS_AS_STRUCTS);
        o.line();
        o.line("return((" + type + ")(ULONG_PTR) retval);");
        break;
    }
    case ResultClass::Function: {
        // A convention written on the result's own pointer rather than in
        // a typedef is left out: the cast only gives the address its type.
        std::string type;
        print_abstract_type(p, type, result, PRINT_NO_CALLCONV | PRINT_UNIONS_AS_STRUCTS);
        o.line();
        o.line("return((" + type + ") tarnwick_function_in (" + std::to_string(function.result_function) + ", retval));");
        break;
    }
    case ResultClass::PointerToChar:
        o.line();
        o.line(function.result_wide ? "wcsncpy ((wchar_t *) tmp, (const wchar_t *) retval, " + c + "); "
                                    : "strncpy (tmp, retval, " + c + "); ");
        o.line("CoTaskMemFree(retval);");
        o.line("return(tmp); ");
        break;
    case ResultClass::PointerToUnsignedChar:
        o.line();
        o.line("memcpy(tmp, retval, " + u + "); ");
        o.line("CoTaskMemFree(retval);");
        o.line("return(tmp); ");
        break;
    case ResultClass::OtherPointer:
        o.line("memcpy(&tmp, retval, sizeof(" + specifiers_of(p, result) + ")); ");
        o.line("CoTaskMemFree(retval);");
        o.line("return(&tmp); ");
        break;
    case ResultClass::PointerToArray:
        o.line();
        o.line("memcpy(tmp, retval, (" + std::to_string(function.result_array_count) + ")*sizeof(" +
               specifiers_of(p, pointer_target(result)) + ")); ");
        o.line("CoTaskMemFree(retval);");
        o.line("return(&tmp); ");
        break;
    case ResultClass::StructureWithBuffers:
        o.line();
        o.line("memcpy(&tmp, &retval, sizeof(" + specifiers_of(p, result) + "));");
        for (size_t i = 0; i < buffers.size(); ++i) {
            const std::string& path = buffers[i].path;
            const std::string buffer = "buf" + std::to_string(i);
            o.line("CoTaskMemFree(" + buffer + ");");
            o.line(buffer + " = retval." + path + ";");
            o.line("tmp." + path + " = " + buffer + ";");
        }
        o.line("return(tmp); ");
        break;
    }
}

// The locals of a printf-style function's record.
void write_format_locals(WrapperText& t, const FunctionModel& function) {
    if (function.format == FormatStyle::None) return;
    Out& o = t.out;
    o.line("StdcomFormatRecord tarnwick_record = {0};");
    o.line("StdcomFormatProblem tarnwick_problem;");
    o.line("StdcomFormatStatus tarnwick_status;");
    if (function.format == FormatStyle::Ellipsis) o.line("va_list tarnwick_arguments;");
}

// The record of the values the format names, taken from the caller's
// arguments with the types its conversions name. A conversion the runtime
// refuses or does not know fails the call before it is made: its type
// would be a guess.
void write_format_record(WrapperText& t, const ApiFunction& function, const std::string& default_return) {
    const FunctionModel& model = *function.model;
    if (model.format == FormatStyle::None) return;
    Out& o = t.out;
    std::string arguments = "tarnwick_arguments";
    for (const ParameterModel& parameter : model.parameters) {
        if (parameter.crossing == Crossing::FormatArguments && parameter.node) arguments = parameter.name;
    }
    if (model.format == FormatStyle::Ellipsis) o.line("va_start(tarnwick_arguments, " + model.format_parameter + ");");
    o.line("tarnwick_status = stdcom_format_record(&tarnwick_record, " + model.format_parameter + ", " + arguments +
           ", &tarnwick_problem);");
    if (model.format == FormatStyle::Ellipsis) o.line("va_end(tarnwick_arguments);");
    o.line("if (tarnwick_status != STDCOM_FORMAT_OK)");
    o.open();
    o.line("stdcom_format_record_free(&tarnwick_record);");
    o.line("SetLastError(stdcom_format_report(&tarnwick_problem, \"" + function.name + "\"));");
    o.line(default_return);
    o.close();
}

void write_format_record_free(WrapperText& t, const FunctionModel& function) {
    if (function.format != FormatStyle::None) t.out.line("stdcom_format_record_free(&tarnwick_record);");
}

void write_forwarding_function(WrapperText& t, const ApiFunction& function) {
    Out& o = t.out;
    if (!function.model || !function.declarator) return;
    if (!function.model->crosses()) {
        write_stub_function(t, function);
        return;
    }
    const std::string& f = function.name;
    const ResultClass result_kind = function.model->result;

    print_node(t.c, o.indent(), function.declarator, C_DECLARATION);
    o.end_line();
    o.open("{ ");
    write_result_locals(t, *function.model);

    const bool is_void = result_kind == ResultClass::Void;
    const bool is_array = result_kind == ResultClass::PointerToArray;
    o.line("HRESULT result;");
    if (function.model->takes_callbacks) {
        o.line("unsigned long long tarnwick_shared;");
        o.line(t.idl.names.callback_interface_name + " *tarnwick_object;");
    }
    print_client_handle_locals(t.c, o.text(), *function.model);
    write_format_locals(t, *function.model);
    o.line();
    const std::string default_return = is_void                              ? "return;"
                                       : is_array                           ? "return(0);"
                                       : result_kind == ResultClass::Handle || result_kind == ResultClass::Function
                                           ? "return(NULL);"
                                                                            : "return(retval);";
    o.line("if (!" + t.names().init_function + "())");
    o.open();
    o.line(default_return);
    o.close();
    write_format_record(t, function, default_return);
    for (const std::string& failure : client_handle_array_failures(*function.model)) {
        o.line("if (" + failure + ")");
        o.open();
        write_format_record_free(t, *function.model);
        o.line(default_return);
        o.close();
    }
    // A context the wrapper's table has no room for fails the call.
    for (const ParameterModel& parameter : function.model->parameters) {
        if (parameter.crossing != Crossing::Context) continue;
        o.line("if (tarnwick_context_in ((const void *) " + parameter.name + ") == TARNWICK_CONTEXT_FULL)");
        o.open();
        write_format_record_free(t, *function.model);
        o.line("SetLastError(ERROR_NOT_ENOUGH_QUOTA);");
        o.line(default_return);
        o.close();
    }
    // A count the interface cannot carry: no buffer of the other side can
    // be that long.
    for (const ParameterModel& parameter : function.model->parameters) {
        if (!parameter.length_narrowed) continue;
        o.line("if (" + std::string(node_name(parameter.length)) + " > 0xffffffffULL)");
        o.open();
        write_format_record_free(t, *function.model);
        o.line("SetLastError(ERROR_ARITHMETIC_OVERFLOW);");
        o.line(default_return);
        o.close();
    }
    std::string call = t.names().interface_method_prefix;
    print_call_with_copy_back(t.idl, call, function, PRINT_COPY_BACK);
    if (function.model->takes_callbacks) {
        // The server asks for the caller's callback object when it has
        // none for a function yet.
        o.line("tarnwick_object = tarnwick_callbacks_first (&tarnwick_shared);");
        o.line("while ((result = " + call + ") == TARNWICK_E_NO_CALLBACKS && !tarnwick_object)");
        o.open();
        o.line("tarnwick_object = &tarnwick_callbacks;");
        o.close();
        o.line("if (FAILED (result)) ");
    } else {
        o.line("if (FAILED (result = " + call + ")) ");
    }

    o.open();
    report_failure(o, "Forward call to " + f);
    // The copy below reads through the result, which a failed call left
    // empty: hand back the default at once instead.
    const bool copies_result = !is_void && result_kind != ResultClass::Plain && result_kind != ResultClass::Handle &&
                               result_kind != ResultClass::Function;
    if (copies_result) {
        for (const std::string& release : client_handle_stores(t.c, *function.model, true)) o.line(release);
        write_format_record_free(t, *function.model);
        o.line(is_array ? "return(0);" : "return(retval);");
    }
    o.close("} ");
    write_format_record_free(t, *function.model);
    for (const std::string& store : client_handle_stores(t.c, *function.model, false)) o.line(store);
    if (function.releases && t.c.model.keeps_result_copies) {
        for (const ParameterModel& parameter : function.model->parameters) {
            if (parameter.crossing == Crossing::Handle) o.line("tarnwick_owned_drop (" + parameter.name + ");");
        }
    }
    // A null result is null for the caller too, not a copy of nothing.
    const bool is_pointer = result_kind == ResultClass::PointerToChar ||
                            result_kind == ResultClass::PointerToUnsignedChar ||
                            result_kind == ResultClass::OtherPointer || is_array;
    if (is_pointer) {
        o.line("if (!retval) ");
        o.open();
        o.line("return(NULL);");
        o.close();
    }
    write_result_copy(t, *function.model);
    o.close("} ");
    o.line(" ");
}

// --- The text ----------------------------------------------------------------

// The caller's pointers of an array of handles as the interface's
// integers, and back; the copy is freed either way.
void write_handle_array_conversions(WrapperText& t, const ApiModel& model) {
    if (std::none_of(model.functions.begin(), model.functions.end(), [](const ApiFunction& f) {
            return f.model && f.model->crosses() && f.model->carries_handle_arrays;
        })) {
        return;
    }
    Out& o = t.out;
    const std::string handle = handle_type(t.s().reverse_direction);
    o.line("static " + handle + " *tarnwick_handle_array(void *const *pointers, long count) ");
    o.open("{ ");
    o.line(handle + " *handles = (" + handle + " *) CoTaskMemAlloc((count > 0 ? (SIZE_T) count : 1) * sizeof(" +
           handle + ")); ");
    o.line("long i; ");
    o.line("if (!handles) ");
    o.open("{ ");
    o.line("SetLastError(ERROR_NOT_ENOUGH_MEMORY); ");
    o.line("return NULL; ");
    o.close("} ");
    o.line("for (i = 0; i < count; i++) ");
    o.open("{ ");
    o.line("handles[i] = (" + handle + ")(ULONG_PTR) pointers[i]; ");
    o.close("} ");
    o.line("return handles; ");
    o.close("} ");
    o.line(" ");
    o.line("static void tarnwick_handle_array_back(void **pointers, " + handle + " *handles, long count) ");
    o.open("{ ");
    o.line("long i; ");
    o.line("for (i = 0; pointers && i < count; i++) ");
    o.open("{ ");
    o.line("pointers[i] = (void *)(ULONG_PTR) handles[i]; ");
    o.close("} ");
    o.line("CoTaskMemFree(handles); ");
    o.close("} ");
    o.line(" ");
}

std::string wrapper_source(const Run& run, const ApiModel& model) {
    WrapperText text(run, model, run.names.wrapper);
    write_head(text);
    write_prototypes(text, model);
    write_service_prototypes(text);
    write_globals(text);
    write_connect(text);
    write_disconnect(text);
    write_result_copies(text, model);
    write_services(text);
    write_handle_array_conversions(text, model);
    text.out.raw(wrapper_callback_source(text.idl));
    for (const ApiFunction& function : model.functions) write_forwarding_function(text, function);
    text.out.line();
    // The identifiers of the proxy's interface compile with the wrapper
    // rather than as a source of their own, which would read the system
    // headers again.
    text.out.line("#include \"" + run.names.proxy_iid_file + "\" ");
    return text.out.text();
}

// Every function of the header and the four services, under the names the
// callers import; a function whose C name is another, under its own all the
// same.
std::string wrapper_definitions(const Run& run, const ApiModel& model) {
    Out o;
    o.line("LIBRARY " + def_library_name(run.names.wrapper));
    o.line("EXPORTS");
    for (const ApiFunction& function : model.functions) {
        if (!function.declarator || !node_name(function.declarator)) continue;
        o.line(function.c_name == function.name ? function.name : function.name + "=" + function.c_name);
    }
    for (const MemoryService& service : MEMORY_SERVICES) {
        o.line(run.names.service_prefix + service.name + " ");
    }
    return o.text();
}

}  // namespace

// --- The build step -----------------------------------------------------------

void generate_wrapper_dll(Run& run, const ApiModel& model) {
    const RunSettings& s = run.settings;
    const Toolchain& tools = run.tools;
    const std::string& name = s.base_name;
    const bool x = s.reverse_direction;
    const std::string& suffix = run.names.wrapper_suffix;

    report_message(run.diag, msg::STARTING_DLL, msg::STARTING_DLL_TEXT, nullptr);
    const std::string& dir = run.names.wrapper_dir;
    const std::string& product = run.names.wrapper;
    delete_file(run, dir + product);
    run_command(run, "mkdir \"" + dir + "\" 2>nul");

    write_build_file(run, dir + name + suffix + ".c", wrapper_source(run, model));
    write_build_file(run, dir + name + ".def", wrapper_definitions(run, model));

    write_version_rc(run, dir + "version.rc", (x ? "32bit dll for " : "64bit dll for ") + s.header_file_name, true);
    run_command(run, resource_command(tools, !x, dir + "version.rc"));
    // The wrapper has the callers' bitness: 32-bit with X on.
    const BitnessTools bits = tools_for(tools, !x);
    ClCommand command;
    command.compiler = bits.compiler;
    command.lead = " ";
    command.inputs = {dir + name + suffix + ".c", dir + "version.res", dir + name + ".def"};
    command.object_dir = dir;
    command.includes = bits.sdk_include + " " + tools.vc_include_flag;
    command.compiler_flags = "/MT /DWIN32 /D_WINDOWS /Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL";
    // The support library of the callers' bitness brings the caller's half
    // of printf-style calls.
    command.link = std::string(x ? "com_32.lib " : "com_64.lib ") +
                   "rpcrt4.lib rpcns4.lib kernel32.lib uuid.lib ole32.lib user32.lib /subsystem:windows " +
                   std::string(bits.machine) + " /DLL";
    command.library_paths = bits.sdk_libpath + " " + bits.vc_libpath;
    command.tail = " /LIBPATH:" + tools.tool_install_dir_quoted;
    command.output = dir + product;
    run_command(run, command.text());

    if (!run.host.files.exists(dir + product)) {
        report_message(run.diag, msg::BUILDING_DLL_FAILED, msg::BUILDING_DLL_FAILED_TEXT, nullptr);
    }
}

}  // namespace tarnwick

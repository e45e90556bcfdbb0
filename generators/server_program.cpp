// The server program: the out-of-process COM server of the wrapped DLL's
// bitness. It loads the DLL at run time, resolves every function by name and
// calls it for the wrapper DLL in the other process.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/runner.h"
#include "emit/printer.h"
#include "generators/build_command.h"
#include "generators/build_file.h"
#include "generators/callbacks.h"
#include "generators/memory_services.h"
#include "generators/out.h"
#include "generators/generators.h"
#include "generators/version_resource.h"

namespace tarnwick {

namespace {

// A function that crosses, with the ordinal the DLL exports it under (0:
// none found).
struct ServerFunction {
    const ApiFunction& api;
    int ordinal = 0;
};

// The functions that cross; the others have no method to implement.
std::vector<ServerFunction> collect_functions(const ApiModel& model) {
    std::vector<ServerFunction> functions;
    for (const ApiFunction& function : model.functions) {
        if (function.model && function.model->crosses()) functions.push_back(ServerFunction{function});
    }
    return functions;
}

struct ServerText {
    const Run& run;
    const ApiModel& model;
    Printer printer;
    const std::vector<ServerFunction>& functions;
    Out out;

    const RunSettings& s() const { return run.settings; }
    const ProductNames& names() const { return run.names; }
    bool logging() const { return run.settings.logging_enabled; }
    bool reversed() const { return run.settings.reverse_direction; }
};

// The handle a function frees, whose table entry goes after the call: the
// wrapper's rule for its copies of owned results (a word of the name says
// free, close, destroy, release or delete), for a 64-bit server's table and
// a function with one handle parameter only, where there is no doubt which
// handle it frees.
std::vector<std::string> dropped_handles(const ApiFunction& function) {
    std::vector<std::string> names;
    if (!function.releases) return names;
    for (const ParameterModel& parameter : function.model->parameters) {
        if (parameter.crossing == Crossing::Handle) names.push_back(parameter.name);
    }
    if (names.size() != 1 || names[0].empty()) names.clear();
    return names;
}

void write_head(ServerText& t) {
    Out& o = t.out;
    o.line("#include \"" + t.run.tools.tool_install_dir_escaped + "\\com.h\" ");
    if (t.model.has_format_functions) {
        o.line("#include \"" + t.run.tools.tool_install_dir_escaped + "\\com_format.h\" ");
    }
    o.line("#include \"" + t.names().stub_header + "\" ");
    o.line("#include <Windows.h> ");
    o.raw(" \n");
}

// "typedef int ( *pNAME )(char *, const char *, ...)": the type of a
// function as GetProcAddress gives it, under `type_name`.
std::string function_pointer_type(ServerText& t, const ApiFunction& f, const std::string& type_name) {
    const SyntaxNode* function = f.model->type;
    std::string text = "typedef ";
    print_abstract_type(t.printer, text, function_result(function), PRINT_NO_RESULT_STARS | PRINT_NO_CALLCONV);
    if (f.pointer_to_array) text += "(*(";
    text += "(";
    if (f.stdcall) text += " __stdcall";
    text += " *" + type_name + " )";
    print_abstract_type(t.printer, text, function, 0);
    if (f.pointer_to_array) {
        text += "))";
        print_declarator(t.printer, text, pointer_target(function_result(function)), PRINT_SUFFIX_PASS);
    }
    return text;
}

void write_function_pointers(ServerText& t) {
    Out& o = t.out;
    for (const ServerFunction& s : t.functions) {
        const ApiFunction& f = s.api;
        o.line(function_pointer_type(t, f, "p" + f.c_name) + ";");
        o.line("p" + f.c_name + " " + f.c_name + ";");
        if (f.model->format != FormatStyle::Ellipsis) continue;
        // The same function called with the words of a format's record in
        // place of its "...".
        std::string words = function_pointer_type(t, f, "p" + f.c_name + "_words");
        words.replace(words.rfind("...)"), 3, "STDCOM_FORMAT_WORD_PARAMETERS");
        o.line(words + ";");
    }
}

void write_service_prototypes(ServerText& t) {
    Out& o = t.out;
    const std::string& service_prefix = t.names().service_prefix;
    o.line("void __stdcall PidWatchDog(unsigned long pid); ");
    const std::string address = service_address_type(t.reversed());
    ServiceSpelling spelling{"", "unsigned char *buffer", address + " addr", "unsigned long size", "", ""};
    // The 32-bit server's FreeHeap has always called its address a handle.
    if (!t.reversed()) spelling.freed_address = "unsigned long handle";
    for (const MemoryService& service : MEMORY_SERVICES) {
        o.line((service.returns_address ? address : "void") + " __stdcall " + service_prefix + service.name + "(" +
               service_parameters(service, spelling) + "); ");
    }
    o.raw(" \n");
}

void write_globals(ServerText& t) {
    Out& o = t.out;
    o.line("extern char *dllpath; ");
    o.line("HINSTANCE dllhandle = NULL; ");
    o.line("HANDLE thread; ");
    if (t.logging()) {
        o.line("extern int globallog;");
        o.line("FILE *log_exe;");
        o.line("const char logpath_exe[] = \"" + t.s().log_path + "\"; ");
        o.raw(" \n");
    } else {
        o.line();
    }
}

void write_instance(ServerText& t) {
    Out& o = t.out;
    const std::string& object = t.names().class_name;
    o.line("STDCOM_DEFINE_INSTANCE (" + object + "," + t.names().interface_name + "Vtbl __RPC_FAR *iface;); ");
    o.raw(" \n");
    o.line("HRESULT " + object + "_ (struct " + object + " *object) ");
    o.open("{ ");
    o.line("return(S_OK); ");
    o.close("} ");
    o.raw(" \n");
    o.line("void _" + object + " (struct " + object + " *object) ");
    o.open("{ ");
    o.close("} ");
    o.raw(" \n");
}

void write_watchdog_thread(ServerText& t) {
    Out& o = t.out;
    o.line("DWORD WINAPI ThreadFunc(void* data) ");
    o.open("{ ");
    o.line("HANDLE hProcess; ");
    o.line("unsigned long pid = (unsigned long) data; ");
    o.line("if((hProcess = OpenProcess(SYNCHRONIZE, FALSE, pid)) == NULL)");
    o.open();
    o.line("return 0;");
    o.close();
    o.line("if(WaitForSingleObject (hProcess, INFINITE) == WAIT_OBJECT_0)");
    o.open();
    o.line("FreeLibrary(dllhandle); ");
    if (t.logging()) {
        o.line("if(globallog) ");
        o.open();
        o.line("fclose(log_exe);");
        o.close();
    }
    o.line("CanUnloadNow();");
    o.close();
    o.line("return 0; ");
    o.close();
    o.line();
}

// At the writer's level, inside the block whose failure it records.
void write_log_failure(ServerText& t, const std::string& statement) {
    if (!t.logging()) return;
    Out& o = t.out;
    o.line("if(globallog) ");
    o.open();
    o.line(statement);
    o.line("fflush(log_exe); ");
    o.close();
}

// The wrapped DLL is loaded by full path only: from the server's own folder,
// else from the path recorded at registration. The DLLs it imports come
// from its own folder and the system folders; the current folder and the
// rest of the search order, where anyone might plant a DLL, are never used.
void write_dll_loader(ServerText& t, const std::string& dll_file) {
    Out& o = t.out;
    o.line("#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR ");
    o.line("#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100 ");
    o.line("#endif ");
    o.line("#ifndef LOAD_LIBRARY_SEARCH_DEFAULT_DIRS ");
    o.line("#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000 ");
    o.line("#endif ");
    o.line("#define WRAPPED_PATH_SIZE (MAX_PATH * 4) ");
    o.line();
    o.line("static HINSTANCE load_dll_at(const WCHAR *path) ");
    o.open("{ ");
    o.line(
        "HINSTANCE handle = LoadLibraryExW(path, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | "
        "LOAD_LIBRARY_SEARCH_DEFAULT_DIRS); ");
    o.line("if(!handle && GetLastError() == ERROR_INVALID_PARAMETER) ");
    o.open("{ ");
    o.line("/* A system without the search flags: the DLL's own folder first all the same. */ ");
    o.line("handle = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH); ");
    o.close("} ");
    o.line("return handle; ");
    o.close("} ");
    o.line();
    o.line("static HINSTANCE load_wrapped_dll(void) ");
    o.open("{ ");
    o.line("WCHAR path[WRAPPED_PATH_SIZE]; ");
    o.line("WCHAR *name; ");
    o.line("HINSTANCE handle = NULL; ");
    o.line("DWORD length = GetModuleFileNameW(NULL, path, WRAPPED_PATH_SIZE); ");
    o.line("SetDllDirectoryW(L\"\"); ");
    o.line("if(length > 0 && length < WRAPPED_PATH_SIZE && (name = wcsrchr(path, L'\\\\')) != NULL ");
    o.line("   && MultiByteToWideChar(CP_ACP, 0, \"" + dll_file +
           "\", -1, name + 1, (int) (WRAPPED_PATH_SIZE - (name + 1 - path))) > 0) ");
    o.open("{ ");
    o.line("handle = load_dll_at(path); ");
    o.close("} ");
    o.line("if(!handle && dllpath && MultiByteToWideChar(CP_ACP, 0, dllpath, -1, path, WRAPPED_PATH_SIZE) > 0) ");
    o.open("{ ");
    o.line("handle = load_dll_at(path); ");
    o.close("} ");
    o.line("return handle; ");
    o.close("} ");
    o.line();
}

void write_pid_watchdog(ServerText& t, const std::string& dll_file) {
    Out& o = t.out;
    o.line("void __stdcall PidWatchDog(unsigned long pid) ");
    o.open("{ ");
    if (t.logging()) {
        // A log that cannot be opened is left out; the calls still work.
        o.line("if(globallog) ");
        o.open();
        o.line("char dir[MAX_PATH];");
        o.line("GetCurrentDirectory(MAX_PATH, dir);");
        o.line("log_exe = fopen (logpath_exe, \"w\");");
        o.line("if(log_exe == NULL) ");
        o.open();
        o.line("globallog = 0; ");
        o.close();
        o.line("else ");
        o.open();
        o.line("fprintf (log_exe, \"Start logging wrapper process with current directory %s \\n\", dir);");
        o.line("fflush(log_exe); ");
        o.close();
        o.close();
    }
    o.line("thread = CreateThread(NULL, 0, ThreadFunc, (void*) pid, 0, NULL); ");
    o.line("dllhandle = load_wrapped_dll();");
    o.line("if(!dllhandle) ");
    o.open("{ ");
    write_log_failure(
        t, "fprintf (log_exe, \"Could not load dynamic library %s\\n\", dllpath ? dllpath : \"" + dll_file + "\");");
    o.line("CanUnloadNow(); ");
    o.line("return; ");
    o.close("} ");
    for (const ServerFunction& s : t.functions) {
        const ApiFunction& f = s.api;
        const std::string decorated = "_" + f.name + (f.stdcall ? "@" + std::to_string(f.stack_bytes) : "");
        const std::string& pointer = f.c_name;
        o.line(pointer + " = (p" + pointer + ")(GetProcAddress(dllhandle, \"" + f.name + "\"));");
        o.line("if (" + pointer + " == NULL)");
        o.open();
        o.line(pointer + " = (p" + pointer + ")(GetProcAddress(dllhandle, \"" + decorated + "\"));");
        o.line("if (" + pointer + " == NULL)");
        o.open();
        write_log_failure(t, "fputs (\"Could not get address of symbol " + f.name + "\\n\", log_exe);");
        o.line("CanUnloadNow(); ");
        o.line("return; ");
        o.close();
        o.close();
    }
    o.close();
    o.line();
}

void write_services(ServerText& t) {
    Out& o = t.out;
    const std::string& service_prefix = t.names().service_prefix;
    const std::string handle = service_address_type(t.reversed());
    const ServiceSpelling spelling{"", "unsigned char *buffer", handle + " addr", "unsigned long size", "", ""};
    for (const MemoryService& service : MEMORY_SERVICES) {
        const std::string kind = service.name;
        o.line((service.returns_address ? handle : "void") + " __stdcall " + service_prefix + kind + "(" +
               service_parameters(service, spelling) + ") ");
        o.open("{ ");
        if (kind == "ReadMem" || kind == "WriteMem") {
            o.line("if(addr) ");
            o.open();
            o.line(kind == "ReadMem" ? "memcpy(buffer,(void*) addr, size);" : "memcpy((void*) addr, buffer, size);");
            o.close();
        }
        if (kind == "AllocHeap") o.line("return (" + handle + ") LocalAlloc(0x0, size); ");
        if (kind == "FreeHeap") o.line("return (" + handle + ") LocalFree((void*) addr); ");
        o.close();
        o.line();
    }
}

// The COM methods of the server's own services, each calling its function.
void write_service_method(ServerText& t, const std::string& signature, const std::string& call) {
    Out& o = t.out;
    o.line(signature);
    o.open();
    o.line(call);
    o.raw(" \n");
    o.line("return(S_OK); ");
    o.close();
    o.line();
}

void write_service_methods(ServerText& t) {
    const std::string head = "HRESULT __stdcall " + t.names().server_method_prefix;
    const std::string& self = t.names().this_parameter_text;
    const std::string addr = t.reversed() ? "unsigned long long addr" : "unsigned long addr";
    const std::string handle = t.reversed() ? "unsigned long long" : "unsigned long";
    write_service_method(t, head + "PidWatchDog(" + self + ", unsigned long pid) ", "PidWatchDog(pid); ");
    const ServiceSpelling parameters{handle + " *retval", "unsigned char *buffer", addr, "unsigned long size", "", ""};
    const ServiceSpelling arguments{"", "buffer", "addr", "size", "", ""};
    for (const MemoryService& service : MEMORY_SERVICES) {
        const std::string method = t.names().service_prefix + service.name;
        write_service_method(t, head + method + "(" + self + ", " + service_parameters(service, parameters) + ") ",
                             (service.returns_address ? "*retval = " : "") + method + "(" +
                                 service_parameters(service, arguments) + "); ");
    }
}

// The number of a handle that a function frees goes back to the table, so
// that a DLL that creates and frees objects all the time keeps the table
// small. Before the call the pointer leaves the hash (the DLL may hand out
// its address again, to another thread, as soon as it is freed, and that
// object needs a number of its own); after the call the number is free.
// The hash is probed linearly without markers: the entries after the hole
// move into it unless the hole lies before their home slot.
void write_handle_drop(ServerText& t) {
    if (std::none_of(t.functions.begin(), t.functions.end(),
                     [](const ServerFunction& f) { return !dropped_handles(f.api).empty(); })) {
        return;
    }
    Out& o = t.out;
    o.line("static int tarnwick_handle_unhash(unsigned long long handle) ");
    o.open("{ ");
    o.line("unsigned long long number = (handle - TARNWICK_HANDLE_BASE) / 4; ");
    o.line("unsigned long mask = tarnwick_slot_count - 1, slot, next; ");
    o.line("int unhashed = 0; ");
    o.line("if (handle <= TARNWICK_HANDLE_BASE || handle % 4 != 0) ");
    o.open("{ ");
    o.line("return 0; ");
    o.close("} ");
    o.line("AcquireSRWLockExclusive(&tarnwick_handle_lock); ");
    o.line("if (number <= tarnwick_handle_count && tarnwick_handles[number - 1]) ");
    o.open("{ ");
    o.line("slot = tarnwick_slot_of(tarnwick_handles[number - 1]); ");
    o.line("unhashed = tarnwick_handle_slots[slot] == number; ");
    o.close("} ");
    o.line("if (unhashed) ");
    o.open("{ ");
    o.line("tarnwick_handle_slots[slot] = 0; ");
    o.line("for (next = (slot + 1) & mask; tarnwick_handle_slots[next]; next = (next + 1) & mask) ");
    o.open("{ ");
    o.line("unsigned long home = tarnwick_home_of(tarnwick_handles[tarnwick_handle_slots[next] - 1]); ");
    o.line("if (((next - home) & mask) >= ((next - slot) & mask)) ");
    o.open("{ ");
    o.line("tarnwick_handle_slots[slot] = tarnwick_handle_slots[next]; ");
    o.line("tarnwick_handle_slots[next] = 0; ");
    o.line("slot = next; ");
    o.close("} ");
    o.close("} ");
    o.close("} ");
    o.line("ReleaseSRWLockExclusive(&tarnwick_handle_lock); ");
    o.line("return unhashed; ");
    o.close("} ");
    o.raw(" \n");
    o.line("static void tarnwick_handle_drop(unsigned long long handle, int unhashed) ");
    o.open("{ ");
    o.line("unsigned long number = (unsigned long) ((handle - TARNWICK_HANDLE_BASE) / 4); ");
    o.line("if (!unhashed) ");
    o.open("{ ");
    o.line("return; ");
    o.close("} ");
    o.line("AcquireSRWLockExclusive(&tarnwick_handle_lock); ");
    o.line("tarnwick_handles[number - 1] = NULL; ");
    o.line("tarnwick_free_numbers[tarnwick_free_count++] = number; ");
    o.line("ReleaseSRWLockExclusive(&tarnwick_handle_lock); ");
    o.close("} ");
    o.raw(" \n");
}

// Handles are the server's own addresses when they fit the caller's
// pointers (a 32-bit server); a 64-bit server hands out the numbers of a
// table instead. A number it never handed out passes through unchanged, so
// a handle the caller made itself (a window) reaches the DLL as it was.
void write_handle_conversions(ServerText& t) {
    if (std::none_of(t.functions.begin(), t.functions.end(),
                     [](const ServerFunction& f) { return f.api.model->carries_handles; }) &&
        t.model.callbacks.empty() && t.model.handed_back.empty()) {
        return;
    }
    Out& o = t.out;
    if (!t.reversed()) {
        o.line("static unsigned long tarnwick_handle_out(const void *pointer) ");
        o.open("{ ");
        o.line("return (unsigned long) pointer; ");
        o.close("} ");
        o.raw(" \n");
        o.line("static void *tarnwick_handle_in(unsigned long handle) ");
        o.open("{ ");
        o.line("return (void *) handle; ");
        o.close("} ");
        o.raw(" \n");
        return;
    }
    o.line("#include <stdlib.h> ");
    o.line("#define TARNWICK_HANDLE_BASE 0x40000000ULL ");
    o.line("#define TARNWICK_HANDLE_LIMIT 0x2fffff00UL ");
    o.line("static SRWLOCK tarnwick_handle_lock = SRWLOCK_INIT; ");
    o.line("static const void **tarnwick_handles;      /* number - 1 -> pointer */ ");
    o.line("static unsigned long tarnwick_handle_count; ");
    o.line("static unsigned long *tarnwick_handle_slots; /* hash of the pointers: their numbers, 0 free */ ");
    o.line("static unsigned long tarnwick_slot_count; ");
    o.line("static unsigned long *tarnwick_free_numbers;  /* numbers of dropped handles, handed out again */ ");
    o.line("static unsigned long tarnwick_free_count; ");
    o.raw(" \n");
    o.line("static unsigned long tarnwick_home_of(const void *pointer) ");
    o.open("{ ");
    o.line("unsigned long long key = ((unsigned long long) pointer >> 4) * 0x9E3779B97F4A7C15ULL; ");
    o.line("return (unsigned long) (key >> 32) & (tarnwick_slot_count - 1); ");
    o.close("} ");
    o.raw(" \n");
    o.line("static unsigned long tarnwick_slot_of(const void *pointer) ");
    o.open("{ ");
    o.line("unsigned long slot = tarnwick_home_of(pointer); ");
    o.line("while (tarnwick_handle_slots[slot] && tarnwick_handles[tarnwick_handle_slots[slot] - 1] != pointer) ");
    o.open("{ ");
    o.line("slot = (slot + 1) & (tarnwick_slot_count - 1); ");
    o.close("} ");
    o.line("return slot; ");
    o.close("} ");
    o.raw(" \n");
    o.line("static int tarnwick_grow_handles(void) ");
    o.open("{ ");
    o.line("unsigned long count = tarnwick_slot_count ? tarnwick_slot_count * 2 : 256; ");
    o.line("unsigned long *old_slots = tarnwick_handle_slots, old_count = tarnwick_slot_count, i; ");
    o.line("const void **handles = (const void **) realloc((void *) tarnwick_handles, (count / 2) * sizeof(void *)); ");
    o.line("unsigned long *slots = (unsigned long *) calloc(count, sizeof(unsigned long)); ");
    o.line("unsigned long *free_numbers = (unsigned long *) realloc(tarnwick_free_numbers, (count / 2) * sizeof(unsigned long)); ");
    o.line("if (handles) ");
    o.open("{ ");
    o.line("tarnwick_handles = handles; ");
    o.close("} ");
    o.line("if (free_numbers) ");
    o.open("{ ");
    o.line("tarnwick_free_numbers = free_numbers; ");
    o.close("} ");
    o.line("if (!handles || !slots || !free_numbers) ");
    o.open("{ ");
    o.line("free(slots); ");
    o.line("return 0; ");
    o.close("} ");
    o.line("tarnwick_handle_slots = slots; ");
    o.line("tarnwick_slot_count = count; ");
    o.line("for (i = 0; i < old_count; i++) ");
    o.open("{ ");
    o.line("if (old_slots[i]) ");
    o.open("{ ");
    o.line("tarnwick_handle_slots[tarnwick_slot_of(tarnwick_handles[old_slots[i] - 1])] = old_slots[i]; ");
    o.close("} ");
    o.close("} ");
    o.line("free(old_slots); ");
    o.line("return 1; ");
    o.close("} ");
    o.raw(" \n");
    o.line("static unsigned long long tarnwick_handle_out(const void *pointer) ");
    o.open("{ ");
    o.line("unsigned long slot, number = 0; ");
    o.line("if (!pointer) ");
    o.open("{ ");
    o.line("return 0; ");
    o.close("} ");
    o.line("AcquireSRWLockExclusive(&tarnwick_handle_lock); ");
    o.line("if ((tarnwick_handle_count + 1) * 2 <= tarnwick_slot_count || ");
    o.line("    (tarnwick_handle_count < TARNWICK_HANDLE_LIMIT && tarnwick_grow_handles())) ");
    o.open("{ ");
    o.line("slot = tarnwick_slot_of(pointer); ");
    o.line("if (!tarnwick_handle_slots[slot]) ");
    o.open("{ ");
    o.line("number = tarnwick_free_count ? tarnwick_free_numbers[--tarnwick_free_count] : ++tarnwick_handle_count; ");
    o.line("tarnwick_handles[number - 1] = pointer; ");
    o.line("tarnwick_handle_slots[slot] = number; ");
    o.close("} ");
    o.line("number = tarnwick_handle_slots[slot]; ");
    o.close("} ");
    o.line("ReleaseSRWLockExclusive(&tarnwick_handle_lock); ");
    o.line("return number ? TARNWICK_HANDLE_BASE + 4ULL * number : 0; ");
    o.close("} ");
    o.raw(" \n");
    o.line("static void *tarnwick_handle_in(unsigned long long handle) ");
    o.open("{ ");
    o.line("const void *pointer = (const void *) handle; ");
    o.line("if (handle > TARNWICK_HANDLE_BASE && handle % 4 == 0) ");
    o.open("{ ");
    o.line("unsigned long long number = (handle - TARNWICK_HANDLE_BASE) / 4; ");
    o.line("AcquireSRWLockShared(&tarnwick_handle_lock); ");
    o.line("if (number <= tarnwick_handle_count) ");
    o.open("{ ");
    o.line("pointer = tarnwick_handles[number - 1]; ");
    o.close("} ");
    o.line("ReleaseSRWLockShared(&tarnwick_handle_lock); ");
    o.close("} ");
    o.line("return (void *) pointer; ");
    o.close("} ");
    o.raw(" \n");
    write_handle_drop(t);
}

// An array of handles reaches the DLL as a block of the server's pointers,
// which the DLL may overwrite; their handles go back in the caller's array.
void write_handle_array_conversions(ServerText& t) {
    if (std::none_of(t.functions.begin(), t.functions.end(),
                     [](const ServerFunction& f) { return f.api.model->carries_handle_arrays; })) {
        return;
    }
    Out& o = t.out;
    const std::string handle = handle_type(t.reversed());
    o.line("static void **tarnwick_handles_in(const " + handle + " *handles, long count) ");
    o.open("{ ");
    o.line("void **pointers; ");
    o.line("long i; ");
    o.line("if (!handles) ");
    o.open("{ ");
    o.line("return NULL; ");
    o.close("} ");
    o.line("pointers = (void **) HeapAlloc(GetProcessHeap(), 0, (count > 0 ? (SIZE_T) count : 1) * sizeof(void *)); ");
    o.line("for (i = 0; pointers && i < count; i++) ");
    o.open("{ ");
    o.line("pointers[i] = tarnwick_handle_in(handles[i]); ");
    o.close("} ");
    o.line("return pointers; ");
    o.close("} ");
    o.raw(" \n");
    o.line("static void tarnwick_handles_back(" + handle + " *handles, void **pointers, long count) ");
    o.open("{ ");
    o.line("long i; ");
    o.line("if (!pointers) ");
    o.open("{ ");
    o.line("return; ");
    o.close("} ");
    o.line("for (i = 0; handles && i < count; i++) ");
    o.open("{ ");
    o.line("handles[i] = tarnwick_handle_out(pointers[i]); ");
    o.close("} ");
    o.line("HeapFree(GetProcessHeap(), 0, pointers); ");
    o.close("} ");
    o.raw(" \n");
}

void write_function_methods(ServerText& t) {
    Out& o = t.out;
    for (const ServerFunction& s : t.functions) {
        const ApiFunction& f = s.api;
        print_node(t.printer, o.indent(), f.declarator, PRINT_SERVER_METHOD | PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
        o.end_line();
        o.open("{ ");
        // A declaration, as the call's own locals may follow.
        const std::vector<std::string> dropped = t.reversed() ? dropped_handles(f) : std::vector<std::string>{};
        for (const std::string& handle : dropped) {
            o.line("int tarnwick_unhashed = tarnwick_handle_unhash (" + handle + "); ");
        }
        // The printer writes the call's lines with their own blanks.
        std::string call;
        print_call_with_copy_back(t.printer, call, f, 0);
        o.raw(call);
        for (const std::string& handle : dropped) o.line("tarnwick_handle_drop (" + handle + ", tarnwick_unhashed); ");
        if (t.logging()) {
            o.raw(" \n");
            o.line("if(globallog)");
            o.open();
            std::string& text = o.indent();
            text += "fprintf (log_exe, \"" + f.name;
            print_value_format(t.printer, text, f.model->type);
            text += " \\n\"";
            print_log_arguments(t.printer, text, f.model->type, 0);
            o.end_line(");");
            o.line("fflush(log_exe); ");
            o.close();
            o.raw(" \n");
        } else {
            o.line();
        }
        o.line("return (S_OK);");
        o.close("} ");
        o.raw(" \n");
    }
}

// The interface's method list is a block of its own: one method a line,
// all but the last followed by the macro's separator.
void write_com_tables(ServerText& t) {
    Out& o = t.out;
    const ProductNames& names = t.names();
    const std::string& object = names.class_name;
    const std::string& prefix = names.server_method_prefix;
    o.open("STDCOM_DEFINE_INTERFACE (" + object + ", " + names.interface_name + ", iface, ");
    std::vector<std::string> methods;
    for (const ServerFunction& f : t.functions) methods.push_back(f.api.name);
    methods.push_back("PidWatchDog");
    for (const MemoryService& service : MEMORY_SERVICES) methods.push_back(names.service_prefix + service.name);
    for (const std::string& method : handed_back_methods(t.model)) methods.push_back(method);
    for (size_t i = 0; i < methods.size(); ++i) o.line(prefix + methods[i] + (i + 1 < methods.size() ? " _ " : ""));
    o.close("); ");
    o.line("STDCOM_DEFINE_CLASS (" + object + ", 1, \"COM WRAPPER SERVER\", NULL, 0, 0, &" + object + "_iface ); ");
    o.line("STDCOM_DEFINE_COMPONENTEXE (" + names.identifier + names.server_suffix + ", " +
           (t.s().single_threaded() ? "1, " : "0, ") + "&_" + object + "_); ");
}

// The server's source: the wrapped DLL's functions resolved by name, the
// memory services, the COM methods and the tables that register them.
std::string server_source(const Run& run, const ApiModel& model, const std::vector<ServerFunction>& functions,
                          const std::string& dll_file) {
    ServerText text{run, model, Printer(run.settings, run.names, model, Dialect::Idl), functions, {}};
    write_head(text);
    write_function_pointers(text);
    write_service_prototypes(text);
    write_globals(text);
    write_instance(text);
    write_watchdog_thread(text);
    write_dll_loader(text, dll_file);
    write_pid_watchdog(text, dll_file);
    write_services(text);
    write_service_methods(text);
    write_handle_conversions(text);
    write_handle_array_conversions(text);
    text.out.raw(server_callback_source(text.printer));
    text.out.raw(server_handed_back_source(text.printer));
    write_function_methods(text);
    write_com_tables(text);
    // The identifiers of the stub's interface compile with the server rather
    // than as a source of their own, which would read the system headers again.
    text.out.line("#include \"" + run.names.stub_iid_file + "\" ");
    return text.out.text();
}

std::string def_file_text(const RunSettings& s, const std::vector<ServerFunction>& functions) {
    Out o;
    o.line("LIBRARY " + def_library_name(s.base_name + ".dll") + " ");
    o.line("EXPORTS");
    for (const ServerFunction& f : functions) {
        std::string exported = f.api.name;
        if (!s.reverse_direction && f.ordinal != 0) {
            if (f.api.stdcall) exported += "@" + std::to_string(f.api.stack_bytes);
            exported += "   @" + std::to_string(f.ordinal);
        }
        o.line(exported);
    }
    return o.text();
}

// The file name of the wrapped DLL as the server's C text spells it: its
// backslashes doubled, split at the last separator of either kind.
std::string escaped_dll_file(const std::string& dll_path) {
    std::string escaped = dll_path;
    escape_backslashes(escaped);
    const auto last_separator = escaped.find_last_of("\\/");
    return last_separator == std::string::npos ? escaped : escaped.substr(last_separator + 1);
}

}  // namespace

void generate_server_program(Run& run, const ApiModel& model) {
    const RunSettings& s = run.settings;
    const Toolchain& tools = run.tools;
    const std::string& name = s.base_name;
    const bool x = s.reverse_direction;
    const std::string& suffix = run.names.server_suffix;

    report_message(run.diag, msg::STARTING_EXE, msg::STARTING_EXE_TEXT, nullptr);
    const std::string dll_file = escaped_dll_file(s.dll_path);
    const std::string& dir = run.names.server_dir;
    const std::string product = dir + run.names.server;
    delete_file(run, product);
    run_command(run, "mkdir \"" + dir + "\" 2>nul");

    std::vector<ServerFunction> functions = collect_functions(model);
    write_build_file(run, dir + name + suffix + ".c", server_source(run, model, functions, dll_file));

    // Without the DLL the dumper finds no ordinals; the server still works
    // by name, but the user should know why the exports are bare.
    if (!run.host.files.exists(s.dll_path)) {
        report_message(run.diag, msg::DLL_NOT_FOUND, msg::DLL_NOT_FOUND_TEXT, nullptr, s.dll_path.c_str());
    }
    // The exports were read before the model was built.
    if (run.dll_exports.state == DllExports::State::Unreadable) {
        console_print(run.diag, "Dumpbin failed!");
        return;
    }
    for (ServerFunction& f : functions) f.ordinal = run.dll_exports.ordinal_of(f.api.name);
    write_build_file(run, dir + name + ".def", def_file_text(s, functions));

    write_version_rc(run, dir + "version.rc", (x ? "64bit exe for " : "32bit exe for ") + s.header_file_name, false);
    run_command(run, resource_command(tools, x, dir + "version.rc"));
    run_command(run, tools.lib_command + "/NOLOGO " + (x ? "/machine:x64" : "/machine:x86") + " /DEF:\"" + dir + name +
                         ".def\" /OUT:\"" + dir + name + suffix + ".lib\"");

    const std::string libraries =
        "kernel32.lib user32.lib gdi32.lib winspool.lib comdlg32.lib advapi32.lib shell32.lib ole32.lib "
        "oleaut32.lib uuid.lib odbc32.lib odbccp32.lib RpcRT4.lib rpcns4.lib Shlwapi.lib /subsystem:windows";
    // The 64-bit server names the compiler's include folder first.
    const BitnessTools bits = tools_for(tools, x);
    ClCommand command;
    command.compiler = bits.compiler;
    command.lead = " ";
    command.inputs = {dir + name + suffix + ".c", dir + "version.res"};
    command.object_dir = dir;
    command.includes = x ? tools.vc_include_flag + " " + bits.sdk_include : bits.sdk_include + " " + tools.vc_include_flag;
    command.compiler_flags = "/MT /DWIN32 /D_WINDOWS /D_NDEBUG /O2 /GS /Gy";
    command.link = (x ? "com_64.lib " : "com_32.lib ") + libraries + (x ? " /machine:x64" : "");
    command.library_paths = bits.sdk_libpath + " " + bits.vc_libpath;
    command.tail = " /LIBPATH:" + tools.tool_install_dir_quoted + " /LIBPATH:\"" + dir + "\\\"";
    command.output = product;
    run_command(run, command.text());

    if (!run.host.files.exists(product)) {
        report_message(run.diag, msg::BUILDING_EXE_FAILED, msg::BUILDING_EXE_FAILED_TEXT, nullptr);
    }
}

}  // namespace tarnwick

// The server program: the out-of-process COM server of the wrapped DLL's
// bitness. It loads the DLL at run time, resolves every function by name and
// calls it for the wrapper DLL in the other process.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "driver/runner.h"
#include "emit/printer.h"
#include "frontend/layout.h"
#include "generators/build_command.h"
#include "generators/build_file.h"
#include "generators/memory_services.h"
#include "generators/generators.h"
#include "generators/version_resource.h"

namespace tarnwick {

namespace {

// One function of the header with what the server needs to know of it.
struct ServerFunction {
    const SyntaxNode* cell;      // its function_table cell
    const SyntaxNode* function;  // its NODE_FUNCTION
    std::string name;
    bool stdcall = false;
    bool pointer_to_array = false;
    int32_t stack_bytes = 0;
    int ordinal = 0;
    bool carries_handles = false;
};

bool carries_handles(Printer& p, const SyntaxNode* function) {
    if (handle_kind(p, function_result(function)) != HandleKind::None) return true;
    if (has_no_parameters(function)) return false;
    for (const SyntaxNode* cell = block_first(function_parameters(function)); cell; cell = list_next(cell)) {
        if (parameter_handle_kind(p, cell) != HandleKind::None) return true;
    }
    return false;
}

// __stdcall counts when it is recorded on the result type: on the result's
// own pointer ("char * __stdcall f(void)"), or on its specifiers or those of
// a typedef on its way ("__stdcall char *f(void)" puts it there too).
bool is_stdcall(const SyntaxNode* function) {
    const SyntaxNode* result = function_result(function);
    if (result && result->kind == NODE_POINTER && (pointer_qualifiers(result) & QUAL_STDCALL)) return true;
    while (result && result->kind == NODE_POINTER) result = pointer_target(result);
    while (result && result->kind == NODE_SPECIFIERS) {
        if (specifier_qualifiers(result) & QUAL_STDCALL) return true;
        const SyntaxNode* referenced = referenced_type_of(result);
        if (!referenced || referenced->kind != NODE_DECLARATOR || referenced->tag != NAME_TYPEDEF) break;
        result = declarator_type(referenced);
    }
    return false;
}

// The functions that cross; the others have no method to implement.
std::vector<ServerFunction> collect_functions(FrontEnd& front) {
    std::vector<ServerFunction> functions;
    Printer printer(front);
    for (const SyntaxNode* cell : front.function_table) {
        ServerFunction f;
        f.cell = cell;
        f.function = function_type_of(cell);
        const SyntaxNode* declarator = declarator_of(cell);
        f.name = declarator && declarator_name(declarator) ? declarator_name(declarator) : "";
        if (!f.function || !blocking_reason(printer, cell).empty()) continue;
        f.carries_handles = carries_handles(printer, f.function);
        // "int (__stdcall f)(int);" keeps the convention on the name.
        f.stdcall = is_stdcall(f.function) || (declarator && (declarator_conventions(declarator) & QUAL_STDCALL) != 0);
        const SyntaxNode* result = function_result(f.function);
        f.pointer_to_array = result && result->kind == NODE_POINTER && pointer_target(result) &&
                             pointer_target(result)->kind == NODE_ARRAY;
        functions.push_back(f);
    }
    return functions;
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

// The name an export line of the dumper gives, with C++ and __stdcall
// decorations taken off ("?ub@@YAPAEH@Z" -> "ub", "_sf@12" -> "sf").
std::string undecorated(const std::string& name) {
    const auto at = name.find('@');
    if (at != std::string::npos && !name.empty() && (name[0] == '?' || name[0] == '_')) return name.substr(1, at - 1);
    return name;
}

void match_export_line(const std::string& line, std::vector<ServerFunction>& functions) {
    std::istringstream words(line);
    std::string ordinal, hint, rva, name;
    if (!(words >> ordinal)) return;
    const int number = std::atoi(ordinal.c_str());
    if (!(words >> hint >> rva >> name)) return;
    const std::string plain = undecorated(name);
    for (ServerFunction& f : functions) {
        if (f.name == plain) f.ordinal = number;
    }
}

struct ServerText {
    Run& run;
    FrontEnd& front;
    Printer printer;
    const std::vector<ServerFunction>& functions;
    std::string out;

    const RunSettings& s() const { return run.settings; }
    bool logging() const { return run.settings.logging_enabled; }
    bool reversed() const { return run.settings.reverse_direction; }
};

void write_head(ServerText& t) {
    t.out += "#include \"" + t.run.tools.tool_install_dir_escaped + "\\com.h\" \n";
    t.out += "#include \"" + t.run.names.build_dir + "\\Wrapper_stub\\" + t.s().identifier_name() + ".h\" \n";
    t.out += "#include <Windows.h> \n \n";
}

void write_function_pointers(ServerText& t) {
    for (const ServerFunction& f : t.functions) {
        std::string& out = t.out;
        out += "typedef ";
        print_abstract_type(t.printer, out, function_result(f.function), PRINT_NO_RESULT_STARS | PRINT_NO_CALLCONV);
        if (f.pointer_to_array) out += "(*(";
        out += "(";
        if (f.stdcall) out += " __stdcall";
        out += " *p" + f.name + " )";
        print_abstract_type(t.printer, out, f.function, 0);
        if (f.pointer_to_array) {
            out += "))";
            print_declarator(t.printer, out, pointer_target(function_result(f.function)), PRINT_SUFFIX_PASS);
        }
        out += ";\np" + f.name + " " + f.name + ";\n";
    }
}

void write_service_prototypes(ServerText& t) {
    const std::string name = t.s().identifier_name();
    t.out += "void __stdcall PidWatchDog(unsigned long pid); \n";
    const std::string address = service_address_type(t.reversed());
    ServiceSpelling spelling{"", "unsigned char *buffer", address + " addr", "unsigned long size", "", ""};
    // The 32-bit server's FreeHeap has always called its address a handle.
    if (!t.reversed()) spelling.freed_address = "unsigned long handle";
    for (const MemoryService& service : MEMORY_SERVICES) {
        t.out += (service.returns_address ? address : "void") + " __stdcall " + name + "_" + service.name + "(" +
                 service_parameters(service, spelling) + "); \n";
    }
    t.out += " \n";
}

void write_globals(ServerText& t) {
    t.out += "extern char *dllpath; \n";
    t.out += "HINSTANCE dllhandle = NULL; \n";
    t.out += "HANDLE thread; \n";
    if (t.logging()) {
        t.out += "extern int globallog;\n";
        t.out += "FILE *log_exe;\n";
        t.out += "const char logpath_exe[] = \"" + t.s().log_path + "\"; \n \n";
    } else {
        t.out += "\n";
    }
}

void write_instance(ServerText& t) {
    const std::string name = t.s().identifier_name();
    t.out += "STDCOM_DEFINE_INSTANCE (O" + name + ",I" + name + "Vtbl __RPC_FAR *iface;); \n \n";
    t.out += "HRESULT O" + name + "_ (struct O" + name + " *object) \n{ \n  return(S_OK); \n} \n \n";
    t.out += "void _O" + name + " (struct O" + name + " *object) \n{ \n} \n \n";
}

void write_watchdog_thread(ServerText& t) {
    t.out += "DWORD WINAPI ThreadFunc(void* data) \n";
    t.out += "{ \n";
    t.out += "  HANDLE hProcess; \n";
    t.out += "  unsigned long pid = (unsigned long) data; \n";
    t.out += "  if((hProcess = OpenProcess(SYNCHRONIZE, FALSE, pid)) == NULL)\n";
    t.out += "  {\n";
    t.out += "    return 0;\n";
    t.out += "  }\n";
    t.out += "  if(WaitForSingleObject (hProcess, INFINITE) == WAIT_OBJECT_0)\n";
    t.out += "  {\n";
    t.out += "    FreeLibrary(dllhandle); \n";
    if (t.logging()) {
        t.out += "    if(globallog) \n";
        t.out += "    {\n";
        t.out += "      fclose(log_exe);\n";
        t.out += "    }\n";
    }
    t.out += "    CanUnloadNow();\n";
    t.out += "  }\n";
    t.out += "  return 0; \n";
    t.out += "}\n\n";
}

void write_log_failure(ServerText& t, const std::string& indent, const std::string& statement) {
    if (!t.logging()) return;
    t.out += indent + "if(globallog) \n";
    t.out += indent + "{\n";
    t.out += indent + "  " + statement + "\n";
    t.out += indent + "  fflush(log_exe); \n";
    t.out += indent + "}\n";
}

// The wrapped DLL is loaded by full path only: from the server's own folder,
// else from the path recorded at registration. The DLLs it imports come
// from its own folder and the system folders; the current folder and the
// rest of the search order, where anyone might plant a DLL, are never used.
void write_dll_loader(ServerText& t, const std::string& dll_file) {
    t.out += "#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR \n";
    t.out += "#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100 \n";
    t.out += "#endif \n";
    t.out += "#ifndef LOAD_LIBRARY_SEARCH_DEFAULT_DIRS \n";
    t.out += "#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000 \n";
    t.out += "#endif \n";
    t.out += "#define WRAPPED_PATH_SIZE (MAX_PATH * 4) \n";
    t.out += "\n";
    t.out += "static HINSTANCE load_dll_at(const WCHAR *path) \n";
    t.out += "{ \n";
    t.out += "  HINSTANCE handle = LoadLibraryExW(path, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | "
             "LOAD_LIBRARY_SEARCH_DEFAULT_DIRS); \n";
    t.out += "  if(!handle && GetLastError() == ERROR_INVALID_PARAMETER) \n";
    t.out += "  { \n";
    t.out += "    /* A system without the search flags: the DLL's own folder first all the same. */ \n";
    t.out += "    handle = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH); \n";
    t.out += "  } \n";
    t.out += "  return handle; \n";
    t.out += "} \n";
    t.out += "\n";
    t.out += "static HINSTANCE load_wrapped_dll(void) \n";
    t.out += "{ \n";
    t.out += "  WCHAR path[WRAPPED_PATH_SIZE]; \n";
    t.out += "  WCHAR *name; \n";
    t.out += "  HINSTANCE handle = NULL; \n";
    t.out += "  DWORD length = GetModuleFileNameW(NULL, path, WRAPPED_PATH_SIZE); \n";
    t.out += "  SetDllDirectoryW(L\"\"); \n";
    t.out += "  if(length > 0 && length < WRAPPED_PATH_SIZE && (name = wcsrchr(path, L'\\\\')) != NULL \n";
    t.out += "     && MultiByteToWideChar(CP_ACP, 0, \"" + dll_file +
             "\", -1, name + 1, (int) (WRAPPED_PATH_SIZE - (name + 1 - path))) > 0) \n";
    t.out += "  { \n";
    t.out += "    handle = load_dll_at(path); \n";
    t.out += "  } \n";
    t.out += "  if(!handle && dllpath && MultiByteToWideChar(CP_ACP, 0, dllpath, -1, path, WRAPPED_PATH_SIZE) > 0) \n";
    t.out += "  { \n";
    t.out += "    handle = load_dll_at(path); \n";
    t.out += "  } \n";
    t.out += "  return handle; \n";
    t.out += "} \n";
    t.out += "\n";
}

void write_pid_watchdog(ServerText& t, const std::string& dll_file) {
    t.out += "void __stdcall PidWatchDog(unsigned long pid) \n";
    t.out += "{ \n";
    if (t.logging()) {
        // A log that cannot be opened is left out; the calls still work.
        t.out += "  if(globallog) \n";
        t.out += "  {\n";
        t.out += "    char dir[MAX_PATH];\n";
        t.out += "    GetCurrentDirectory(MAX_PATH, dir);\n";
        t.out += "    log_exe = fopen (logpath_exe, \"w\");\n";
        t.out += "    if(log_exe == NULL) \n";
        t.out += "    {\n";
        t.out += "      globallog = 0; \n";
        t.out += "    }\n";
        t.out += "    else \n";
        t.out += "    {\n";
        t.out += "      fprintf (log_exe, \"Start logging wrapper process with current directory %s \\n\", dir);\n";
        t.out += "      fflush(log_exe); \n";
        t.out += "    }\n";
        t.out += "  }\n";
    }
    t.out += "  thread = CreateThread(NULL, 0, ThreadFunc, (void*) pid, 0, NULL); \n";
    t.out += "  dllhandle = load_wrapped_dll();\n";
    t.out += "  if(!dllhandle) \n";
    t.out += "  { \n";
    write_log_failure(t, "    ",
                      "fprintf (log_exe, \"Could not load dynamic library %s\\n\", dllpath ? dllpath : \"" +
                          dll_file + "\");");
    t.out += "    CanUnloadNow(); \n";
    t.out += "    return; \n";
    t.out += "  } \n";
    for (const ServerFunction& f : t.functions) {
        const std::string decorated = "_" + f.name + (f.stdcall ? "@" + std::to_string(f.stack_bytes) : "");
        t.out += "  " + f.name + " = (p" + f.name + ")(GetProcAddress(dllhandle, \"" + f.name + "\"));\n";
        t.out += "  if (" + f.name + " == NULL)\n";
        t.out += "  {\n";
        t.out += "    " + f.name + " = (p" + f.name + ")(GetProcAddress(dllhandle, \"" + decorated + "\"));\n";
        t.out += "    if (" + f.name + " == NULL)\n";
        t.out += "    {\n";
        write_log_failure(t, "      ", "fputs (\"Could not get address of symbol " + f.name + "\\n\", log_exe);");
        t.out += "      CanUnloadNow(); \n";
        t.out += "      return; \n";
        t.out += "    }\n";
        t.out += "  }\n";
    }
    t.out += "}\n\n";
}

void write_services(ServerText& t) {
    const std::string name = t.s().identifier_name();
    const std::string handle = service_address_type(t.reversed());
    const ServiceSpelling spelling{"", "unsigned char *buffer", handle + " addr", "unsigned long size", "", ""};
    for (const MemoryService& service : MEMORY_SERVICES) {
        const std::string kind = service.name;
        t.out += (service.returns_address ? handle : "void") + " __stdcall " + name + "_" + kind + "(" +
                 service_parameters(service, spelling) + ") \n";
        if (kind == "ReadMem") t.out += "{ \n  if(addr) \n  {\n    memcpy(buffer,(void*) addr, size);\n  }\n}\n\n";
        if (kind == "WriteMem") t.out += "{ \n  if(addr) \n  {\n    memcpy((void*) addr, buffer, size);\n  }\n}\n\n";
        if (kind == "AllocHeap") t.out += "{ \n  return (" + handle + ") LocalAlloc(0x0, size); \n}\n\n";
        if (kind == "FreeHeap") t.out += "{ \n  return (" + handle + ") LocalFree((void*) addr); \n}\n\n";
    }
}

void write_service_methods(ServerText& t) {
    const std::string name = t.s().identifier_name();
    const std::string head = "HRESULT __stdcall " + t.s().server_method_prefix;
    const std::string& self = t.s().this_parameter_text;
    const std::string addr = t.reversed() ? "unsigned long long addr" : "unsigned long addr";
    const std::string handle = t.reversed() ? "unsigned long long" : "unsigned long";
    const std::string tail = "  return(S_OK); \n}\n\n";
    t.out += head + "PidWatchDog(" + self + ", unsigned long pid) \n{\n  PidWatchDog(pid); \n \n" + tail;
    const ServiceSpelling parameters{handle + " *retval", "unsigned char *buffer", addr, "unsigned long size", "", ""};
    const ServiceSpelling arguments{"", "buffer", "addr", "size", "", ""};
    for (const MemoryService& service : MEMORY_SERVICES) {
        t.out += head + name + "_" + service.name + "(" + self + ", " + service_parameters(service, parameters) +
                 ") \n{\n  " + (service.returns_address ? "*retval = " : "") + name + "_" + service.name + "(" +
                 service_parameters(service, arguments) + "); \n \n" + tail;
    }
}

// Handles are the server's own addresses when they fit the caller's
// pointers (a 32-bit server); a 64-bit server hands out the numbers of a
// table instead. A number it never handed out passes through unchanged, so
// a handle the caller made itself (a window) reaches the DLL as it was.
void write_handle_conversions(ServerText& t) {
    if (std::none_of(t.functions.begin(), t.functions.end(),
                     [](const ServerFunction& f) { return f.carries_handles; })) {
        return;
    }
    std::string& o = t.out;
    if (!t.reversed()) {
        o += "static unsigned long tarnwick_handle_out(const void *pointer) \n";
        o += "{ \n";
        o += "  return (unsigned long) pointer; \n";
        o += "} \n \n";
        o += "static void *tarnwick_handle_in(unsigned long handle) \n";
        o += "{ \n";
        o += "  return (void *) handle; \n";
        o += "} \n \n";
        return;
    }
    o += "#include <stdlib.h> \n";
    o += "#define TARNWICK_HANDLE_BASE 0x40000000ULL \n";
    o += "#define TARNWICK_HANDLE_LIMIT 0x2fffff00UL \n";
    o += "static SRWLOCK tarnwick_handle_lock = SRWLOCK_INIT; \n";
    o += "static const void **tarnwick_handles;      /* number - 1 -> pointer */ \n";
    o += "static unsigned long tarnwick_handle_count; \n";
    o += "static unsigned long *tarnwick_handle_slots; /* hash of the pointers: their numbers, 0 free */ \n";
    o += "static unsigned long tarnwick_slot_count; \n \n";
    o += "static unsigned long tarnwick_slot_of(const void *pointer) \n";
    o += "{ \n";
    o += "  unsigned long long key = ((unsigned long long) pointer >> 4) * 0x9E3779B97F4A7C15ULL; \n";
    o += "  unsigned long slot = (unsigned long) (key >> 32) & (tarnwick_slot_count - 1); \n";
    o += "  while (tarnwick_handle_slots[slot] && tarnwick_handles[tarnwick_handle_slots[slot] - 1] != pointer) \n";
    o += "  { \n";
    o += "    slot = (slot + 1) & (tarnwick_slot_count - 1); \n";
    o += "  } \n";
    o += "  return slot; \n";
    o += "} \n \n";
    o += "static int tarnwick_grow_handles(void) \n";
    o += "{ \n";
    o += "  unsigned long count = tarnwick_slot_count ? tarnwick_slot_count * 2 : 256; \n";
    o += "  unsigned long *old_slots = tarnwick_handle_slots, old_count = tarnwick_slot_count, i; \n";
    o += "  const void **handles = (const void **) realloc((void *) tarnwick_handles, (count / 2) * sizeof(void *)); \n";
    o += "  unsigned long *slots = (unsigned long *) calloc(count, sizeof(unsigned long)); \n";
    o += "  if (handles) \n";
    o += "  { \n";
    o += "    tarnwick_handles = handles; \n";
    o += "  } \n";
    o += "  if (!handles || !slots) \n";
    o += "  { \n";
    o += "    free(slots); \n";
    o += "    return 0; \n";
    o += "  } \n";
    o += "  tarnwick_handle_slots = slots; \n";
    o += "  tarnwick_slot_count = count; \n";
    o += "  for (i = 0; i < old_count; i++) \n";
    o += "  { \n";
    o += "    if (old_slots[i]) \n";
    o += "    { \n";
    o += "      tarnwick_handle_slots[tarnwick_slot_of(tarnwick_handles[old_slots[i] - 1])] = old_slots[i]; \n";
    o += "    } \n";
    o += "  } \n";
    o += "  free(old_slots); \n";
    o += "  return 1; \n";
    o += "} \n \n";
    o += "static unsigned long long tarnwick_handle_out(const void *pointer) \n";
    o += "{ \n";
    o += "  unsigned long slot, number = 0; \n";
    o += "  if (!pointer) \n";
    o += "  { \n";
    o += "    return 0; \n";
    o += "  } \n";
    o += "  AcquireSRWLockExclusive(&tarnwick_handle_lock); \n";
    o += "  if ((tarnwick_handle_count + 1) * 2 <= tarnwick_slot_count || \n";
    o += "      (tarnwick_handle_count < TARNWICK_HANDLE_LIMIT && tarnwick_grow_handles())) \n";
    o += "  { \n";
    o += "    slot = tarnwick_slot_of(pointer); \n";
    o += "    if (!tarnwick_handle_slots[slot]) \n";
    o += "    { \n";
    o += "      tarnwick_handles[tarnwick_handle_count++] = pointer; \n";
    o += "      tarnwick_handle_slots[slot] = tarnwick_handle_count; \n";
    o += "    } \n";
    o += "    number = tarnwick_handle_slots[slot]; \n";
    o += "  } \n";
    o += "  ReleaseSRWLockExclusive(&tarnwick_handle_lock); \n";
    o += "  return number ? TARNWICK_HANDLE_BASE + 4ULL * number : 0; \n";
    o += "} \n \n";
    o += "static void *tarnwick_handle_in(unsigned long long handle) \n";
    o += "{ \n";
    o += "  const void *pointer = (const void *) handle; \n";
    o += "  if (handle > TARNWICK_HANDLE_BASE && handle % 4 == 0) \n";
    o += "  { \n";
    o += "    unsigned long long number = (handle - TARNWICK_HANDLE_BASE) / 4; \n";
    o += "    AcquireSRWLockShared(&tarnwick_handle_lock); \n";
    o += "    if (number <= tarnwick_handle_count) \n";
    o += "    { \n";
    o += "      pointer = tarnwick_handles[number - 1]; \n";
    o += "    } \n";
    o += "    ReleaseSRWLockShared(&tarnwick_handle_lock); \n";
    o += "  } \n";
    o += "  return (void *) pointer; \n";
    o += "} \n \n";
}

void write_function_methods(ServerText& t) {
    for (const ServerFunction& f : t.functions) {
        std::string& out = t.out;
        print_node(t.printer, out, declarator_of(f.cell), PRINT_SERVER_METHOD | PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
        out += "\n{ \n";
        print_call_with_copy_back(t.printer, out, f.cell, 0);
        if (t.logging()) {
            out += " \n";
            out += "  if(globallog)\n";
            out += "  {\n";
            out += "    fprintf (log_exe, \"" + f.name;
            print_value_format(t.printer, out, f.function);
            out += " \\n\"";
            print_log_arguments(t.printer, out, f.function, 0);
            out += ");\n";
            out += "    fflush(log_exe); \n";
            out += "  }\n \n";
            out += "  return (S_OK);\n} \n \n";
        } else {
            out += "\n  return (S_OK);\n} \n \n";
        }
    }
}

void write_com_tables(ServerText& t) {
    const std::string name = t.s().identifier_name();
    t.out += "STDCOM_DEFINE_INTERFACE (O" + name + ", I" + name + ", iface, \n";
    for (const ServerFunction& f : t.functions) t.out += "  O" + name + "_" + f.name + " _ \n";
    t.out += "  O" + name + "_PidWatchDog _ \n";
    for (const MemoryService& service : MEMORY_SERVICES) {
        t.out += "  O" + name + "_" + name + "_" + service.name + (&service == &MEMORY_SERVICES[3] ? "" : " _ \n");
    }
    t.out += "\n); \n";
    t.out += "STDCOM_DEFINE_CLASS (O" + name + ", 1, \"COM WRAPPER SERVER\", NULL, 0, 0, &O" + name + "_iface ); \n";
    t.out += "STDCOM_DEFINE_COMPONENTEXE (" + name + t.run.names.server_suffix + ", " +
             (t.s().single_threaded() ? "1, " : "0, ") + "&_O" + name + "_); \n";
}

std::string def_file_text(const RunSettings& s, const std::vector<ServerFunction>& functions) {
    std::string text = "LIBRARY " + def_library_name(s.base_name + ".dll") + " \n";
    text += "EXPORTS\n";
    for (const ServerFunction& f : functions) {
        text += f.name;
        if (!s.reverse_direction && f.ordinal != 0) {
            if (f.stdcall) text += "@" + std::to_string(f.stack_bytes);
            text += "   @" + std::to_string(f.ordinal);
        }
        text += "\n";
    }
    return text;
}


}  // namespace

void generate_server_program(Run& run, FrontEnd& front) {
    const RunSettings& s = run.settings;
    const Toolchain& tools = run.tools;
    const std::string& name = s.base_name;
    const bool x = s.reverse_direction;
    const std::string& suffix = run.names.server_suffix;

    report_message(run.diag, msg::STARTING_EXE, msg::STARTING_EXE_TEXT, nullptr);
    std::string dll_escaped = s.dll_path;
    escape_backslashes(dll_escaped);
    // A path written with forward slashes splits at its last slash as well.
    const auto last_separator = dll_escaped.find_last_of("\\/");
    const std::string dll_file =
        last_separator == std::string::npos ? dll_escaped : dll_escaped.substr(last_separator + 1);
    const std::string dir = run.names.build_dir + "\\Wrapper_exe\\";
    const std::string product = dir + run.names.server;
    delete_file(run, product);
    run_command(run, "mkdir \"" + dir + "\" 2>nul");

    std::vector<ServerFunction> functions = collect_functions(front);
    for (ServerFunction& f : functions) {
        if (f.stdcall) f.stack_bytes = stack_bytes_of(front, f.function);
    }

    ServerText text{run, front, Printer(front), functions, {}};
    text.printer.idl_mode = true;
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
    write_function_methods(text);
    write_com_tables(text);
    write_build_file(run, dir + name + suffix + ".c", text.out);

    // Without the DLL the dumper finds no ordinals; the server still works
    // by name, but the user should know why the exports are bare.
    if (!run.host.files.exists(s.dll_path)) {
        report_message(run.diag, msg::DLL_NOT_FOUND, msg::DLL_NOT_FOUND_TEXT, nullptr, s.dll_path.c_str());
    }
    const auto exports = run.host.shell.read_output(tools.dumpbin_command + " /EXPORTS \"" + s.dll_path + "\"");
    if (!exports) {
        console_print(run.diag, "Dumpbin failed!");
        return;
    }
    for (const std::string& line : *exports) match_export_line(line, functions);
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
    command.inputs = {dir + name + suffix + ".c", run.names.build_dir + "\\Wrapper_stub\\" + s.identifier_name() + "_i.c",
                      dir + "version.res"};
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

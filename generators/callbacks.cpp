// The three halves of a callback: its method in the IDL file, the server's
// trampolines that call the method, and the wrapper's object that
// implements it by calling the caller's function. And the three halves of
// a function the DLL hands back, the other way round: a method of the main
// interface, the server's table of the functions it handed out, and the
// wrapper's trampolines that call the method.
#include "generators/callbacks.h"

#include <string>

#include "generators/out.h"
#include "model/api_model.h"
#include "model/types.h"

namespace tarnwick {

namespace {

// The texts here follow every declaration of the IDL file.
std::string type_text(Printer& p, const SyntaxNode* type, PrintOptions options = PRINT_NO_CALLCONV | PRINT_AFTER_DECLARATIONS) {
    std::string text;
    print_abstract_type(p, text, type, options);
    return text;
}

// Parameters are numbered from one, so index 0 gives p1 and index 2 gives p3. The IDL method, the
// server's workers and the wrapper's methods all use these names, so their arguments line up.
std::string parameter_name(size_t index) { return "p" + std::to_string(index + 1); }

// "int (__stdcall *)(int)" calls its function with this convention.
std::string convention(const CallbackModel& callback) { return callback.stdcall ? "__stdcall " : "__cdecl "; }

// A callback without a value returns void. Otherwise this is the printed result type of its
// function declaration, and the IDL, the server and the wrapper all use it alike.
std::string result_type(Printer& p, const CallbackModel& callback) {
    return callback.returns_value ? type_text(p, function_result(callback.function)) : "void";
}

// A parameter of the method as the interface carries it.
std::string method_parameter(Printer& p, const CallbackModel& callback, size_t index, bool with_attributes) {
    const CallbackParameter& parameter = callback.parameters[index];
    const std::string name = parameter_name(index);
    std::string attributes = "[in] ";
    std::string type;
    // Each crossing picks its attributes and wire type. Strings go as unique so that a null can
    // pass. Sized buffers become byte arrays sized by another parameter. Handles take the handle
    // type of the direction, and contexts become a 64-bit number. Every other parameter keeps [in]
    // and its declared type.
    switch (parameter.crossing) {
    case Crossing::String:
        attributes = "[in, string, unique] ";
        type = type_text(p, parameter.type);
        break;
    case Crossing::SizedBuffer:
        // `length` is the index of the parameter that holds the size, so length 1 names p2. An
        // input buffer gives [in, unique, size_is(p2)] const unsigned char *; any other direction
        // adds out and drops const.
        attributes = std::string(parameter.direction == Direction::In ? "[in, unique, size_is(" : "[in, out, unique, size_is(") +
                     parameter_name(static_cast<size_t>(parameter.length)) + ")] ";
        type = parameter.direction == Direction::In ? "const unsigned char *" : "unsigned char *";
        break;
    case Crossing::Pointer:
        attributes = parameter.direction == Direction::In ? "[in, unique] " : "[in, out, unique] ";
        type = type_text(p, parameter.type);
        break;
    case Crossing::Handle: type = handle_type(p.settings().reverse_direction) + " "; break;
    case Crossing::Context: type = "unsigned long long "; break;
    default: type = type_text(p, parameter.type); break;
    }
    // Adds one blank before the name unless the type already ends in a star or a blank. So "int"
    // gives "int p1", "char *" gives "char *p1", and the handle text, which ends in a blank
    // already, is not doubled.
    if (!type.empty() && type.back() != '*' && type.back() != ' ') type += ' ';
    return (with_attributes ? attributes : "") + type + name;
}

// The method's parameters after the interface pointer: the caller's
// function, the result and the callback's own.
std::string method_parameters(Printer& p, const CallbackModel& callback, bool with_attributes) {
    // This order is the method's order on every side. For int f(int) with attributes it gives
    // "[in] unsigned long long tarnwick_function, [out, ref] int *retval, [in] int p1".
    std::string text = (with_attributes ? "[in] " : "") + std::string("unsigned long long tarnwick_function");
    if (callback.returns_value) {
        text += std::string(", ") + (with_attributes ? "[out, ref] " : "") + result_type(p, callback) + " *retval";
    }
    for (size_t i = 0; i < callback.parameters.size(); ++i) text += ", " + method_parameter(p, callback, i, with_attributes);
    return text;
}

// The callback's own parameters as the DLL passes them, each with its
// declared type, named p1, p2, ... (`with_names`) or types alone.
std::string c_parameters(Printer& p, const CallbackModel& callback, bool with_names = true) {
    // An empty list prints void, so the emitted prototype reads (void) rather than an open ().
    if (callback.parameters.empty()) return "void";
    std::string text;
    for (size_t i = 0; i < callback.parameters.size(); ++i) {
        std::string type = type_text(p, callback.parameters[i].type);
        // Without names the types stay unpadded, as in "int, char *", which is the form a
        // function-pointer cast takes.
        if (with_names && !type.empty() && type.back() != '*') type += ' ';
        text += (i ? ", " : "") + type + (with_names ? parameter_name(i) : "");
    }
    return text;
}

std::string names_list(const CallbackModel& callback, const std::string& lead) {
    std::string text = lead;
    // The lead, when it is not empty, comes first: lead "3" with two parameters gives "3, p1, p2".
    // This is how a trampoline passes its slot ahead of its arguments.
    for (size_t i = 0; i < callback.parameters.size(); ++i) text += (text.empty() ? "" : ", ") + parameter_name(i);
    return text;
}

// The trampolines of a function type: `count` functions of its exact type
// and convention, each calling `stem` with its slot and its arguments, and
// their table `stem`_trampolines of `slots` entries. `end`: what each line
// ends with (the server's lines end in a blank, the wrapper's do not).
void write_trampolines(Out& o, Printer& idl, const CallbackModel& function, const std::string& stem,
                       const std::string& slots, int count, const std::string& end) {
    const std::string result = result_type(idl, function);
    // Each slot gets one function that differs only in the fixed slot it passes. For stem
    // tarnwick_callback_1 and void f(int), slot 0 becomes tarnwick_callback_1_0(int p1) {
    // tarnwick_callback_1(0, p1); }, with __cdecl or __stdcall as the callback declares.
    for (int slot = 0; slot < count; ++slot) {
        const std::string call = stem + "(" + names_list(function, std::to_string(slot)) + ")";
        o.line("static " + result + " " + convention(function) + stem + "_" + std::to_string(slot) + "(" +
               c_parameters(idl, function) + ") { " + (function.returns_value ? "return " : "") + call + "; }" + end);
    }
    // The table casts each trampoline to void (*)(void), so trampolines of any type fit one array.
    // The last entry takes no comma.
    o.open("static void (*const " + stem + "_trampolines[" + slots + "])(void) = {" + end);
    for (int slot = 0; slot < count; ++slot) {
        o.line("(void (*)(void)) " + stem + "_" + std::to_string(slot) + (slot + 1 < count ? "," : "") + end);
    }
    o.close("};" + end);
}

// What the server and the wrapper agree on for a call that leaves the
// caller's callback object out: the mark in the functions it passes, and
// the server's answer when it has no trampoline for one yet.
void write_callback_protocol(Out& o, const std::string& end) {
    // Server and wrapper both emit these two definitions through this one function. That keeps the
    // bit-62 mark in a function number and the refusal code identical on both sides.
    o.line("#define TARNWICK_SHARED_CALLBACKS (1ULL << 62)" + end);
    o.line("#define TARNWICK_E_NO_CALLBACKS ((HRESULT) 0x80040201L)" + end);
}

}  // namespace

std::string callback_interface_idl(Printer& idl, const std::string& iid) {
    // With no callbacks there is no callback interface, only an empty text. Otherwise the
    // interface gets one __stdcall method per callback in model order, which is also the order of
    // the wrapper's vtable.
    if (idl.model.callbacks.empty()) return "";
    Out o;
    o.open("[ ");
    o.line("object, ");
    o.line("uuid(" + iid + "), ");
    o.line("helpstring(\"" + idl.names.identifier + " callbacks\"), ");
    o.line("pointer_default(unique) ");
    o.close("] ");
    o.line("interface " + idl.names.callback_interface_name + " : IUnknown ");
    o.open("{ ");
    for (const CallbackModel& callback : idl.model.callbacks) {
        o.line("HRESULT __stdcall " + callback.method + "(" + method_parameters(idl, callback, true) + "); ");
    }
    o.close("};");
    o.line();
    return o.text();
}

std::string server_callback_source(Printer& idl) {
    const ApiModel& model = idl.model;
    if (model.callbacks.empty()) return "";
    const std::string slots = std::to_string(CALLBACK_SLOTS);
    const std::string& interface = idl.names.callback_interface_name;
    const bool reversed = idl.settings().reverse_direction;
    // A multithreaded server's threads, and the DLL's own threads that join
    // its apartment, call the object they were given directly; a
    // single-threaded server's object lives in its one thread, so the
    // others take it from the Global Interface Table.
    const bool multithreaded = !idl.settings().single_threaded();
    Out o;
    o.line("/* Callbacks: every type has " + slots + " trampolines, each tied to one function of the ");
    o.line("   caller and its callback object, which the Global Interface Table hands to every ");
    o.line("   thread that calls back. The same function of the same caller keeps its ");
    o.line("   trampoline; when every one of a type is taken, a new function is refused. */ ");
    o.line("#define TARNWICK_CALLBACK_SLOTS " + slots + " ");
    write_callback_protocol(o, " ");
    o.line("struct tarnwick_callback_slot ");
    o.open("{ ");
    o.line("IUnknown *object;  /* the identity of the caller's callback object */ ");
    o.line("DWORD cookie;      /* its entry in the Global Interface Table */ ");
    o.line(interface + " *direct;  /* the object for threads of the multithreaded apartment; null in a single-threaded server */ ");
    o.line("unsigned long long function; ");
    o.line("int shared;        /* the object of the caller's multithreaded apartment, which later calls leave out */ ");
    o.close("}; ");
    // The table has one row per callback type, each with TARNWICK_CALLBACK_SLOTS places; three
    // callbacks give [3][TARNWICK_CALLBACK_SLOTS]. As a static array it starts zeroed, and a null
    // object marks a free place.
    o.line("static struct tarnwick_callback_slot tarnwick_callback_slots[" + std::to_string(model.callbacks.size()) +
           "][TARNWICK_CALLBACK_SLOTS]; ");
    o.line("static SRWLOCK tarnwick_callback_lock = SRWLOCK_INIT; ");
    o.line("static IGlobalInterfaceTable *tarnwick_callback_table; ");
    // This value is per thread. It is 0 before the thread's first callback and 1 once the thread
    // is in the multithreaded apartment. It is 2 when joining failed, as for a thread already in a
    // single-threaded apartment. Only a thread with 1 may use the direct pointer.
    o.line("__declspec(thread) static int tarnwick_callback_com; ");
    o.line();
    // The object and function of a slot, for the thread that calls back.
    o.line("static " + interface + " *tarnwick_callback_object(int type, int slot, unsigned long long *function) ");
    o.open("{ ");
    o.line(interface + " *object = NULL; ");
    o.line("DWORD cookie; ");
    o.line("HRESULT result; ");
    o.line("if (!tarnwick_callback_com) ");
    o.open("{ ");
    o.line("/* A thread of the DLL's own joins the multithreaded apartment and stays in it; ");
    o.line("   a thread that had COM already keeps it as it was. */ ");
    o.line("result = CoInitializeEx(NULL, COINIT_MULTITHREADED); ");
    // S_FALSE means the thread was already in the multithreaded apartment. CoUninitialize drops
    // the extra count, so the thread's COM stays as it was.
    o.line("if (result == S_FALSE) ");
    o.open("{ ");
    o.line("CoUninitialize(); ");
    o.close("} ");
    o.line("tarnwick_callback_com = SUCCEEDED(result) ? 1 : 2; ");
    o.close("} ");
    o.line("AcquireSRWLockShared(&tarnwick_callback_lock); ");
    o.line("cookie = tarnwick_callback_slots[type][slot].cookie; ");
    o.line("*function = tarnwick_callback_slots[type][slot].function; ");
    // Only a thread in the multithreaded apartment takes the direct pointer, and only for a
    // registered place. Its reference is added while the shared lock is held. Every other thread
    // goes through the Global Interface Table, which gives a pointer fit for that thread's
    // apartment.
    o.line("if (tarnwick_callback_com == 1 && cookie && tarnwick_callback_slots[type][slot].direct) ");
    o.open("{ ");
    o.line("object = tarnwick_callback_slots[type][slot].direct; ");
    o.line("IUnknown_AddRef(object); ");
    o.close("} ");
    o.line("ReleaseSRWLockShared(&tarnwick_callback_lock); ");
    o.line("if (object) ");
    o.open("{ ");
    o.line("return object; ");
    o.close("} ");
    // A zero cookie means the place is free or still being registered. Both cases give null, and
    // the worker then returns a zeroed result without calling.
    o.line("if (!cookie || FAILED(IGlobalInterfaceTable_GetInterfaceFromGlobal(tarnwick_callback_table, cookie, &IID_" +
           interface + ", (void **) &object))) ");
    o.open("{ ");
    o.line("return NULL; ");
    o.close("} ");
    o.line("return object; ");
    o.close("} ");
    o.line();
    if (!reversed) {
        // Without the reversed direction, a context pointer is widened to 64 bits unchanged.
        o.line("#define tarnwick_context_out(pointer) ((unsigned long long) (ULONG_PTR) (pointer)) ");
    } else {
        // A pointer of the 64-bit DLL that does not fit the caller's goes
        // as a handle; the caller's own contexts always fit.
        o.line("static unsigned long long tarnwick_context_out(const void *pointer) ");
        o.open("{ ");
        o.line("return (ULONG_PTR) pointer <= 0xffffffffUL ? (unsigned long long) (ULONG_PTR) pointer ");
        o.line("                                            : tarnwick_handle_out(pointer); ");
        o.close("} ");
    }
    o.line();

    for (size_t k = 0; k < model.callbacks.size(); ++k) {
        const CallbackModel& callback = model.callbacks[k];
        const std::string type = std::to_string(k);
        const std::string result = result_type(idl, callback);
        // Type k is row k of the slot table, while the names count from one. So the second
        // callback uses row 1 and the stem tarnwick_callback_2.
        const std::string stem = "tarnwick_callback_" + std::to_string(k + 1);
        // The call through the caller's object, with the arguments as the
        // interface carries them.
        std::string arguments = "function";
        if (callback.returns_value) arguments += ", &retval";
        for (size_t i = 0; i < callback.parameters.size(); ++i) {
            const CallbackParameter& parameter = callback.parameters[i];
            const std::string name = parameter_name(i);
            // The arguments follow method_parameters: the function number, then &retval when there
            // is a value, then each parameter. Buffers are cast to bytes, and handles and contexts
            // are turned into 64-bit numbers.
            switch (parameter.crossing) {
            case Crossing::SizedBuffer: arguments += ", (unsigned char *) " + name; break;
            case Crossing::Handle: arguments += ", tarnwick_handle_out(" + name + ")"; break;
            case Crossing::Context: arguments += ", tarnwick_context_out(" + name + ")"; break;
            default: arguments += ", " + name; break;
            }
        }
        // The worker takes the slot first and then the callback's own parameters. The trampolines
        // written below call it with their fixed slot.
        o.line("static " + result + " " + stem + "(int slot" +
               (callback.parameters.empty() ? std::string("") : ", " + c_parameters(idl, callback)) + ") ");
        o.open("{ ");
        o.line("unsigned long long function = 0; ");
        o.line(interface + " *object = tarnwick_callback_object(" + type + ", slot, &function); ");
        if (callback.returns_value) {
            o.line(result + " retval; ");
            // The result starts zeroed, so a place with no object yields zero.
            o.line("memset(&retval, 0, sizeof retval); ");
        }
        o.line("if (object) ");
        o.open("{ ");
        o.line("/* A caller that has gone returns nothing: the result stays zero. */ ");
        o.line("if (FAILED(object->lpVtbl->" + callback.method + "(object, " + arguments + "))) ");
        o.open("{ ");
        // A failed call clears retval again, so only the value of a successful call reaches the
        // DLL.
        if (callback.returns_value) o.line("memset(&retval, 0, sizeof retval); ");
        o.close("} ");
        // This balances the reference that tarnwick_callback_object returned, whether it was added
        // for the direct pointer or given by the Global Interface Table.
        o.line("object->lpVtbl->Release(object); ");
        o.close("} ");
        if (callback.returns_value) o.line("return retval; ");
        o.close("} ");
        write_trampolines(o, idl, callback, stem, "TARNWICK_CALLBACK_SLOTS", CALLBACK_SLOTS, " ");
        o.line();
    }
    // The table is indexed as [type][slot]. tarnwick_trampoline hands out its entries, and
    // tarnwick_function_out compares against them to recognise the caller's own functions.
    o.open("static void (*const *const tarnwick_trampolines[])(void) = { ");
    for (size_t k = 0; k < model.callbacks.size(); ++k) {
        o.line("tarnwick_callback_" + std::to_string(k + 1) + "_trampolines" +
               (k + 1 < model.callbacks.size() ? ", " : " "));
    }
    o.close("}; ");
    o.line();
    // The trampoline of a caller's function, found or taken.
    o.line("static void (*tarnwick_trampoline(int type, IUnknown *callbacks, unsigned long long function))(void) ");
    o.open("{ ");
    o.line("IUnknown *object = NULL; ");
    o.line("void (*found)(void) = NULL; ");
    o.line("DWORD cookie = 0; ");
    o.line("int slot, attempt, free_slot = -1; ");
    o.line("const int shared = (function & TARNWICK_SHARED_CALLBACKS) != 0; ");
    // Places store the function without the mark bit, so the bit is cleared before any comparison.
    o.line("function &= ~TARNWICK_SHARED_CALLBACKS; ");
    // A thread of the caller's multithreaded apartment leaves its object
    // out once the server has it: marshalling it with every call costs as
    // much as a good part of a call. Without a slot the method answers
    // TARNWICK_E_NO_CALLBACKS and the caller sends the object after all.
    o.line("if (!callbacks) ");
    o.open("{ ");
    o.line("AcquireSRWLockShared(&tarnwick_callback_lock); ");
    // Without an object, a match needs a place that is marked shared, is registered and holds the
    // same function, whichever caller's object it holds. Without the shared mark the loop never
    // runs and null is returned.
    o.line("for (slot = 0; slot < TARNWICK_CALLBACK_SLOTS && shared && !found; slot++) ");
    o.open("{ ");
    o.line("const struct tarnwick_callback_slot *entry = &tarnwick_callback_slots[type][slot]; ");
    o.line("if (entry->shared && entry->cookie && entry->function == function) ");
    o.open("{ ");
    o.line("found = tarnwick_trampolines[type][slot]; ");
    o.close("} ");
    o.close("} ");
    o.line("ReleaseSRWLockShared(&tarnwick_callback_lock); ");
    o.line("return found; ");
    o.close("} ");
    // The object's IUnknown is its COM identity, so two pointers to one caller object compare
    // equal. This reference is released at the end, while a newly claimed place adds its own.
    o.line("if (FAILED(IUnknown_QueryInterface(callbacks, &IID_IUnknown, (void **) &object))) ");
    o.open("{ ");
    o.line("return NULL; ");
    o.close("} ");
    // Registering the object may call the caller's process (a reference
    // of its own for the table), and a single-threaded server takes other
    // calls meanwhile on this very thread: no lock is held across it. The
    // slot is taken first and gets its cookie after.
    o.line("if (!tarnwick_callback_table) ");
    o.open("{ ");
    o.line("IGlobalInterfaceTable *created = NULL; ");
    o.line("CoCreateInstance(&CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER, &IID_IGlobalInterfaceTable, ");
    o.line("                 (void **) &created); ");
    // Two threads may both create a table; the compare-exchange keeps the first, and the other
    // releases its own. If creation fails, the pointer stays null and no place is taken below.
    o.line("if (created && InterlockedCompareExchangePointer((void *volatile *) &tarnwick_callback_table, created, NULL)) ");
    o.open("{ ");
    o.line("IGlobalInterfaceTable_Release(created); ");
    o.close("} ");
    o.close("} ");
    // A slot another thread is registering is waited for (a while: a
    // nested call of the same thread would wait for itself).
    o.line("for (attempt = 0; attempt < 5000; attempt++) ");
    o.open("{ ");
    o.line("int pending = 0; ");
    o.line("found = NULL; ");
    o.line("free_slot = -1; ");
    o.line("AcquireSRWLockExclusive(&tarnwick_callback_lock); ");
    // Under the exclusive lock, the loop looks for the same object and function and notes the
    // first free place on the way. A match without a cookie is still being registered by another
    // thread, so it counts as pending.
    o.line("for (slot = 0; slot < TARNWICK_CALLBACK_SLOTS && !found; slot++) ");
    o.open("{ ");
    o.line("struct tarnwick_callback_slot *entry = &tarnwick_callback_slots[type][slot]; ");
    o.line("if (entry->object == object && entry->function == function) ");
    o.open("{ ");
    o.line("found = tarnwick_trampolines[type][slot]; ");
    o.line("pending = !entry->cookie; ");
    o.close("} ");
    o.line("else if (!entry->object && free_slot < 0) ");
    o.open("{ ");
    o.line("free_slot = slot; ");
    o.close("} ");
    o.close("} ");
    o.line("if (!found && free_slot >= 0 && tarnwick_callback_table) ");
    o.open("{ ");
    // The place is claimed with a zero cookie before the lock is dropped, which other threads read
    // as pending. The place holds its own reference to the identity object.
    o.line("IUnknown_AddRef(object); ");
    o.line("tarnwick_callback_slots[type][free_slot].object = object; ");
    o.line("tarnwick_callback_slots[type][free_slot].cookie = 0; ");
    o.line("tarnwick_callback_slots[type][free_slot].function = function; ");
    o.line("tarnwick_callback_slots[type][free_slot].shared = shared; ");
    o.close("} ");
    o.line("else ");
    o.open("{ ");
    // Setting free_slot back to -1 records that nothing was claimed, so the registration step
    // below is skipped.
    o.line("free_slot = -1; ");
    o.close("} ");
    o.line("ReleaseSRWLockExclusive(&tarnwick_callback_lock); ");
    o.line("if (!pending) ");
    o.open("{ ");
    o.line("break; ");
    o.close("} ");
    // A pending place is tried again after a pause. With 5000 rounds of Sleep(1), the wait lasts
    // at least about five seconds in all.
    o.line("Sleep(1); ");
    o.close("} ");
    o.line("if (free_slot >= 0) ");
    o.open("{ ");
    // The caller's interface pointer is registered under the callback interface's IID. The cookie
    // is stored only afterwards, under the lock.
    o.line("HRESULT registered = IGlobalInterfaceTable_RegisterInterfaceInGlobal(tarnwick_callback_table, callbacks, &IID_" +
           interface + ", &cookie); ");
    o.line("AcquireSRWLockExclusive(&tarnwick_callback_lock); ");
    o.line("if (SUCCEEDED(registered)) ");
    o.open("{ ");
    o.line("tarnwick_callback_slots[type][free_slot].cookie = cookie; ");
    if (multithreaded) {
        // A multithreaded server also keeps the pointer itself, with its own reference, so threads
        // of its apartment can call back without the table.
        o.line("tarnwick_callback_slots[type][free_slot].direct = (" + interface + " *) callbacks; ");
        o.line("IUnknown_AddRef(callbacks); ");
    }
    o.line("found = tarnwick_trampolines[type][free_slot]; ");
    o.close("} ");
    o.line("else ");
    o.open("{ ");
    // When registration fails, the place is freed again and the reference it held is released;
    // found stays null.
    o.line("tarnwick_callback_slots[type][free_slot].object = NULL; ");
    o.line("tarnwick_callback_slots[type][free_slot].function = 0; ");
    o.line("tarnwick_callback_slots[type][free_slot].shared = 0; ");
    o.line("IUnknown_Release(object); ");
    o.close("} ");
    o.line("ReleaseSRWLockExclusive(&tarnwick_callback_lock); ");
    o.close("} ");
    // Releases the QueryInterface reference; a claimed place keeps its own.
    o.line("IUnknown_Release(object); ");
    o.line("return found; ");
    o.close("} ");
    o.line();
    return o.text();
}

namespace {

std::string wrapper_handed_back_source(Printer& idl);

}  // namespace

std::string wrapper_callback_source(Printer& idl) {
    const ApiModel& model = idl.model;
    // The context helpers come first because the callback methods use tarnwick_context_back and
    // the handed-back trampolines use tarnwick_context_in.
    if (model.callbacks.empty() && model.handed_back.empty()) return "";
    const std::string& interface = idl.names.callback_interface_name;
    const bool reversed = idl.settings().reverse_direction;
    Out o;
    // The caller's contexts: a 64-bit caller's pointer that does not fit
    // below the last 64 KB of a 32-bit address space, where no 32-bit
    // process ever has memory, goes as a number of that range and comes
    // back as it was.
    o.line("#define TARNWICK_CONTEXT_FULL (~0ULL)");
    if (!reversed) {
        // Numbers run from 0xffff0000 in steps of four. Room doubles from 16 and grows only while
        // fewer than TARNWICK_CONTEXT_LIMIT are stored, so at most 16384 contexts fit. The last
        // number is 0xffff0000 + 0xfffc.
        o.line("#define TARNWICK_CONTEXT_BASE 0xffff0000ULL");
        o.line("#define TARNWICK_CONTEXT_LIMIT 0x3fffUL");
        o.line("static SRWLOCK tarnwick_context_lock = SRWLOCK_INIT;");
        o.line("static const void **tarnwick_contexts;");
        o.line("static unsigned long tarnwick_context_count, tarnwick_context_room;");
        o.line();
        o.line("static unsigned long long tarnwick_context_in(const void *context)");
        o.open();
        o.line("unsigned long long number = TARNWICK_CONTEXT_FULL;");
        o.line("unsigned long i;");
        // A pointer below the base passes as its own value. Only pointers at or above the base
        // need the table and take the lock.
        o.line("if ((ULONG_PTR) context < TARNWICK_CONTEXT_BASE)");
        o.open();
        o.line("return (ULONG_PTR) context;");
        o.close();
        o.line("AcquireSRWLockExclusive(&tarnwick_context_lock);");
        // A linear search, so a stored pointer is found again and gets the same number, and no
        // pointer is stored twice.
        o.line("for (i = 0; i < tarnwick_context_count && tarnwick_contexts[i] != context; i++)");
        o.open();
        o.close();
        // The array grows only when the search reached the end and every place is used. A failed
        // HeapAlloc or HeapReAlloc leaves the old array and room, and the context then gets
        // TARNWICK_CONTEXT_FULL.
        o.line("if (i == tarnwick_context_count && i == tarnwick_context_room && i < TARNWICK_CONTEXT_LIMIT)");
        o.open();
        o.line("unsigned long room = tarnwick_context_room ? tarnwick_context_room * 2 : 16;");
        o.line("const void **grown = (const void **) (tarnwick_contexts");
        o.line("    ? HeapReAlloc(GetProcessHeap(), 0, (void *) tarnwick_contexts, room * sizeof(void *))");
        o.line("    : HeapAlloc(GetProcessHeap(), 0, room * sizeof(void *)));");
        o.line("if (grown)");
        o.open();
        o.line("tarnwick_contexts = grown;");
        o.line("tarnwick_context_room = room;");
        o.close();
        o.close();
        o.line("if (i < tarnwick_context_room)");
        o.open();
        o.line("if (i == tarnwick_context_count)");
        o.open();
        o.line("tarnwick_contexts[tarnwick_context_count++] = context;");
        o.close();
        // The index becomes the number: the first stored pointer gives 0xffff0000 and the third
        // gives 0xffff0008.
        o.line("number = TARNWICK_CONTEXT_BASE + 4ULL * i;");
        o.close();
        o.line("ReleaseSRWLockExclusive(&tarnwick_context_lock);");
        o.line("return number;");
        o.close();
        o.line();
        o.line("static void *tarnwick_context_back(unsigned long long number)");
        o.open();
        o.line("void *context = (void *) (ULONG_PTR) number;");
        // Only a multiple of four at or above the base whose index is within the count maps back.
        // Any other number is returned as a pointer unchanged.
        o.line("if (number >= TARNWICK_CONTEXT_BASE && number % 4 == 0)");
        o.open();
        o.line("AcquireSRWLockShared(&tarnwick_context_lock);");
        o.line("if ((number - TARNWICK_CONTEXT_BASE) / 4 < tarnwick_context_count)");
        o.open();
        o.line("context = (void *) tarnwick_contexts[(number - TARNWICK_CONTEXT_BASE) / 4];");
        o.close();
        o.line("ReleaseSRWLockShared(&tarnwick_context_lock);");
        o.close();
        o.line("return context;");
        o.close();
    } else {
        // In the reversed direction, contexts cross as plain numbers both ways, with no table.
        o.line("#define tarnwick_context_in(context) ((unsigned long long) (ULONG_PTR) (context))");
        o.line("#define tarnwick_context_back(number) ((void *) (ULONG_PTR) (number))");
    }
    o.line();
    // Without callbacks no callback object is needed, so only the context helpers and the
    // handed-back part are emitted.
    if (model.callbacks.empty()) return o.text() + wrapper_handed_back_source(idl);
    // The object, never freed.
    o.line("static HRESULT __stdcall tarnwick_callbacks_QueryInterface(" + interface +
           " *self, REFIID iid, void **object)");
    o.open();
    // QueryInterface answers for IUnknown and the callback interface by handing out self without
    // counting.
    o.line("if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_" + interface + "))");
    o.open();
    o.line("*object = self;");
    o.line("return S_OK;");
    o.close();
    o.line("*object = NULL;");
    o.line("return E_NOINTERFACE;");
    o.close();
    o.line();
    // AddRef and Release do nothing and return fixed counts, because the object is static.
    o.line("static ULONG __stdcall tarnwick_callbacks_AddRef(" + interface + " *self) { (void) self; return 2; }");
    o.line("static ULONG __stdcall tarnwick_callbacks_Release(" + interface + " *self) { (void) self; return 1; }");
    o.line();
    for (const CallbackModel& callback : model.callbacks) {
        o.line("static HRESULT __stdcall tarnwick_callbacks_" + callback.method + "(" + interface + " *self, " +
               method_parameters(idl, callback, false) + ")");
        o.open();
        std::string arguments;
        // Each wire argument goes back to its declared type: buffers by a cast, handles through
        // ULONG_PTR, and contexts through tarnwick_context_back. Other parameters pass unchanged.
        for (size_t i = 0; i < callback.parameters.size(); ++i) {
            const CallbackParameter& parameter = callback.parameters[i];
            const std::string name = parameter_name(i);
            const std::string cast = "(" + type_text(idl, parameter.type) + ") ";
            std::string argument;
            switch (parameter.crossing) {
            case Crossing::SizedBuffer: argument = cast + name; break;
            case Crossing::Handle: argument = cast + "(ULONG_PTR) " + name; break;
            case Crossing::Context: argument = cast + "tarnwick_context_back(" + name + ")"; break;
            default: argument = name; break;
            }
            arguments += (i ? ", " : "") + argument;
        }
        // The function's own type, written out: the interface header
        // declares the callback typedefs with the method's parameters.
        const std::string function = "((" + result_type(idl, callback) + " (" + convention(callback) + "*)(" +
                                     c_parameters(idl, callback, false) + ")) (ULONG_PTR) tarnwick_function)";
        o.line("(void) self;");
        // The function number is cast back to the caller's pointer and called directly. A value
        // goes to *retval, and S_OK follows whatever the function did.
        o.line(std::string(callback.returns_value ? "*retval = " : "") + function + "(" + arguments + ");");
        o.line("return S_OK;");
        o.close();
        o.line();
    }
    // The vtable lists the three IUnknown methods and then the callbacks in model order, which
    // matches the method order that callback_interface_idl writes.
    o.open("static " + interface + "Vtbl tarnwick_callbacks_vtbl = {");
    o.line("tarnwick_callbacks_QueryInterface,");
    o.line("tarnwick_callbacks_AddRef,");
    o.line("tarnwick_callbacks_Release,");
    for (size_t k = 0; k < model.callbacks.size(); ++k) {
        o.line("tarnwick_callbacks_" + model.callbacks[k].method + (k + 1 < model.callbacks.size() ? "," : ""));
    }
    o.close("};");
    // With single-threaded apartments every thread has an object of its
    // own, so that its callbacks come back into its own apartment, which
    // its outgoing call keeps serving; otherwise one object of the
    // multithreaded apartment serves the process.
    o.line(std::string(idl.settings().single_threaded() ? "__declspec(thread) " : "") + "static " + interface +
           " tarnwick_callbacks = { &tarnwick_callbacks_vtbl };");
    o.line();
    // The object goes with a call that can register a callback; a thread
    // of the multithreaded apartment, whose object the server keeps, first
    // calls without it, and says so in the functions it passes.
    write_callback_protocol(o, "");
    // Decides what a call carries. A single-threaded build always sends its thread's object with
    // no mark. Otherwise a thread in the multithreaded apartment sends null with the bit-62 mark,
    // and any other thread sends the object.
    o.line("static " + interface + " *tarnwick_callbacks_first(unsigned long long *shared)");
    o.open();
    if (idl.settings().single_threaded()) {
        o.line("*shared = 0;");
        o.line("return &tarnwick_callbacks;");
    } else {
        o.line("APTTYPE type;");
        o.line("APTTYPEQUALIFIER qualifier;");
        o.line("*shared = SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA ? TARNWICK_SHARED_CALLBACKS : 0;");
        o.line("return *shared ? NULL : &tarnwick_callbacks;");
    }
    o.close();
    o.line();
    // A null function gives 0 with no mark. Otherwise the pointer is ORed with the mark, so
    // 0x401000 from the multithreaded apartment becomes 0x4000000000401000.
    o.line("static unsigned long long tarnwick_callback_in(void (*function)(void), unsigned long long shared)");
    o.open();
    o.line("return function ? (unsigned long long) (ULONG_PTR) function | shared : 0;");
    o.close();
    o.line();
    return o.text() + wrapper_handed_back_source(idl);
}

// The handed-back methods join the main interface with the same parameter shape as the callback
// methods, the function number first.
std::string handed_back_idl_methods(Printer& idl) {
    Out o;
    for (const CallbackModel& function : idl.model.handed_back) {
        o.line("HRESULT __stdcall " + function.method + "(" + method_parameters(idl, function, true) + "); ");
    }
    return o.text();
}

std::vector<std::string> handed_back_methods(const ApiModel& model) {
    std::vector<std::string> methods;
    for (const CallbackModel& function : model.handed_back) methods.push_back(function.method);
    return methods;
}

std::string server_handed_back_source(Printer& idl) {
    const ApiModel& model = idl.model;
    if (model.handed_back.empty()) return "";
    Out o;
    o.line("/* Functions of the DLL handed to the caller: each type has " + std::to_string(FUNCTION_SLOTS) +
           " places, and the caller ");
    o.line("   calls one by a number that names this server, the type and the place, so that ");
    o.line("   a number of a server that has gone calls nothing. A trampoline of the ");
    o.line("   caller's callbacks goes back as the caller's own function. */ ");
    o.line("#define TARNWICK_FUNCTION_SLOTS " + std::to_string(FUNCTION_SLOTS) + " ");
    // TARNWICK_FUNCTION_FULL is 1, a value tarnwick_function_number never makes, since its type
    // part is at least 1 << 16. Bit 63 never comes from a process id masked to 31 bits. So the
    // three kinds of number stay apart.
    o.line("#define TARNWICK_FUNCTION_FULL 1ULL ");
    o.line("#define TARNWICK_OWN_FUNCTION (1ULL << 63) ");
    o.line("static void (*tarnwick_functions_out[" + std::to_string(model.handed_back.size()) +
           "][TARNWICK_FUNCTION_SLOTS])(void); ");
    o.line("static SRWLOCK tarnwick_function_lock = SRWLOCK_INIT; ");
    o.line();
    // A number packs the low 31 bits of the process id, type + 1 and slot + 1. Process 0x1234,
    // type 0 and slot 2 give 0x0000123400010003.
    o.line("static unsigned long long tarnwick_function_number(int type, int slot) ");
    o.open("{ ");
    o.line("return ((unsigned long long) (GetCurrentProcessId() & 0x7fffffffUL) << 32) | ");
    o.line("       ((unsigned long long) (type + 1) << 16) | (unsigned long long) (slot + 1); ");
    o.close("} ");
    o.line();
    o.line("static unsigned long long tarnwick_function_out(int type, void (*function)(void)) ");
    o.open("{ ");
    o.line("unsigned long long number = TARNWICK_FUNCTION_FULL; ");
    o.line("int slot, free_slot = -1; ");
    o.line("if (!function) ");
    o.open("{ ");
    o.line("return 0; ");
    o.close("} ");
    // With callbacks present, the slot table is searched first for a trampoline equal to
    // `function`. The loop walks the table flat, so with 8 slots per type, index 9 is type 1,
    // place 1.
    if (!model.callbacks.empty()) {
        o.line("AcquireSRWLockShared(&tarnwick_callback_lock); ");
        o.line("for (slot = 0; slot < " + std::to_string(model.callbacks.size()) +
               " * TARNWICK_CALLBACK_SLOTS && number == TARNWICK_FUNCTION_FULL; slot++) ");
        o.open("{ ");
        o.line("const struct tarnwick_callback_slot *entry = ");
        o.line("    &tarnwick_callback_slots[slot / TARNWICK_CALLBACK_SLOTS][slot % TARNWICK_CALLBACK_SLOTS]; ");
        o.line("if (entry->object && tarnwick_trampolines[slot / TARNWICK_CALLBACK_SLOTS][slot % TARNWICK_CALLBACK_SLOTS] == function) ");
        o.open("{ ");
        o.line("number = TARNWICK_OWN_FUNCTION | entry->function; ");
        o.close("} ");
        o.close("} ");
        o.line("ReleaseSRWLockShared(&tarnwick_callback_lock); ");
        o.line("if (number != TARNWICK_FUNCTION_FULL) ");
        o.open("{ ");
        o.line("return number; ");
        o.close("} ");
    }
    // The same function reuses its place; otherwise the first free place is taken. A full row
    // leaves the number at TARNWICK_FUNCTION_FULL, which is what the caller receives.
    o.line("AcquireSRWLockExclusive(&tarnwick_function_lock); ");
    o.line("for (slot = 0; slot < TARNWICK_FUNCTION_SLOTS && number == TARNWICK_FUNCTION_FULL; slot++) ");
    o.open("{ ");
    o.line("if (tarnwick_functions_out[type][slot] == function) ");
    o.open("{ ");
    o.line("number = tarnwick_function_number(type, slot); ");
    o.close("} ");
    o.line("else if (!tarnwick_functions_out[type][slot] && free_slot < 0) ");
    o.open("{ ");
    o.line("free_slot = slot; ");
    o.close("} ");
    o.close("} ");
    o.line("if (number == TARNWICK_FUNCTION_FULL && free_slot >= 0) ");
    o.open("{ ");
    o.line("tarnwick_functions_out[type][free_slot] = function; ");
    o.line("number = tarnwick_function_number(type, free_slot); ");
    o.close("} ");
    o.line("ReleaseSRWLockExclusive(&tarnwick_function_lock); ");
    o.line("return number; ");
    o.close("} ");
    o.line();
    o.line("static void (*tarnwick_function_of(int type, unsigned long long number))(void) ");
    o.open("{ ");
    o.line("unsigned long slot = (unsigned long) (number & 0xffff); ");
    o.line("void (*function)(void) = NULL; ");
    // A number is accepted only with this process's id, this type and a place from 1 to
    // TARNWICK_FUNCTION_SLOTS. Anything else gives null, which the method answers with
    // ERROR_INVALID_HANDLE.
    o.line("if ((number >> 32) != (GetCurrentProcessId() & 0x7fffffffUL) || ((number >> 16) & 0xffff) != (unsigned long) type + 1 || ");
    o.line("    slot < 1 || slot > TARNWICK_FUNCTION_SLOTS) ");
    o.open("{ ");
    o.line("return NULL; ");
    o.close("} ");
    o.line("AcquireSRWLockShared(&tarnwick_function_lock); ");
    o.line("function = tarnwick_functions_out[type][slot - 1]; ");
    o.line("ReleaseSRWLockShared(&tarnwick_function_lock); ");
    o.line("return function; ");
    o.close("} ");
    o.line();
    for (size_t k = 0; k < model.handed_back.size(); ++k) {
        const CallbackModel& function = model.handed_back[k];
        const std::string result = result_type(idl, function);
        std::string arguments;
        // The wire arguments go back to the DLL's types: handles through tarnwick_handle_in, and
        // contexts by a cast through ULONG_PTR.
        for (size_t i = 0; i < function.parameters.size(); ++i) {
            const CallbackParameter& parameter = function.parameters[i];
            const std::string name = parameter_name(i);
            const std::string cast = "(" + type_text(idl, parameter.type) + ") ";
            std::string argument;
            switch (parameter.crossing) {
            case Crossing::SizedBuffer: argument = cast + name; break;
            case Crossing::Handle: argument = cast + "tarnwick_handle_in(" + name + ")"; break;
            case Crossing::Context: argument = cast + "(ULONG_PTR) " + name; break;
            default: argument = name; break;
            }
            arguments += (i ? ", " : "") + argument;
        }
        const std::string pointer_type =
            result + " (" + convention(function) + "*)(" + c_parameters(idl, function, false) + ")";
        // Each method looks up its function by its own type index k and calls it; a null lookup
        // fails the call without calling anything.
        o.line("HRESULT " + idl.names.server_method_prefix + function.method + " (" + idl.names.this_parameter_text +
               ", " + method_parameters(idl, function, false) + ") ");
        o.open("{ ");
        o.line(result + " (" + convention(function) + "*function)(" + c_parameters(idl, function, false) + ") = (" +
               pointer_type + ") tarnwick_function_of(" + std::to_string(k) + ", tarnwick_function); ");
        o.line("(void) This; ");
        o.line("if (!function) ");
        o.open("{ ");
        o.line("return HRESULT_FROM_WIN32 (ERROR_INVALID_HANDLE); ");
        o.close("} ");
        o.line(std::string(function.returns_value ? "*retval = " : "") + "function(" + arguments + "); ");
        o.line("return S_OK; ");
        o.close("} ");
        o.line();
    }
    return o.text();
}

namespace {

// The caller's trampolines: each calls the DLL's function whose number its
// place holds through the main interface; the same number keeps its place.
std::string wrapper_handed_back_source(Printer& idl) {
    const ApiModel& model = idl.model;
    if (model.handed_back.empty()) return "";
    const ProductNames& names = idl.names;
    const std::string handle = handle_type(idl.settings().reverse_direction);
    Out o;
    o.line("#define TARNWICK_FUNCTION_SLOTS " + std::to_string(FUNCTION_SLOTS));
    o.line("#define TARNWICK_OWN_FUNCTION (1ULL << 63)");
    // Each place holds a function number from the server, and zero marks a free place.
    o.line("static unsigned long long tarnwick_functions_in[" + std::to_string(model.handed_back.size()) +
           "][TARNWICK_FUNCTION_SLOTS];");
    o.line("static SRWLOCK tarnwick_function_lock = SRWLOCK_INIT;");
    o.line();
    for (size_t k = 0; k < model.handed_back.size(); ++k) {
        const CallbackModel& function = model.handed_back[k];
        const std::string result = result_type(idl, function);
        const std::string stem = "tarnwick_call_" + std::to_string(k + 1);
        // names.link_name is the first argument, followed by the function number, &retval and the
        // wire forms of the parameters, in the method's order.
        std::string arguments = names.link_name + ", function";
        if (function.returns_value) arguments += ", &retval";
        for (size_t i = 0; i < function.parameters.size(); ++i) {
            const CallbackParameter& parameter = function.parameters[i];
            const std::string name = parameter_name(i);
            switch (parameter.crossing) {
            case Crossing::SizedBuffer: arguments += ", (unsigned char *) " + name; break;
            case Crossing::Handle:
                // keeps_result_copies selects tarnwick_owned_in for handles. Otherwise the handle
                // is cast through ULONG_PTR to the handle type of the direction.
                arguments += model.keeps_result_copies ? ", tarnwick_owned_in (" + name + ")"
                                                       : ", (" + handle + ")(ULONG_PTR) " + name;
                break;
            case Crossing::Context: arguments += ", tarnwick_context_in ((const void *) " + name + ")"; break;
            default: arguments += ", " + name; break;
            }
        }
        o.line("static " + result + " " + stem + "(int slot" +
               (function.parameters.empty() ? std::string("") : ", " + c_parameters(idl, function)) + ")");
        o.open();
        if (function.returns_value) o.line(result + " retval;");
        o.line("unsigned long long function;");
        o.line("HRESULT result;");
        if (function.returns_value) o.line("memset(&retval, 0, sizeof retval);");
        const std::string give_back = function.returns_value ? "return retval;" : "return;";
        // When init_function fails, the trampoline returns at once, with the zeroed result when
        // there is one.
        o.line("if (!" + names.init_function + "())");
        o.open();
        o.line(give_back);
        o.close();
        for (size_t i = 0; i < function.parameters.size(); ++i) {
            // A context that gets no number fails before any call and sets ERROR_NOT_ENOUGH_QUOTA,
            // because TARNWICK_CONTEXT_FULL maps back to no stored pointer.
            if (function.parameters[i].crossing != Crossing::Context) continue;
            o.line("if (tarnwick_context_in ((const void *) " + parameter_name(i) + ") == TARNWICK_CONTEXT_FULL)");
            o.open();
            o.line("SetLastError(ERROR_NOT_ENOUGH_QUOTA);");
            o.line(give_back);
            o.close();
        }
        o.line("AcquireSRWLockShared(&tarnwick_function_lock);");
        // The slot's number is read under the shared lock; tarnwick_function_in writes it under
        // the exclusive lock.
        o.line("function = tarnwick_functions_in[" + std::to_string(k) + "][slot];");
        o.line("ReleaseSRWLockShared(&tarnwick_function_lock);");
        o.line("if (FAILED (result = " + names.interface_method_prefix + function.method + " (" + arguments + ")))");
        o.open();
        // A failed forward call is passed to tarnwick_failed together with its HRESULT.
        o.line("tarnwick_failed (\"Forward call to a function of the DLL\", result);");
        o.close();
        if (function.returns_value) o.line("return retval;");
        o.close();
        write_trampolines(o, idl, function, stem, "TARNWICK_FUNCTION_SLOTS", FUNCTION_SLOTS, "");
        o.line();
    }
    o.open("static void (*const *const tarnwick_function_trampolines[])(void) = {");
    for (size_t k = 0; k < model.handed_back.size(); ++k) {
        o.line("tarnwick_call_" + std::to_string(k + 1) + "_trampolines" + (k + 1 < model.handed_back.size() ? "," : ""));
    }
    o.close("};");
    o.line();
    // The caller's function for a number of the server: its own again, or
    // the trampoline of the DLL's function, found or taken. A full table
    // gives null with ERROR_NOT_ENOUGH_QUOTA.
    o.line("static void (*tarnwick_function_in(int type, unsigned long long number))(void)");
    o.open();
    o.line("void (*found)(void) = NULL;");
    o.line("int slot, free_slot = -1;");
    // Zero is the null function on both sides. A number with bit 63 set is the caller's own
    // function, so 0x8000000000401000 gives back 0x401000 and uses no place.
    o.line("if (!number)");
    o.open();
    o.line("return NULL;");
    o.close();
    o.line("if (number & TARNWICK_OWN_FUNCTION)");
    o.open();
    o.line("return (void (*)(void)) (ULONG_PTR) (number & ~TARNWICK_OWN_FUNCTION);");
    o.close();
    // The same number reuses its trampoline; otherwise the first free place takes it. Zero is
    // never stored, because it returned above, so zero can mark a free place.
    o.line("AcquireSRWLockExclusive(&tarnwick_function_lock);");
    o.line("for (slot = 0; slot < TARNWICK_FUNCTION_SLOTS && !found; slot++)");
    o.open();
    o.line("if (tarnwick_functions_in[type][slot] == number)");
    o.open();
    o.line("found = tarnwick_function_trampolines[type][slot];");
    o.close();
    o.line("else if (!tarnwick_functions_in[type][slot] && free_slot < 0)");
    o.open();
    o.line("free_slot = slot;");
    o.close();
    o.close();
    o.line("if (!found && free_slot >= 0)");
    o.open();
    o.line("tarnwick_functions_in[type][free_slot] = number;");
    o.line("found = tarnwick_function_trampolines[type][free_slot];");
    o.close();
    o.line("ReleaseSRWLockExclusive(&tarnwick_function_lock);");
    o.line("if (!found)");
    o.open();
    o.line("SetLastError(ERROR_NOT_ENOUGH_QUOTA);");
    o.close();
    o.line("return found;");
    o.close();
    o.line();
    return o.text();
}

}  // namespace

}  // namespace tarnwick

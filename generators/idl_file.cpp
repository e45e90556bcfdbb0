// Writes BUILD\Wrapper_idl\NAME.idl: the interface I<NAME> with one method
// per function of the header and five service methods, then the class
// O<NAME>. The identifiers of an earlier registration are reused, so a
// rebuilt wrapper keeps working with the registered one.
#include "generators/idl_file.h"

#include <string>

#include "emit/printer.h"
#include "generators/build_file.h"
#include "generators/callbacks.h"
#include "generators/generators.h"
#include "generators/memory_services.h"
#include "generators/out.h"

namespace tarnwick {

namespace {

std::string without_braces(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c != '{' && c != '}') result += c;
    }
    return result;
}

std::string identifier(Run& run, const std::string& key_name, bool want_interface) {
    std::string uuid;
    if (find_registered_uuid(run.host.registry, run.settings.reverse_direction, key_name, uuid, want_interface)) {
        return uuid;
    }
    return run.host.uuids.create();
}

}  // namespace

bool find_registered_uuid(const platform::Registry& registry, bool reverse_direction, const std::string& key_name,
                          std::string& uuid_out, bool want_interface) {
    using platform::RootKey;
    const platform::RegistryView view =
        reverse_direction ? platform::RegistryView::Bits64 : platform::RegistryView::Bits32;
    if (want_interface) {
        const std::string interfaces = "SOFTWARE\\Classes\\Interface";
        if (!registry.key_exists(RootKey::LocalMachine, interfaces, view)) return false;
        for (const std::string& subkey : registry.subkeys(RootKey::LocalMachine, interfaces, view)) {
            const std::string key = interfaces + "\\" + subkey;
            for (const std::string& value : registry.value_names(RootKey::LocalMachine, key, view)) {
                const std::optional<std::string> data = registry.read_string(RootKey::LocalMachine, key, value, view);
                if (data && *data == key_name) {
                    uuid_out = without_braces(subkey);
                    return true;
                }
            }
        }
        return false;
    }
    for (const std::string& subkey : registry.subkeys(RootKey::ClassesRoot, "", view)) {
        if (subkey != key_name) continue;
        const std::string key = key_name + "\\CLSID";
        const std::vector<std::string> values = registry.value_names(RootKey::ClassesRoot, key, view);
        if (values.empty()) return false;
        const std::optional<std::string> data = registry.read_string(RootKey::ClassesRoot, key, values.front(), view);
        if (!data) return false;
        uuid_out = without_braces(*data);
        return true;
    }
    return false;
}

namespace {

// The interface and the class; `iid` and `clsid` are their identifiers.
std::string idl_text(Run& run, const ApiModel& model, const std::string& iid, const std::string& clsid) {
    const ProductNames& names = run.names;
    const std::string& name = names.identifier;
    Out o;
    o.line("import \"unknwn.idl\"; ");
    // The methods that take a callback name the callback interface, which
    // follows the declarations of the header's types.
    if (!model.callbacks.empty()) o.line("interface " + names.callback_interface_name + "; ");
    o.open("[ ");
    o.line("object, ");
    o.line("uuid(" + iid + "), ");
    o.line("helpstring(\"" + name + " interface\"), ");
    o.line("pointer_default(ptr) ");
    o.close("] ");
    o.line("interface " + names.interface_name + " : IUnknown ");
    o.open("{ ");
    // The printer starts its first line itself and leaves the last one open.
    report_idl_messages(run.diag, model);
    Printer printer(run.settings, names, model, Dialect::Idl);
    printer.indent_level = static_cast<int8_t>(o.level());
    // A method takes the function's C name: under the header's own name, a
    // macro of the C sources' system headers (objidl.h's IStream_Read of
    // COBJMACROS) would swallow the wrapper's call of the method's macro.
    print_idl_items(printer, o.text(), model.idl_items,
                    PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS | PRINT_C_FUNCTION_NAMES);
    o.end_line();

    // Addresses and heap handles are the server's, so their width follows
    // the server's bitness; sizes stay 32-bit.
    o.line("HRESULT __stdcall PidWatchDog([in] unsigned long pid); ");
    const bool x = run.settings.reverse_direction;
    const std::string address = service_address_type(x);
    ServiceSpelling spelling{"[out, ref] " + address + " *retval",
                             "[in, out, unique, size_is(size)] unsigned char *buffer",
                             "[in] " + address + " addr",
                             "[in] unsigned long size",
                             "",
                             ""};
    // The 32-bit server's FreeHeap has always called its address a handle.
    if (!x) spelling.freed_address = "[in] unsigned long handle";
    for (const MemoryService& service : MEMORY_SERVICES) {
        o.line("HRESULT __stdcall " + names.service_prefix + service.name + "(" +
               service_parameters(service, spelling) + "); ");
    }
    // The methods that call the functions the DLL hands back come last, so
    // that every other method keeps its place.
    o.raw(handed_back_idl_methods(printer));
    o.close("};");
    o.line();
    if (!model.callbacks.empty()) {
        o.raw(callback_interface_idl(printer, identifier(run, names.callback_interface_name, true)));
    }

    o.open("[ ");
    o.line("uuid(" + clsid + "), ");
    o.line("helpstring(\"" + name + " wrapper server\") ");
    o.close("] ");
    o.line(" ");
    o.line("coclass " + names.class_name);
    o.open();
    o.line("interface " + names.interface_name + ";");
    o.close("};");
    return o.text();
}

}  // namespace

void generate_idl_file(Run& run, const ApiModel& model) {
    report_message(run.diag, msg::STARTING_IDL, msg::STARTING_IDL_TEXT, nullptr);

    // The IDL compiler makes C names of the file's name, so the interface
    // description and what is made from it are named by the identifier.
    const std::string& path = run.names.idl_file;
    write_build_file(run, path, "");

    const std::string iid = identifier(run, run.names.interface_name, true);
    const std::string clsid = identifier(run, run.names.program_id, false);
    write_build_file(run, path, idl_text(run, model, iid, clsid));
    if (!run.host.files.read_text(path)) {
        report_message(run.diag, msg::BUILDING_IDL_FAILED, msg::BUILDING_IDL_FAILED_TEXT, nullptr);
    }
}

}  // namespace tarnwick

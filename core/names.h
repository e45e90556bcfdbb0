// The names of one run: folders, files and the identifiers of the generated
// code, worked out from the settings once, before any stage runs. Every
// stage reads them from here; no other file spells a product folder or a
// file-name suffix.
//
// In the comments NAME is the header's base name as the user wrote it (file
// names keep it), ID the same name as a C and IDL identifier (every name in
// generated code, and the files the IDL compiler names after the interface
// description), BUILD the build folder and SUF the server's bitness suffix.
#pragma once

#include <string>
#include <vector>

#include "core/settings.h"

namespace tarnwick {

struct ProductNames {
    // --- Identifiers of the generated code
    std::string identifier;               // ID
    std::string interface_name;           // "I" ID
    std::string class_name;               // "O" ID
    std::string program_id;               // ID SUF ".O" ID ".1"
    std::string service_prefix;           // ID "_": the memory services' functions
    std::string server_method_prefix;     // "O" ID "_"
    std::string this_parameter_text;      // "I" ID " *This"
    std::string link_name;                // ID "_link" (see avoid_header_names)
    std::string interface_method_prefix;  // "I" ID "_"
    // The interface the wrapper implements for the DLL's callbacks.
    std::string callback_interface_name;  // "I" ID "Callbacks"
    std::string init_function;            // ID "_init": the wrapper's connection to the server (see avoid_header_names)
    std::string exit_function;            // ID "_exit"

    // --- Bitness suffixes and the products, as file names
    std::string server_suffix;       // "_32" or "_64": the bitness of the server and the DLL
    std::string wrapper_suffix;      // the bitness of the callers
    std::string server_file_suffix;  // SUF ".exe"
    std::string stub_file_suffix;    // "_stub.dll"
    std::string proxy_file_suffix;   // "_proxy.dll"
    std::string server;              // NAME SUF ".exe"
    std::string wrapper;             // NAME + wrapper_suffix + ".dll"
    std::string stub_module;         // NAME "_stub": LIBRARY of the stub DLL's definitions
    std::string proxy_module;        // NAME "_proxy"
    std::string stub;                // NAME "_stub.dll"
    std::string proxy;               // NAME "_proxy.dll"
    std::string reg_batch;           // NAME "_reg.bat"
    std::string unreg_batch;         // NAME "_unreg.bat"
    std::string setup_name;          // "Wrapper_" NAME "_Setup": the installer's file name
    std::string crossing_text;       // NAME "_crossing.txt": the crossing report
    std::string crossing_page;       // NAME "_crossing.html"

    // --- Folders
    std::string build_dir;    // BUILD: the build path + "Wrapper_" NAME, no closing separator
    std::string product_dir;  // the output path + "Wrapper_" NAME "\\"
    std::string idl_dir;      // BUILD "\\Wrapper_idl\\"
    std::string stub_dir;     // BUILD "\\Wrapper_stub\\"
    std::string proxy_dir;    // BUILD "\\Wrapper_proxy\\"
    std::string server_dir;   // BUILD "\\Wrapper_exe\\"
    std::string wrapper_dir;  // BUILD "\\Wrapper_dll\\"
    std::string reg_dir;      // BUILD "\\Wrapper_reg\\"
    // The steps after the batch files have always named the build folder
    // with a closing backslash, which their command lines keep.
    std::string late_reg_dir;  // BUILD "\\\\Wrapper_reg\\"
    std::string package_dir;   // BUILD "\\\\Wrapper_package\\"

    // --- Files of the build folder
    std::string preprocessed;         // idl_dir NAME ".i"
    std::string preprocessor_errors;  // idl_dir NAME ".err"
    // The system headers of the generated C sources, read for the names
    // they declare (driver/pipeline.h).
    std::string system_view;               // idl_dir NAME "_system.h"
    std::string system_view_preprocessed;  // idl_dir NAME "_system.i"
    std::string system_view_errors;        // idl_dir NAME "_system.err"
    std::string idl_file;             // idl_dir ID ".idl"
    std::string crossing_text_file;   // idl_dir crossing_text
    std::string crossing_page_file;   // idl_dir crossing_page
    // What the IDL compiler makes of idl_file in the stub and proxy folders.
    std::string stub_header;        // stub_dir ID ".h"
    std::string stub_iid_file;      // stub_dir ID "_i.c"
    std::string proxy_header;       // proxy_dir ID ".h"
    std::string proxy_iid_file;     // proxy_dir ID "_i.c"
    std::string stub_proxy_file;    // stub_dir ID "_p.c"
    std::string proxy_proxy_file;   // proxy_dir ID "_p.c"
    // The one source each marshalling DLL compiles, which includes the three.
    std::string stub_unit_file;     // stub_dir ID "_stub.c"
    std::string proxy_unit_file;    // proxy_dir ID "_proxy.c"
    std::string reg_helper_source;  // late_reg_dir NAME "_reg.c"
    std::string reg_helper;         // late_reg_dir NAME "_reg.exe"
    std::string installer_script;   // package_dir NAME ".iss"

    // The products as the copy step takes them from the build folder, in its
    // order; it spells the marshallers' folders "Wrapper_Stub" and
    // "Wrapper_Proxy" (the file system does not care).
    std::vector<std::string> copied_products;
};

inline ProductNames product_names(const RunSettings& settings) {
    const std::string& name = settings.base_name;
    ProductNames names;

    // base_name as a C and IDL identifier: each character outside
    // [A-Za-z0-9_] becomes '_', a leading digit gets a '_' before it ("my
    // lib" and "my-lib" give "my_lib", "7zip" gives "_7zip").
    std::string& id = names.identifier;
    for (char c : name) {
        const bool ascii_alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        id += ascii_alnum || c == '_' ? c : '_';
    }
    if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id.insert(id.begin(), '_');

    names.server_suffix = settings.reverse_direction ? "_64" : "_32";
    names.wrapper_suffix = settings.reverse_direction ? "_32" : "_64";

    names.interface_name = "I" + id;
    names.class_name = "O" + id;
    names.program_id = id + names.server_suffix + ".O" + id + ".1";
    names.service_prefix = id + "_";
    names.server_method_prefix = "O" + id + "_";
    names.this_parameter_text = "I" + id + " *This";
    names.link_name = id + "_link";
    names.interface_method_prefix = "I" + id + "_";
    names.callback_interface_name = "I" + id + "Callbacks";
    names.init_function = id + "_init";
    names.exit_function = id + "_exit";

    names.server_file_suffix = names.server_suffix + ".exe";
    names.stub_file_suffix = "_stub.dll";
    names.proxy_file_suffix = "_proxy.dll";
    names.server = name + names.server_file_suffix;
    names.wrapper = name + names.wrapper_suffix + ".dll";
    names.stub_module = name + "_stub";
    names.proxy_module = name + "_proxy";
    names.stub = name + names.stub_file_suffix;
    names.proxy = name + names.proxy_file_suffix;
    names.reg_batch = name + "_reg.bat";
    names.unreg_batch = name + "_unreg.bat";
    names.setup_name = "Wrapper_" + name + "_Setup";
    names.crossing_text = name + "_crossing.txt";
    names.crossing_page = name + "_crossing.html";

    const auto under = [&name](std::string dir) {
        if (!dir.empty() && dir.back() != '\\') dir += '\\';
        return dir + "Wrapper_" + name;
    };
    names.build_dir = under(settings.build_dir);
    names.product_dir = under(settings.output_dir) + "\\";
    const std::string& build = names.build_dir;
    names.idl_dir = build + "\\Wrapper_idl\\";
    names.stub_dir = build + "\\Wrapper_stub\\";
    names.proxy_dir = build + "\\Wrapper_proxy\\";
    names.server_dir = build + "\\Wrapper_exe\\";
    names.wrapper_dir = build + "\\Wrapper_dll\\";
    names.reg_dir = build + "\\Wrapper_reg\\";
    const std::string late_build = build + "\\";
    names.late_reg_dir = late_build + "\\Wrapper_reg\\";
    names.package_dir = late_build + "\\Wrapper_package\\";

    names.preprocessed = names.idl_dir + name + ".i";
    names.preprocessor_errors = names.idl_dir + name + ".err";
    names.system_view = names.idl_dir + name + "_system.h";
    names.system_view_preprocessed = names.idl_dir + name + "_system.i";
    names.system_view_errors = names.idl_dir + name + "_system.err";
    names.idl_file = names.idl_dir + id + ".idl";
    names.crossing_text_file = names.idl_dir + names.crossing_text;
    names.crossing_page_file = names.idl_dir + names.crossing_page;
    names.stub_header = names.stub_dir + id + ".h";
    names.stub_iid_file = names.stub_dir + id + "_i.c";
    names.proxy_header = names.proxy_dir + id + ".h";
    names.proxy_iid_file = names.proxy_dir + id + "_i.c";
    names.stub_proxy_file = names.stub_dir + id + "_p.c";
    names.proxy_proxy_file = names.proxy_dir + id + "_p.c";
    names.stub_unit_file = names.stub_dir + id + "_stub.c";
    names.proxy_unit_file = names.proxy_dir + id + "_proxy.c";
    names.reg_helper_source = names.late_reg_dir + name + "_reg.c";
    names.reg_helper = names.late_reg_dir + name + "_reg.exe";
    names.installer_script = names.package_dir + name + ".iss";

    names.copied_products = {
        late_build + "\\Wrapper_Stub\\" + names.stub,  late_build + "\\Wrapper_Proxy\\" + names.proxy,
        late_build + "\\Wrapper_exe\\" + names.server, late_build + "\\Wrapper_dll\\" + names.wrapper,
        names.late_reg_dir + names.reg_batch,          names.late_reg_dir + names.unreg_batch,
        late_build + "\\Wrapper_idl\\" + names.crossing_text,
        late_build + "\\Wrapper_idl\\" + names.crossing_page,
    };
    return names;
}

// The wrapper's own identifiers move into the reserved "tarnwick_" space
// where the header or the C sources' system headers already use them ("int
// hackrf_init(void);" beside the wrapper's ID "_init"); `is_used` tells
// whether either spells a name. So does the interface with the names made
// of its name: a header named Uri.h would otherwise meet urlmon.h's IUri,
// whose guard keeps the interface header's IUri out. The others keep their
// names.
template <typename IsUsed>
void avoid_header_names(ProductNames& names, const IsUsed& is_used) {
    for (std::string* name : {&names.init_function, &names.exit_function, &names.link_name}) {
        while (is_used(*name)) *name = "tarnwick_" + *name;
    }
    std::string id = names.identifier;
    while (is_used("I" + id) || is_used("I" + id + "Callbacks")) id = "tarnwick_" + id;
    names.interface_name = "I" + id;
    names.this_parameter_text = "I" + id + " *This";
    names.interface_method_prefix = "I" + id + "_";
    names.callback_interface_name = "I" + id + "Callbacks";
}

}  // namespace tarnwick

// The two marshalling DLLs: the stub of the server's bitness and the proxy
// of the callers' bitness, both built from the same interface description.
#include <string>

#include "core/runner.h"
#include "generators/build_command.h"
#include "generators/build_file.h"
#include "generators/generators.h"
#include "generators/out.h"
#include "generators/version_resource.h"

namespace tarnwick {

namespace {

enum class Marshaller { Stub, Proxy };

// What the interface and C compilers of one bitness are given.
struct MarshallerTools {
    std::string compiler_includes;
    const char* idl_switches;
};

MarshallerTools marshaller_tools(const Toolchain& tools, bool is_64) {
    if (is_64) {
        return {tools.vc_include_flag + " " + tools.sdk_include64_flags, "/Os /nologo /server none /amd64 /out \""};
    }
    return {tools.sdk_include32_flags + " " + tools.vc_include_flag, "/Os /nologo /client none /win32 /out \""};
}

// The stub is built without debug information, the proxy with it; the
// 64-bit proxy also names the default packing.
std::string compiler_flags(Marshaller which, bool is_64) {
    if (which == Marshaller::Stub) return "/MT /DWIN32 /D_WINDOWS /D_NDEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL";
    return std::string("/MT /DWIN32 /D_WINDOWS /Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL") +
           (is_64 ? " /Zp8" : "");
}

// The 32-bit linker takes its machine from the objects. OLE Automation
// brings the wire forms of BSTR and VARIANT, which the header's types may
// use (shlwapi.h's StrRetToBSTR).
std::string link_options(bool is_64) {
    return std::string("rpcrt4.lib rpcns4.lib kernel32.lib uuid.lib oleaut32.lib /subsystem:windows ") +
           (is_64 ? "/machine:x64 /DLL" : "/DLL");
}

// The stub runs in the server's process, the proxy in the callers'.
bool marshaller_is_64(const RunSettings& s, Marshaller which) {
    return which == Marshaller::Stub ? s.reverse_direction : !s.reverse_direction;
}

// The first half: the IDL compiler writes NAME.h, NAME_i.c, NAME_p.c and
// dlldata.c into the side's folder, which is all the server (stub side) or
// the wrapper DLL (proxy side) needs of it.
void compile_interface(Run& run, Marshaller which) {
    const Toolchain& t = run.tools;
    const bool stub = which == Marshaller::Stub;
    const bool is_64 = marshaller_is_64(run.settings, which);
    const MarshallerTools b = marshaller_tools(t, is_64);
    const ProductNames& names = run.names;

    report_message(run.diag, stub ? msg::STARTING_STUB : msg::STARTING_PROXY,
                   stub ? msg::STARTING_STUB_TEXT : msg::STARTING_PROXY_TEXT, nullptr);
    const std::string& dir = stub ? names.stub_dir : names.proxy_dir;
    delete_file(run, dir + (stub ? names.stub : names.proxy));
    run_command(run, "mkdir \"" + dir + "\" 2>nul");

    // The proxy's interface compiler always gets the 32-bit include options.
    const std::string& idl_includes = (stub && is_64) ? t.sdk_include64_flags : t.sdk_include32_flags;
    run_command(run, t.midl_command + b.idl_switches + dir + "\\\" " + idl_includes + " \"" + names.idl_file + "\"");
}

// The DLL's one translation unit: the IDL compiler's proxy source, its list
// of proxy files and the interface identifiers share their system headers,
// which most of a compile is spent reading, so they compile once rather
// than three times. The proxy source's two macros come first, with the
// headers, because USE_STUBLESS_PROXY shapes rpcproxy.h's proxy header for
// the whole unit; the precompiled headers of the stand-in compiler take the
// leading system includes as they stand.
std::string marshaller_unit(const std::string& dir, const std::string& proxy_file, const std::string& iid_file) {
    Out o;
    o.line("#define __midl_proxy");
    o.line("#include <objbase.h>");
    o.line("#define USE_STUBLESS_PROXY");
    o.line("#include <rpcproxy.h>");
    o.line("#include \"" + proxy_file.substr(dir.size()) + "\"");
    o.line("#include \"dlldata.c\"");
    o.line("#include \"" + iid_file.substr(dir.size()) + "\"");
    return o.text();
}

// The second half: the resources, the compile and the link of the DLL.
void build_marshaller(Run& run, Marshaller which) {
    const RunSettings& s = run.settings;
    const Toolchain& t = run.tools;
    const bool stub = which == Marshaller::Stub;
    const bool is_64 = marshaller_is_64(s, which);
    const MarshallerTools b = marshaller_tools(t, is_64);
    const BitnessTools bits = tools_for(t, is_64);
    const std::string& name = s.base_name;
    const ProductNames& names = run.names;
    const std::string& dir = stub ? names.stub_dir : names.proxy_dir;
    const std::string product = dir + (stub ? names.stub : names.proxy);

    const std::string description = (stub ? "stub dll for " : "proxy dll for ") + s.header_file_name;
    if (stub) {
        write_version_rc(run, dir + "version.rc", description, true);
    } else {
        write_def_file(run, dir + name + ".def", false);
        write_version_rc(run, dir + "version.rc", description, true);
    }
    run_command(run, resource_command(t, is_64, dir + "version.rc"));
    if (stub) write_def_file(run, dir + name + ".def", true);
    const std::string& unit = stub ? names.stub_unit_file : names.proxy_unit_file;
    write_build_file(run, unit,
                     marshaller_unit(dir, stub ? names.stub_proxy_file : names.proxy_proxy_file,
                                     stub ? names.stub_iid_file : names.proxy_iid_file));

    ClCommand command;
    command.compiler = bits.compiler;
    command.inputs = {unit, dir + "version.res", dir + name + ".def"};
    command.object_dir = dir;
    command.includes = b.compiler_includes;
    command.compiler_flags = compiler_flags(which, is_64);
    command.link = link_options(is_64);
    command.library_paths = bits.sdk_libpath + " " + bits.vc_libpath;
    command.output = product;
    run_command(run, command.text());

    if (!run.host.files.exists(product)) {
        if (stub) report_message(run.diag, msg::BUILDING_STUB_FAILED, msg::BUILDING_STUB_FAILED_TEXT, nullptr);
        report_message(run.diag, msg::BUILDING_PROXY_FAILED, msg::BUILDING_PROXY_FAILED_TEXT, nullptr);
    }
}

}  // namespace

void generate_stub_dll(Run& run) {
    generate_stub_interface(run);
    build_stub_dll(run);
}

void generate_stub_interface(Run& run) { compile_interface(run, Marshaller::Stub); }

void build_stub_dll(Run& run) { build_marshaller(run, Marshaller::Stub); }

void generate_proxy_dll(Run& run) {
    generate_proxy_interface(run);
    build_proxy_dll(run);
}

void generate_proxy_interface(Run& run) { compile_interface(run, Marshaller::Proxy); }

void build_proxy_dll(Run& run) { build_marshaller(run, Marshaller::Proxy); }

}  // namespace tarnwick

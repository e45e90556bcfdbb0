/*
 * Builds the text of a Windows version-resource script and of a module-definition file for the
 * marshalling DLLs, and writes each through the run's file host. Both writers go through one
 * helper, which reports CANNOT_OPEN_FILE when the host refuses the write.
 */
#include "generators/version_resource.h"

#include "generators/out.h"

namespace tarnwick {

namespace {

// A fixed year keeps the script byte-identical from run to run.
constexpr const char* COPYRIGHT_YEAR = "2026";

void write_or_fail(Run& run, const std::string& path, const std::string& text) {
    // A false from write_text is only reported here; nothing is retried.
    if (!run.host.files.write_text(path, text)) {
        report_message(run.diag, msg::CANNOT_OPEN_FILE, msg::CANNOT_OPEN_FILE_TEXT, nullptr);
    }
}

}  // namespace

std::string version_rc_text(const std::string& name, const std::string& description, bool is_dll) {
    Out o;
    o.line("#include <windows.h> ");
    o.line("1 VERSIONINFO ");
    o.line("FILEVERSION 1, 0, 0, 0 ");
    o.line("PRODUCTVERSION 1, 0, 0, 0 ");
    o.line("FILEFLAGSMASK 0 ");
    o.line("FILEOS VOS__WINDOWS32");
    o.line(is_dll ? "FILETYPE VFT_DLL" : "FILETYPE VFT_APP");
    o.open("{ ");
    o.line("BLOCK \"VarFileInfo\" ");
    o.open("{ ");
    // 0x0409 and 1252 (hex 04E4) must match the StringFileInfo block key "040904E4" below:
    // language first, then code page.
    o.line("VALUE \"Translation\", 0x0409, 1252 ");
    o.close("} ");
    o.line("BLOCK \"StringFileInfo\" ");
    o.open("{ ");
    o.line("BLOCK \"040904E4\" ");
    o.open("{ ");
    o.line("VALUE \"CompanyName\", \" Orvane \\0\" ");
    // The C++ "\\0" puts a literal backslash-zero into the script, which the resource compiler
    // reads as each string's terminating NUL.
    o.line("VALUE \"FileDescription\", \"" + description + "\\0\" ");
    o.line("VALUE \"FileVersion\", \" 1.0 \\0\"");
    o.line("VALUE \"InternalName\", \"" + name + "\\0\"");
    o.line(std::string("VALUE \"LegalCopyright\", \" Copyright (C) ") + COPYRIGHT_YEAR + " Orvane \\0\"");
    o.line("VALUE \"OriginalFilename\",\"" + name + ".exe\\0\"");
    o.line("VALUE \"ProductName\",\"" + name + "\\0\"");
    o.line("VALUE \"ProductVersion\", \" 1.0 \\0\"");
    o.close("} ");
    o.close("} ");
    o.close("} ");
    return o.text();
}

void write_version_rc(Run& run, const std::string& path, const std::string& description, bool is_dll) {
    // The product name is always the run's base name, whichever DLL the description belongs to.
    write_or_fail(run, path, version_rc_text(run.settings.base_name, description, is_dll));
}

// For example, "zlib1.dll" stays bare but "my-lib" becomes "\"my-lib\"". An empty module name
// comes back empty and unquoted.
std::string def_library_name(const std::string& module) {
    for (char c : module) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.';
        if (!plain) return "\"" + module + "\"";
    }
    return module;
}

std::string marshaller_definitions(const std::string& module) {
    Out o;
    o.line("LIBRARY " + def_library_name(module));
    o.line("EXPORTS ");
    // PRIVATE keeps each entry point out of the import library, so they are reached only by
    // GetProcAddress.
    o.line("DllGetClassObject   PRIVATE ");
    o.line("DllCanUnloadNow     PRIVATE ");
    o.line("GetProxyDllInfo     PRIVATE ");
    o.line("DllRegisterServer   PRIVATE ");
    o.line("DllUnregisterServer PRIVATE ");
    return o.text();
}

void write_def_file(Run& run, const std::string& path, bool is_stub) {
    write_or_fail(run, path, marshaller_definitions(is_stub ? run.names.stub_module : run.names.proxy_module));
}

}  // namespace tarnwick

#include "generators/version_resource.h"

namespace tarnwick {

namespace {

// A fixed year keeps the script byte-identical from run to run.
constexpr const char* COPYRIGHT_YEAR = "2026";

void write_or_fail(Run& run, const std::string& path, const std::string& text) {
    if (!run.host.files.write_text(path, text)) {
        report_message(run.diag, msg::CANNOT_OPEN_FILE, msg::CANNOT_OPEN_FILE_TEXT, nullptr);
    }
}

}  // namespace

int write_version_rc(Run& run, const std::string& path, const std::string& description, bool is_dll) {
    const std::string& name = run.settings.base_name;
    std::string text;
    text += "#include <windows.h> \n";
    text += "1 VERSIONINFO \n";
    text += "FILEVERSION 1, 0, 0, 0 \n";
    text += "PRODUCTVERSION 1, 0, 0, 0 \n";
    text += "FILEFLAGSMASK 0 \n";
    text += "FILEOS VOS__WINDOWS32\n";
    text += is_dll ? "FILETYPE VFT_DLL\n" : "FILETYPE VFT_APP\n";
    text += "{ \n";
    text += "  BLOCK \"VarFileInfo\" \n";
    text += "  { \n";
    text += "    VALUE \"Translation\", 0x0409, 1252 \n";
    text += "  } \n";
    text += "  BLOCK \"StringFileInfo\" \n";
    text += "  { \n";
    text += "    BLOCK \"040904E4\" \n";
    text += "    { \n";
    text += "      VALUE \"CompanyName\", \" Orvane \\0\" \n";
    text += "      VALUE \"FileDescription\", \"" + description + "\\0\" \n";
    text += "      VALUE \"FileVersion\", \" 1.0 \\0\"\n";
    text += "      VALUE \"InternalName\", \"" + name + "\\0\"\n";
    text += std::string("      VALUE \"LegalCopyright\", \" Copyright (C) ") + COPYRIGHT_YEAR + " Orvane \\0\"\n";
    text += "      VALUE \"OriginalFilename\",\"" + name + ".exe\\0\"\n";
    text += "      VALUE \"ProductName\",\"" + name + "\\0\"\n";
    text += "      VALUE \"ProductVersion\", \" 1.0 \\0\"\n";
    text += "    } \n";
    text += "  } \n";
    text += "} \n";
    write_or_fail(run, path, text);
    return 0;
}

std::string def_library_name(const std::string& module) {
    for (char c : module) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.';
        if (!plain) return "\"" + module + "\"";
    }
    return module;
}

int write_def_file(Run& run, const std::string& path, bool is_stub) {
    std::string text;
    text += "LIBRARY " + def_library_name(run.settings.base_name + "_" + (is_stub ? "stub" : "proxy")) + "\n";
    text += "EXPORTS \n";
    text += "DllGetClassObject   PRIVATE \n";
    text += "DllCanUnloadNow     PRIVATE \n";
    text += "GetProxyDllInfo     PRIVATE \n";
    text += "DllRegisterServer   PRIVATE \n";
    text += "DllUnregisterServer PRIVATE \n";
    write_or_fail(run, path, text);
    return 0;
}

}  // namespace tarnwick

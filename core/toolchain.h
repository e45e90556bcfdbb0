// Command prefixes and option texts of the build tools, found once per run.
#pragma once

#include <string>

namespace tarnwick {

struct Toolchain {
    std::string tool_install_dir;
    std::string tool_install_dir_escaped;  // backslashes doubled
    std::string tool_install_dir_quoted;   // "\"" + escaped + "\""
    // compose_tool_path drops its last three characters to reach the root folder that holds
    // Common7\IDE, so it must end in a three-character folder name.
    std::string vc_dir;
    // Callers append options right after it ("/nologo ..."), so the text must end where an option
    // can follow.
    std::string cl32_command;
    std::string cl64_command;
    std::string lib_command;
    std::string dumpbin_command;
    std::string vc_include_flag;
    std::string vc_libpath32_flag;
    std::string vc_libpath64_flag;
    std::string sdk_dir;
    std::string sdk64_dir;
    std::string sdk_include32_flags;
    std::string sdk_include64_flags;
    std::string sdk_libpath32_flags;
    std::string sdk_libpath64_flags;
    std::string rc_command;
    std::string midl_command;
    std::string sdk_bin_dir;
    // "noinno" means no installer compiler was found; has_installer tests for it, and the package
    // step is then skipped.
    std::string installer_dir = "noinno";
    std::string installer_compiler;

    bool has_installer() const { return installer_dir != "noinno"; }
};

}  // namespace tarnwick

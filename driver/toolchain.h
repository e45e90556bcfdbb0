// Command prefixes and option texts of the build tools, found once per run.
#pragma once

#include <string>

namespace tarnwick {

struct Toolchain {
    std::string tool_install_dir;
    std::string tool_install_dir_escaped;  // backslashes doubled
    std::string tool_install_dir_quoted;   // "\"" + escaped + "\""
    std::string vc_dir;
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
    std::string installer_dir = "noinno";
    std::string installer_compiler;

    bool has_installer() const { return installer_dir != "noinno"; }
};

struct Run;

// Fills run.tools for this host and prints the detection lines. Returns 1
// when a compiler and an SDK were found, 0 after printing why not.
int discover_toolchain(Run& run);

// The two host branches of discover_toolchain, callable on any host so that
// either can be driven through a fake registry, shell and file system.
// Windows: Visual Studio 2010 to 2022 and a Windows SDK. POSIX: the mingw-w64
// cross toolchain behind the stand-in tools in <tool_install_dir>/bin/.
int discover_windows_toolchain(Run& run);
int discover_posix_toolchain(Run& run);

// Asks the Visual Studio locator for the installation path and version.
// `version` carries the version range in ("" for the latest installation)
// and the installation version out. 1 when both values were read, else 0.
int query_vswhere(Run& run, std::string& installation_path, std::string& version);

}  // namespace tarnwick

#include "driver/toolchain_discovery.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "core/run.h"
#include "core/runner.h"

namespace tarnwick {

namespace {

using platform::RegistryView;
using platform::RootKey;

constexpr const char* OWN_INSTALLATION_KEY = "Software\\Wow6432Node\\Orvane\\Tarnwick";
constexpr const char* INNO_SETUP_KEY =
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Inno Setup 5_is1";
// Must stay equal to the default of Toolchain::installer_dir, because has_installer compares
// against this exact text.
constexpr const char* NO_INSTALLER = "noinno";

constexpr const char* NO_COMPILER_LINE =
    "  No supported Visual C++ compiler detected, install VisualStudio Community 2019, 2017, 2015 or Express "
    "Edition 2013, 2012 or 2010!\n";
constexpr const char* NO_SDK_LINE =
    "  No Windows SDK detected, install Windows SDK 7.1 for VisualStudio 2010 or Windows SDK 10 for VisualStudio "
    "2015, 2017 or 2019!\n";

// Every lookup reads below LocalMachine through the default registry view, and an absent value
// comes back as nullopt.
std::optional<std::string> read_registry(Run& run, const char* key, const char* name) {
    return run.host.registry.read_string(RootKey::LocalMachine, key, name, RegistryView::Default);
}

// A registry value counts as found only when it holds some text: an empty
// directory value would turn every tool path into a path below the root.
std::optional<std::string> read_registry_text(Run& run, const char* key, const char* name) {
    std::optional<std::string> value = read_registry(run, key, name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Both helpers take a copy and run the in-place routine on it, so the caller's string stays as it
// was and the result can be used inline.
std::string escaped(std::string text) {
    escape_backslashes(text);
    return text;
}

std::string quoted(std::string text) {
    quote_path_components(text);
    return text;
}

// The folder of Tarnwick's own data (the stand-in tools, the COM library,
// the pictures): the one the installation entry names, else the one beside
// the program, so that a copy unpacked anywhere runs with its own files. An
// entry that names a missing folder is kept only when there is no folder
// beside the program either, and the tools then say what is missing.
std::optional<std::string> own_installation(Run& run) {
    // A registry entry wins only when its folder exists now.
    std::optional<std::string> named = read_registry(run, OWN_INSTALLATION_KEY, "Installpath");
    if (named && run.host.files.is_directory(*named)) return named;
    std::optional<std::string> beside_program =
        platform::data_directory_beside_program(run.host.environment, run.host.files);
    // Order of fallbacks: if the entry names a folder that is gone and no data folder sits beside
    // the program, the stale entry is still returned; with neither, nullopt leads to the
    // "re-install" message.
    return beside_program ? beside_program : named;
}

int read_own_installation(Run& run, Toolchain& tools) {
    std::optional<std::string> install = own_installation(run);
    if (!install) {
        console_print(run.diag, "  Registry entries corrupted, re-install tool!\n");
        return 0;
    }
    tools.tool_install_dir = *install;
    tools.tool_install_dir_escaped = escaped(*install);
    // The quoted form wraps the escaped form in double quotes, so it is only right after
    // tool_install_dir_escaped has been set.
    tools.tool_install_dir_quoted = "\"" + tools.tool_install_dir_escaped + "\"";
    return 1;
}

void find_inno_setup(Run& run, Toolchain& tools) {
    // An empty InstallLocation counts as not installed, the same as a missing one.
    std::optional<std::string> location = read_registry_text(run, INNO_SETUP_KEY, "InstallLocation");
    if (!location) {
        // Resetting both fields keeps has_installer() false and leaves no compiler path behind.
        tools.installer_dir = NO_INSTALLER;
        tools.installer_compiler.clear();
        return;
    }
    console_print(run.diag, "  Detected InnoSetup 5 installation\n");
    tools.installer_dir = *location;
    // Only the folder is quoted; the program name is appended after it.
    tools.installer_compiler = quoted(*location) + "\\Compil32.exe";
}

// --- Windows: Visual Studio and the Windows SDK ------------------------------

enum class Compiler { Vs2010, Vs2012, Vs2013, Vs2015, Vs2017Registry, Locator };

// Tool paths below VC, each ending in the blank that separates the options.
struct CompilerLayout {
    // The tool paths end in a blank so that options can follow at once; the libpath entries have
    // none, because fill_compiler_fields closes them inside quotes.
    const char* cl64;
    const char* cl32;
    const char* lib;
    const char* dumpbin;
    const char* libpath64;
    const char* libpath32;
};

// 2010 and 2012 differ only in the 64-bit compiler folder (amd64 against x86_amd64); 2013 and 2015
// reuse the 2012 layout.
const CompilerLayout LAYOUT_2010 = {"\\bin\\amd64\\cl.exe ", "\\bin\\cl.exe ",    "\\bin\\lib.exe ",
                                    "\\bin\\dumpbin.exe ",  "\\lib\\amd64",       "\\lib"};
const CompilerLayout LAYOUT_2012 = {"\\bin\\x86_amd64\\cl.exe ", "\\bin\\cl.exe ", "\\bin\\lib.exe ",
                                    "\\bin\\dumpbin.exe ",       "\\lib\\amd64",   "\\lib"};
// Applied below VC\Tools\MSVC\<version>; lib and dumpbin always come from the x86-hosted x86
// folder.
const CompilerLayout LAYOUT_2017 = {"\\bin\\Hostx64\\x64\\cl.exe ",      "\\bin\\Hostx86\\x86\\cl.exe ",
                                    "\\bin\\Hostx86\\x86\\lib.exe ",     "\\bin\\Hostx86\\x86\\dumpbin.exe ",
                                    "\\lib\\x64",                        "\\lib\\x86"};

struct RegistryEntry {
    // Compared with run.settings.toolset; a setting of 0 accepts any entry.
    int toolset;
    const char* key;
    const char* value;
    Compiler compiler;
    const char* detection_line;
    // Null for 2017, whose value names the installation rather than VC.
    const CompilerLayout* layout;
    const char* not_installed_line;
};

// Newest first: automatic selection takes the first entry found.
const RegistryEntry REGISTRY_ENTRIES[] = {
    {5, "Software\\Wow6432Node\\Microsoft\\VisualStudio\\SxS\\VS7", "15.0", Compiler::Vs2017Registry,
     "  Detected VisualStudio 2017 installation, using Visual C++ 14.1 compiler\n", nullptr,
     "  Selected tool set VisualStudio 2017 not installed!\n"},
    {4, "Software\\Wow6432Node\\Microsoft\\VisualStudio\\14.0\\Setup\\VC", "ProductDir", Compiler::Vs2015,
     "  Detected VisualStudio 2015 installation, using Visual C++ 14.0 compiler\n", &LAYOUT_2012,
     "  Selected tool set VisualStudio 2015 not installed!\n"},
    {3, "Software\\Wow6432Node\\Microsoft\\VisualStudio\\12.0\\Setup\\VC", "ProductDir", Compiler::Vs2013,
     "  Detected VisualStudio 2013 installation, using Visual C++ 12.0 compiler\n", &LAYOUT_2012,
     "  Selected tool set VisualStudio 2013 not installed!\n"},
    {2, "Software\\Wow6432Node\\Microsoft\\VisualStudio\\11.0\\Setup\\VC", "ProductDir", Compiler::Vs2012,
     "  Detected VisualStudio 2012 installation, using Visual C++ 11.0 compiler\n", &LAYOUT_2012,
     "  Selected tool set VisualStudio 2012 not installed!\n"},
    {1, "Software\\Wow6432Node\\Microsoft\\VisualStudio\\10.0\\Setup\\VC", "ProductDir", Compiler::Vs2010,
     "  Detected VisualStudio 2010 installation, using Visual C++ 10.0 compiler\n", &LAYOUT_2010,
     "  Selected tool set VisualStudio 2010 not installed!\n"},
};

// Commands are built from the quoted VC folder, while the /I and /LIBPATH flags put the escaped
// folder inside their own double quotes.
void fill_compiler_fields(Toolchain& tools, const std::string& vc, const CompilerLayout& layout) {
    const std::string vc_quoted = quoted(vc);
    const std::string vc_escaped = escaped(vc);
    tools.vc_dir = vc;
    tools.cl64_command = vc_quoted + layout.cl64;
    tools.cl32_command = vc_quoted + layout.cl32;
    tools.lib_command = vc_quoted + layout.lib;
    tools.dumpbin_command = vc_quoted + layout.dumpbin;
    tools.vc_include_flag = "/I \"" + vc_escaped + "\\include\"";
    tools.vc_libpath64_flag = "/LIBPATH:\"" + vc_escaped + layout.libpath64 + "\"";
    tools.vc_libpath32_flag = "/LIBPATH:\"" + vc_escaped + layout.libpath32 + "\"";
}

// Visual Studio 2017 and later: VC lies below the installation directory, in
// the folder named by the installation's default tools version. `separator`
// is "" for the registry value (which ends in a backslash) and "\\" for the
// locator's path (which does not). Returns 0 after printing the failure.
int fill_compiler_from_installation(Run& run, Toolchain& tools, const std::string& installation, const char* separator,
                                    std::string& setup_call) {
    // The '&' chains vcvars32.bat before whatever command follows; this prefix later reaches only
    // the midl command.
    setup_call = quoted(installation) + separator + "VC\\Auxiliary\\Build\\vcvars32.bat & ";
    const std::string version_file =
        installation + separator + "VC\\Auxiliary\\Build\\Microsoft.VCToolsVersion.default.txt";
    std::optional<std::string> content = run.host.files.read_text(version_file);
    if (!content) {
        // The error text tells apart a version file that exists but cannot be read (EACCES) from
        // one that is absent (ENOENT).
        const int error = run.host.files.exists(version_file) ? EACCES : ENOENT;
        console_print(run.diag, "VC tool version not found, %s!\n", std::strerror(error));
        return 0;
    }
    const char* const blanks = " \t\r\n\v\f";
    // Only the first blank-separated word counts: content "14.16.27023\r\n" gives start 0 and end
    // 11, so the tools folder is VC\Tools\MSVC\14.16.27023.
    const size_t start = content->find_first_not_of(blanks);
    if (start == std::string::npos) {
        // An empty version file names no tools folder at all.
        console_print(run.diag, "VC tool version not found, %s!\n", std::strerror(ENODATA));
        return 0;
    }
    const size_t end = content->find_first_of(blanks, start);
    // With no blank after the word, substr(start, npos) takes the rest of the file.
    const std::string tools_version = content->substr(start, end == std::string::npos ? end : end - start);
    fill_compiler_fields(tools, installation + separator + "VC\\Tools\\MSVC\\" + tools_version, LAYOUT_2017);
    return 1;
}

int fill_compiler_from_locator(Run& run, Toolchain& tools, const std::string& installation, const std::string& version,
                               std::string& setup_call) {
    // Only the version read back decides which line is printed: text starting with "17" is
    // reported as 2022, and any other text as 2019.
    if (version.compare(0, 2, "17") == 0) {
        console_print(run.diag, "  Detected VisualStudio 2022 installation, using Visual C++ 17.0 compiler\n");
    } else {
        console_print(run.diag, "  Detected VisualStudio 2019 installation, using Visual C++ 16.0 compiler\n");
    }
    return fill_compiler_from_installation(run, tools, installation, "\\", setup_call);
}

int fill_compiler_from_registry(Run& run, Toolchain& tools, const RegistryEntry& entry, const std::string& directory,
                                std::string& setup_call) {
    console_print(run.diag, "%s", entry.detection_line);
    // A null layout marks the 2017 registry value, which names the installation and ends in a
    // backslash, hence the empty separator.
    if (!entry.layout) return fill_compiler_from_installation(run, tools, directory, "", setup_call);
    fill_compiler_fields(tools, directory, *entry.layout);
    return 1;
}

void fill_sdk_tools(Toolchain& tools, const std::string& sdk, const std::string& tool_dir,
                    const std::string& setup_call) {
    const std::string sdk_quoted = quoted(sdk);
    // rc and sdk_bin_dir stay free of the setup call; only midl runs after vcvars32.bat, and for
    // compilers before 2017 setup_call is empty.
    tools.rc_command = sdk_quoted + tool_dir + "\\rc.exe ";
    tools.midl_command = setup_call + sdk_quoted + tool_dir + "\\midl.exe ";
    tools.sdk_bin_dir = sdk_quoted + tool_dir + " ";
}

// Needs both v7.0A for 32-bit and v7.1 for 64-bit; if either is missing it returns 0 before
// writing any field, and the caller prints NO_SDK_LINE.
int find_sdk_7(Run& run, Toolchain& tools, const std::string& setup_call) {
    std::optional<std::string> sdk =
        read_registry_text(run, "Software\\Wow6432Node\\Microsoft\\Microsoft SDKs\\Windows\\v7.0A", "InstallationFolder");
    std::optional<std::string> sdk64 =
        read_registry_text(run, "Software\\Wow6432Node\\Microsoft\\Microsoft SDKs\\Windows\\v7.1", "InstallationFolder");
    if (!sdk || !sdk64) return 0;
    const std::string s = escaped(*sdk);
    const std::string s64 = escaped(*sdk64);
    tools.sdk_include32_flags = "/I \"" + s + "\\Include\"";
    tools.sdk_include64_flags = "/I \"" + s64 + "\\Include\"";
    tools.sdk_libpath32_flags = "/LIBPATH:\"" + s + "\\Lib\"";
    tools.sdk_libpath64_flags = "/LIBPATH:\"" + s64 + "\\Lib\\x64\"";
    tools.sdk_dir = *sdk;
    tools.sdk64_dir = *sdk64;
    fill_sdk_tools(tools, *sdk, "\\bin", setup_call);
    return 1;
}

// Windows SDK 8.0 (library folder "win8") and 8.1 ("winv6.3").
int find_sdk_8(Run& run, Toolchain& tools, const char* key, const char* library_folder, const std::string& setup_call) {
    std::optional<std::string> sdk = read_registry_text(run, key, "InstallationFolder");
    if (!sdk) return 0;
    const std::string s = escaped(*sdk);
    // The 8.x SDKs share one include set for both widths; only the library folder's um\x86 or
    // um\x64 tail differs.
    tools.sdk_include32_flags = "/I \"" + s + "\\Include\\um\" /I \"" + s + "\\Include\\shared\"";
    tools.sdk_include64_flags = tools.sdk_include32_flags;
    tools.sdk_libpath32_flags = "/LIBPATH:\"" + s + "\\Lib\\" + library_folder + "\\um\\x86\"";
    tools.sdk_libpath64_flags = "/LIBPATH:\"" + s + "\\Lib\\" + library_folder + "\\um\\x64\"";
    tools.sdk_dir = *sdk;
    tools.sdk64_dir = *sdk;
    fill_sdk_tools(tools, *sdk, "\\bin\\x86", setup_call);
    return 1;
}

int find_sdk_10(Run& run, Toolchain& tools, const std::string& setup_call) {
    const char* key = "Software\\Wow6432Node\\Microsoft\\Microsoft SDKs\\Windows\\v10.0";
    std::optional<std::string> sdk = read_registry_text(run, key, "InstallationFolder");
    std::optional<std::string> product_version = read_registry_text(run, key, "ProductVersion");
    if (!sdk || !product_version) return 0;
    std::string v = *product_version;
    // Makes the version four-part: "10.0.19041" becomes "10.0.19041.0", while "10.0.19041.0" stays
    // as it is.
    if (v.size() < 2 || v.compare(v.size() - 2, 2, ".0") != 0) v += ".0";
    // From 10.0.15063 on the tools live in one folder per SDK version.
    const bool new_layout = v.compare(0, 5, "10.0.") == 0 && std::strncmp(v.c_str() + 5, "14393", 5) > 0;
    if (new_layout) console_print(run.diag, "  Windows SDK above 10.0.14393.x detected, using new bin layout\n");
    const std::string s = escaped(*sdk);
    tools.sdk_include32_flags = "/I \"" + s + "\\Include\\" + v + "\\um\" /I \"" + s + "\\Include\\" + v +
                                "\\ucrt\" /I \"" + s + "\\Include\\" + v + "\\shared\"";
    tools.sdk_include64_flags = tools.sdk_include32_flags;
    tools.sdk_libpath32_flags =
        "/LIBPATH:\"" + s + "\\Lib\\" + v + "\\um\\x86\" /LIBPATH:\"" + s + "\\Lib\\" + v + "\\ucrt\\x86\"";
    tools.sdk_libpath64_flags =
        "/LIBPATH:\"" + s + "\\Lib\\" + v + "\\um\\x64\" /LIBPATH:\"" + s + "\\Lib\\" + v + "\\ucrt\\x64\"";
    tools.sdk_dir = *sdk;
    tools.sdk64_dir = *sdk;
    // The new layout adds the version folder, for example bin\10.0.19041.0\x86 instead of bin\x86.
    fill_sdk_tools(tools, *sdk, new_layout ? "\\bin\\" + v + "\\x86" : std::string("\\bin\\x86"), setup_call);
    return 1;
}

int find_windows_sdk(Run& run, Toolchain& tools, Compiler compiler, const std::string& setup_call) {
    switch (compiler) {
    case Compiler::Vs2010:
        return find_sdk_7(run, tools, setup_call);
    case Compiler::Vs2012:
        return find_sdk_8(run, tools, "Software\\Wow6432Node\\Microsoft\\Microsoft SDKs\\Windows\\v8.0", "win8",
                          setup_call);
    case Compiler::Vs2013:
        return find_sdk_8(run, tools, "Software\\Wow6432Node\\Microsoft\\Microsoft SDKs\\Windows\\v8.1", "winv6.3",
                          setup_call);
    case Compiler::Vs2015:
    case Compiler::Vs2017Registry:
    case Compiler::Locator:
        return find_sdk_10(run, tools, setup_call);
    }
    // Reached only for a value outside the listed enumerators.
    return 0;
}

// Picks the Visual Studio installation and fills the compiler fields.
// Returns the compiler found, or nothing after printing the failure.
std::optional<Compiler> choose_compiler(Run& run, Toolchain& tools, std::string& setup_call) {
    const int toolset = run.settings.toolset;
    std::string installation;
    // Setting 7 asks the locator for [17.0,18.0) and 6 for [16.0,17.0); any other setting passes
    // "", which query_vswhere turns into -latest.
    std::string version = toolset == 7 ? "[17.0,18.0)" : toolset == 6 ? "[16.0,17.0)" : "";
    // The locator runs for every selection, also when an older one decides.
    const int located = query_vswhere(run, installation, version);

    // An answer without a path names no installation: the registry decides.
    if ((toolset == 0 && located && !installation.empty()) || toolset == 6 || toolset == 7) {
        // Settings 6 and 7 never fall back to the registry: with no path they report their own
        // tool set as not installed.
        if (installation.empty()) {
            console_print(run.diag, toolset == 7 ? "  Selected tool set VisualStudio 2022 not installed!\n"
                                                 : "  Selected tool set VisualStudio 2019 not installed!\n");
            return std::nullopt;
        }
        if (!fill_compiler_from_locator(run, tools, installation, version, setup_call)) return std::nullopt;
        return Compiler::Locator;
    }

    for (const RegistryEntry& entry : REGISTRY_ENTRIES) {
        // Settings 1 to 5 look only at their own entry, and a missing value prints that entry's
        // not-installed line; setting 0 skips missing entries and takes the newest one found.
        if (toolset != 0 && toolset != entry.toolset) continue;
        std::optional<std::string> directory = read_registry_text(run, entry.key, entry.value);
        if (!directory) {
            if (toolset == 0) continue;
            console_print(run.diag, "%s", entry.not_installed_line);
            return std::nullopt;
        }
        if (!fill_compiler_from_registry(run, tools, entry, *directory, setup_call)) return std::nullopt;
        return entry.compiler;
    }
    // Reached when setting 0 finds no entry, or when a setting matches no entry at all (8, for
    // example).
    console_print(run.diag, "%s", NO_COMPILER_LINE);
    return std::nullopt;
}

// --- POSIX: the mingw-w64 cross toolchain -------------------------------------

const char* const CROSS_TARGETS[] = {"i686-w64-mingw32", "x86_64-w64-mingw32"};
const char* const CROSS_TOOLS[] = {"widl", "windres", "dlltool", "objdump"};
// `import "unknwn.idl"` in the interface description needs Wine's IDL files.
constexpr const char* WINE_UNKNWN_IDL = "/usr/include/wine/wine/windows/unknwn.idl";

// Splits PATH on the host's separator and returns the first candidate that exists and is not a
// folder; empty segments are skipped, so "/a::/b" looks in /a and /b only.
std::string find_on_path(Run& run, const std::string& program) {
    std::optional<std::string> path = run.host.environment.get("PATH");
    if (!path) return "";
    const char separator = run.host.environment.path_list_separator();
    size_t start = 0;
    // Using <= lets a trailing separator produce one last empty segment, which is skipped; start
    // then becomes size + 1 and the loop ends.
    while (start <= path->size()) {
        size_t end = path->find(separator, start);
        if (end == std::string::npos) end = path->size();
        std::string directory = path->substr(start, end - start);
        if (!directory.empty()) {
            if (directory.back() != '/') directory += '/';
            const std::string candidate = directory + program;
            if (run.host.files.exists(candidate) && !run.host.files.is_directory(candidate)) return candidate;
        }
        start = end + 1;
    }
    return "";
}

// "/usr/bin/x" gives "/usr/bin", "/x" gives "/", and "x", which has no slash, gives ".".
std::string parent_directory(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Returns the first output line of -dumpfullversion, or "" when the command fails or prints
// nothing; the command is echoed only in verbose mode.
std::string gcc_version(Run& run, const std::string& gcc) {
    const std::string command = "\"" + gcc + "\" -dumpfullversion";
    if (run.settings.verbose()) console_print(run.diag, ">>> %s\n", command.c_str());
    std::optional<std::vector<std::string>> lines = run.host.shell.read_output(command);
    if (!lines || lines->empty() || lines->front().empty()) return "";
    return lines->front();
}

}  // namespace

int query_vswhere(Run& run, std::string& installation_path, std::string& version) {
    std::optional<std::string> program_files = run.host.environment.get("ProgramFiles(x86)");
    std::optional<std::string> temp = run.host.environment.get("TEMP");
    // Without these two there is no locator to ask and no place for its answer.
    if (!program_files || !temp) return 0;
    // Quoted so that the space in the folder survives, and ends in a blank so the selection can
    // follow.
    const std::string locator = "\"" + *program_files + "\\Microsoft Visual Studio\\Installer\\vswhere\" ";
    const std::string selection = version.empty() ? "-latest" : "-version " + version;
    const std::string answer_file = *temp + "\\vswhere.txt";
    // The first run overwrites any earlier answer file and the second appends to it, so the file
    // holds the path line and then the version line; locator errors are discarded.
    run_command(run, locator + selection + " -property installationPath > " + answer_file + " 2>nul");
    run_command(run, locator + selection + " -property installationVersion >> " + answer_file + " 2>nul");

    std::optional<std::string> answer = run.host.files.read_text(answer_file);
    if (!answer) return 0;
    const size_t first_end = answer->find('\n');
    // The path is assigned before the checks below, so an answer of one line leaves it set while
    // returning 0; version then keeps the range that was passed in.
    installation_path = answer->substr(0, first_end);
    if (first_end == std::string::npos || first_end + 1 >= answer->size()) return 0;
    const size_t second_end = answer->find('\n', first_end + 1);
    // For an answer "C:\VS\n16.11.5\n" this gives the path "C:\VS" and the version "16.11.5".
    version = answer->substr(first_end + 1,
                             second_end == std::string::npos ? std::string::npos : second_end - first_end - 1);
    return 1;
}

// Order matters: the compiler choice sets setup_call and decides which SDK is searched; a missing
// installer never makes discovery fail.
std::optional<Toolchain> discover_windows_toolchain(Run& run) {
    Toolchain tools;
    if (!read_own_installation(run, tools)) return std::nullopt;
    std::string setup_call;
    std::optional<Compiler> compiler = choose_compiler(run, tools, setup_call);
    if (!compiler) return std::nullopt;
    if (!find_windows_sdk(run, tools, *compiler, setup_call)) {
        console_print(run.diag, "%s", NO_SDK_LINE);
        return std::nullopt;
    }
    find_inno_setup(run, tools);
    return tools;
}

std::optional<Toolchain> discover_posix_toolchain(Run& run) {
    Toolchain tools;
    if (!read_own_installation(run, tools)) return std::nullopt;

    // Holds only the first thing found absent, so the failure message names a single item.
    std::string missing;
    std::string gcc[2];
    for (int target = 0; target < 2; ++target) {
        // Both compiler paths are kept even after something is missing; the sysroots below are
        // derived from them.
        gcc[target] = find_on_path(run, std::string(CROSS_TARGETS[target]) + "-gcc");
        if (gcc[target].empty() && missing.empty()) missing = std::string(CROSS_TARGETS[target]) + "-gcc";
    }
    for (const char* target : CROSS_TARGETS) {
        for (const char* tool : CROSS_TOOLS) {
            const std::string program = std::string(target) + "-" + tool;
            // Each tool is searched only while nothing is missing yet, which keeps the first
            // absence as the one reported.
            if (missing.empty() && find_on_path(run, program).empty()) missing = program;
        }
    }
    // The targets' headers and libraries sit beside the compilers' prefix,
    // e.g. /usr/i686-w64-mingw32 for /usr/bin/i686-w64-mingw32-gcc.
    std::string sysroot[2];
    for (int target = 0; target < 2 && missing.empty(); ++target) {
        // Two parents up from the compiler, then the target name: /usr/bin/i686-w64-mingw32-gcc
        // gives /usr/i686-w64-mingw32.
        sysroot[target] = parent_directory(parent_directory(gcc[target])) + "/" + CROSS_TARGETS[target];
        for (const char* sub : {"/include", "/lib"}) {
            if (missing.empty() && !run.host.files.is_directory(sysroot[target] + sub)) missing = sysroot[target] + sub;
        }
    }
    if (missing.empty() && !run.host.files.exists(WINE_UNKNWN_IDL)) missing = WINE_UNKNWN_IDL;
    if (!missing.empty()) {
        console_print(run.diag,
                      "  No mingw-w64 cross toolchain detected (%s missing), install the Debian packages mingw-w64, "
                      "mingw-w64-tools and libwine-dev!\n",
                      missing.c_str());
        return std::nullopt;
    }

    // Only the 32-bit compiler is asked; an empty answer prints "(version unknown)" and does not
    // fail discovery.
    const std::string version = gcc_version(run, gcc[0]);
    console_print(run.diag, "  Detected mingw-w64 cross toolchain, using GCC %s for 32-bit and 64-bit targets\n",
                  version.empty() ? "(version unknown)" : version.c_str());

    // The build tools are the stand-ins installed beside Tarnwick, which take
    // the Microsoft command lines and run the cross tools.
    const std::string install = tools.tool_install_dir;
    const std::string bin = install + "/bin";
    // Same shape as the Windows commands, a quoted path followed by a blank: with bin
    // "/opt/t/bin", cl32_command becomes "\"/opt/t/bin/cl-x86\" ".
    const auto stand_in = [&bin](const char* tool) { return "\"" + bin + "/" + tool + "\" "; };
    tools.vc_dir = install;
    tools.cl32_command = stand_in("cl-x86");
    tools.cl64_command = stand_in("cl-x64");
    tools.lib_command = stand_in("lib");
    tools.dumpbin_command = stand_in("dumpbin");
    // The stand-in compiler's own directory: it holds the COM support header.
    tools.vc_include_flag = "/I \"" + escaped(install) + "\"";
    // The compiler and SDK library flags both point at the target's sysroot lib folder.
    tools.vc_libpath32_flag = "/LIBPATH:\"" + escaped(sysroot[0] + "/lib") + "\"";
    tools.vc_libpath64_flag = "/LIBPATH:\"" + escaped(sysroot[1] + "/lib") + "\"";
    tools.sdk_dir = sysroot[0];
    tools.sdk64_dir = sysroot[1];
    tools.sdk_include32_flags = "/I \"" + escaped(sysroot[0] + "/include") + "\"";
    tools.sdk_include64_flags = "/I \"" + escaped(sysroot[1] + "/include") + "\"";
    tools.sdk_libpath32_flags = "/LIBPATH:\"" + escaped(sysroot[0] + "/lib") + "\"";
    tools.sdk_libpath64_flags = "/LIBPATH:\"" + escaped(sysroot[1] + "/lib") + "\"";
    tools.rc_command = stand_in("rc");
    tools.midl_command = stand_in("midl");
    tools.sdk_bin_dir = bin + " ";

    find_inno_setup(run, tools);
    return tools;
}

// The host branch is chosen at compile time; both branches stay callable directly.
std::optional<Toolchain> discover_toolchain(Run& run) {
#if defined(_WIN32)
    return discover_windows_toolchain(run);
#else
    return discover_posix_toolchain(run);
#endif
}

}  // namespace tarnwick

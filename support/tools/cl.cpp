// The compiler and linker stand-in: preprocessing (/P) and compile-and-link
// in one call, with the mingw-w64 gcc of the target.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tool.h"

namespace tarnwick::tools {
namespace {

struct ClJob {
    int target_bits = 32;
    int warning_level = 1;  // the Microsoft compiler's default /W1
    // Compiler side.
    bool preprocess_only = false;  // /P
    bool keep_comments = false;    // /C
    bool compile_only = false;     // /c
    bool build_dll = false;        // /LD, /DLL
    bool debug_info = false;       // /Z7, /Zi, /DEBUG
    std::vector<std::string> sources, resources, objects, libraries;
    std::vector<std::string> compiler_flags;  // translated to gcc
    std::string object_target;                // /Fo: a directory (ends in '/') or a file
    std::string preprocess_output;            // /Fi
    std::string output;                       // /Fe, /OUT:
    // Linker side.
    std::vector<std::string> library_dirs;
    std::string def_file;
    std::string subsystem;
    std::string machine;
    bool manifest = false;
    std::string manifest_file;
    std::string manifest_uac = "level='asInvoker' uiAccess='false'";
};

void warn_unknown_compiler_option(const std::string& arg) {
    std::fprintf(stderr, "cl : Command line warning D9002 : ignoring unknown option '%s'\n", arg.c_str());
}

bool is_input_extension(const std::string& ext) {
    return ext == ".c" || ext == ".res" || ext == ".def" || ext == ".obj" || ext == ".o" || ext == ".lib" ||
           ext == ".a" || ext == ".h";
}

void add_input(ClJob& job, const std::string& arg) {
    const std::string ext = extension_of(arg);
    if (ext == ".res") {
        job.resources.push_back(host_path(arg));
    } else if (ext == ".def") {
        job.def_file = host_path(arg);
    } else if (ext == ".obj" || ext == ".o") {
        job.objects.push_back(host_path(arg));
    } else if (ext == ".lib" || ext == ".a") {
        job.libraries.push_back(arg);
    } else {
        job.sources.push_back(host_path(arg));
    }
}

// The value of an option that takes it either joined ("/Idir") or as the next
// argument ("/I dir").
bool take_value(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value) {
    const auto rest = option_value(args[i], name);
    if (!rest) {
        return false;
    }
    if (!rest->empty()) {
        value = *rest;
    } else if (i + 1 < args.size()) {
        value = args[++i];
    } else {
        value.clear();
    }
    return true;
}

bool parse_compiler_option(const std::vector<std::string>& args, size_t& i, ClJob& job) {
    const std::string& arg = args[i];
    std::string value;
    if (take_value(args, i, "I", value)) {
        job.compiler_flags.push_back("-I" + host_path(value));
        return true;
    }
    if (take_value(args, i, "D", value)) {
        job.compiler_flags.push_back("-D" + value);
        return true;
    }
    if (take_value(args, i, "U", value)) {
        job.compiler_flags.push_back("-U" + value);
        return true;
    }
    if (take_value(args, i, "FI", value)) {
        job.compiler_flags.push_back("-include");
        job.compiler_flags.push_back(host_path(value));
        return true;
    }
    if (auto rest = option_value(arg, "Fo")) {
        job.object_target = rest->empty() ? std::string() : host_path(*rest);
        return true;
    }
    if (auto rest = option_value(arg, "Fi")) {
        job.preprocess_output = host_path(*rest);
        return true;
    }
    if (auto rest = option_value(arg, "Fe")) {
        job.output = host_path(*rest);
        return true;
    }
    if (option_value(arg, "Fd") || option_value(arg, "Fp") || option_value(arg, "Fa")) {
        return true;  // no program database, precompiled headers or listings here
    }
    if (is_option(arg, "P")) {
        job.preprocess_only = true;
        return true;
    }
    if (is_option(arg, "C")) {
        job.keep_comments = true;
        return true;
    }
    if (is_option(arg, "c")) {
        job.compile_only = true;
        return true;
    }
    if (is_option(arg, "LD") || is_option(arg, "LDd")) {
        job.build_dll = true;
        return true;
    }
    if (is_option(arg, "O2") || is_option(arg, "Ox") || is_option(arg, "O3")) {
        job.compiler_flags.push_back("-O2");
        return true;
    }
    if (is_option(arg, "O1") || is_option(arg, "Os")) {
        job.compiler_flags.push_back("-Os");
        return true;
    }
    if (is_option(arg, "Od")) {
        job.compiler_flags.push_back("-O0");
        return true;
    }
    if (is_option(arg, "Z7") || is_option(arg, "Zi") || is_option(arg, "ZI")) {
        job.debug_info = true;
        return true;
    }
    if (is_option(arg, "Gy")) {
        job.compiler_flags.push_back("-ffunction-sections");
        return true;
    }
    if (auto level = option_value(arg, "W"); level && level->size() == 1 && *level >= "0" && *level <= "4") {
        job.warning_level = (*level)[0] - '0';
        return true;
    }
    if (is_option(arg, "Wall")) {
        job.warning_level = 4;
        return true;
    }
    if (is_option(arg, "WX")) {
        job.compiler_flags.push_back("-Werror");
        return true;
    }
    if (is_option(arg, "WX-")) return true;
    if (is_option(arg, "Gz")) {
        if (job.target_bits == 32) job.compiler_flags.push_back("-mrtd");  // __stdcall by default
        return true;
    }
    if (is_option(arg, "J")) {
        job.compiler_flags.push_back("-funsigned-char");
        return true;
    }
    if (is_option(arg, "MTd") || is_option(arg, "MDd")) {
        job.compiler_flags.push_back("-D_DEBUG");
        return true;
    }
    if (auto rest = option_value(arg, "Zp")) {
        // /Zp8 is the Microsoft default and gcc's mingw layout already
        // matches it; only tighter packing changes anything.
        const int packing = rest->empty() ? 1 : std::atoi(rest->c_str());
        if (packing == 1 || packing == 2 || packing == 4) {
            job.compiler_flags.push_back("-fpack-struct=" + std::to_string(packing));
        }
        return true;
    }
    // Options without a meaning for gcc here: the C runtime is always
    // msvcrt.dll (/MT, /MD), stack cookies (/GS) would need libssp, and the
    // rest only tune diagnostics or code generation details.
    // clang-format off
    static const char* const accepted[] = {
        "nologo", "MT", "MD", "GS", "GS-", "Gy-", "GL", "Gm", "Gm-", "Gd", "Gr", "sdl", "sdl-", "TC", "FC", "Oi",
        "Oy", "Oy-", "Ot", "Ob0", "Ob1", "Ob2", "GF", "Gs", "bigobj", "utf-8", "MP", "Zc:wchar_t", "Zc:forScope",
        "Zc:inline", "fp:precise", "fp:fast", "EHsc", "EHa", "RTC1", "RTCs", "RTCu", "analyze-",
        "diagnostics:classic",
    };
    // clang-format on
    for (const char* name : accepted) {
        if (is_option(arg, name)) {
            return true;
        }
    }
    if (option_value(arg, "errorReport:") || option_value(arg, "std:") || option_value(arg, "wd") ||
        option_value(arg, "we") || option_value(arg, "arch:")) {
        return true;
    }
    return false;
}

void parse_linker_option(const std::string& arg, ClJob& job) {
    if (auto value = option_value(arg, "OUT:", true)) {
        job.output = host_path(*value);
    } else if (auto value = option_value(arg, "DEF:", true)) {
        job.def_file = host_path(*value);
    } else if (auto value = option_value(arg, "LIBPATH:", true)) {
        job.library_dirs.push_back(host_path(*value));
    } else if (auto value = option_value(arg, "SUBSYSTEM:", true)) {
        job.subsystem = lower(value->substr(0, value->find(',')));
    } else if (auto value = option_value(arg, "MACHINE:", true)) {
        job.machine = unquote(*value);
    } else if (auto value = option_value(arg, "ManifestFile:", true)) {
        job.manifest_file = host_path(*value);
    } else if (auto value = option_value(arg, "MANIFESTUAC:", true)) {
        const std::string setting = unquote(*value);
        job.manifest_uac = lower(setting) == "no" ? std::string() : setting;
    } else if (is_option(arg, "MANIFEST", true) || is_option(arg, "MANIFEST:EMBED", true)) {
        job.manifest = true;
    } else if (is_option(arg, "MANIFEST:NO", true)) {
        job.manifest = false;
    } else if (is_option(arg, "DLL", true)) {
        job.build_dll = true;
    } else if (is_option(arg, "DEBUG", true) || option_value(arg, "DEBUG:", true)) {
        job.debug_info = true;
    } else if (is_option(arg, "NOLOGO", true) || is_option(arg, "ALLOWISOLATION", true) ||
               is_option(arg, "INCREMENTAL", true) || is_option(arg, "INCREMENTAL:NO", true) ||
               is_option(arg, "RELEASE", true) || is_option(arg, "NXCOMPAT", true) ||
               is_option(arg, "DYNAMICBASE", true) || is_option(arg, "LTCG", true) || option_value(arg, "OPT:", true) ||
               option_value(arg, "PDB:", true) || option_value(arg, "ERRORREPORT:", true) ||
               option_value(arg, "TLBID:", true) || option_value(arg, "NODEFAULTLIB", true) ||
               option_value(arg, "IMPLIB:", true) || option_value(arg, "MAP", true)) {
        // Accepted; nothing of them matters for the GNU linker here.
    } else {
        std::printf("LINK : warning LNK4044: unrecognized option '%s'; ignored\n", arg.c_str());
    }
}

// cl searches the INCLUDE folders after the /I ones. Windows separates them
// with ';'; a POSIX host's own lists use ':', which a drive letter ("C:\\x")
// also holds, so a ':' after a lone letter does not separate.
std::vector<std::string> include_folders(const std::string& variable) {
    std::vector<std::string> folders;
    std::string folder;
    const auto finish = [&] {
        if (!folder.empty()) folders.push_back(folder);
        folder.clear();
    };
    for (size_t at = 0; at < variable.size(); ++at) {
        const char c = variable[at];
        const bool drive_letter = c == ':' && folder.size() == 1 && std::isalpha(static_cast<unsigned char>(folder[0])) &&
                                  at + 1 < variable.size() && (variable[at + 1] == '\\' || variable[at + 1] == '/');
        if (c == ';' || (c == ':' && !drive_letter)) {
            finish();
        } else {
            folder += c;
        }
    }
    finish();
    return folders;
}

void parse_arguments(const std::vector<std::string>& args, ClJob& job) {
    bool linker_part = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty()) {
            continue;
        }
        const bool option = (arg[0] == '/' || arg[0] == '-') && !names_existing_file(arg);
        if (!option) {
            add_input(job, arg);
        } else if (!linker_part && is_option(arg, "link", true)) {
            linker_part = true;
        } else if (linker_part) {
            parse_linker_option(arg, job);
        } else if (!parse_compiler_option(args, i, job)) {
            if (arg[0] == '/' && is_input_extension(extension_of(arg))) {
                add_input(job, arg);  // an absolute path of a file that does not exist
            } else {
                warn_unknown_compiler_option(arg);
            }
        }
    }
}

// The preprocessing form stands in for the Microsoft compiler, whose output
// the header scanner reads: the predefined macros are cl's, not gcc's. gcc
// predefines __declspec and the calling conventions as attribute macros,
// where cl keeps them as keywords. Without __GNUC__ and with _MSC_VER the
// mingw-w64 headers take their Microsoft branches, as user headers that test
// either do. What GCC syntax remains there and in gcc's own headers goes
// through macros where a macro can take it: attributes and __extension__
// vanish, GCC's spellings of keywords become cl's, and offsetof takes cl's
// form. gcc's max_align_t (a structure of attributed members) gives way to
// cl's plain double, and stdio is the C runtime's own, not mingw-w64's
// replacement (which gcc's C99 mode would switch on). The rest is the
// dialect pass (microsoft_dialect).
// clang-format off
const char* const microsoft_preprocessor_macros[] = {
    "-U__GNUC__", "-U__GNUC_MINOR__", "-U__GNUC_PATCHLEVEL__",
    "-U__declspec", "-U__stdcall", "-U__cdecl", "-U__fastcall", "-U__thiscall",
    "-U_stdcall", "-U_cdecl", "-U_fastcall", "-U_thiscall",
    "-D_MSC_VER=1929", "-D_MSC_FULL_VER=192930133", "-D_MSC_EXTENSIONS=1", "-D_INTEGRAL_MAX_BITS=64", "-D_MT=1",
    "-D__attribute__(x)=", "-D__attribute(x)=", "-D__extension__=",
    "-D__builtin_va_list=char *", "-D__inline__=__inline", "-D__restrict__=__restrict",
    "-D__const__=const", "-D__signed__=signed", "-D__volatile__=volatile",
    "-D__builtin_offsetof(type,member)=((__SIZE_TYPE__)&(((type *)0)->member))",
    "-D_GCC_MAX_ALIGN_T", "-D__CLANG_MAX_ALIGN_T_DEFINED", "-Dmax_align_t=double",
    "-D__USE_MINGW_ANSI_STDIO=0",
};
// clang-format on

// What the paths of gcc's own headers hold: they live in its library folder,
// <prefix>/lib/gcc/<triplet>/<version>/include and include-fixed.
std::string compiler_header_dir(const Target& target) { return "/gcc/" + std::string(target.triplet) + "/"; }

// One path component under `dir` whose name equals `name` but for case.
std::optional<std::string> entry_ignoring_case(const std::string& dir, const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, error)) {
        const std::string candidate = entry.path().filename().string();
        if (lower(candidate) == lower(name)) return candidate;
    }
    return std::nullopt;
}

// The include name as this host spells it: Windows file names ignore case,
// so sources write <Windows.h> or <WinBase.h> where mingw-w64 has
// windows.h and winbase.h. A name found as written stays as it is.
std::string case_corrected_include(const std::string& name, const std::vector<std::string>& search_dirs) {
    const bool absolute = !name.empty() && name[0] == '/';
    const std::vector<std::string> bases = absolute ? std::vector<std::string>{""} : search_dirs;
    for (const auto& base : bases) {
        const std::string prefix = base.empty() || base.back() == '/' ? base : base + "/";
        if (file_exists(prefix + name)) return name;
    }
    for (const auto& base : bases) {
        std::string dir = absolute ? std::string("/") : (base.empty() || base.back() == '/' ? base : base + "/");
        std::string corrected = absolute ? "/" : "";
        std::istringstream parts(name);
        std::string part;
        bool found = true;
        while (found && std::getline(parts, part, '/')) {
            if (part.empty() || part == "." || part == "..") {
                corrected += part.empty() ? "" : part + "/";
                dir += part.empty() ? "" : part + "/";
                continue;
            }
            const auto entry = entry_ignoring_case(dir, part);
            found = entry.has_value();
            if (found) {
                corrected += *entry + "/";
                dir += *entry + "/";
            }
        }
        if (found && !corrected.empty() && file_exists(dir.substr(0, dir.size() - 1))) {
            return corrected.substr(0, corrected.size() - 1);
        }
    }
    return name;
}

// An "#include" line split around the file name: what comes before it (up to
// the opening quote or bracket) and after it (from the closing one on).
bool split_include_line(const std::string& line, std::string& before, std::string& name, std::string& after) {
    const auto skip_blanks = [&](size_t at) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        return at;
    };
    size_t at = skip_blanks(0);
    if (at >= line.size() || line[at] != '#') return false;
    at = skip_blanks(at + 1);
    if (line.compare(at, 7, "include") != 0) return false;
    at = skip_blanks(at + 7);
    if (at >= line.size() || (line[at] != '"' && line[at] != '<')) return false;
    const size_t close = line.find_first_of("\">", at + 1);
    if (close == std::string::npos) return false;
    before = line.substr(0, at + 1);
    name = line.substr(at + 1, close - at - 1);
    after = line.substr(close);
    return true;
}

// A copy of a source that gcc can read: the generated sources name their
// includes with Windows separators ("C:\\dir\\com.h", "BUILD\\Wrapper_stub\\x.h")
// and in any case, and __declspec(thread) means nothing to gcc (its C11 form
// does). The line directive keeps the original name and numbering in
// diagnostics.
std::string host_readable_source(const std::string& text, const std::string& original_path,
                                 const std::vector<std::string>& search_dirs) {
    std::ostringstream out;
    out << "#line 1 \"" << escaped_for_line_directive(original_path) << "\"\n";
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Generated sources have CR LF line ends.
        const bool carriage_return = !line.empty() && line.back() == '\r';
        if (carriage_return) line.pop_back();
        std::string before, name, after;
        if (split_include_line(line, before, name, after)) {
            for (char& c : name) {
                if (c == '\\') {
                    c = '/';
                }
            }
            name = case_corrected_include(name, search_dirs);
            line = before + name + after;
        } else {
            size_t at = 0;
            static const std::string thread_local_spec = "__declspec(thread)";
            while ((at = line.find(thread_local_spec, at)) != std::string::npos) {
                line.replace(at, thread_local_spec.size(), "_Thread_local");
            }
        }
        out << line << (carriage_return ? "\r\n" : "\n");
    }
    return out.str();
}

// gcc looks for a quoted include beside the including file, which is the
// private copy here: the original's directory stands in for it. Generated
// sources also name includes relative to the build's current directory
// ("Wrapper_x\\Wrapper_stub\\x.h" with a relative build path), which the
// Microsoft compiler finds, so that directory comes last.
void add_quote_include_dirs(std::vector<std::string>& command, const std::string& source) {
    const std::string dir = directory_of(absolute_path(source));
    if (!dir.empty()) command.insert(command.end(), {"-iquote", dir});
    command.insert(command.end(), {"-iquote", std::filesystem::current_path().string()});
}

// Where gcc will look for the includes of `source`, in its order.
std::vector<std::string> include_search_dirs(const Target& target, const ClJob& job, const std::string& source) {
    std::vector<std::string> dirs{directory_of(absolute_path(source)), std::filesystem::current_path().string()};
    for (const auto& flag : job.compiler_flags) {
        if (flag.rfind("-I", 0) == 0) dirs.push_back(flag.substr(2));
    }
    dirs.push_back("/usr/" + std::string(target.triplet) + "/include");
    return dirs;
}

std::vector<std::string> gcc_command(const Target& target, const ClJob& job) {
    std::vector<std::string> command{cross_tool(target, "gcc")};
    command.insert(command.end(), job.compiler_flags.begin(), job.compiler_flags.end());
    if (job.debug_info) {
        command.push_back("-g");
    }
    // Roughly the Microsoft levels: mismatched pointer types (C4133) are a
    // level 3 warning there, while gcc reports them by default.
    if (job.warning_level == 0) {
        command.push_back("-w");
    } else if (job.warning_level < 3) {
        command.push_back("-Wno-incompatible-pointer-types");
    } else if (job.warning_level == 4) {
        command.insert(command.end(), {"-Wall", "-Wextra"});
    }
    return command;
}

int preprocess(const Target& target, const ClJob& job, TempDir& temp) {
    int status = 0;
    for (const auto& source : job.sources) {
        const auto text = read_file(source);
        if (!text) {
            std::fprintf(stderr, "%s: fatal error C1083: Cannot open source file: '%s': No such file or directory\n",
                         file_name_of(source).c_str(), source.c_str());
            status = 2;
            continue;
        }
        const std::string copy = temp.path() + file_name_of(source);
        const std::string raw = temp.path() + stem_of(source) + ".gcc.i";
        write_file(copy, host_readable_source(*text, source, include_search_dirs(target, job, source)));

        std::vector<std::string> command = gcc_command(target, job);
        // -dD: the macros' values, which "#pragma pack" may name.
        command.insert(command.end(), {"-E", "-dD", "-x", "c", "-D" + std::string(target.cpu_macro)});
        if (target.bits == 64) {
            command.push_back("-D_M_AMD64=100");
        } else {
            // cl's 32-bit code uses SSE2 unless told otherwise (/arch:SSE2);
            // the mingw-w64 headers ask gcc's macros for it.
            command.insert(command.end(), {"-msse2", "-D_M_IX86_FP=2"});
        }
        command.insert(command.end(), std::begin(microsoft_preprocessor_macros),
                       std::end(microsoft_preprocessor_macros));
        if (job.keep_comments) {
            command.push_back("-C");
        }
        add_quote_include_dirs(command, source);
        command.insert(command.end(), {copy, "-o", raw});
        const int result = run_program(command);
        if (result != 0) {
            status = 2;
        }
        const std::string output =
            !job.preprocess_output.empty() && job.sources.size() == 1 ? job.preprocess_output : stem_of(source) + ".i";
        const auto preprocessed = read_file(raw);
        if (preprocessed &&
            !write_file(output, microsoft_dialect(*preprocessed, copy, source, compiler_header_dir(target)))) {
            std::fprintf(stderr, "cl : fatal error C1083: Cannot open preprocessed file: '%s'\n", output.c_str());
            status = 2;
        }
    }
    return status;
}

std::string object_path_for(const ClJob& job, const std::string& source) {
    if (!job.object_target.empty() && job.object_target.back() != '/' && !directory_exists(job.object_target)) {
        return job.object_target;  // one named object file
    }
    std::string dir = job.object_target;
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir + stem_of(source) + ".obj";
}

// The sources compile side by side, as with cl /MP; what each compiler says
// is shown afterwards in the order of the sources.
int compile(const Target& target, ClJob& job, TempDir& temp) {
    int status = 0;
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> logs;
    std::vector<std::pair<std::string, int>> shown;  // file name, its command or -1 when missing
    for (const auto& source : job.sources) {
        const auto text = read_file(source);
        if (!text) {
            shown.emplace_back(source, -1);
            status = 2;
            continue;
        }
        const std::string copy = temp.path() + stem_of(source) + "." + std::to_string(job.objects.size()) + ".c";
        const std::vector<std::string> search_dirs = include_search_dirs(target, job, source);
        const std::vector<std::string> flags = gcc_command(target, job);
        write_file(copy, with_precompiled_prefix(host_readable_source(*text, source, search_dirs), source, flags,
                                                 search_dirs));
        const std::string object = object_path_for(job, source);

        std::vector<std::string> command = flags;
        add_quote_include_dirs(command, source);
        command.insert(command.end(), {"-c", "-x", "c", copy, "-o", object});
        shown.emplace_back(source, static_cast<int>(commands.size()));
        commands.push_back(command);
        logs.push_back(copy + ".log");
        job.objects.push_back(object);
    }
    const std::vector<int> results = run_programs(commands, logs, parallel_jobs());
    for (const auto& [source, i] : shown) {
        std::printf("%s\n", file_name_of(source).c_str());
        if (i < 0) {
            std::printf("c1: fatal error C1083: Cannot open source file: '%s': No such file or directory\n",
                        source.c_str());
            continue;
        }
        std::fflush(stdout);
        if (const auto said = read_file(logs[i]); said && !said->empty()) {
            std::fwrite(said->data(), 1, said->size(), stderr);
            std::fflush(stderr);
        }
        if (results[i] != 0) {
            status = 2;
        }
    }
    return status;
}

// A library named on the link line: a file in the current directory or a
// /LIBPATH directory (an archive or import library), else the mingw-w64
// import library of the same name.
std::optional<std::string> resolve_library(const Target& target, const ClJob& job, const std::string& name) {
    const std::string path = host_path(name);
    if (file_exists(path)) {
        return path;
    }
    for (const auto& dir : job.library_dirs) {
        const std::string candidate = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + path;
        if (file_exists(candidate)) {
            return candidate;
        }
    }
    const std::string stem = lower(stem_of(name));
    const std::string system_library = "/usr/" + std::string(target.triplet) + "/lib/lib" + stem + ".a";
    if (file_exists(system_library)) {
        return "-l" + stem;
    }
    return std::nullopt;
}

int link(const Target& target, const ClJob& job, TempDir& temp) {
    if (!job.machine.empty()) {
        const Target* named = target_named(job.machine);
        if (named == nullptr) {
            std::printf("LINK : fatal error LNK1146: no argument specified with option '/MACHINE:%s'\n",
                        job.machine.c_str());
            return 2;
        }
        if (named != &target) {
            std::printf(
                "LINK : fatal error LNK1112: module machine type '%s' conflicts with target machine type "
                "'%s'\n",
                target.machine, named->machine);
            return 2;
        }
    }
    std::string output = job.output;
    if (output.empty()) {
        const std::string first = !job.sources.empty()   ? job.sources.front()
                                  : !job.objects.empty() ? job.objects.front()
                                                         : std::string("a");
        output = stem_of(first) + (job.build_dll ? ".dll" : ".exe");
    }

    std::vector<std::string> command = gcc_command(target, job);
    command.insert(command.end(), {"-o", output});
    command.insert(command.end(), job.objects.begin(), job.objects.end());

    // The resource compiler writes target-neutral .res files; the linker
    // needs them as COFF objects of the target.
    int index = 0;
    for (const auto& resource : job.resources) {
        const std::string object = temp.path() + "resource" + std::to_string(index++) + ".o";
        if (run_program({cross_tool(target, "windres"), "-J", "res", "-i", resource, "-O", "coff", "-o", object}) !=
            0) {
            std::printf("LINK : fatal error LNK1136: invalid or corrupt file '%s'\n", resource.c_str());
            return 2;
        }
        command.push_back(object);
    }
    if (job.manifest) {
        // The manifest is written beside the program, as link does, and
        // embedded right away as resource 1 (2 for a DLL); mt then finds it
        // in place.
        const std::string manifest_path = job.manifest_file.empty() ? output + ".manifest" : job.manifest_file;
        if (!write_file(manifest_path, manifest_text(job.manifest_uac))) {
            std::printf("LINK : fatal error LNK1104: cannot open file '%s'\n", manifest_path.c_str());
            return 2;
        }
        const std::string script = temp.path() + "manifest.rc";
        const std::string object = temp.path() + "manifest.o";
        write_file(script, std::string(job.build_dll ? "2" : "1") + " 24 \"" +
                               escaped_for_line_directive(absolute_path(manifest_path)) + "\"\n");
        if (run_program({cross_tool(target, "windres"), "-i", script, "-O", "coff", "-o", object}) != 0) {
            return 2;
        }
        command.push_back(object);
    }
    if (!job.def_file.empty()) {
        command.push_back(job.def_file);
    }
    for (const auto& dir : job.library_dirs) {
        if (directory_exists(dir)) {
            command.push_back("-L" + dir);
        }
    }
    for (const auto& library : job.libraries) {
        const auto resolved = resolve_library(target, job, library);
        if (!resolved) {
            std::printf("LINK : fatal error LNK1181: cannot open input file '%s'\n", library.c_str());
            return 2;
        }
        command.push_back(*resolved);
    }
    command.push_back("-static-libgcc");
    if (job.build_dll) {
        command.push_back("-shared");
        const std::string import_library = directory_of(output) + stem_of(output) + ".lib";
        command.push_back("-Wl,--out-implib," + import_library);
    }
    if (job.subsystem == "windows") {
        command.push_back("-mwindows");
    } else if (job.subsystem == "console") {
        command.push_back("-mconsole");
    }
    if (target.bits == 32) {
        // Exports and .def entries name __stdcall functions undecorated, as
        // the Microsoft linker allows.
        command.push_back("-Wl,--enable-stdcall-fixup");
    }
    return run_program(command) == 0 ? 0 : 2;
}

}  // namespace

std::string manifest_text(const std::string& uac_setting) {
    std::string text =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n"
        "<assembly xmlns='urn:schemas-microsoft-com:asm.v1' manifestVersion='1.0'>\r\n";
    if (!uac_setting.empty()) {
        text += "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n";
        text += "    <security>\r\n";
        text += "      <requestedPrivileges>\r\n";
        text += "        <requestedExecutionLevel " + uac_setting + " />\r\n";
        text += "      </requestedPrivileges>\r\n";
        text += "    </security>\r\n";
        text += "  </trustInfo>\r\n";
    }
    text += "</assembly>\r\n";
    return text;
}

int cl_main(const Target& target, const std::vector<std::string>& args) {
    ClJob job;
    job.target_bits = target.bits;
    parse_arguments(args, job);
    if (const char* include = std::getenv("INCLUDE")) {
        for (const auto& dir : include_folders(include)) job.compiler_flags.push_back("-I" + host_path(dir));
    }
    if (job.sources.empty() && job.objects.empty() && job.resources.empty()) {
        std::fprintf(stderr, "cl : Command line error D8003 : missing source filename\n");
        return 2;
    }
    TempDir temp;
    if (job.preprocess_only) {
        return preprocess(target, job, temp);
    }
    const int compiled = compile(target, job, temp);
    if (compiled != 0 || job.compile_only) {
        return compiled;
    }
    return link(target, job, temp);
}

}  // namespace tarnwick::tools

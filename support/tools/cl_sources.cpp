// The compiler stand-in's sources: copies that gcc can read, preprocessing
// in cl's dialect (/P), and compiling side by side.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cl_job.h"
#include "dialect.h"
#include "precompiled.h"

namespace tarnwick::tools {
namespace {

// The preprocessing form stands in for the Microsoft compiler, whose output
// the header scanner reads: the predefined macros are cl's, not gcc's. gcc
// predefines __declspec and the calling conventions as attribute macros,
// where cl keeps them as keywords. Without __GNUC__ and with _MSC_VER the
// mingw-w64 headers take their Microsoft branches, as user headers that test
// either do. What GCC syntax remains there and in gcc's own headers goes
// through macros where a macro can take it: attributes and __extension__
// vanish, GCC's spellings of keywords become cl's, and offsetof takes cl's
// form, and the type-generic macros of mingw-w64's math.h (isnan, signbit)
// take the plain C of their C++ branch without GCC's type comparison, which
// only the inline function bodies of a header reach. gcc's max_align_t (a structure of attributed members) gives way to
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
    "-D__mingw_choose_expr(C,E1,E2)=((C) ? E1 : E2)", "-D__mingw_types_compatible_p(type1,type2)=0",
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

}  // namespace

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

int preprocess_sources(const Target& target, const ClJob& job, TempDir& temp) {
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

static std::string object_path_for(const ClJob& job, const std::string& source) {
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
int compile_sources(const Target& target, ClJob& job, TempDir& temp) {
    int status = 0;
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> logs;
    std::vector<std::pair<std::string, int>> shown;  // file name, its command or -1 when missing
    std::vector<PrecompiledPlan> plans;
    std::vector<std::string> copies;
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
        plans.push_back(plan_precompiled_prefix(host_readable_source(*text, source, search_dirs), source, flags,
                                                search_dirs, temp.path()));
        copies.push_back(copy);
        const std::string object = object_path_for(job, source);

        std::vector<std::string> command = flags;
        add_quote_include_dirs(command, source);
        command.insert(command.end(), {"-c", "-x", "c", copy, "-o", object});
        shown.emplace_back(source, static_cast<int>(commands.size()));
        commands.push_back(command);
        logs.push_back(copy + ".log");
        job.objects.push_back(object);
    }
    prepare_precompiled_headers(plans, parallel_jobs());
    for (size_t i = 0; i < plans.size(); ++i) write_file(copies[i], plans[i].text);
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

}  // namespace tarnwick::tools

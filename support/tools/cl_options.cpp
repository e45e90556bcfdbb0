// The compiler stand-in's command line: compiler options up to /link, linker
// options after it, inputs by their extension.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "cl_job.h"

namespace tarnwick::tools {
namespace {

// Compiler-side warnings go to stderr as cl's do, while the linker's LNK4044 warning below goes to
// stdout; the unknown argument is then dropped and parsing goes on.
void warn_unknown_compiler_option(const std::string& arg) {
    std::fprintf(stderr, "cl : Command line warning D9002 : ignoring unknown option '%s'\n", arg.c_str());
}

// Consulted only for a '/'-led argument that matched no compiler option, to take it as a path
// instead. ".h" is listed even though add_input has no case for it, so "/src/x.h" ends up in
// job.sources.
bool is_input_extension(const std::string& ext) {
    return ext == ".c" || ext == ".res" || ext == ".def" || ext == ".obj" || ext == ".o" || ext == ".lib" ||
           ext == ".a" || ext == ".h";
}

// Sorts an input by its extension; any extension not handled here, including ".c", ".h" or none at
// all, makes the argument a source.
void add_input(ClJob& job, const std::string& arg) {
    const std::string ext = extension_of(arg);
    if (ext == ".res") {
        job.resources.push_back(host_path(arg));
    } else if (ext == ".def") {
        // Only one .def file is kept, so a later one replaces an earlier one.
        job.def_file = host_path(arg);
    } else if (ext == ".obj" || ext == ".o") {
        job.objects.push_back(host_path(arg));
    } else if (ext == ".lib" || ext == ".a") {
        // Library names stay as written: link_program's resolve_library converts the path itself
        // and, failing that, falls back to "-l" with the lowercased stem.
        job.libraries.push_back(arg);
    } else {
        job.sources.push_back(host_path(arg));
    }
}

// How a compiler option takes its value.
enum class Form {
    Exact,        // "/c": the name alone
    Joined,       // "/Fo<dir>": the rest of the argument, maybe empty
    JoinedOrNext  // "/Idir" or "/I dir"
};

// One row of the option table: the name that is matched, how its value is taken, and the handler
// that records it in the job; Exact options hand the handler an empty value.
struct CompilerOption {
    const char* name;
    Form form;
    void (*apply)(ClJob& job, const std::string& value);
};

// Handler for options that are accepted but have no gcc counterpart here, so that they raise no
// D9002 warning.
void nothing(ClJob&, const std::string&) {}

// Flags are appended in command-line order, so gcc_command passes them on in the order cl received
// them.
void add_flag(ClJob& job, const std::string& flag) { job.compiler_flags.push_back(flag); }

// The options in the order they are tried: a shorter name that prefixes a
// longer one comes after it. Options without a meaning for gcc here are
// accepted and ignored: the C runtime is always msvcrt.dll (/MT, /MD), stack
// cookies (/GS) would need libssp, and the rest only tune diagnostics or
// code generation details.
// clang-format off
const CompilerOption compiler_options[] = {
    {"I", Form::JoinedOrNext, [](ClJob& job, const std::string& v) { add_flag(job, "-I" + host_path(v)); }},
    {"D", Form::JoinedOrNext, [](ClJob& job, const std::string& v) { add_flag(job, "-D" + v); }},
    {"U", Form::JoinedOrNext, [](ClJob& job, const std::string& v) { add_flag(job, "-U" + v); }},
    {"FI", Form::JoinedOrNext, [](ClJob& job, const std::string& v) {
        // gcc takes the forced include as two arguments, the flag and then the path.
        add_flag(job, "-include");
        add_flag(job, host_path(v));
    }},
    {"Fo", Form::Joined, [](ClJob& job, const std::string& v) { job.object_target = v.empty() ? v : host_path(v); }},
    {"Fi", Form::Joined, [](ClJob& job, const std::string& v) { job.preprocess_output = host_path(v); }},
    {"Fe", Form::Joined, [](ClJob& job, const std::string& v) { job.output = host_path(v); }},
    // No program database, precompiled headers or listings here.
    {"Fd", Form::Joined, nothing}, {"Fp", Form::Joined, nothing}, {"Fa", Form::Joined, nothing},
    {"P", Form::Exact, [](ClJob& job, const std::string&) { job.preprocess_only = true; }},
    {"C", Form::Exact, [](ClJob& job, const std::string&) { job.keep_comments = true; }},
    {"c", Form::Exact, [](ClJob& job, const std::string&) { job.compile_only = true; }},
    {"LD", Form::Exact, [](ClJob& job, const std::string&) { job.build_dll = true; }},
    {"LDd", Form::Exact, [](ClJob& job, const std::string&) { job.build_dll = true; }},
    {"O2", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-O2"); }},
    {"Ox", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-O2"); }},
    {"O3", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-O2"); }},
    {"O1", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-Os"); }},
    {"Os", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-Os"); }},
    {"Od", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-O0"); }},
    {"Z7", Form::Exact, [](ClJob& job, const std::string&) { job.debug_info = true; }},
    {"Zi", Form::Exact, [](ClJob& job, const std::string&) { job.debug_info = true; }},
    {"ZI", Form::Exact, [](ClJob& job, const std::string&) { job.debug_info = true; }},
    {"Gy", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-ffunction-sections"); }},
    {"W0", Form::Exact, [](ClJob& job, const std::string&) { job.warning_level = 0; }},
    {"W1", Form::Exact, [](ClJob& job, const std::string&) { job.warning_level = 1; }},
    {"W2", Form::Exact, [](ClJob& job, const std::string&) { job.warning_level = 2; }},
    {"W3", Form::Exact, [](ClJob& job, const std::string&) { job.warning_level = 3; }},
    {"W4", Form::Exact, [](ClJob& job, const std::string&) { job.warning_level = 4; }},
    {"Wall", Form::Exact, [](ClJob& job, const std::string&) { job.warning_level = 4; }},
    {"WX", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-Werror"); }},
    {"WX-", Form::Exact, nothing},
    // __stdcall by default.
    {"Gz", Form::Exact, [](ClJob& job, const std::string&) { if (job.target_bits == 32) add_flag(job, "-mrtd"); }},
    {"J", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-funsigned-char"); }},
    {"MTd", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-D_DEBUG"); }},
    {"MDd", Form::Exact, [](ClJob& job, const std::string&) { add_flag(job, "-D_DEBUG"); }},
    // /Zp8 is the Microsoft default and gcc's mingw layout already matches
    // it; only tighter packing changes anything.
    {"Zp", Form::Joined, [](ClJob& job, const std::string& v) {
        // A bare /Zp means 1-byte packing; a non-numeric value gives 0 from atoi. Only 1, 2 and 4
        // produce a flag, so /Zp2 becomes "-fpack-struct=2", while /Zp8, /Zp16 or /Zpx add
        // nothing.
        const int packing = v.empty() ? 1 : std::atoi(v.c_str());
        if (packing == 1 || packing == 2 || packing == 4) add_flag(job, "-fpack-struct=" + std::to_string(packing));
    }},
    {"nologo", Form::Exact, nothing}, {"MT", Form::Exact, nothing}, {"MD", Form::Exact, nothing},
    {"GS", Form::Exact, nothing}, {"GS-", Form::Exact, nothing}, {"Gy-", Form::Exact, nothing},
    {"GL", Form::Exact, nothing}, {"Gm", Form::Exact, nothing}, {"Gm-", Form::Exact, nothing},
    {"Gd", Form::Exact, nothing}, {"Gr", Form::Exact, nothing}, {"sdl", Form::Exact, nothing},
    {"sdl-", Form::Exact, nothing}, {"TC", Form::Exact, nothing}, {"FC", Form::Exact, nothing},
    {"Oi", Form::Exact, nothing}, {"Oy", Form::Exact, nothing}, {"Oy-", Form::Exact, nothing},
    {"Ot", Form::Exact, nothing}, {"Ob0", Form::Exact, nothing}, {"Ob1", Form::Exact, nothing},
    {"Ob2", Form::Exact, nothing}, {"GF", Form::Exact, nothing}, {"Gs", Form::Exact, nothing},
    {"bigobj", Form::Exact, nothing}, {"utf-8", Form::Exact, nothing}, {"MP", Form::Exact, nothing},
    {"Zc:wchar_t", Form::Exact, nothing}, {"Zc:forScope", Form::Exact, nothing}, {"Zc:inline", Form::Exact, nothing},
    {"fp:precise", Form::Exact, nothing}, {"fp:fast", Form::Exact, nothing}, {"EHsc", Form::Exact, nothing},
    {"EHa", Form::Exact, nothing}, {"RTC1", Form::Exact, nothing}, {"RTCs", Form::Exact, nothing},
    {"RTCu", Form::Exact, nothing}, {"analyze-", Form::Exact, nothing}, {"diagnostics:classic", Form::Exact, nothing},
    {"errorReport:", Form::Joined, nothing}, {"std:", Form::Joined, nothing}, {"wd", Form::Joined, nothing},
    {"we", Form::Joined, nothing}, {"arch:", Form::Joined, nothing},
};
// clang-format on

// Applies the compiler option at args[i] (and its value in the next argument
// where it takes one); false when it is none of them.
bool parse_compiler_option(const std::vector<std::string>& args, size_t& i, ClJob& job) {
    const std::string& arg = args[i];
    // The first table entry that matches wins, so the table's order decides between names that
    // share a prefix.
    for (const CompilerOption& option : compiler_options) {
        if (option.form == Form::Exact) {
            // An Exact option does not match an argument that carries extra text, so "/cx" is not
            // "/c".
            if (!is_option(arg, option.name)) continue;
            option.apply(job, std::string());
            return true;
        }
        auto rest = option_value(arg, option.name);
        if (!rest) continue;
        // With nothing joined, a JoinedOrNext option takes the next argument and advances i past
        // it, so parse_arguments does not read that argument again. For example, "/I inc" hands
        // "inc" to the handler. If the option is the last argument, it is applied with an empty
        // value.
        if (option.form == Form::JoinedOrNext && rest->empty() && i + 1 < args.size()) {
            rest = args[++i];
        }
        option.apply(job, *rest);
        return true;
    }
    return false;
}

// Handles the arguments that follow /link. The prefixed forms are tried before the bare names, and
// the first branch that matches decides.
void parse_linker_option(const std::string& arg, ClJob& job) {
    if (auto value = option_value(arg, "OUT:", true)) {
        job.output = host_path(*value);
    } else if (auto value = option_value(arg, "DEF:", true)) {
        job.def_file = host_path(*value);
    } else if (auto value = option_value(arg, "LIBPATH:", true)) {
        job.library_dirs.push_back(host_path(*value));
    } else if (auto value = option_value(arg, "SUBSYSTEM:", true)) {
        // Anything after a comma is cut off and the rest is lowercased: "/SUBSYSTEM:WINDOWS,5.01"
        // becomes "windows". link_program maps only "windows" and "console" to gcc flags.
        job.subsystem = lower(value->substr(0, value->find(',')));
    } else if (auto value = option_value(arg, "MACHINE:", true)) {
        // Stored without quotes and compared with the target only at link time, where an unknown
        // or different machine stops the link.
        job.machine = unquote(*value);
    } else if (auto value = option_value(arg, "ManifestFile:", true)) {
        job.manifest_file = host_path(*value);
    } else if (auto value = option_value(arg, "MANIFESTUAC:", true)) {
        const std::string setting = unquote(*value);
        // "NO" in any case empties the setting, so manifest_text leaves out the whole trustInfo
        // block; any other value, such as "level='requireAdministrator'", is used verbatim inside
        // requestedExecutionLevel.
        job.manifest_uac = lower(setting) == "no" ? std::string() : setting;
    } else if (is_option(arg, "MANIFEST", true) || is_option(arg, "MANIFEST:EMBED", true)) {
        // Makes link_program write the manifest beside the output and embed it as a resource.
        job.manifest = true;
    } else if (is_option(arg, "MANIFEST:NO", true)) {
        job.manifest = false;
    } else if (is_option(arg, "DLL", true)) {
        job.build_dll = true;
    } else if (is_option(arg, "DEBUG", true) || option_value(arg, "DEBUG:", true)) {
        // Both the bare /DEBUG and every /DEBUG:<kind> set the same flag, which gcc_command turns
        // into -g.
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
        // Linker messages are printed to stdout, like the LNK fatal errors in link_program.
        std::printf("LINK : warning LNK4044: unrecognized option '%s'; ignored\n", arg.c_str());
    }
}

// cl searches the INCLUDE folders after the /I ones. Windows separates them
// with ';'; a POSIX host's own lists use ':', which a drive letter ("C:\\x")
// also holds, so a ':' after a lone letter does not separate.
}  // namespace

// Splits the variable on ';' and on ':', except for a drive letter's colon. For example,
// "C:\inc;/usr/x:/opt/y" gives "C:\inc", "/usr/x" and "/opt/y".
std::vector<std::string> include_folders(const std::string& variable) {
    std::vector<std::string> folders;
    std::string folder;
    const auto finish = [&] {
        // Empty pieces, such as those from ";;" or a trailing separator, are dropped.
        if (!folder.empty()) folders.push_back(folder);
        folder.clear();
    };
    for (size_t at = 0; at < variable.size(); ++at) {
        const char c = variable[at];
        // A colon counts as a drive letter only right after a single-letter folder and only when a
        // slash or backslash follows it. "C:\x" is kept whole, while "a:b" splits into "a" and
        // "b".
        const bool drive_letter = c == ':' && folder.size() == 1 &&
                                  std::isalpha(static_cast<unsigned char>(folder[0])) && at + 1 < variable.size() &&
                                  (variable[at + 1] == '\\' || variable[at + 1] == '/');
        if (c == ';' || (c == ':' && !drive_letter)) {
            finish();
        } else {
            folder += c;
        }
    }
    // Flushes the last folder, which no separator ends.
    finish();
    return folders;
}

// Runs through the arguments once in order; compiler options are applied as they are met, so where
// two of them set the same field, the later one wins.
void parse_arguments(const std::vector<std::string>& args, ClJob& job) {
    bool linker_part = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty()) {
            continue;
        }
        // A leading '/' or '-' marks an option unless the argument names an existing file, so an
        // absolute POSIX path such as "/home/u/x.c" is taken as an input.
        const bool option = (arg[0] == '/' || arg[0] == '-') && !names_existing_file(arg);
        if (!option) {
            add_input(job, arg);
        } else if (!linker_part && is_option(arg, "link", true)) {
            linker_part = true;
        } else if (linker_part) {
            parse_linker_option(arg, job);
        } else if (!parse_compiler_option(args, i, job)) {
            if (arg[0] == '/' && is_input_extension(extension_of(arg))) {
                // Such a path is kept as an input so that compile_sources reports it as a missing
                // source file with C1083.
                add_input(job, arg);  // an absolute path of a file that does not exist
            } else {
                warn_unknown_compiler_option(arg);
            }
        }
    }
}

}  // namespace tarnwick::tools

// The librarian stand-in: an import library from a module-definition file
// (dlltool), or a static library from object files (ar).
#include <cstdio>

#include "common.h"
#include "tools.h"

namespace tarnwick::tools {

// Parses the options, picks the target, then runs one cross tool. dlltool builds an import library
// when /DEF: is given; otherwise ar packs the inputs into a static library. Any nonzero status
// from the tool is reduced to 1.
int lib_main(const std::vector<std::string>& args) {
    std::string def_file, output, machine, dll_name;
    std::vector<std::string> inputs;
    for (const auto& arg : args) {
        if (auto value = option_value(arg, "DEF:", true)) {
            def_file = host_path(*value);
        } else if (auto value = option_value(arg, "OUT:", true)) {
            output = host_path(*value);
        } else if (auto value = option_value(arg, "MACHINE:", true)) {
            machine = *value;
        } else if (auto value = option_value(arg, "NAME:", true)) {
            dll_name = unquote(*value);
        } else if (is_option(arg, "NOLOGO", true) || option_value(arg, "LTCG", true) ||
                   option_value(arg, "ERRORREPORT:", true) || is_option(arg, "VERBOSE", true)) {
            // Accepted; no effect here.
        } else if (!arg.empty() && (arg[0] == '/' || arg[0] == '-') && !names_existing_file(arg) &&
                   extension_of(arg).empty()) {
            std::printf("LIB : warning LNK4044: unrecognized option '%s'; ignored\n", arg.c_str());
        } else {
            inputs.push_back(host_path(arg));
        }
    }
    // Without /MACHINE: the x86 target is used after a warning. A name that target_named does not
    // know is fatal, and the run returns 1 before any tool runs.
    const Target* target = &target_x86();
    if (machine.empty()) {
        std::printf("LIB : warning LNK4068: /MACHINE not specified; defaulting to X86\n");
    } else if ((target = target_named(machine)) == nullptr) {
        std::printf("LIB : fatal error LNK1146: no argument specified with option '/MACHINE:%s'\n", machine.c_str());
        return 1;
    }
    if (output.empty()) {
        // The default output name comes from the .def file if there is one, otherwise from the
        // first input, as stem_of that path plus ".lib". With neither there is nothing to name the
        // library after, and the run fails.
        const std::string first = !def_file.empty() ? def_file : !inputs.empty() ? inputs.front() : std::string();
        if (first.empty()) {
            std::printf("LIB : fatal error LNK1141: no input files specified\n");
            return 1;
        }
        output = stem_of(first) + ".lib";
    }
    if (!def_file.empty()) {
        if (!file_exists(def_file)) {
            std::printf("LIB : fatal error LNK1104: cannot open file '%s'\n", def_file.c_str());
            return 1;
        }
        // dlltool's machine name follows the target's bitness: i386:x86-64 for 64-bit, i386
        // otherwise. Object inputs given together with /DEF: are not passed to it.
        std::vector<std::string> command{cross_tool(*target, "dlltool"),
                                         "-m",
                                         target->bits == 64 ? "i386:x86-64" : "i386",
                                         "-d",
                                         def_file,
                                         "-l",
                                         output};
        // The unquoted /NAME: value becomes dlltool's -D, the DLL name that the import library
        // refers to.
        if (!dll_name.empty()) {
            command.insert(command.end(), {"-D", dll_name});
        }
        return run_program(command) == 0 ? 0 : 1;
    }
    // ar's "rcs" adds or replaces members, creates the archive if needed and writes its symbol
    // index.
    std::vector<std::string> command{cross_tool(*target, "ar"), "rcs", output};
    command.insert(command.end(), inputs.begin(), inputs.end());
    return run_program(command) == 0 ? 0 : 1;
}

}  // namespace tarnwick::tools

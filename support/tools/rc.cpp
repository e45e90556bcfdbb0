// The resource compiler stand-in: a script becomes a .res file beside it
// (windres). The .res format is the same for both targets; cl turns it into
// an object of its target when it links.
#include <cstdio>

#include "common.h"
#include "tools.h"

namespace tarnwick::tools {

int rc_main(const std::vector<std::string>& args) {
    std::vector<std::string> command{cross_tool(target_x64(), "windres"), "-J", "rc", "-O", "res"};
    std::string script, output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto next = [&]() { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (is_option(arg, "nologo", true) || is_option(arg, "v", true) || is_option(arg, "r", true) ||
            is_option(arg, "x", true) || is_option(arg, "n", true) || is_option(arg, "w", true)) {
            // Accepted; no effect here.
        } else if (is_option(arg, "l", true) || is_option(arg, "c", true)) {
            next();  // language and code page come from the script
        } else if (auto value = option_value(arg, "fo", true)) {
            output = host_path(value->empty() ? next() : *value);
        } else if (auto value = option_value(arg, "i", true); value && !names_existing_file(arg)) {
            command.push_back("--include-dir=" + host_path(value->empty() ? next() : *value));
        } else if (auto value = option_value(arg, "d", true); value && !names_existing_file(arg)) {
            command.push_back("-D" + (value->empty() ? next() : *value));
        } else if (auto value = option_value(arg, "u", true); value && !names_existing_file(arg)) {
            command.push_back("-U" + (value->empty() ? next() : *value));
        } else if (!arg.empty() && (arg[0] == '/' || arg[0] == '-') && !names_existing_file(arg) &&
                   extension_of(arg) != ".rc") {
            std::fprintf(stderr, "RC : warning RC4000 : ignoring unknown option '%s'\n", arg.c_str());
        } else {
            script = host_path(arg);
        }
    }
    if (script.empty()) {
        std::fprintf(stderr, "RC : fatal error RC1107 : invalid usage; use RC /? for Help\n");
        return 1;
    }
    if (!file_exists(script)) {
        std::fprintf(stderr, "RC : fatal error RC1110 : could not open %s\n", script.c_str());
        return 1;
    }
    if (output.empty()) {
        output = directory_of(script) + stem_of(script) + ".res";
    }
    command.insert(command.end(), {"-i", script, "-o", output});
    return run_program(command) == 0 ? 0 : 1;
}

}  // namespace tarnwick::tools

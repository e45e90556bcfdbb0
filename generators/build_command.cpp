/*
 * Assembles the compiler and resource-compiler command lines from the toolchain's values.
 * tools_for picks the 64-bit or 32-bit set as references into `tools`, so `tools` must outlive the
 * result.
 */
#include "generators/build_command.h"

namespace tarnwick {

BitnessTools tools_for(const Toolchain& tools, bool is_64) {
    if (is_64) {
        return {tools.cl64_command, tools.sdk_include64_flags, tools.sdk_libpath64_flags, tools.vc_libpath64_flag,
                "/machine:x64"};
    }
    return {tools.cl32_command, tools.sdk_include32_flags, tools.sdk_libpath32_flags, tools.vc_libpath32_flag,
            "/machine:x86"};
}

std::string resource_command(const Toolchain& tools, bool is_64, const std::string& rc_file) {
    return tools.rc_command + "/nologo " + tools_for(tools, is_64).sdk_include + " " + tools.vc_include_flag + " \"" +
           rc_file + "\"";
}

std::string ClCommand::text() const {
    std::string command = compiler + lead;
    // Each input is quoted and a blank separates it from the next, with none before the first: a.c
    // and b.c give "a.c" "b.c".
    for (size_t i = 0; i < inputs.size(); ++i) command += (i ? " \"" : "\"") + inputs[i] + "\"";
    command += " /Fo\"" + object_dir + "\\\" " + includes + " " + compiler_flags + " /nologo /link " + link + " " +
               library_paths + tail + " /OUT:\"" + output + "\"";
    return command;
}

}  // namespace tarnwick

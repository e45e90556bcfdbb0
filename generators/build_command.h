// The compile-and-link command lines of the build steps, in the one order
// every step writes them, and the tool values of one bitness.
#pragma once

#include <string>
#include <vector>

#include "core/toolchain.h"

namespace tarnwick {

// The tools and options of the Microsoft compiler for one bitness.
struct BitnessTools {
    const std::string& compiler;     // cl, ending in a blank
    const std::string& sdk_include;  // the SDK's /I options
    const std::string& sdk_libpath;  // the SDK's /LIBPATH options
    const std::string& vc_libpath;   // the compiler's /LIBPATH option
    const char* machine;             // "/machine:x64" or "/machine:x86"
};

BitnessTools tools_for(const Toolchain& tools, bool is_64);

// The resource compiler's command that makes `rc_file`'s .res beside it.
std::string resource_command(const Toolchain& tools, bool is_64, const std::string& rc_file);

// compiler + lead + the quoted inputs + /Fo + includes + compiler flags +
// "/nologo /link" + linker inputs and options + library paths + tail +
// /OUT, with the blanks every step has always put between them.
struct ClCommand {
    std::string compiler;
    std::string lead;                 // between the compiler and the first input
    std::vector<std::string> inputs;  // paths, quoted here
    std::string object_dir;           // /Fo"DIR\" (DIR ends in a backslash)
    std::string includes;
    std::string compiler_flags;  // "/MT /DWIN32 ..."
    std::string link;            // libraries and linker options
    std::string library_paths;
    std::string tail;  // after the library paths, with its own leading blank
    std::string output;

    std::string text() const;
};

}  // namespace tarnwick

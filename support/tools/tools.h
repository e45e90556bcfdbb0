// The stand-in build tools: one program that answers to the names of the
// Microsoft compiler, librarian, export dumper, resource compiler, IDL
// compiler and manifest tool, and does their work with the mingw-w64 cross
// tools of the target. Only POSIX hosts build it.
#pragma once

#include <string>
#include <vector>

#include "common.h"

namespace tarnwick::tools {

// The tools. Each takes the arguments after the program name.
int cl_main(const Target& target, const std::vector<std::string>& args);
int lib_main(const std::vector<std::string>& args);
int dumpbin_main(const std::vector<std::string>& args);
int rc_main(const std::vector<std::string>& args);
int midl_main(const std::vector<std::string>& args);
int mt_main(const std::vector<std::string>& args);

}  // namespace tarnwick::tools

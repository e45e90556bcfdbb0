// Writing the generated files of the build directory.
#pragma once

#include <string>

#include "core/run.h"

namespace tarnwick {

// Writes `text` (CR LF line ends) to `path`; a file that cannot be created
// ends the run with fatal 4016 "No write access buildpath".
void write_build_file(Run& run, const std::string& path, const std::string& text);

}  // namespace tarnwick

// The compiler stand-in's preprocessed output in the Microsoft compiler's
// dialect (dialect.cpp).
#pragma once

#include <string>

namespace tarnwick::tools {

// A path as a "#line" directive or a resource script quotes it.
std::string escaped_for_line_directive(const std::string& path);
// gcc's preprocessed output (with -dD) as cl /P writes it: "#line"
// directives, where the private copy's name becomes the original's, and the
// Microsoft dialect only. Files whose path holds compiler_dir are gcc's own
// headers.
std::string microsoft_dialect(const std::string& gcc_output, const std::string& copy_path,
                              const std::string& original_path, const std::string& compiler_dir);

}  // namespace tarnwick::tools

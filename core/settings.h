// The job of one run: command-line options, derived paths and names.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

constexpr uint32_t OPTION_VERBOSE = 0x1000;
constexpr uint32_t OPTION_SINGLE_THREADED = 0x2000;

// Longest accepted command-line value (a value of this many characters is refused).
constexpr size_t MAX_PATH_TEXT = 1024;

// Largest value of the size options C and U (characters of a string, bytes of
// a buffer); the generated code holds such a block on the stack and in COM
// messages.
constexpr int32_t MAX_SIZE_OPTION = 1048576;

struct RunSettings {
    std::string header_path;
    std::string header_dir;        // up to and including the last separator
    std::string header_file_name;  // after the last separator
    std::string base_name;         // file name without its last extension
    std::string dll_path;
    std::string build_dir;   // the build path; ProductNames holds the build folder in it
    std::string output_dir;  // the output path; ProductNames holds the product folder in it
    std::string log_path;    // backslashes doubled
    bool logging_enabled = false;
    int toolset = 0;  // 0 automatic, 1 VS2010 ... 7 VS2022
    uint32_t option_flags = 0;
    bool reverse_direction = false;
    int32_t max_string_size = 1024;
    int32_t max_buffer_size = 1024;
    bool activate_logging = false;
    bool idl_only = false;
    bool use_existing_idl = false;
    bool register_products = false;
    bool build_package = false;

    bool verbose() const { return (option_flags & OPTION_VERBOSE) != 0; }
    bool single_threaded() const { return (option_flags & OPTION_SINGLE_THREADED) != 0; }
};

}  // namespace tarnwick

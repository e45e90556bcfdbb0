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

    // Derived from base_name by derive_names.
    std::string server_method_prefix;     // "O" NAME "_"
    std::string this_parameter_text;      // "I" NAME " *This"
    std::string link_name;                // NAME "_link"
    std::string interface_method_prefix;  // "I" NAME "_"

    // base_name as a C and IDL identifier, for the interface, class, ProgID
    // and every name in generated code: each character outside
    // [A-Za-z0-9_] becomes '_', a leading digit gets a '_' before it ("my
    // lib" and "my-lib" give "my_lib", "7zip" gives "_7zip"). File names
    // keep base_name as the user wrote it.
    std::string identifier_name() const {
        std::string name;
        for (char c : base_name) {
            const bool ascii_alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            name += ascii_alnum || c == '_' ? c : '_';
        }
        if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(name.begin(), '_');
        return name;
    }

    bool verbose() const { return (option_flags & OPTION_VERBOSE) != 0; }
    bool single_threaded() const { return (option_flags & OPTION_SINGLE_THREADED) != 0; }
};

}  // namespace tarnwick

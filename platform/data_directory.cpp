/*
 * Finds the data folder relative to the executable's folder. Both public functions try
 * ../share/tarnwick and then ../data through one helper that takes the directory test as a
 * parameter. data_directory tests the real file system and falls back to a built-in path or the
 * executable's folder. data_directory_beside_program tests through a Files object and has no
 * fallback.
 */
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace tarnwick::platform {

namespace {

template <typename IsDirectory>
std::optional<std::string> first_data_directory(const std::string& executable_dir, IsDirectory is_directory) {
    namespace fs = std::filesystem;
    for (const char* relative : {"../share/tarnwick", "../data"}) {
        std::string text = (fs::path(executable_dir) / relative).lexically_normal().string();
        while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
        if (is_directory(text)) return text;
    }
    return std::nullopt;
}

}  // namespace

std::string data_directory(const Environment& environment) {
    const std::string executable_dir = environment.executable_dir();
    std::optional<std::string> found = first_data_directory(executable_dir, [](const std::string& path) {
        // The error_code form makes an unreadable path count as no directory instead of throwing.
        std::error_code error;
        return std::filesystem::is_directory(path, error);
    });
    if (found) return *found;
#ifdef TARNWICK_DATA_DIR
    return TARNWICK_DATA_DIR;
#else
    return executable_dir;
#endif
}

std::optional<std::string> data_directory_beside_program(const Environment& environment, const Files& files) {
    return first_data_directory(environment.executable_dir(),
                                [&files](const std::string& path) { return files.is_directory(path); });
}

}  // namespace tarnwick::platform

#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace tarnwick::platform {

std::string data_directory(const Environment& environment) {
    namespace fs = std::filesystem;
    const fs::path executable_dir(environment.executable_dir());
    for (const char* relative : {"../share/tarnwick", "../data"}) {
        std::error_code error;
        const fs::path candidate = (executable_dir / relative).lexically_normal();
        if (fs::is_directory(candidate, error)) {
            std::string text = candidate.string();
            while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
            return text;
        }
    }
#ifdef TARNWICK_DATA_DIR
    return TARNWICK_DATA_DIR;
#else
    return executable_dir.string();
#endif
}

}  // namespace tarnwick::platform

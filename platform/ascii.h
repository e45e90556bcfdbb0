// Case folding as Windows compares names: registry keys, file names, command
// words and tool options.
#pragma once

#include <string>

namespace tarnwick::platform {

// The text with A-Z turned into a-z; every other byte, UTF-8 included, stays.
inline std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace tarnwick::platform

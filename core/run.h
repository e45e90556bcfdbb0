// The records of one run, created in main() and handed to every stage.
#pragma once

#include <string>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "core/toolchain.h"
#include "platform/platform.h"

namespace tarnwick {

// The folders and products of one run, worked out from the settings before
// the front end starts.
struct ProductNames {
    std::string build_dir;       // BUILD: the build path + "Wrapper_" NAME, no closing separator
    std::string product_dir;     // the output path + "Wrapper_" NAME "\\"
    std::string server_suffix;   // "_32" or "_64": the bitness of the server and the DLL
    std::string wrapper_suffix;  // the bitness of the callers
    std::string server;          // NAME + server_suffix + ".exe"
    std::string wrapper;         // NAME + wrapper_suffix + ".dll"
    std::string stub;            // NAME "_stub.dll"
    std::string proxy;           // NAME "_proxy.dll"
};

inline ProductNames product_names(const RunSettings& settings) {
    const std::string& name = settings.base_name;
    const auto under = [&name](std::string dir) {
        if (!dir.empty() && dir.back() != '\\') dir += '\\';
        return dir + "Wrapper_" + name;
    };
    ProductNames names;
    names.build_dir = under(settings.build_dir);
    names.product_dir = under(settings.output_dir) + "\\";
    names.server_suffix = settings.reverse_direction ? "_64" : "_32";
    names.wrapper_suffix = settings.reverse_direction ? "_32" : "_64";
    names.server = name + names.server_suffix + ".exe";
    names.wrapper = name + names.wrapper_suffix + ".dll";
    names.stub = name + "_stub.dll";
    names.proxy = name + "_proxy.dll";
    return names;
}

struct Run {
    explicit Run(platform::Host host_) : host(host_) {}
    Diagnostics diag;
    RunSettings settings;
    ProductNames names;
    Toolchain tools;
    platform::Host host;
};

}  // namespace tarnwick

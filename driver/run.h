// The records of one run, created in main() and handed to every stage.
#pragma once

#include <string>

#include "driver/diagnostics.h"
#include "driver/settings.h"
#include "driver/toolchain.h"
#include "platform/platform.h"

namespace tarnwick {

struct Run {
    explicit Run(platform::Host host_) : host(host_) {}
    Diagnostics diag;
    RunSettings settings;
    Toolchain tools;
    std::string command_buffer;  // scratch text for the command line being built
    platform::Host host;
};

}  // namespace tarnwick

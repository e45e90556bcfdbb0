// The records of one run, created in main() and handed to every stage.
#pragma once

#include <string>

#include "core/diagnostics.h"
#include "core/dll_exports.h"
#include "core/names.h"
#include "core/settings.h"
#include "core/toolchain.h"
#include "platform/platform.h"

namespace tarnwick {

struct Run {
    explicit Run(platform::Host host_) : host(host_) {}
    Diagnostics diag;
    RunSettings settings;
    ProductNames names;  // set from the settings before the first stage, then only read
    Toolchain tools;
    DllExports dll_exports;  // read before the model is built
    platform::Host host;
};

}  // namespace tarnwick

// Finding the build tools of this host: the driver's step before the stages.
#pragma once

#include <optional>
#include <string>

#include "core/run.h"

namespace tarnwick {

// The build tools of this host, with the detection lines printed; nothing,
// after printing why not, when no compiler or no SDK was found.
std::optional<Toolchain> discover_toolchain(Run& run);

// The two host branches of discover_toolchain, callable on any host so that
// either can be driven through a fake registry, shell and file system.
// Windows: Visual Studio 2010 to 2022 and a Windows SDK. POSIX: the mingw-w64
// cross toolchain behind the stand-in tools in <tool_install_dir>/bin/.
std::optional<Toolchain> discover_windows_toolchain(Run& run);
std::optional<Toolchain> discover_posix_toolchain(Run& run);

// Asks the Visual Studio locator for the installation path and version.
// `version` carries the version range in ("" for the latest installation)
// and the installation version out. 1 when both values were read, else 0.
int query_vswhere(Run& run, std::string& installation_path, std::string& version);

}  // namespace tarnwick

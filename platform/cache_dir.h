// The user's cache of Tarnwick's build work, shared by the stand-in compiler
// (precompiled headers) and the IDL stage (system names): one folder, one
// limit, one variable to move or switch it off.
#pragma once

#include <optional>
#include <string>

namespace tarnwick::platform {

// TARNWICK_PCH_DIR when set (empty: no cache), else tarnwick/pch under
// XDG_CACHE_HOME or ~/.cache; ends in '/', empty for none. `get` reads one
// environment variable.
template <class Lookup>
std::string user_cache_dir(const Lookup& get) {
    if (const std::optional<std::string> own = get("TARNWICK_PCH_DIR")) return own->empty() ? "" : *own + "/";
    if (const std::optional<std::string> xdg = get("XDG_CACHE_HOME"); xdg && !xdg->empty()) {
        return *xdg + "/tarnwick/pch/";
    }
    if (const std::optional<std::string> home = get("HOME"); home && !home->empty()) {
        return *home + "/.cache/tarnwick/pch/";
    }
    return "";
}

}  // namespace tarnwick::platform

// The names of the C sources' system headers, kept from one wrap to the next.
#pragma once

#include <optional>
#include <string>

#include "core/run.h"
#include "model/api_selection.h"

namespace tarnwick {

// Where the names read from one view are kept, and what gave them: the
// text of the view, the compiler command and its INCLUDE folders, the
// compiler and Tarnwick themselves. A view that differs in any of them has
// an entry of its own; the headers the view read are checked when the entry
// is used.
struct SystemNamesEntry {
    std::string path;  // empty: no cache for this run
    std::string key;
};

// The entry for the view's text, preprocessed with `compiler` (the compiler
// command and its flags, before the file names). None when there is no
// cache folder (platform/cache_dir.h) or the stages run one at a time
// (TARNWICK_SEQUENTIAL).
SystemNamesEntry system_names_entry(const Run& run, const std::string& view, const std::string& compiler);

// The entry's names when every header that the view read is as it was then;
// marks the entry as used.
std::optional<SystemNames> cached_system_names(Run& run, const SystemNamesEntry& entry);

// Keeps the names read from `preprocessed`, with the stamps of the headers
// its line directives name (except the view itself, `view_path`) and of
// their folders.
void keep_system_names(Run& run, const SystemNamesEntry& entry, const std::string& preprocessed,
                       const std::string& view_path, const SystemNames& names);

}  // namespace tarnwick

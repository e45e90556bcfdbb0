// The system includes at the start of a source from precompiled headers
// kept in the user's cache (precompiled.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::tools {

// A source prepared for gcc (its first line "#line 1 ...") whose leading
// system includes come from a precompiled header out of the user's cache.
// TARNWICK_PCH_DIR names the cache (empty: none).
struct PrecompiledPlan {
    std::string prepared;             // the source as it was
    std::string text;                 // the source to compile
    std::string key;                  // names the header in the cache; empty when none
    std::string header;               // the header the text includes, in the job's own folder
    std::string header_text;
    std::vector<std::string> build;   // gcc and the flags that precompile the header
};
// `command` is gcc and its flags for the source; `work_dir` is the job's own
// folder (ending in '/'), where the header is put for the compiler.
PrecompiledPlan plan_precompiled_prefix(const std::string& prepared, const std::string& original_path,
                                        const std::vector<std::string>& command,
                                        const std::vector<std::string>& search_dirs, const std::string& work_dir);
// Puts the precompiled headers the plans need beside their headers: out of
// the cache, or made now (side by side) when an earlier job needed the same
// one; a plan without one goes back to its source as it was.
void prepare_precompiled_headers(std::vector<PrecompiledPlan>& plans, int parallel);
// Keeps the cache below `limit` bytes, dropping the least recently used
// headers and system names (NAME.names) first, and the marks of headers
// needed once below `marks`.
void trim_precompiled_cache(const std::string& dir, uintmax_t limit, size_t marks);

}  // namespace tarnwick::tools

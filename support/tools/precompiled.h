// The system includes at the start of a source from precompiled headers
// kept in the user's cache (precompiled.cpp).
#pragma once

#include <string>
#include <vector>

namespace tarnwick::tools {

// A source prepared for gcc (its first line "#line 1 ...") whose leading
// system includes come from a precompiled header in the user's cache.
// TARNWICK_PCH_DIR names the cache (empty: none).
struct PrecompiledPlan {
    std::string prepared;  // the source as it was
    std::string text;      // the source to compile
    std::string header;    // the cached header it includes; empty when none
    std::string header_text;
    std::vector<std::string> build;  // gcc and the flags that precompile the header
};
// `command` is gcc and its flags for the source.
PrecompiledPlan plan_precompiled_prefix(const std::string& prepared, const std::string& original_path,
                                        const std::vector<std::string>& command,
                                        const std::vector<std::string>& search_dirs);
// Precompiles the headers the plans need and the cache lacks, side by side;
// a plan whose header cannot be made goes back to its source as it was.
void build_precompiled_headers(std::vector<PrecompiledPlan>& plans, int parallel);

}  // namespace tarnwick::tools

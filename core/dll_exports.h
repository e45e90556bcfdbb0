// The functions the wrapped DLL exports, read once before the model is built
// from the listing of the dumper (`dumpbin /EXPORTS`). The model leaves out
// what the DLL does not export; the server takes the export ordinals from it.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

struct DllExport {
    int ordinal = 0;
    std::string name;  // as listed, decorations and all
};

struct DllExports {
    enum class State {
        NoDll,       // the DLL is not there: every declared function counts as exported
        Unreadable,  // the dumper could not be run
        Read,
    };
    State state = State::NoDll;
    std::vector<DllExport> entries;

    // True when the DLL's exports are known and none of them is `function`.
    bool lacks(const std::string& function) const;
    // The ordinal of the export whose name, without the C++ or __stdcall
    // decoration of a leading '?' or '_', is `function`; 0 when none is.
    int ordinal_of(const std::string& function) const;
};

// The exports of a listing's table ("ordinal hint RVA name" and the rows
// below it, up to the first line that is no row); the lines above the table
// and exports without a name are not functions.
std::vector<DllExport> parse_export_listing(const std::vector<std::string>& lines);

// A listed name as C declares it: "?ub@@YAPAEH@Z" -> "ub", "_sf@12" -> "sf",
// "sf@12" -> "sf", "@ff@8" -> "ff", "adler32" -> "adler32".
std::string undecorated_export(const std::string& name);

}  // namespace tarnwick

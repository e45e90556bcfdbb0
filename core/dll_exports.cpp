#include "core/dll_exports.h"

#include <cctype>
#include <sstream>

namespace tarnwick {

namespace {

bool is_number(const std::string& word, int base) {
    if (word.empty()) return false;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (base == 10 ? !std::isdigit(byte) : !std::isxdigit(byte)) return false;
    }
    return true;
}

// The decoration the server's ordinal lookup has always taken off: a
// leading '?' (C++) or '_' (__stdcall, __cdecl on x86) up to the first '@'.
std::string without_leading_decoration(const std::string& name) {
    const auto at = name.find('@');
    if (at != std::string::npos && !name.empty() && (name[0] == '?' || name[0] == '_')) return name.substr(1, at - 1);
    return name;
}

}  // namespace

std::string undecorated_export(const std::string& name) {
    const std::string plain = without_leading_decoration(name);
    if (plain != name) return plain;
    // mingw-w64 lists __stdcall functions as "name@bytes", without the '_';
    // __fastcall ones are "@name@bytes".
    const auto at = name.rfind('@');
    if (at == std::string::npos || at == 0 || !is_number(name.substr(at + 1), 10)) return name;
    const size_t start = name[0] == '@' ? 1 : 0;
    return name.substr(start, at - start);
}

std::vector<DllExport> parse_export_listing(const std::vector<std::string>& lines) {
    std::vector<DllExport> exports;
    bool in_table = false;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string ordinal, hint, rva, name;
        words >> ordinal >> hint >> rva >> name;
        if (!in_table) {
            in_table = ordinal == "ordinal" && hint == "hint" && rva == "RVA" && name == "name";
            continue;
        }
        if (ordinal.empty()) {
            if (!exports.empty()) break;  // the blank line after the table
            continue;                     // the blank line before it
        }
        if (!is_number(ordinal, 10)) break;
        // A forwarded export has no RVA: "ordinal hint name (forwarded to ...)".
        if (name.rfind("(forwarded", 0) == 0 && is_number(hint, 16)) {
            exports.push_back(DllExport{std::stoi(ordinal), rva});
            continue;
        }
        // A row without a hint (an export by ordinal alone) has its RVA second.
        if (!is_number(hint, 16) || !is_number(rva, 16) || name.empty() || name[0] == '[') continue;
        exports.push_back(DllExport{std::stoi(ordinal), name});
    }
    return exports;
}

bool DllExports::lacks(const std::string& function) const {
    if (state != State::Read) return false;
    for (const DllExport& e : entries) {
        if (undecorated_export(e.name) == function) return false;
    }
    return true;
}

int DllExports::ordinal_of(const std::string& function) const {
    for (const DllExport& e : entries) {
        if (without_leading_decoration(e.name) == function) return e.ordinal;
    }
    return 0;
}

}  // namespace tarnwick

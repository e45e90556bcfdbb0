// A registry read from .reg files in the standard export format, for hosts
// without a Windows registry.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tarnwick::platform {

// Holds the keys as written in the files; the view is not looked at (a 32-bit
// key on 64-bit Windows is simply written under "Software\\Wow6432Node").
// Later files and sections override earlier values of the same name.
class RegFileRegistry : public Registry {
public:
    // Adds the content of one file ("REGEDIT4" or "Windows Registry Editor
    // Version 5.00", UTF-8 or UTF-16 with byte order mark). Returns false and
    // adds nothing when the text has neither header.
    bool add_text(const std::string& text);
    // Adds a file; false when it cannot be read or has no valid header.
    bool add_file(const std::string& path);

    bool key_exists(RootKey root, const std::string& key, RegistryView view) const override;
    std::optional<std::string> read_string(RootKey root, const std::string& key, const std::string& name,
                                           RegistryView view) const override;
    std::vector<std::string> subkeys(RootKey root, const std::string& key, RegistryView view) const override;
    std::vector<std::string> value_names(RootKey root, const std::string& key, RegistryView view) const override;

private:
    struct Key {
        std::vector<std::string> subkeys;                          // as first written
        std::vector<std::pair<std::string, std::string>> values;  // name as written, text
    };
    // Keyed by the root and the lower-cased path "root\\a\\b".
    std::map<std::string, Key> keys_;

    Key* make_key(const std::string& full_path);
    void delete_key(const std::string& full_path);
    const Key* find(RootKey root, const std::string& key) const;
};

// The registry files this host reads: the ':'-separated list in
// TARNWICK_REGISTRY, else registry.reg in the data directory.
std::vector<std::string> registry_files(const Environment& environment);

}  // namespace tarnwick::platform

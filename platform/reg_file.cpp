/*
 * Parses .reg export text into a map of keys and answers the Registry queries from that map
 * instead of a live registry. add_text decodes the raw bytes to UTF-8, checks the header and walks
 * the lines. Section lines create keys through make_key or remove whole subtrees through
 * delete_key, and value lines update the current key's value list. Keys are stored under
 * lower-cased full paths with a canonical root, so lookups through find ignore case while each key
 * keeps its subkey and value names as first written. registry_files chooses which files are fed
 * in.
 */
#include "platform/reg_file.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/ascii.h"
#include "platform/text_files.h"

namespace tarnwick::platform {

namespace {

// Case-insensitive comparison for subkey and value names, so "Path" and "PATH" name the same
// entry.
bool same_name(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// Encodes one code point as one to four UTF-8 bytes; for example 0xE9 gives 0xC3 (0xC0 | 0xE9 >>
// 6) then 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Regedit writes version 5 files as UTF-16 LE with a byte order mark.
std::string decode(const std::string& raw) {
    // With the UTF-16 mark, units are read low byte first from offset 2 on; a trailing odd byte is
    // dropped.
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xff && static_cast<unsigned char>(raw[1]) == 0xfe) {
        std::string out;
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            uint32_t unit = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
            // A high surrogate followed by a low one becomes one code point: 0xD83D then 0xDE00
            // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the second unit. A high
            // unit without a matching low unit is encoded as it stands.
            if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < raw.size()) {
                uint32_t low = static_cast<unsigned char>(raw[i + 2]) | (static_cast<unsigned char>(raw[i + 3]) << 8);
                if (low >= 0xdc00 && low < 0xe000) {
                    unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    i += 2;
                }
            }
            append_utf8(out, unit);
        }
        return out;
    }
    // UTF-8 text loses its byte order mark; any other input is returned unchanged.
    if (raw.compare(0, 3, "\xef\xbb\xbf") == 0) return raw.substr(3);
    return raw;
}

// Each byte is cast to unsigned char because isspace is undefined for negative values, which bytes
// above 0x7f give when char is signed.
std::string trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// The canonical root name of a section path's first component.
const char* root_name(const std::string& first) {
    // Accepts the full or the short root name in any case; any other first component gives
    // nullptr, which make_key and delete_key treat as an unknown path.
    const std::string name = lower(first);
    if (name == "hkey_local_machine" || name == "hklm") return "hkey_local_machine";
    if (name == "hkey_current_user" || name == "hkcu") return "hkey_current_user";
    if (name == "hkey_classes_root" || name == "hkcr") return "hkey_classes_root";
    if (name == "hkey_users" || name == "hku") return "hkey_users";
    if (name == "hkey_current_config" || name == "hkcc") return "hkey_current_config";
    return nullptr;
}

// Any value not listed in the switch gives an empty string.
const char* root_name(RootKey root) {
    switch (root) {
    case RootKey::LocalMachine:
        return "hkey_local_machine";
    case RootKey::CurrentUser:
        return "hkey_current_user";
    case RootKey::ClassesRoot:
        return "hkey_classes_root";
    }
    return "";
}

// Splits on backslashes and drops empty pieces, so doubled, leading or trailing backslashes add no
// component.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the
// closing quote. False when the quote is not closed.
bool read_quoted(const std::string& text, size_t& pos, std::string& out) {
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // Only backslash-backslash and backslash-quote are escapes; a backslash before any other
        // character is kept as it is.
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"')) c = text[++pos];
        out += c;
    }
    return false;
}

}  // namespace

// Walks down from the root and creates each missing level through operator[]. For
// "HKLM\Software\Foo" it ends at "hkey_local_machine\software\foo", adding "Software" to the
// root's subkeys and "Foo" to software's unless a name equal ignoring case is already there. An
// empty path or unknown root gives nullptr.
RegFileRegistry::Key* RegFileRegistry::make_key(const std::string& full_path) {
    const std::vector<std::string> parts = components(full_path);
    if (parts.empty()) return nullptr;
    const char* root = root_name(parts[0]);
    if (!root) return nullptr;
    std::string path = root;
    Key* key = &keys_[path];
    for (size_t i = 1; i < parts.size(); ++i) {
        bool known = false;
        for (const std::string& sub : key->subkeys) known = known || same_name(sub, parts[i]);
        if (!known) key->subkeys.push_back(parts[i]);
        path += "\\" + lower(parts[i]);
        key = &keys_[path];
    }
    return key;
}

void RegFileRegistry::delete_key(const std::string& full_path) {
    const std::vector<std::string> parts = components(full_path);
    // A bare root or an unknown root is ignored. For "HKCU\A\B" the parent is
    // "hkey_current_user\a" and the path "hkey_current_user\a\b".
    if (parts.size() < 2 || !root_name(parts[0])) return;
    std::string parent = root_name(parts[0]);
    for (size_t i = 1; i + 1 < parts.size(); ++i) parent += "\\" + lower(parts[i]);
    const std::string path = parent + "\\" + lower(parts.back());
    // The name leaves the parent's subkey list so subkeys() stops reporting it; a parent that was
    // never read is not created here.
    auto found = keys_.find(parent);
    if (found != keys_.end()) {
        auto& subs = found->second.subkeys;
        for (auto it = subs.begin(); it != subs.end(); ++it) {
            if (same_name(*it, parts.back())) {
                subs.erase(it);
                break;
            }
        }
    }
    for (auto it = keys_.begin(); it != keys_.end();) {
        const std::string& name = it->first;
        // Erases the key and every descendant; matching the path plus a backslash spares a sibling
        // such as "...\bc" when "...\b" is deleted.
        if (name == path || name.compare(0, path.size() + 1, path + "\\") == 0) {
            it = keys_.erase(it);
        } else {
            ++it;
        }
    }
}

bool RegFileRegistry::add_text(const std::string& raw) {
    const std::vector<std::string> lines = split_lines(decode(raw));
    size_t first = 0;
    while (first < lines.size() && trim(lines[first]).empty()) ++first;
    if (first == lines.size()) return false;
    const std::string header = trim(lines[first]);
    if (header != "REGEDIT4" && header != "Windows Registry Editor Version 5.00") return false;

    Key* current = nullptr;
    bool in_continuation = false;
    for (size_t n = first + 1; n < lines.size(); ++n) {
        const std::string line = trim(lines[n]);
        // Binary values may run over several lines, each ending in a backslash.
        if (in_continuation) {
            // Continuation stops at the first line not ending in a backslash; the content of these
            // lines is never parsed.
            in_continuation = !line.empty() && line.back() == '\\';
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.rfind(']');
            // Without a closing bracket, the rest of the line is taken as the section name.
            std::string section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // "[-path]" removes the subtree, and current becomes null so value lines up to the
            // next section are ignored.
            if (!section.empty() && section[0] == '-') {
                delete_key(section.substr(1));
                current = nullptr;
            } else {
                // make_key gives nullptr for an unknown root, which likewise makes the following
                // values be skipped.
                current = make_key(section);
            }
            continue;
        }
        if (!current || (line[0] != '"' && line[0] != '@')) continue;

        size_t pos = 0;
        std::string name;
        // '@' is the default value, stored under the empty name.
        if (line[0] == '@') {
            pos = 1;
        } else if (!read_quoted(line, pos, name)) {
            continue;
        }
        while (pos < line.size() && line[pos] == ' ') ++pos;
        // A name not followed by '=' (spaces allowed on either side) leaves the line unused.
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        while (pos < line.size() && line[pos] == ' ') ++pos;
        const std::string data = line.substr(pos);

        std::optional<std::string> value;
        bool remove = false;
        if (!data.empty() && data[0] == '"') {
            std::string text;
            size_t at = 0;
            if (read_quoted(data, at, text)) value = text;
        } else if (lower(data.substr(0, 6)) == "dword:") {
            char* end = nullptr;
            const unsigned long number = std::strtoul(data.c_str() + 6, &end, 16);
            if (end != data.c_str() + 6) value = std::to_string(static_cast<uint32_t>(number));
        } else if (data == "-") {
            remove = true;
        } else if (lower(data.substr(0, 3)) == "hex") {
            in_continuation = data.back() == '\\';
        }

        auto& values = current->values;
        auto existing = values.begin();
        while (existing != values.end() && !same_name(existing->first, name)) ++existing;
        if (remove) {
            if (existing != values.end()) values.erase(existing);
        } else if (value) {
            if (existing != values.end()) {
                existing->second = *value;
            } else {
                values.emplace_back(name, *value);
            }
        }
    }
    return true;
}

bool RegFileRegistry::add_file(const std::string& path) {
    const std::optional<std::string> content = read_file_bytes(path);
    return content && add_text(*content);
}

// Builds the same lower-cased path as make_key; an empty key names the root entry, which exists
// only once a section under that root was read.
const RegFileRegistry::Key* RegFileRegistry::find(RootKey root, const std::string& key) const {
    std::string path = root_name(root);
    for (const std::string& part : components(key)) path += "\\" + lower(part);
    auto found = keys_.find(path);
    return found == keys_.end() ? nullptr : &found->second;
}

// The view is ignored here as in every query of this class.
bool RegFileRegistry::key_exists(RootKey root, const std::string& key, RegistryView) const {
    return find(root, key) != nullptr;
}

std::optional<std::string> RegFileRegistry::read_string(RootKey root, const std::string& key, const std::string& name,
                                                        RegistryView) const {
    const Key* found = find(root, key);
    if (!found) return std::nullopt;
    for (const auto& value : found->values) {
        // The empty name matches the value written with '@'.
        if (same_name(value.first, name)) return value.second;
    }
    return std::nullopt;
}

std::vector<std::string> RegFileRegistry::subkeys(RootKey root, const std::string& key, RegistryView) const {
    const Key* found = find(root, key);
    return found ? found->subkeys : std::vector<std::string>{};
}

std::vector<std::string> RegFileRegistry::value_names(RootKey root, const std::string& key, RegistryView) const {
    std::vector<std::string> names;
    if (const Key* found = find(root, key)) {
        for (const auto& value : found->values) names.push_back(value.first);
    }
    return names;
}

std::vector<std::string> registry_files(const Environment& environment) {
    std::vector<std::string> files;
    const std::optional<std::string> list = environment.get("TARNWICK_REGISTRY");
    if (list && !list->empty()) {
        std::string entry;
        // The appended ':' flushes the last entry, and empty entries are skipped, so
        // "a.reg::b.reg" gives a.reg and b.reg.
        for (char c : *list + ":") {
            if (c == ':') {
                if (!entry.empty()) files.push_back(entry);
                entry.clear();
            } else {
                entry += c;
            }
        }
        return files;
    }
    // An unset or empty variable falls back to registry.reg in the data directory.
    files.push_back(data_directory(environment) + "/registry.reg");
    return files;
}

}  // namespace tarnwick::platform

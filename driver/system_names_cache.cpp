// The view of the system headers costs a preprocessor run over windows.h,
// OLE and the C library in every wrap (about a second), and its names
// change only with the headers and the tools. So the names stay in the
// cache folder of the precompiled headers, one entry a view, as lines:
//   key LINE      the inputs of the view (the entry's own file name is
//                 their hash; a collision is a miss, not a wrong answer)
//   file STAMP PATH   a header the preprocessor read, or its folder, as it
//                 was then
//   every NAME    a name of SystemNames::in_every_source (and some source)
//   some NAME     a name of SystemNames::in_some_source only
// The stand-in compiler trims the folder, these entries among its headers,
// least recently used first; using an entry writes it again.
#include "driver/system_names_cache.h"

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "driver/stage_schedule.h"
#include "platform/cache_dir.h"
#include "platform/command_words.h"

namespace tarnwick {

namespace {

// Raised when the entries' form or the way names are read changes.
constexpr const char* ENTRY_FORMAT = "key tarnwick system names 1\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string key_line(const std::string& what, const std::string& value) { return "key " + what + " " + value + "\n"; }

std::string stamp_or_none(const platform::Files& files, const std::string& path) {
    return files.stamp(path).value_or("-");
}

// One spelling of a path: either separator, and a doubled one, as one '/'.
std::string folded_path(const std::string& path) {
    std::string result;
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !result.empty() && result.back() == '/') continue;
        result += c;
    }
    return result;
}

// The files the preprocessor's line directives name ("#line N \"PATH\""),
// each once, in their first order.
std::vector<std::string> files_read(const std::string& preprocessed) {
    std::vector<std::string> files;
    std::set<std::string> seen;
    std::istringstream in(preprocessed);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#line ", 0) != 0) continue;
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (open == std::string::npos || close <= open) continue;
        std::string path;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close) ++i;
            path += line[i];
        }
        if (seen.insert(path).second) files.push_back(path);
    }
    return files;
}

bool write_entry(Run& run, const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tarnwick-part";
    platform::Files& files = run.host.files;
    if (files.write_text(temporary, text) && files.replace_file(temporary, path)) return true;
    files.remove_file(temporary);
    return false;
}

}  // namespace

SystemNamesEntry system_names_entry(const Run& run, const std::string& view, const std::string& compiler) {
    SystemNamesEntry entry;
    const platform::Environment& environment = run.host.environment;
    const std::string dir = platform::user_cache_dir([&environment](const char* name) { return environment.get(name); });
    if (dir.empty() || sequential_requested(run)) return entry;
    const platform::Files& files = run.host.files;
    const std::string program = environment.executable_path();
    size_t pos = 0;
    const std::string compiler_program = platform::read_program_word(compiler, pos);
    entry.key = ENTRY_FORMAT;
    entry.key += key_line("tarnwick", stamp_or_none(files, program) + " " + program);
    entry.key += key_line("compiler", stamp_or_none(files, compiler_program) + " " + compiler_program);
    entry.key += key_line("command", compiler);
    entry.key += key_line("INCLUDE", environment.get("INCLUDE").value_or("-"));
    for (const std::string& line : lines_of(view)) entry.key += key_line("view", line);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.names",
                  static_cast<unsigned long long>(std::hash<std::string>{}(entry.key)));
    entry.path = dir + name;
    return entry;
}

std::optional<SystemNames> cached_system_names(Run& run, const SystemNamesEntry& entry) {
    if (entry.path.empty()) return std::nullopt;
    const std::optional<std::string> text = run.host.files.read_text(entry.path);
    if (!text || text->compare(0, entry.key.size(), entry.key) != 0) return std::nullopt;
    SystemNames names;
    std::istringstream in(text->substr(entry.key.size()));
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "file") {
            const size_t stamp_end = value.find(' ');
            if (stamp_end == std::string::npos) return std::nullopt;
            const std::optional<std::string> stamp = run.host.files.stamp(value.substr(stamp_end + 1));
            if (!stamp || *stamp != value.substr(0, stamp_end)) return std::nullopt;
        } else if (kind == "every") {
            names.in_every_source.insert(value);
            names.in_some_source.insert(value);
        } else if (kind == "some") {
            names.in_some_source.insert(value);
        } else {
            return std::nullopt;
        }
    }
    write_entry(run, entry.path, *text);
    return names;
}

void keep_system_names(Run& run, const SystemNamesEntry& entry, const std::string& preprocessed,
                       const std::string& view_path, const SystemNames& names) {
    if (entry.path.empty()) return;
    std::string text = entry.key;
    // The headers' folders too: a header put beside them may take the place
    // of one that was read.
    std::vector<std::string> checked;
    std::set<std::string> folders;
    for (const std::string& file : files_read(preprocessed)) {
        if (folded_path(file) == folded_path(run.host.files.host_path(view_path))) continue;
        checked.push_back(file);
        const size_t separator = file.find_last_of("\\/");
        if (separator != std::string::npos && folders.insert(file.substr(0, separator)).second) {
            checked.push_back(file.substr(0, separator));
        }
    }
    for (const std::string& path : checked) {
        const std::optional<std::string> stamp = run.host.files.stamp(path);
        // A header that cannot be checked again cannot vouch for the names.
        if (!stamp) return;
        text += "file " + *stamp + " " + path + "\n";
    }
    for (const std::string& name : names.in_some_source) {
        text += (names.in_every_source.count(name) ? "every " : "some ") + name + "\n";
    }
    // A folder that cannot be written only costs the next wrap the preprocessor run.
    run.host.shell.run("mkdir \"" + entry.path.substr(0, entry.path.find_last_of("\\/")) + "\" 2>nul");
    write_entry(run, entry.path, text);
}

}  // namespace tarnwick

// Precompiled headers for the stand-in compiler. Every generated source
// starts with the same few system includes (windows.h, objbase.h,
// rpcproxy.h, com.h), whose parsing is most of a compile. The leading run of
// preprocessor lines of a source moves into a header named by a hash of its
// text, the compiler, its flags and the include folders; gcc precompiles that
// header once into the user's cache and every later source with the same
// beginning includes it instead. A header that cannot be precompiled leaves
// the source as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "common.h"
#include "precompiled.h"

namespace tarnwick::tools {
namespace {

// Raised when the rules below change, so that old headers are not reused.
constexpr const char* CACHE_FORMAT = "tarnwick-pch-2";
// The cache keeps this many headers, dropping the longest unused first.
constexpr size_t CACHE_ENTRIES = 16;

std::string trim(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = text.size();
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return text.substr(start, end - start);
}

std::string directive_of(const std::string& line) {
    size_t at = 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end]))) ++end;
    return line.substr(at, end - at);
}

bool inside(const std::string& path, const std::string& dir) {
    return !dir.empty() && path.compare(0, dir.size(), dir) == 0;
}

// A file's identity for the key: its path, size and modification time.
std::string stamp_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return path + ":none;";
    return path + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ";";
}

// An include folder's identity: the stamps of the headers in it, so that an
// upgraded header package gives new precompiled headers. Libraries and
// programs beside them (the tool folder holds both) do not count.
std::string folder_stamp(const std::string& dir) {
    std::string stamp = dir + ";";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string extension = entry.path().extension().string();
        const bool header = extension.empty() || extension == ".h" || extension == ".H" || extension == ".hpp" ||
                            extension == ".inl" || extension == ".idl";
        if (header && entry.is_regular_file(error)) stamp += stamp_of(entry.path().string());
    }
    return stamp;
}

std::string program_on_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

std::string hash_text(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string cache_dir() {
    if (const char* own = std::getenv("TARNWICK_PCH_DIR")) {
        return *own ? std::string(own) + "/" : std::string();
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/tarnwick/pch/";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/tarnwick/pch/";
    return "";
}

// Keeps the cache small: a precompiled header of windows.h is tens of MB.
void trim_cache(const std::string& dir) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> headers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".gch") headers.emplace_back(entry.last_write_time(error), entry.path());
    }
    if (headers.size() <= CACHE_ENTRIES) return;
    std::sort(headers.begin(), headers.end());
    for (size_t i = 0; i + CACHE_ENTRIES < headers.size(); ++i) {
        std::filesystem::remove(headers[i].second, error);
        std::filesystem::path text = headers[i].second;
        std::filesystem::remove(text.replace_extension(), error);
    }
}

struct Prefix {
    size_t lines = 0;  // lines of the prepared text that it takes, after the first
    std::string text;
    std::string stamps;  // of the absolute includes it names
};

// The leading lines of a prepared source that only define macros and
// include system headers, ending where no conditional is open. A quoted
// include of the build's own files (beside the source or in a sibling
// folder) ends it: that part differs from run to run.
Prefix leading_system_includes(const std::vector<std::string>& lines, const std::string& original_path,
                               const std::vector<std::string>& search_dirs) {
    const std::string source_dir = directory_of(absolute_path(original_path));
    std::string build_dir =
        source_dir.size() > 1 ? directory_of(source_dir.substr(0, source_dir.size() - 1)) : source_dir;
    build_dir = std::filesystem::path(build_dir).lexically_normal().string();
    Prefix best;
    std::string text, stamps;
    int depth = 0;
    bool in_comment = false, includes = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string line = trim(lines[i]);
        size_t taken = 1;
        bool directive_line = false;
        if (in_comment) {
            const size_t close = line.find("*/");
            if (close != std::string::npos) {
                if (!trim(line.substr(close + 2)).empty()) break;
                in_comment = false;
            }
        } else if (line.empty() || line.rfind("//", 0) == 0) {
            // nothing
        } else if (line.rfind("/*", 0) == 0) {
            const size_t close = line.find("*/", 2);
            if (close == std::string::npos) {
                in_comment = true;
            } else if (!trim(line.substr(close + 2)).empty()) {
                break;
            }
        } else if (line[0] == '#') {
            directive_line = true;
            while (!line.empty() && line.back() == '\\' && i + taken < lines.size()) {
                line += "\n" + trim(lines[i + taken]);
                ++taken;
            }
            const std::string directive = directive_of(line);
            if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
                ++depth;
            } else if (directive == "endif") {
                if (--depth < 0) break;
            } else if (directive == "else" || directive == "elif") {
                if (depth == 0) break;
            } else if (directive == "include") {
                const size_t open = line.find_first_of("<\"");
                if (open == std::string::npos) break;
                const size_t close = line.find(line[open] == '<' ? '>' : '"', open + 1);
                if (close == std::string::npos) break;
                const std::string name = line.substr(open + 1, close - open - 1);
                if (line[open] == '"') {
                    if (!name.empty() && name[0] == '/') {
                        if (inside(std::filesystem::path(name).lexically_normal().string(), build_dir)) break;
                        stamps += stamp_of(name);
                    } else if (file_exists(source_dir + name) ||
                               (search_dirs.size() > 1 && file_exists(search_dirs[1] + "/" + name))) {
                        break;  // beside the source or in the current folder: the build's own
                    }
                }
                includes = true;
            } else if (directive != "define" && directive != "undef" && directive != "pragma" && directive != "error") {
                break;
            }
        } else {
            break;
        }
        // Comments stay out of the header: widl's first line names a
        // temporary folder, which would give every run its own header.
        if (directive_line) {
            for (size_t k = 0; k < taken; ++k) text += lines[i + k] + "\n";
        }
        i += taken - 1;
        if (depth == 0 && !in_comment && includes) {
            best.lines = i;
            best.text = text;
            best.stamps = stamps;
        }
    }
    return best;
}

}  // namespace

PrecompiledPlan plan_precompiled_prefix(const std::string& prepared, const std::string& original_path,
                                        const std::vector<std::string>& command,
                                        const std::vector<std::string>& search_dirs) {
    PrecompiledPlan plan;
    plan.prepared = prepared;
    plan.text = prepared;
    if (sequential_build() || command.empty()) return plan;
    const std::string dir = cache_dir();
    if (dir.empty()) return plan;

    std::vector<std::string> lines;
    std::istringstream in(prepared);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty() || lines[0].rfind("#line 1 ", 0) != 0) return plan;
    const Prefix prefix = leading_system_includes(lines, original_path, search_dirs);
    if (prefix.lines == 0) return plan;

    std::string key = std::string(CACHE_FORMAT) + "\n" + prefix.text + "\n" + stamp_of(program_on_path(command[0]));
    for (const auto& arg : command) {
        key += arg + "\n";
        if (arg.rfind("-I", 0) == 0) key += folder_stamp(arg.substr(2));
    }
    for (const auto& include_dir : search_dirs) {
        if (include_dir.rfind("/usr/", 0) == 0) key += folder_stamp(include_dir);
    }
    key += prefix.stamps;
    const std::string header = dir + hash_text(key) + ".h";
    if (header.find_first_of("\"\\\n") != std::string::npos) return plan;

    plan.header = header;
    plan.header_text = prefix.text;
    plan.build = command;
    // The rest keeps its own name and numbering in diagnostics.
    plan.text = "#include \"" + header + "\"\n";
    plan.text += "#line " + std::to_string(prefix.lines + 1) + lines[0].substr(7) + "\n";
    for (size_t i = prefix.lines + 1; i < lines.size(); ++i) plan.text += lines[i] + "\n";
    return plan;
}

void build_precompiled_headers(std::vector<PrecompiledPlan>& plans, int parallel) {
    std::error_code error;
    const std::string unique = "." + std::to_string(getpid()) + ".tmp";
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> logs, headers;
    for (const PrecompiledPlan& plan : plans) {
        if (plan.header.empty()) continue;
        const std::string compiled = plan.header + ".gch";
        if (file_exists(compiled)) {
            std::filesystem::last_write_time(compiled, std::filesystem::file_time_type::clock::now(), error);
            continue;
        }
        if (std::find(headers.begin(), headers.end(), plan.header) != headers.end()) continue;
        std::filesystem::create_directories(directory_of(plan.header), error);
        // Written under a private name and renamed: another compiler may be
        // building the same header at this moment.
        if (!write_file(plan.header + unique, plan.header_text)) continue;
        std::filesystem::rename(plan.header + unique, plan.header, error);
        std::vector<std::string> build = plan.build;
        build.insert(build.end(), {"-x", "c-header", plan.header, "-o", compiled + unique});
        commands.push_back(build);
        logs.push_back(compiled + unique + ".log");
        headers.push_back(plan.header);
    }
    const std::vector<int> statuses = run_programs(commands, logs, parallel);
    for (size_t i = 0; i < headers.size(); ++i) {
        const std::string compiled = headers[i] + ".gch";
        std::filesystem::remove(logs[i], error);
        error.clear();
        if (statuses[i] == 0) std::filesystem::rename(compiled + unique, compiled, error);
        if (statuses[i] != 0 || error) std::filesystem::remove(compiled + unique, error);
    }
    if (!headers.empty()) trim_cache(directory_of(headers.front()));
    // A header that could not be made leaves its source as it was.
    for (PrecompiledPlan& plan : plans) {
        if (!plan.header.empty() && !file_exists(plan.header + ".gch")) plan.text = plan.prepared;
    }
}

}  // namespace tarnwick::tools

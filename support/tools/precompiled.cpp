// Precompiled headers for the stand-in compiler. Every generated source
// starts with the same few system includes (windows.h, objbase.h,
// rpcproxy.h, com.h), whose parsing is most of a compile. The leading run of
// preprocessor lines of a source moves into a header named by a hash of its
// text, the compiler, its flags and the include folders, which gcc
// precompiles; every later source with the same beginning includes it
// instead. A header that cannot be precompiled leaves the source as it was.
//
// Making one costs two to four compiles of the source (gcc writes 50 to
// 110 MB), and using one saves about half a compile, so a header is made
// only when it will be used again: when an earlier job needed the same one
// (a later wrap of the same or another header). A job that needs one for
// the first time leaves a mark in the cache and compiles as before; that is
// why the first wrap takes no longer than without the cache. Debug
// information goes into a header only when the compile asks for it (/Z7,
// /Zi), as gcc cannot use a header without it then.
//
// The cache keeps the headers compressed (zstd; a tenth to a seventh of
// their size) and unpacks the ones a job uses into the job's own folder. It
// holds at most CACHE_LIMIT bytes: the least recently used go first, and
// with them the IDL stage's system names (driver/system_names_cache.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "common.h"
#include "platform/cache_dir.h"
#include "precompiled.h"

namespace tarnwick::tools {
namespace {

// Raised when the rules below change, so that old headers are not reused.
constexpr const char* CACHE_FORMAT = "tarnwick-pch-3";
// What the cache may hold, headers and marks together. A wrap uses four
// headers of 8 to 15 MB compressed, one for each product.
constexpr uintmax_t CACHE_LIMIT = 150 * 1000 * 1000;
// Marks of headers needed once are kept for this many headers, the most
// recent ones.
constexpr size_t CACHE_MARKS = 256;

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
    return platform::user_cache_dir([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    });
}

// A file's use: its modification time is when a job last needed it.
void mark_used(const std::string& path) {
    std::error_code error;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), error);
}

}  // namespace

void trim_precompiled_cache(const std::string& dir, uintmax_t limit, size_t marks) {
    struct Entry {
        std::filesystem::file_time_type used;
        std::filesystem::path path;
        uintmax_t size;
    };
    std::vector<Entry> headers, seen;
    uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".zst" && extension != ".names" && extension != ".seen") continue;
        std::error_code entry_error;
        const uintmax_t size = entry.file_size(entry_error);
        const auto used = entry.last_write_time(entry_error);
        if (entry_error) continue;
        (extension == ".seen" ? seen : headers).push_back(Entry{used, entry.path(), size});
        total += size;
    }
    const auto oldest_first = [](const Entry& a, const Entry& b) { return a.used < b.used; };
    std::sort(headers.begin(), headers.end(), oldest_first);
    for (size_t i = 0; i < headers.size() && total > limit; ++i) {
        if (std::filesystem::remove(headers[i].path, error)) total -= headers[i].size;
    }
    std::sort(seen.begin(), seen.end(), oldest_first);
    for (size_t i = 0; i + marks < seen.size(); ++i) std::filesystem::remove(seen[i].path, error);
}

namespace {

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
                                        const std::vector<std::string>& search_dirs, const std::string& work_dir) {
    PrecompiledPlan plan;
    plan.prepared = prepared;
    plan.text = prepared;
    if (sequential_build() || command.empty()) return plan;
    if (cache_dir().empty()) return plan;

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
    const std::string name = hash_text(key);
    const std::string header = work_dir + name + ".h";
    if (header.find_first_of("\"\\\n") != std::string::npos) return plan;

    plan.key = name;
    plan.header = header;
    plan.header_text = prefix.text;
    plan.build = command;
    // The rest keeps its own name and numbering in diagnostics.
    plan.text = "#include \"" + header + "\"\n";
    plan.text += "#line " + std::to_string(prefix.lines + 1) + lines[0].substr(7) + "\n";
    for (size_t i = prefix.lines + 1; i < lines.size(); ++i) plan.text += lines[i] + "\n";
    return plan;
}

void prepare_precompiled_headers(std::vector<PrecompiledPlan>& plans, int parallel) {
    const std::string dir = cache_dir();
    std::error_code error;
    // Each header once, however many sources of the job begin with it.
    std::vector<const PrecompiledPlan*> wanted;
    for (const PrecompiledPlan& plan : plans) {
        const auto same = [&plan](const PrecompiledPlan* other) { return other->key == plan.key; };
        if (!plan.key.empty() && std::none_of(wanted.begin(), wanted.end(), same)) wanted.push_back(&plan);
    }
    const bool packer = !wanted.empty() && access(program_on_path("zstd").c_str(), X_OK) == 0;
    std::vector<std::vector<std::string>> unpack, make;
    std::vector<std::string> unpack_logs, make_logs, unpacked, first_needs;
    std::vector<const PrecompiledPlan*> made;
    for (const PrecompiledPlan* plan : wanted) {
        if (!packer || !write_file(plan->header, plan->header_text)) break;
        const std::string compiled = plan->header + ".gch";
        const std::string stored = dir + plan->key + ".gch.zst";
        if (file_exists(stored)) {
            mark_used(stored);
            unpack.push_back({"zstd", "-q", "-d", "-f", stored, "-o", compiled});
            unpack_logs.push_back(compiled + ".log");
            unpacked.push_back(compiled);
        } else if (file_exists(dir + plan->key + ".seen")) {
            std::vector<std::string> build = plan->build;
            build.insert(build.end(), {"-x", "c-header", plan->header, "-o", compiled});
            make.push_back(build);
            make_logs.push_back(compiled + ".log");
            made.push_back(plan);
        } else {
            first_needs.push_back(dir + plan->key + ".seen");
        }
    }
    const std::vector<int> unpack_statuses = run_programs(unpack, unpack_logs, parallel);
    for (size_t i = 0; i < unpacked.size(); ++i) {
        if (unpack_statuses[i] != 0) std::filesystem::remove(unpacked[i], error);
    }
    const std::vector<int> make_statuses = run_programs(make, make_logs, parallel);

    // What was made goes into the cache under a private name and is renamed
    // there: another job may store the same header at this moment.
    const std::string unique = "." + std::to_string(getpid()) + ".tmp";
    std::vector<std::vector<std::string>> pack;
    std::vector<std::string> pack_logs, packed;
    for (size_t i = 0; i < made.size(); ++i) {
        const std::string compiled = made[i]->header + ".gch";
        if (make_statuses[i] != 0) {
            std::filesystem::remove(compiled, error);
            continue;
        }
        pack.push_back({"zstd", "-q", "-1", "-f", compiled, "-o", dir + made[i]->key + ".gch.zst" + unique});
        pack_logs.push_back(compiled + ".pack.log");
        packed.push_back(dir + made[i]->key);
    }
    const std::vector<int> pack_statuses = run_programs(pack, pack_logs, parallel);
    for (size_t i = 0; i < packed.size(); ++i) {
        const std::string stored = packed[i] + ".gch.zst";
        error.clear();
        if (pack_statuses[i] == 0) std::filesystem::rename(stored + unique, stored, error);
        if (pack_statuses[i] != 0 || error) std::filesystem::remove(stored + unique, error);
        std::filesystem::remove(packed[i] + ".seen", error);
    }
    if (!first_needs.empty()) std::filesystem::create_directories(dir, error);
    for (const std::string& mark : first_needs) write_file(mark, "");
    if (!wanted.empty() && packer) trim_precompiled_cache(dir, CACHE_LIMIT, CACHE_MARKS);

    // A header that is not there leaves its source as it was.
    for (PrecompiledPlan& plan : plans) {
        if (!plan.key.empty() && !file_exists(plan.header + ".gch")) plan.text = plan.prepared;
    }
}

}  // namespace tarnwick::tools

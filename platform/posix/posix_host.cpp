/*
 * Implements the host interfaces on POSIX. Every file operation first turns its Windows-style name
 * into a host path through resolve_host_path, which fixes separators and, for a path that does not
 * exist as given, matches each missing component case-insensitively. Environment values, the
 * executable's location and UUIDs come from the C library, /proc and the system's random source.
 * make_native_host builds all five pieces. It fills the registry from the .reg files that
 * registry_files names for the new environment, before moving that environment into the host.
 */
#include "platform/posix/posix_host.h"

#include <dirent.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/reg_file.h"
#include "platform/text_files.h"

namespace tarnwick::platform {

namespace {

bool path_exists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link still counts as present and is not
    // searched for under another case.
    return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case, if any.
std::string match_entry(const std::string& dir, const std::string& name) {
    // An empty dir means the current folder. When several entries differ only in case, the first
    // that readdir returns wins.
    DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) return "";
    std::string match;
    while (const dirent* entry = ::readdir(handle)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            match = entry->d_name;
            break;
        }
    }
    ::closedir(handle);
    return match;
}

}  // namespace

std::string resolve_host_path(const std::string& path, const std::string& base_dir) {
    std::string text;
    // A path that starts with either separator is taken as it is, and base_dir is ignored.
    if (!base_dir.empty() && !path.empty() && path[0] != '/' && path[0] != '\\') text = base_dir + "/";
    text += path;
    std::string collapsed;
    for (char c : text) {
        if (c == '\\') c = '/';
        // Repeated separators collapse, so a, two backslashes, b gives a/b.
        if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
        collapsed += c;
    }
    // The exact path is tried first, so the directory search runs only for paths that do not exist
    // as given.
    if (collapsed.empty() || path_exists(collapsed)) return collapsed;

    // Windows names are case-insensitive: find each missing component.
    const bool absolute = collapsed[0] == '/';
    const bool trailing = collapsed.size() > 1 && collapsed.back() == '/';
    std::vector<std::string> parts;
    std::string part;
    for (char c : collapsed + "/") {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    std::string result = absolute ? "/" : "";
    // After the first component with no match, the rest is copied unchanged. Example: with base
    // /src, Inc\Foo.H becomes /src/inc/foo.h when those entries exist; with no entry matching Inc,
    // it stays /src/Inc/Foo.H.
    bool searching = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = parts[i];
        // "." and ".." are never searched for, and a component that exists as written keeps its
        // case.
        if (searching && name != "." && name != ".." && !path_exists(result + name)) {
            const std::string match = match_entry(result, name);
            if (match.empty()) {
                searching = false;
            } else {
                name = match;
            }
        }
        result += name;
        if (i + 1 < parts.size()) result += "/";
    }
    if (trailing) result += "/";
    return result;
}

bool PosixFiles::exists(const std::string& path) const {
    struct stat info;
    // stat follows links, so here, unlike in path_exists, a dangling link does not count.
    return ::stat(host_path(path).c_str(), &info) == 0;
}

bool PosixFiles::is_directory(const std::string& path) const {
    struct stat info;
    return ::stat(host_path(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> PosixFiles::read_text(const std::string& path) const {
    const std::optional<std::string> bytes = read_binary(path);
    // A failed read passes through as nullopt.
    if (!bytes) return bytes;
    return crlf_to_lf(*bytes);
}

std::optional<std::string> PosixFiles::read_binary(const std::string& path) const {
    return read_file_bytes(host_path(path));
}

std::optional<std::string> PosixFiles::stamp(const std::string& path) const { return file_stamp(host_path(path)); }

bool PosixFiles::write_text(const std::string& path, const std::string& text) {
    return write_file_bytes(host_path(path), lf_to_crlf(text));
}

bool PosixFiles::write_binary(const std::string& path, const std::string& bytes) {
    return write_file_bytes(host_path(path), bytes);
}

bool PosixFiles::replace_file(const std::string& from, const std::string& to) {
    // rename replaces an existing `to` in one step.
    return ::rename(host_path(from).c_str(), host_path(to).c_str()) == 0;
}

bool PosixFiles::remove_file(const std::string& path) { return ::unlink(host_path(path).c_str()) == 0; }

std::string PosixFiles::host_path(const std::string& path) const { return resolve_host_path(path); }

std::optional<std::string> PosixEnvironment::get(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool PosixEnvironment::set(const std::string& name, const std::string& value) {
    // Empty names and names holding '=' are refused before setenv is called.
    if (name.empty() || name.find('=') != std::string::npos) return false;
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string PosixEnvironment::windows_current_directory() const {
    char buffer[PATH_MAX];
    // When getcwd fails, "." is returned instead of a Z: path.
    if (!::getcwd(buffer, sizeof buffer)) return ".";
    std::string path = std::string("Z:") + buffer;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::string PosixEnvironment::executable_dir() const {
    const std::string path = executable_path();
    if (path.empty()) return "./";
    // Keeps the trailing '/': /usr/bin/tarnwick gives /usr/bin/.
    return path.substr(0, path.rfind('/') + 1);
}

std::string PosixEnvironment::executable_path() const {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the returned length sets the size. When /proc is absent
    // the path is empty and executable_dir gives "./".
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    return std::string(buffer, static_cast<size_t>(length));
}

std::string PosixUuids::create() {
    unsigned char bytes[16] = {};
    std::FILE* source = std::fopen("/dev/urandom", "rb");
    const bool read = source && std::fread(bytes, 1, sizeof bytes, source) == sizeof bytes;
    if (source) std::fclose(source);
    // A short read throws away whatever was read, and all 16 bytes come from random_device.
    if (!read) {
        // A chroot without /dev: the library's own entropy source.
        std::random_device device;
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    // Marks the bytes as a version 4 (random) UUID by setting the version nibble and the variant
    // bits.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    // Holds 36 characters plus the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

NativeHost make_native_host() {
    NativeHost native;
    auto environment = std::make_unique<PosixEnvironment>();
    auto registry = std::make_unique<RegFileRegistry>();
    // Every file that registry_files names is added before the registry is stored in the host.
    for (const std::string& file : registry_files(*environment)) registry->add_file(file);
    native.registry = std::move(registry);
    native.shell = std::make_unique<PosixShell>();
    native.files = std::make_unique<PosixFiles>();
    native.environment = std::move(environment);
    native.uuids = std::make_unique<PosixUuids>();
    return native;
}

}  // namespace tarnwick::platform

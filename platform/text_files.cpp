/*
 * Converts text between LF and CR LF line ends, splits text into lines, and reads, writes and
 * stamps whole host files. Each function is stateless and works only on its arguments or the named
 * path, so the host layers can call them in any order.
 */
#include "platform/text_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnwick::platform {

// A CR is dropped only before an LF or at the very end; a final empty line is not returned, so
// "a\n" gives [a] while "a\n\n" gives [a, ""].
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string lf_to_crlf(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A CR already standing before an LF is kept, so CR LF becomes CR CR LF.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

std::string crlf_to_lf(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A lone CR, or one as the last byte, is copied unchanged.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

std::optional<std::string> read_file_bytes(const std::string& host_path) {
    // Binary mode keeps the bytes exactly as stored, with no line-end translation.
    std::ifstream in(host_path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    // Only a read error gives nothing; an empty file gives an empty string.
    if (in.bad()) return std::nullopt;
    return content.str();
}

bool write_file_bytes(const std::string& host_path, const std::string& bytes) {
    std::FILE* file = std::fopen(host_path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose is checked as well, because it flushes buffered bytes and can fail on its own.
    return std::fclose(file) == 0 && written;
}

std::optional<std::string> file_stamp(const std::string& host_path) {
    std::error_code error;
    // The error_code overloads report a missing path without throwing; is_directory is then false
    // and file_size fails, which gives nothing.
    if (std::filesystem::is_directory(host_path, error)) {
        const auto changed = std::filesystem::last_write_time(host_path, error);
        if (error) return std::nullopt;
        // The "folder:" prefix keeps a folder's stamp distinct from a file's "size:time" stamp.
        return "folder:" + std::to_string(changed.time_since_epoch().count());
    }
    const uintmax_t size = std::filesystem::file_size(host_path, error);
    if (error) return std::nullopt;
    const auto written = std::filesystem::last_write_time(host_path, error);
    if (error) return std::nullopt;
    return std::to_string(size) + ":" + std::to_string(written.time_since_epoch().count());
}

}  // namespace tarnwick::platform

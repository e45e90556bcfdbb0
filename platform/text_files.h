// Small text and file helpers shared by the host implementations.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

// Lines without their LF or CR LF ends; a last line without an end counts.
std::vector<std::string> split_lines(const std::string& text);

// Every LF stored as CR LF, as a Windows text-mode stream writes it.
std::string lf_to_crlf(const std::string& text);
// Every CR LF read as LF; other CRs stay.
std::string crlf_to_lf(const std::string& bytes);

// Whole files, byte for byte, by the host's own path.
std::optional<std::string> read_file_bytes(const std::string& host_path);
bool write_file_bytes(const std::string& host_path, const std::string& bytes);
// A file's size and modification time as one word, which changes whenever
// the file is written; a folder's changes when a file is added, removed or
// renamed in it. Nothing for a path that is not there.
std::optional<std::string> file_stamp(const std::string& host_path);

}  // namespace tarnwick::platform

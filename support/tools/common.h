// What every stand-in tool uses: the two targets, the reading of arguments,
// paths and files, and the running of the cross tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"

namespace tarnwick::tools {

using platform::lower;

// One of the two Windows targets.
struct Target {
    const char* triplet;    // prefix of the cross tools, e.g. "i686-w64-mingw32"
    const char* machine;    // the linker's /machine name: "x86" or "x64"
    const char* cpu_macro;  // what cl defines for the processor
    int bits;
};

const Target& target_x86();
const Target& target_x64();
// The target a /machine:, /env or /win32|/amd64 value names; nullptr when unknown.
const Target* target_named(const std::string& name);
// The cross tool of the target, e.g. "x86_64-w64-mingw32-gcc".
std::string cross_tool(const Target& target, const std::string& name);

// Arguments.
bool starts_with_ci(const std::string& text, const std::string& prefix);
// "/name" or "-name": the rest after the name, or nullopt. The compiler's
// options are case-sensitive, the linker's and most other tools' are not.
std::optional<std::string> option_value(const std::string& arg, const std::string& name, bool ignore_case = false);
bool is_option(const std::string& arg, const std::string& name, bool ignore_case = false);
// Strips one pair of enclosing double quotes.
std::string unquote(const std::string& text);

// Paths. Windows separators in arguments are separators on this host too.
std::string host_path(const std::string& path);
std::string absolute_path(const std::string& path);
std::string directory_of(const std::string& path);  // "" or ending in '/'
std::string file_name_of(const std::string& path);
std::string stem_of(const std::string& path);
std::string extension_of(const std::string& path);  // lower case, with the dot
bool file_exists(const std::string& path);
bool directory_exists(const std::string& path);
std::optional<std::string> read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);
// An argument that names an existing file although it starts with '/'.
bool names_existing_file(const std::string& arg);

// A private directory for intermediate files, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // ends in '/'

private:
    std::string path_;
};

// Runs a program found on PATH and waits; its standard streams are ours.
// Returns its exit status (127 when it could not be started).
int run_program(const std::vector<std::string>& argv, const std::string& working_dir = "");
// Runs the programs, at most `parallel` at once, each with its standard
// output and error in its own file; returns their exit statuses in order.
std::vector<int> run_programs(const std::vector<std::vector<std::string>>& commands,
                              const std::vector<std::string>& output_files, int parallel);
// TARNWICK_SEQUENTIAL (set, not "0") asks for one compiler at a time and no
// precompiled headers: the way every build went before.
bool sequential_build();
// How many compilers run at once: the processors online, 1 when sequential.
int parallel_jobs();

}  // namespace tarnwick::tools

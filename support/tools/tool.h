// The stand-in build tools: one program that answers to the names of the
// Microsoft compiler, librarian, export dumper, resource compiler, IDL
// compiler and manifest tool, and does their work with the mingw-w64 cross
// tools of the target. Only POSIX hosts build it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::tools {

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
std::string lower(std::string text);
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

// The tools. Each takes the arguments after the program name.
int cl_main(const Target& target, const std::vector<std::string>& args);
int lib_main(const std::vector<std::string>& args);
int dumpbin_main(const std::vector<std::string>& args);
int rc_main(const std::vector<std::string>& args);
int midl_main(const std::vector<std::string>& args);
int mt_main(const std::vector<std::string>& args);

// A path as a "#line" directive or a resource script quotes it.
std::string escaped_for_line_directive(const std::string& path);
// gcc's preprocessed output (with -dD) as cl /P writes it: "#line"
// directives, where the private copy's name becomes the original's, and the
// Microsoft dialect only. Files whose path holds compiler_dir are gcc's own
// headers.
std::string microsoft_dialect(const std::string& gcc_output, const std::string& copy_path,
                              const std::string& original_path, const std::string& compiler_dir);

// A source prepared for gcc (its first line "#line 1 ...") whose leading
// system includes come from a precompiled header out of the user's cache.
// TARNWICK_PCH_DIR names the cache (empty: none).
struct PrecompiledPlan {
    std::string prepared;             // the source as it was
    std::string text;                 // the source to compile
    std::string key;                  // names the header in the cache; empty when none
    std::string header;               // the header the text includes, in the job's own folder
    std::string header_text;
    std::vector<std::string> build;   // gcc and the flags that precompile the header
};
// `command` is gcc and its flags for the source; `work_dir` is the job's own
// folder (ending in '/'), where the header is put for the compiler.
PrecompiledPlan plan_precompiled_prefix(const std::string& prepared, const std::string& original_path,
                                        const std::vector<std::string>& command,
                                        const std::vector<std::string>& search_dirs, const std::string& work_dir);
// Puts the precompiled headers the plans need beside their headers: out of
// the cache, or made now (side by side) when an earlier job needed the same
// one; a plan without one goes back to its source as it was.
void prepare_precompiled_headers(std::vector<PrecompiledPlan>& plans, int parallel);
// Keeps the cache below `limit` bytes, dropping the least recently used
// headers first, and the marks of headers needed once below `marks`.
void trim_precompiled_cache(const std::string& dir, uintmax_t limit, size_t marks);

// Shared by cl and mt: the manifest as the linker writes it.
std::string manifest_text(const std::string& uac_setting);
// The resources of a PE file or a .res file, by type and numeric id.
std::optional<std::string> pe_resource(const std::string& image, int type, int id);

}  // namespace tarnwick::tools

// Targets, argument and path helpers, and process start for the stand-in tools.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common.h"

namespace tarnwick::tools {

// Each target is a function-local static built once on first use, so the pointers that
// target_named returns stay valid for the rest of the process.
const Target& target_x86() {
    static const Target target{"i686-w64-mingw32", "x86", "_M_IX86=600", 32};
    return target;
}

const Target& target_x64() {
    static const Target target{"x86_64-w64-mingw32", "x64", "_M_X64=100", 64};
    return target;
}

const Target* target_named(const std::string& name) {
    // Case and one pair of enclosing quotes are ignored: "\"AMD64\"" becomes "amd64" and picks the
    // 64-bit target, and any unlisted name gives nullptr.
    const std::string value = lower(unquote(name));
    if (value == "x86" || value == "i386" || value == "win32") {
        return &target_x86();
    }
    if (value == "x64" || value == "amd64" || value == "win64") {
        return &target_x64();
    }
    return nullptr;
}

std::string cross_tool(const Target& target, const std::string& name) {
    return std::string(target.triplet) + "-" + name;
}

bool starts_with_ci(const std::string& text, const std::string& prefix) {
    // The size check runs first, so the substring always has the prefix's full length before both
    // sides are lowered and compared.
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == lower(prefix);
}

std::optional<std::string> option_value(const std::string& arg, const std::string& name, bool ignore_case) {
    // Text shorter than two characters, or not led by '/' or '-', is never an option.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
        return std::nullopt;
    }
    const bool matches = ignore_case ? starts_with_ci(arg.substr(1), name) : arg.compare(1, name.size(), name) == 0;
    if (!matches) {
        return std::nullopt;
    }
    // The rest after the name may be empty: "/Foout.obj" with name "Fo" gives "out.obj", and "/c"
    // with name "c" gives "".
    return arg.substr(1 + name.size());
}

bool is_option(const std::string& arg, const std::string& name, bool ignore_case) {
    const auto rest = option_value(arg, name, ignore_case);
    // Only an exact match counts, so "/c" matches name "c" but "/cd" does not.
    return rest && rest->empty();
}

std::string unquote(const std::string& text) {
    // Both ends must be quotes; a lone quote, or a one-character "\"", comes back unchanged.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

std::string host_path(const std::string& path) {
    std::string result;
    // Backslashes turn into slashes and each run of separators collapses to one: "a\\\\b/c" gives
    // "a/b/c", and a leading "//" becomes "/".
    for (char c : unquote(path)) {
        const char separator_free = c == '\\' ? '/' : c;
        // Runs of separators come from Windows-style joins ("dir\\" + "\\x").
        if (separator_free == '/' && !result.empty() && result.back() == '/') {
            continue;
        }
        result += separator_free;
    }
    return result;
}

std::string absolute_path(const std::string& path) {
    const std::string host = host_path(path);
    // An empty path stays empty rather than turning into the working directory.
    if (host.empty() || host[0] == '/') {
        return host;
    }
    // The current directory is only prepended; "." and ".." segments are kept as written.
    return std::filesystem::current_path().string() + "/" + host;
}

std::string directory_of(const std::string& path) {
    const std::string host = host_path(path);
    const auto slash = host.rfind('/');
    // The trailing slash is kept: "dir\\x.c" gives "dir/", while a bare name gives "".
    return slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
}

std::string file_name_of(const std::string& path) {
    const std::string host = host_path(path);
    const auto slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

std::string stem_of(const std::string& path) {
    const std::string name = file_name_of(path);
    const auto dot = name.rfind('.');
    // A dot in first place is not an extension: ".profile" keeps its whole name, while "a.tar.gz"
    // gives "a.tar".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string extension_of(const std::string& path) {
    const std::string name = file_name_of(path);
    const auto dot = name.rfind('.');
    // This uses the same dot rule as stem_of, with the dot kept and the text lowered: "Main.CPP"
    // gives ".cpp".
    return dot == std::string::npos || dot == 0 ? std::string() : lower(name.substr(dot));
}

bool file_exists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts; a directory does not.
    return stat(host_path(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool directory_exists(const std::string& path) {
    struct stat info {};
    return stat(host_path(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(host_path(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(host_path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream state covers both open and write failures; empty bytes still create or truncate
    // the file.
    return static_cast<bool>(out);
}

bool names_existing_file(const std::string& arg) {
    // A switch such as "/c" also starts with '/'. Only an existing regular file at that absolute
    // path makes the argument a path.
    return !arg.empty() && arg[0] == '/' && file_exists(arg);
}

namespace {

// The temporary directories alive in this process, for the exit paths that
// run no destructor: std::exit, and a fatal signal (a crash, an uncaught
// exception's abort, a kill). Fixed storage, because the signal handler may
// neither allocate nor take a lock.
constexpr int MAX_LIVE_TEMP_DIRS = 4;
// Each slot holds a NUL-terminated path, and a leading NUL marks the slot as free.
constexpr size_t LIVE_TEMP_DIR_ROOM = 4096;
char live_temp_dirs[MAX_LIVE_TEMP_DIRS][LIVE_TEMP_DIR_ROOM];

// Removes the files directly inside `path`, then the directory: only system
// calls, so that a signal handler can use it. The tools' temporary
// directories hold files only.
void remove_flat_directory(const char* path) {
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        alignas(8) static char entries[8192];
        for (;;) {
            // The raw getdents64 call stands in for opendir/readdir, which allocate. Reading stops
            // at 0 (end) or a negative result (error).
            const long got = syscall(SYS_getdents64, dir, entries, sizeof entries);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                const char* name = entry->d_name;
                const bool dot_or_dot_dot = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                // Flag 0 removes a file. If that fails, as for a subdirectory, a second try with
                // AT_REMOVEDIR removes the entry when it is empty.
                if (!dot_or_dot_dot && unlinkat(dir, name, 0) != 0) unlinkat(dir, name, AT_REMOVEDIR);
                // Entries vary in length, so d_reclen is the step to the next one inside the block
                // read.
                at += entry->d_reclen;
            }
        }
        close(dir);
    }
    // This runs even when the open failed; rmdir succeeds only once the directory is empty.
    rmdir(path);
}

void remove_live_temp_dirs() {
    for (auto& dir : live_temp_dirs) {
        if (dir[0] != 0) remove_flat_directory(dir);
        // Clearing each slot means a later run, such as the atexit hook after a handler, finds
        // nothing left to remove.
        dir[0] = 0;
    }
}

void remove_live_temp_dirs_and_die(int signal_number) {
    remove_live_temp_dirs();
    // The handler was installed with SA_RESETHAND: the default action ends
    // the process with the same signal, so the caller sees the real cause.
    raise(signal_number);
}

void clean_up_on_every_exit() {
    // Each TempDir calls this, but the hook and handlers are installed only on the first call.
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(remove_live_temp_dirs);
    // A stack overflow leaves no stack for the handler: give it its own.
    static char handler_stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = handler_stack;
    alternate.ss_size = sizeof handler_stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = remove_live_temp_dirs_and_die;
    // SA_RESETHAND restores the default action before the handler runs, which lets its raise end
    // the process. SA_ONSTACK puts the handler on the alternate stack.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal_number, &action, nullptr);
    }
}

void remember_live_temp_dir(const std::string& path) {
    // A path that cannot fit with its NUL is not tracked, and neither is one when all four slots
    // are taken. Such a directory is removed only by the destructor.
    if (path.size() >= LIVE_TEMP_DIR_ROOM) return;
    for (auto& dir : live_temp_dirs) {
        if (dir[0] == 0) {
            // The copy includes the terminating NUL, hence size() + 1, which the check above keeps
            // inside the slot.
            std::memcpy(dir, path.c_str(), path.size() + 1);
            return;
        }
    }
}

void forget_live_temp_dir(const std::string& path) {
    for (auto& dir : live_temp_dirs) {
        if (path == dir) dir[0] = 0;
    }
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used when set and non-empty, and /tmp otherwise; mkdtemp replaces the six X's.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnwick-tool.XXXXXX";
    // mkdtemp rewrites its argument in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        std::fprintf(stderr, "tarnwick-tool: cannot create a temporary directory: %s\n", std::strerror(errno));
        std::exit(1);
    }
    // path_ ends in '/' so that callers can append file names directly, while the recorded copy
    // has no slash.
    path_ = std::string(buffer.data()) + "/";
    clean_up_on_every_exit();
    remember_live_temp_dir(buffer.data());
}

TempDir::~TempDir() {
    // The trailing slash is dropped to match the text the constructor recorded; removal errors are
    // ignored.
    forget_live_temp_dir(path_.substr(0, path_.size() - 1));
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// In a child after fork: runs the program found on PATH, or ends the child
// with status 127.
[[noreturn]] void exec_program(const std::vector<std::string>& argv) {
    // execvp takes non-const char* and needs a final nullptr. The strings stay alive because argv
    // outlives the call.
    std::vector<char*> pointers;
    for (const auto& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    std::fprintf(stderr, "tarnwick-tool: cannot run %s: %s\n", argv[0].c_str(), std::strerror(errno));
    // _exit, unlike exit, runs no atexit handlers, so a failed child never removes the parent's
    // temporary directories.
    _exit(127);
}

int exit_status_of(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    // A child killed by a signal reports 128 plus the signal's number, as shells do: SIGKILL (9)
    // gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int run_program(const std::vector<std::string>& argv, const std::string& working_dir) {
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "tarnwick-tool: cannot start %s: %s\n", argv[0].c_str(), std::strerror(errno));
        return 127;
    }
    if (child == 0) {
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) {
            std::fprintf(stderr, "tarnwick-tool: cannot enter %s: %s\n", working_dir.c_str(), std::strerror(errno));
            _exit(127);
        }
        exec_program(argv);
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other error gives 127.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return 127;
        }
    }
    return exit_status_of(status);
}

namespace {

pid_t start_program(const std::vector<std::string>& argv, const std::string& output_path) {
    const pid_t child = fork();
    // The parent returns the child's pid, or -1 with errno set when fork failed, which
    // run_programs reports.
    if (child != 0) {
        return child;
    }
    // Standard output and error share one truncated file with mode 0600. O_CLOEXEC closes the
    // original at exec while the dup2 copies stay open.
    const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0) {
        _exit(127);
    }
    exec_program(argv);
}

}  // namespace

bool sequential_build() {
    const char* value = std::getenv("TARNWICK_SEQUENTIAL");
    // Any non-empty value other than "0" turns this on: "1" or "yes" do, but "" and "0" do not.
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

int parallel_jobs() {
    if (sequential_build()) {
        return 1;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, and any result below 2 means one job.
    return online > 1 ? static_cast<int>(online) : 1;
}

std::vector<int> run_programs(const std::vector<std::vector<std::string>>& commands,
                              const std::vector<std::string>& output_files, int parallel) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Every status starts at 127, which a command that never started keeps.
    std::vector<int> statuses(commands.size(), 127);
    std::vector<std::pair<pid_t, size_t>> running;
    size_t next = 0;
    while (next < commands.size() || !running.empty()) {
        // std::max raises a parallel of zero or less to one, and commands start in input order.
        while (next < commands.size() && static_cast<int>(running.size()) < std::max(parallel, 1)) {
            const pid_t child = start_program(commands[next], output_files[next]);
            if (child < 0) {
                std::fprintf(stderr, "tarnwick-tool: cannot start %s: %s\n", commands[next][0].c_str(),
                             std::strerror(errno));
            } else {
                running.emplace_back(child, next);
            }
            ++next;
        }
        if (running.empty()) {
            break;
        }
        int status = 0;
        // This reaps any child of the process; one not in running is ignored by the search below.
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR) {
                continue;
            }
            // On any other wait error the loop ends, and commands still pending or running keep
            // 127.
            break;
        }
        const auto found = std::find_if(running.begin(), running.end(),
                                        [ended](const auto& entry) { return entry.first == ended; });
        if (found != running.end()) {
            // Statuses are stored by command index, so their order follows the input whatever the
            // finishing order.
            statuses[found->second] = exit_status_of(status);
            running.erase(found);
        }
    }
    return statuses;
}

}  // namespace tarnwick::tools

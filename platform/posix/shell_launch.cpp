// Starting programs from the POSIX command interpreter: the search as cmd.exe
// does it, Windows programs through Wine, batch files through the interpreter,
// and the shell entry points of the host layer.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/shell_interpreter.h"
#include "platform/text_files.h"

namespace tarnwick::platform::shell {

// A program named by its path, with its arguments as they are.
int Interpreter::start_directly(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string path = resolve(program);
    if (!runnable(path)) {
        write_to(streams_.err, "The system cannot find the file " + program + ".\n");
        return -1;
    }
    return run_program(program, path, arguments, true);
}

bool Interpreter::runnable(const std::string& path) const {
    if (!is_regular_file(path)) return false;
    return ::access(path.c_str(), X_OK) == 0 || has_extension(path, ".bat") || has_extension(path, ".cmd") ||
           starts_with_mz(path);
}

// As cmd.exe: the current directory first, then PATH; a name without
// extension also as .exe, .com, .bat and .cmd. PATH entries may be
// separated the Windows way too, as commands written for cmd.exe extend it.
bool Interpreter::find_program(const std::string& word, std::string& found) const {
    std::vector<std::string> bases;
    if (word.find_first_of("\\/") != std::string::npos) {
        bases.push_back(word);
    } else {
        bases.push_back(cwd_ + "/" + word);
        if (const auto path_variable = variable("PATH")) {
            const char* path = path_variable->c_str();
            std::string entry;
            for (const char* c = path;; ++c) {
                if (*c == ':' || *c == ';' || *c == '\0') {
                    if (!entry.empty()) bases.push_back(entry + "/" + word);
                    entry.clear();
                    if (*c == '\0') break;
                } else {
                    entry += *c;
                }
            }
        }
    }
    for (const std::string& base : bases) {
        for (const char* extension : {"", ".exe", ".com", ".bat", ".cmd"}) {
            const std::string candidate = resolve(base + extension);
            if (runnable(candidate)) {
                found = candidate;
                return true;
            }
        }
    }
    return false;
}

int Interpreter::run_program(const std::string& word, const std::string& path,
                             const std::vector<std::string>& arguments, bool wait) {
    if (has_extension(path, ".bat") || has_extension(path, ".cmd")) {
        if (!wait) {
            write_to(streams_.err, "Batch files cannot be started without waiting on this host.\n");
            return 1;
        }
        return run_batch(path, arguments);
    }
    std::vector<std::string> argv;
    if (starts_with_mz(path)) {
        const auto configured = variable("TARNWICK_WINE");
        const std::string loader = configured && !configured->empty() ? *configured : DEFAULT_WINE_LOADER;
        if (::access(loader.c_str(), X_OK) != 0) {
            write_to(streams_.err, "'" + word + "' is a Windows program and Wine is not installed (no loader " +
                                       loader + "); set TARNWICK_WINE to the Wine loader.\n");
            return 1;
        }
        argv.push_back(loader);
    }
    argv.push_back(path);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return spawn(argv, wait);
}

// fork and exec; without waiting the program is left to a grandchild so
// that no zombie remains.
int Interpreter::spawn(const std::vector<std::string>& arguments, bool wait) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> block = environment_block();
    std::vector<char*> envp;
    for (const std::string& entry : block) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        write_to(streams_.err, "The program could not be started.\n");
        return 1;
    }
    if (child == 0) {
        if (!wait) {
            ::setsid();
            if (::fork() != 0) ::_exit(0);
        }
        if (::chdir(cwd_.c_str()) != 0) ::_exit(127);
        const int fds[3] = {streams_.in, streams_.out, streams_.err};
        // Move the sources out of the way first, so that one dup2 cannot
        // overwrite another's source.
        int moved[3];
        for (int i = 0; i < 3; ++i) moved[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
        for (int i = 0; i < 3; ++i) {
            if (moved[i] >= 0) ::dup2(moved[i], i);
        }
        ::execve(argv[0], argv.data(), envp.data());
        const char* reason = std::strerror(errno);
        write_to(2, std::string("The program ") + argv[0] + " could not be started: " + reason + "\n");
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    if (!wait) return 0;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace tarnwick::platform::shell

namespace tarnwick::platform {

using shell::Interpreter;
using shell::Streams;

int PosixShell::run(const std::string& command) {
    std::fflush(stdout);
    std::fflush(stderr);
    Interpreter interpreter(Streams{});
    return interpreter.run_line(command);
}

int PosixShell::run_program(const std::string& program, const std::vector<std::string>& arguments) {
    std::fflush(stdout);
    std::fflush(stderr);
    Interpreter interpreter(Streams{});
    return interpreter.start_directly(program, arguments);
}

std::optional<std::vector<std::string>> PosixShell::read_output(const std::string& command) {
    // A file, not a pipe: the command runs to its end before we read, and a
    // pipe would fill up and stall it.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnwick-output-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::unlink(name.c_str());
    Streams streams;
    streams.out = fd;
    Interpreter interpreter(streams);
    interpreter.run_line(command);
    std::string content;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return split_lines(content);
}

}  // namespace tarnwick::platform

#include "gui/console_process.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void close_pipe(int (&fds)[2]) {
    close(fds[0]);
    close(fds[1]);
}

bool make_close_on_exec_pipe(int (&fds)[2]) {
    if (pipe(fds) != 0)
        return false;
    if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0) {
        close_pipe(fds);
        return false;
    }
    return true;
}

// Runs in the forked console process: only async-signal-safe calls.
[[noreturn]] void exec_console_program(char* const* argv, int output_fd, int status_fd) {
    setsid();  // no controlling terminal
    const int no_input = open("/dev/null", O_RDONLY);
    if (no_input < 0 || dup2(no_input, STDIN_FILENO) < 0 || dup2(output_fd, STDOUT_FILENO) < 0 ||
        dup2(output_fd, STDERR_FILENO) < 0) {
        const int error = errno;
        (void)!write(status_fd, &error, sizeof error);
        _exit(127);
    }
    execv(argv[0], argv);
    const int error = errno;
    (void)!write(status_fd, &error, sizeof error);
    _exit(127);
}

}  // namespace

ConsoleStream run_console_tool(const std::string& command_line, ConsoleStartFailure& failure) {
    failure = ConsoleStartFailure::create_pipe;
    std::vector<std::string> arguments = split_command_line(command_line);
    if (arguments.empty() || arguments[0].empty())
        return nullptr;
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    if (!make_close_on_exec_pipe(output))
        return nullptr;
    // Carries errno from a failed exec; closes unread when exec succeeds.
    int exec_status[2];
    if (!make_close_on_exec_pipe(exec_status)) {
        close_pipe(output);
        return nullptr;
    }

    // The console program runs as a grandchild, adopted by init, so that the
    // GUI needs to wait only for the short-lived intermediate process and
    // leaves no zombie behind, though it never waits for the run itself.
    const pid_t intermediate = fork();
    if (intermediate < 0) {
        close_pipe(output);
        close_pipe(exec_status);
        return nullptr;
    }
    if (intermediate == 0) {
        close(output[0]);
        close(exec_status[0]);
        const pid_t console = fork();
        if (console < 0) {
            const int error = errno;
            (void)!write(exec_status[1], &error, sizeof error);
            _exit(127);
        }
        if (console == 0)
            exec_console_program(argv.data(), output[1], exec_status[1]);
        _exit(0);
    }

    close(output[1]);
    close(exec_status[1]);
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    ssize_t got;
    do {
        got = read(exec_status[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    close(exec_status[0]);
    if (got != 0) {
        close(output[0]);
        return nullptr;
    }

    std::FILE* stream = fdopen(output[0], "r");
    if (!stream) {
        close(output[0]);
        failure = ConsoleStartFailure::create_stream;
        return nullptr;
    }
    failure = ConsoleStartFailure::none;
    return ConsoleStream(stream);
}

// Side jobs on POSIX hosts: a forked copy of the process whose output, and
// that of every program it starts, goes to unnamed files until the caller
// takes it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_host.h"

namespace tarnwick::platform {

namespace {

// Two descriptors that lead to the same file, pipe or terminal: what is
// written to them must stay in one sequence.
bool same_place(int a, int b) {
    if (a < 0 || b < 0) return false;
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A file without a name, removed when the last descriptor closes; -1 when
// none can be made.
int unnamed_file() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnwick-side-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

std::string content_of(int fd) {
    std::string content;
    char buffer[8192];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

void replay(int fd, std::FILE* to) {
    const std::string content = content_of(fd);
    std::fwrite(content.data(), 1, content.size(), to);
    std::fflush(to);
}

class PosixSideJob : public SideJob {
public:
    PosixSideJob(std::FILE* out, const std::function<std::string(std::FILE*)>& work) : out_(out) {
        const int out_fd = ::fileno(out);
        const bool out_is_stdout = same_place(out_fd, STDOUT_FILENO);
        const bool out_is_stderr = same_place(out_fd, STDERR_FILENO);
        // One file per place the output goes to, so that lines which meet
        // there keep their order.
        out_file_ = unnamed_file();
        stdout_file_ = out_is_stdout ? out_file_ : unnamed_file();
        stderr_file_ = out_is_stderr                                   ? out_file_
                       : same_place(STDOUT_FILENO, STDERR_FILENO) ? stdout_file_
                                                                       : unnamed_file();
        result_file_ = unnamed_file();
        if (out_file_ < 0 || stdout_file_ < 0 || stderr_file_ < 0 || result_file_ < 0) {
            close_files();
            return;
        }
        // Nothing buffered may be written twice, by the copy and by us.
        std::fflush(nullptr);
        const pid_t parent = ::getpid();
        child_ = ::fork();
        if (child_ != 0) return;

#if defined(__linux__)
        // The copy ends with us, also when we are killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
#else
        (void)parent;
#endif
        ::dup2(stdout_file_, STDOUT_FILENO);
        ::dup2(stderr_file_, STDERR_FILENO);
        std::FILE* own_out = out_is_stdout   ? stdout
                             : out_is_stderr ? stderr
                                             : ::fdopen(::fcntl(out_file_, F_DUPFD_CLOEXEC, 0), "w");
        const std::string result = work(own_out ? own_out : stdout);
        std::fflush(nullptr);
        write_all(result_file_, result);
        ::_exit(0);
    }

    ~PosixSideJob() override {
        if (child_ > 0 && !finished_) {
            ::kill(child_, SIGKILL);
            wait_for_child();
        }
        close_files();
    }

    // Started: a copy runs. Otherwise the caller does the work itself.
    bool started() const { return child_ > 0; }

    std::string finish() override {
        finished_ = true;
        const int status = wait_for_child();
        replay(out_file_, out_);
        if (stdout_file_ != out_file_) replay(stdout_file_, stdout);
        if (stderr_file_ != out_file_ && stderr_file_ != stdout_file_) replay(stderr_file_, stderr);
        if (WIFSIGNALED(status)) {
            std::fflush(nullptr);
            ::signal(WTERMSIG(status), SIG_DFL);
            ::raise(WTERMSIG(status));
            ::_exit(128 + WTERMSIG(status));
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) std::exit(WEXITSTATUS(status));
        return content_of(result_file_);
    }

private:
    int wait_for_child() {
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0) {
            if (errno != EINTR) return 0;
        }
        return status;
    }

    void close_files() {
        for (int* fd : {&out_file_, &stdout_file_, &stderr_file_, &result_file_}) {
            const int closing = *fd;
            if (closing < 0) continue;
            for (int* same : {&out_file_, &stdout_file_, &stderr_file_, &result_file_}) {
                if (*same == closing) *same = -1;
            }
            ::close(closing);
        }
    }

    std::FILE* out_;
    pid_t child_ = -1;
    bool finished_ = false;
    int out_file_ = -1;
    int stdout_file_ = -1;
    int stderr_file_ = -1;
    int result_file_ = -1;
};

}  // namespace

std::unique_ptr<SideJob> PosixShell::start_side_job(std::FILE* out,
                                                    const std::function<std::string(std::FILE*)>& work) {
    auto job = std::make_unique<PosixSideJob>(out, work);
    if (!job->started()) return nullptr;
    return job;
}

}  // namespace tarnwick::platform

#include "gui/console_tool.h"

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gui/console_run.h"

namespace {

// Long enough for the console program to remove its scratch files, short
// enough that quitting does not feel stuck.
const int stop_grace_ms = 2000;

}  // namespace

bool ConsoleToolProcess::run_console_tool(const QString& command_line) {
    // The console program receives on POSIX hosts exactly the arguments that
    // the same command line gives it on Windows.
    const std::vector<std::string> words = split_command_line(command_line.toStdString());
    if (words.empty() || words.front().empty())
        return false;
    QStringList arguments;
    for (auto word = words.begin() + 1; word != words.end(); ++word)
        arguments << QString::fromStdString(*word);
    start(QString::fromStdString(words.front()), arguments, QIODevice::ReadOnly);
    return waitForStarted(-1);
}

// Runs in the child between fork and exec. A session of its own leaves the
// program without a terminal and makes it the leader of a process group
// that its tools join, so that ending the run reaches all of them.
void ConsoleToolProcess::setupChildProcess() {
    setsid();
}

void ConsoleToolProcess::end_run() {
    if (state() == QProcess::NotRunning)
        return;
    const pid_t group = static_cast<pid_t>(processId());
    ::kill(-group, SIGTERM);
    if (!waitForFinished(stop_grace_ms))
        ::kill(-group, SIGKILL);
    waitForFinished(-1);
    // A tool that ignored the request may outlive the console program.
    ::kill(-group, SIGKILL);
}

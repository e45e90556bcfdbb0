#include "gui/console_tool.h"

#include <signal.h>
#include <unistd.h>

// The session of its own, below, keeps the program off any terminal.
void ConsoleToolProcess::prepare_start() {}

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

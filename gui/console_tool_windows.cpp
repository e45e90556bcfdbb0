#include "gui/console_tool.h"

#include <string>
#include <vector>

#include <windows.h>

#include "gui/console_run.h"

namespace {

const int stop_grace_ms = 2000;

}  // namespace

bool ConsoleToolProcess::run_console_tool(const QString& command_line) {
    const std::vector<std::string> words = split_command_line(command_line.toStdString());
    if (words.empty() || words.front().empty())
        return false;
    setProgram(QString::fromStdString(words.front()));
    setArguments(QStringList());
    // CreateProcess gets the command line byte for byte as the window made
    // it, not as QProcess would quote the split arguments again.
    setCreateProcessArgumentsModifier(
        [line = command_line.toStdWString()](QProcess::CreateProcessArguments* arguments) mutable {
            arguments->arguments = line.data();
            arguments->flags |= CREATE_NO_WINDOW;
        });
    start(QIODevice::ReadOnly);
    return waitForStarted(-1);
}

void ConsoleToolProcess::end_run() {
    if (state() == QProcess::NotRunning)
        return;
    // A console program has no window to receive the close request; the
    // request still goes first for a program that has one.
    terminate();
    if (!waitForFinished(stop_grace_ms))
        kill();
    waitForFinished(-1);
}

#include "gui/console_tool.h"

#include <string>

#include <windows.h>

// CreateProcess gets the command line byte for byte as the window made it,
// not as QProcess would quote the split arguments again.
void ConsoleToolProcess::set_command(const QString& program, const QStringList&, const QString& command_line) {
    setProgram(program);
    setArguments(QStringList());
    setCreateProcessArgumentsModifier(
        [line = command_line.toStdWString()](QProcess::CreateProcessArguments* arguments) mutable {
            arguments->arguments = line.data();
            arguments->flags |= CREATE_NO_WINDOW;
        });
}

// Only the console program itself is ended here; the tools it started run
// on until they finish.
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

#include "gui/console_tool.h"

#include <windows.h>

void ConsoleToolProcess::prepare_start() {
    setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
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

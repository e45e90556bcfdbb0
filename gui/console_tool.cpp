#include "gui/console_tool.h"

ConsoleToolProcess::ConsoleToolProcess(QObject* parent) : QProcess(parent) {
    setProcessChannelMode(QProcess::MergedChannels);
    setStandardInputFile(QProcess::nullDevice());
    prepare_start();
}

// QProcess alone would kill only the console program and leave its tools.
ConsoleToolProcess::~ConsoleToolProcess() {
    end_run();
}

bool ConsoleToolProcess::run_console_tool(const QString& program, const QStringList& arguments) {
    if (program.isEmpty())
        return false;
    start(program, arguments, QIODevice::ReadOnly);
    return waitForStarted(-1);
}

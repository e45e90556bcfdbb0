#include "gui/console_tool.h"

ConsoleToolProcess::ConsoleToolProcess(QObject* parent) : QProcess(parent) {
    setProcessChannelMode(QProcess::MergedChannels);
    setStandardInputFile(QProcess::nullDevice());
}

// QProcess alone would kill only the console program and leave its tools.
ConsoleToolProcess::~ConsoleToolProcess() {
    end_run();
}

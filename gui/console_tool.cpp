#include "gui/console_tool.h"

#include <string>
#include <vector>

#include "gui/console_run.h"

ConsoleToolProcess::ConsoleToolProcess(QObject* parent) : QProcess(parent) {
    setProcessChannelMode(QProcess::MergedChannels);
    setStandardInputFile(QProcess::nullDevice());
}

// QProcess alone would kill only the console program and leave its tools.
ConsoleToolProcess::~ConsoleToolProcess() {
    end_run();
}

bool ConsoleToolProcess::run_console_tool(const QString& command_line) {
    const std::vector<std::string> words = split_command_line(command_line.toStdString());
    if (words.empty() || words.front().empty())
        return false;
    QStringList arguments;
    for (auto word = words.begin() + 1; word != words.end(); ++word)
        arguments << QString::fromStdString(*word);
    set_command(QString::fromStdString(words.front()), arguments, command_line);
    start(QIODevice::ReadOnly);
    return waitForStarted(-1);
}

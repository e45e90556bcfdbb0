// The console program as a child of the window: started from the command
// line the window shows, its standard output and standard error on one
// channel, read by the event loop through QProcess's signals, and ended
// together with the tools it started when the window goes away.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class ConsoleToolProcess : public QProcess {
    Q_OBJECT

public:
    explicit ConsoleToolProcess(QObject* parent = nullptr);
    ~ConsoleToolProcess() override;

    // Starts a command line (program path first, Microsoft quoting rules)
    // without a console window or terminal and without standard input.
    // Returns once the program runs; false when it cannot be started.
    bool run_console_tool(const QString& command_line);

    // Asks the program and every process it started to stop, gives them a
    // moment, then kills what is left (on Windows the program alone).
    // Returns at once when nothing runs.
    void end_run();

protected:
#ifndef Q_OS_WIN
    void setupChildProcess() override;
#endif

private:
    // Long enough for the console program to remove its scratch files,
    // short enough that quitting does not feel stuck.
    static constexpr int stop_grace_ms = 2000;

    // The program and its arguments as split from `command_line`, for the
    // host's way of starting a program.
    void set_command(const QString& program, const QStringList& arguments, const QString& command_line);
};

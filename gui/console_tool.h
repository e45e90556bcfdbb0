// The console program as a child of the window: started with its program
// path and argument list, its standard output and standard error on one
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

    // Starts the program without a console window or terminal and without
    // standard input. Returns once the program runs; false when it cannot be
    // started.
    bool run_console_tool(const QString& program, const QStringList& arguments);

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

    // What the host adds to every start: no console window on Windows.
    void prepare_start();
};

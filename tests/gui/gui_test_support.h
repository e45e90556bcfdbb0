// Shared set-up of the GUI tests: settings and home folder in a temporary
// place, the machine settings the installation would write, and a stand-in
// console program that replays a recorded output.
#pragma once

#include <initializer_list>

#include <QApplication>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// Points the home folder and both settings scopes at a temporary directory.
// Construct it before the application object.
class IsolatedSettings {
public:
    IsolatedSettings();
    // After the application object exists: QSettings reads its paths then.
    void apply();
    // Removes every stored user and machine value.
    void clear();
    void set_machine_value(const QString& name, const QString& value);
    void set_user_value(const QString& name, const QVariant& value);
    QVariant user_value(const QString& name) const;
    QString home() const;

private:
    QTemporaryDir root_;
};

// A console program in a directory of its own: "-h" prints a banner line,
// anything else records its arguments one per line, prints a recording and
// then runs `ending` (POSIX shell; "exit 4", say).
class StubConsoleProgram {
public:
    StubConsoleProgram(const QString& recording, const QByteArray& banner, const QByteArray& ending = QByteArray());
    QString directory() const { return dir_.path(); }
    // The arguments of the last run, as the program received them.
    QStringList arguments() const;

private:
    QTemporaryDir dir_;
};

// A console program in a directory of its own: "-h" prints a banner line,
// anything else writes the program's process id into console.pid and runs
// `commands` (POSIX shell), for runs that take their time or end badly.
class ScriptedConsoleProgram {
public:
    explicit ScriptedConsoleProgram(const QByteArray& commands);
    QString directory() const { return dir_.path(); }
    QString file_path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Whether a process still runs; one that has ended but is not yet collected
// by its parent does not.
bool process_runs(qint64 pid);

QString recording(const QString& name);
QByteArray file_bytes(const QString& path);

// Saves the picture of a shown window, as the X server shows it, under
// `name` in the build directory, for a person to look at.
void save_window_picture(const QWidget& window, const QString& name);

// A widget of the window by its object name; the test ends without it.
template <typename Widget>
Widget* child(const QWidget& window, const char* name) {
    auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// The texts of a spied signal that carries one text.
QStringList texts_of(const QSignalSpy& spy);

// "Status: Building N%" texts, in order.
QStringList building_statuses(std::initializer_list<int> percents);

// The entry of a window test program: settings isolated before the
// application object exists; the test object takes them.
template <typename Test>
int run_window_test(int argc, char* argv[]) {
    IsolatedSettings settings;
    QApplication application(argc, argv);
    settings.apply();
    Test test(settings);
    return QTest::qExec(&test, argc, argv);
}

/*
 * Builds the test environment for the GUI tests and the shell scripts that play the console
 * program. IsolatedSettings moves HOME and the XDG variables into its temporary directory on
 * construction and points both QSettings scopes there in apply(); every other member opens a fresh
 * store for the same organization and application names, so values pass between calls only through
 * the settings files. Both console program classes write an executable script named tarnwick into
 * their own temporary directory through write_console_program and differ only in what runs after
 * the -h branch. The remaining helpers locate recordings, read files, collect spied texts and save
 * window pictures.
 */
#include "gui_test_support.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// The runtime directory is created before its permissions are set, and it is restricted to the
// owner because Qt warns about a runtime directory that others can read.
IsolatedSettings::IsolatedSettings() {
    qputenv("HOME", root_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root_.path() + QStringLiteral("/user")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (root_.path() + QStringLiteral("/system")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root_.path() + QStringLiteral("/runtime")).toLocal8Bit());
    QDir(root_.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(root_.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Both scopes are redirected separately so machine values from set_machine_value and user values
// land in different files under the root.
void IsolatedSettings::apply() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.path() + QStringLiteral("/user"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root_.path() + QStringLiteral("/system"));
}

// Clearing a store touches only its own scope, hence one store per scope.
void IsolatedSettings::clear() {
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings store(QSettings::NativeFormat, scope, QStringLiteral("Orvane"), QStringLiteral("Tarnwick"));
        store.clear();
    }
}

void IsolatedSettings::set_machine_value(const QString& name, const QString& value) {
    QSettings store(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Orvane"),
                    QStringLiteral("Tarnwick"));
    store.setValue(name, value);
}

void IsolatedSettings::set_user_value(const QString& name, const QVariant& value) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvane"),
                    QStringLiteral("Tarnwick"));
    store.setValue(name, value);
}

QVariant IsolatedSettings::user_value(const QString& name) const {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvane"),
                    QStringLiteral("Tarnwick"));
    // Without fallbacks a missing user value comes back invalid instead of being taken from the
    // machine scope, so InstallPath set as a machine value does not show up here.
    store.setFallbacksEnabled(false);
    return store.value(name);
}

QString IsolatedSettings::home() const {
    return root_.path();
}

namespace {

// The console program "tarnwick" in `directory`: "-h" prints the banner,
// anything else runs `commands`.
void write_console_program(const QString& directory, const QByteArray& banner, const QByteArray& commands) {
    QFile script(directory + QStringLiteral("/tarnwick"));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write the stand-in console program");
    // The banner is printed followed by CR LF and a "Help:" line; any first argument other than -h
    // falls through to `commands`.
    script.write("#!/bin/sh\n"
                 "if [ \"$1\" = -h ]; then\n"
                 "  printf '%s\\r\\nHelp:\\r\\n' '" + banner + "'\n"
                 "  exit 0\n"
                 "fi\n" + commands);
    script.close();
    // Permissions are set after closing so the script can be executed as a program; owner read,
    // write and execute are all it gets.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

StubConsoleProgram::StubConsoleProgram(const QString& recording_path, const QByteArray& banner,
                                       const QByteArray& ending) {
    // printf writes each received argument on its own line into arguments.txt beside the script
    // before the recording is printed and `ending` runs.
    write_console_program(dir_.path(), banner,
                          "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.txt\"\n"
                          "cat '" + recording_path.toLocal8Bit() + "'\n" + ending + "\n");
}

ScriptedConsoleProgram::ScriptedConsoleProgram(const QByteArray& commands) {
    // $$ is the shell running the script, and `commands` runs in that same shell, so the pid in
    // console.pid tracks the whole run for process_runs.
    write_console_program(dir_.path(), "Orvane Tarnwick V 1.20 - cross-bitness DLL wrapper",
                          "echo $$ > \"$(dirname \"$0\")/console.pid\"\n" + commands);
}

bool process_runs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const QByteArray fields = stat.readAll();
    // The state field follows the last ')' after one blank, so searching from the end skips any
    // ')' inside the name: in "12 (a) b) S ..." the character two past the last ')' is S; a Z
    // state counts as ended.
    const int name_end = fields.lastIndexOf(')');
    return name_end >= 0 && fields.mid(name_end + 2, 1) != "Z";
}

QStringList StubConsoleProgram::arguments() const {
    QString text = QString::fromLocal8Bit(file_bytes(dir_.path() + QStringLiteral("/arguments.txt")));
    // printf ends every argument with a newline, so the last one is chopped to avoid an empty
    // final entry; with no arguments printf still prints one empty line, which gives a list
    // holding one empty text.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QString recording(const QString& name) {
    // The directory macro and "/" join by string literal concatenation at compile time.
    return QStringLiteral(TARNWICK_GUI_TEST_DATA "/") + name;
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    // An unreadable or missing file yields an empty array, so callers see it as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList texts_of(const QSignalSpy& spy) {
    QStringList texts;
    // Each emission's first argument, in emission order.
    for (const QList<QVariant>& arguments : spy)
        texts << arguments.at(0).toString();
    return texts;
}

QStringList building_statuses(std::initializer_list<int> percents) {
    QStringList texts;
    for (int percent : percents)
        texts << QStringLiteral("<font color='orange'>Status: Building %1%</font>").arg(percent);
    return texts;
}

void save_window_picture(const QWidget& window, const QString& name) {
    // grabWindow with the window id captures the window as the X server shows it; the size check
    // then fails the test when the window comes up at any other size.
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    QCOMPARE(picture.size(), QSize(749, 593));
    QVERIFY(picture.save(QStringLiteral(TARNWICK_GUI_SCREENSHOT_DIR "/") + name));
}

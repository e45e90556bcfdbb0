#include "gui_test_support.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

IsolatedSettings::IsolatedSettings() {
    qputenv("HOME", root_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root_.path() + QStringLiteral("/user")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (root_.path() + QStringLiteral("/system")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root_.path() + QStringLiteral("/runtime")).toLocal8Bit());
    QDir(root_.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(root_.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void IsolatedSettings::apply() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.path() + QStringLiteral("/user"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root_.path() + QStringLiteral("/system"));
}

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
    store.setFallbacksEnabled(false);
    return store.value(name);
}

QString IsolatedSettings::home() const {
    return root_.path();
}

StubConsoleProgram::StubConsoleProgram(const QString& recording_path, const QByteArray& banner) {
    const QString program = dir_.path() + QStringLiteral("/tarnwick");
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write the stub console program");
    script.write("#!/bin/sh\n"
                 "if [ \"$1\" = -h ]; then\n"
                 "  printf '%s\\r\\nHelp:\\r\\n' '" + banner + "'\n"
                 "  exit 0\n"
                 "fi\n"
                 "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.txt\"\n"
                 "exec cat '" + recording_path.toLocal8Bit() + "'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QStringList StubConsoleProgram::arguments() const {
    QString text = QString::fromLocal8Bit(file_bytes(dir_.path() + QStringLiteral("/arguments.txt")));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QString recording(const QString& name) {
    return QStringLiteral(TARNWICK_GUI_TEST_DATA "/") + name;
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList building_statuses(std::initializer_list<int> percents) {
    QStringList texts;
    for (int percent : percents)
        texts << QStringLiteral("<font color='orange'>Status: Building %1%</font>").arg(percent);
    return texts;
}

void save_window_picture(const QWidget& window, const QString& name) {
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    QCOMPARE(picture.size(), QSize(749, 593));
    QVERIFY(picture.save(QStringLiteral(TARNWICK_GUI_SCREENSHOT_DIR "/") + name));
}

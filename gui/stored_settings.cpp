/*
 * Opens the user's and the machine's settings stores, finds the documents folder and reads the
 * three machine-wide values. Both stores switch off fallbacks, so each reads only its own scope.
 * On Windows the machine values come from one fixed key in the 32-bit registry view.
 */
#include "gui/stored_settings.h"

#include <memory>

#include <QSettings>
#include <QStandardPaths>

namespace {

const char organization[] = "Orvane";
const char application[] = "Tarnwick";

std::unique_ptr<QSettings> machine_store() {
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Orvane\\Tarnwick"),
                                       QSettings::NativeFormat);
#else
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope,
                                             QString::fromLatin1(organization), QString::fromLatin1(application));
    store->setFallbacksEnabled(false);
    return store;
#endif
}

// A missing value leaves the caller's default in place, which is why the value is passed in rather
// than returned.
void read_text(const QSettings& store, const char* name, QString& value) {
    const QVariant stored = store.value(QString::fromLatin1(name));
    if (stored.isValid())
        value = stored.toString();
}

}  // namespace

std::unique_ptr<QSettings> user_store() {
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(organization), QString::fromLatin1(application));
    // Only the user's own values: no machine-wide values seep in.
    store->setFallbacksEnabled(false);
    return store;
}

QString documents_folder() {
#ifdef Q_OS_WIN
    const QSettings shell_folders(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QSettings::NativeFormat);
    // An absent value gives an empty string, which matches the empty result for a folder that
    // cannot be found.
    return shell_folders.value(QStringLiteral("Personal")).toString();
#else
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#endif
}

MachineSettings read_machine_settings() {
    MachineSettings settings;
    const std::unique_ptr<QSettings> store = machine_store();
    read_text(*store, "InstallPath", settings.install_dir);
    read_text(*store, "ExamplePath", settings.example_dir);
    // Only a non-empty path gets the backslash, so a missing value stays empty.
    if (!settings.example_dir.isEmpty())
        settings.example_dir += QLatin1Char('\\');
    read_text(*store, "INNO", settings.inno_location);
    return settings;
}

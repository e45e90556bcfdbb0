#include "gui/stored_settings.h"

#include <memory>

#include <QSettings>
#include <QStandardPaths>

namespace {

const char organization[] = "Orvane";
const char application[] = "Tarnwick";

std::unique_ptr<QSettings> user_store() {
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(organization), QString::fromLatin1(application));
    // Only the user's own values: no machine-wide values seep in.
    store->setFallbacksEnabled(false);
    return store;
}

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

void read_text(const QSettings& store, const char* name, QString& value) {
    const QVariant stored = store.value(QString::fromLatin1(name));
    if (stored.isValid())
        value = stored.toString();
}

void read_box(const QSettings& store, const char* name, bool& value) {
    const QVariant stored = store.value(QString::fromLatin1(name));
    if (stored.isValid())
        value = stored.toInt() != 0;
}

void read_number(const QSettings& store, const char* name, int& value) {
    const QVariant stored = store.value(QString::fromLatin1(name));
    if (stored.isValid())
        value = stored.toInt();
}

// Numbers as int so that the registry holds REG_DWORD values.
void write_box(QSettings& store, const char* name, bool value) {
    store.setValue(QString::fromLatin1(name), value ? 1 : 0);
}

void write_partial(QSettings& store, bool activate_logging, int buffer_size, int string_size) {
    write_box(store, "Log", activate_logging);
    store.setValue(QStringLiteral("Buffer"), buffer_size);
    store.setValue(QStringLiteral("String"), string_size);
}

}  // namespace

QString documents_folder() {
#ifdef Q_OS_WIN
    const QSettings shell_folders(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        QSettings::NativeFormat);
    return shell_folders.value(QStringLiteral("Personal")).toString();
#else
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#endif
}

UserSettings read_user_settings() {
    UserSettings settings;
    const QString documents = documents_folder();
    if (!documents.isEmpty()) {
        settings.build = documents;
        settings.output = documents;
#ifdef Q_OS_WIN
        settings.log_file = documents + QStringLiteral("\\tarnwick.log");
#else
        settings.log_file = documents + QStringLiteral("/tarnwick.log");
#endif
    }
    const std::unique_ptr<QSettings> store = user_store();
    read_text(*store, "pheader", settings.header);
    read_text(*store, "pdll", settings.dll);
    read_text(*store, "pbuild", settings.build);
    read_text(*store, "poutput", settings.output);
    read_text(*store, "plog", settings.log_file);
    read_box(*store, "x64mode", settings.reverse_direction);
    read_box(*store, "onlyidl", settings.idl_only);
    read_box(*store, "idlexist", settings.use_existing_idl);
    read_box(*store, "regbuild", settings.register_products);
    read_box(*store, "pack", settings.build_package);
    read_box(*store, "sta", settings.single_threaded);
    read_box(*store, "genlog", settings.generate_logging);
    read_box(*store, "Log", settings.activate_logging);
    read_number(*store, "Buffer", settings.buffer_size);
    read_number(*store, "String", settings.string_size);
    return settings;
}

MachineSettings read_machine_settings() {
    MachineSettings settings;
    const std::unique_ptr<QSettings> store = machine_store();
    read_text(*store, "InstallPath", settings.install_dir);
    read_text(*store, "ExamplePath", settings.example_dir);
    if (!settings.example_dir.isEmpty())
        settings.example_dir += QLatin1Char('\\');
    read_text(*store, "INNO", settings.inno_location);
    return settings;
}

void save_partial_settings(bool activate_logging, int buffer_size, int string_size) {
    const std::unique_ptr<QSettings> store = user_store();
    write_partial(*store, activate_logging, buffer_size, string_size);
}

void save_full_settings(const UserSettings& settings) {
    const std::unique_ptr<QSettings> store = user_store();
    write_partial(*store, settings.activate_logging, settings.buffer_size, settings.string_size);
    store->setValue(QStringLiteral("pheader"), settings.header);
    store->setValue(QStringLiteral("pdll"), settings.dll);
    store->setValue(QStringLiteral("pbuild"), settings.build);
    store->setValue(QStringLiteral("poutput"), settings.output);
    store->setValue(QStringLiteral("plog"), settings.log_file);
    write_box(*store, "x64mode", settings.reverse_direction);
    write_box(*store, "onlyidl", settings.idl_only);
    write_box(*store, "idlexist", settings.use_existing_idl);
    write_box(*store, "regbuild", settings.register_products);
    write_box(*store, "pack", settings.build_package);
    write_box(*store, "sta", settings.single_threaded);
    write_box(*store, "genlog", settings.generate_logging);
}

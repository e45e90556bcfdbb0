// Where the window's settings are kept, through QSettings: the registry on
// Windows (HKEY_CURRENT_USER\Software\Orvane\Tarnwick for the job and, read
// only, HKEY_LOCAL_MACHINE\Software\Wow6432Node\Orvane\Tarnwick, which the
// installation writes), Qt's native settings files elsewhere (user scope and
// system scope of organisation "Orvane", application "Tarnwick").
#pragma once

#include <memory>

#include <QString>

class QSettings;

struct MachineSettings {
    QString install_dir;    // "InstallPath"
    QString example_dir;    // "ExamplePath", with a backslash appended
    QString inno_location;  // "INNO": the installer compiler, or "noinno"
};

// The user's own values, without machine-wide values seeping in.
std::unique_ptr<QSettings> user_store();

// The user's documents folder; empty when it cannot be found.
QString documents_folder();

MachineSettings read_machine_settings();

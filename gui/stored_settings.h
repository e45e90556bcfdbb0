// The job settings kept per user and the machine settings that the
// installation writes, both through QSettings: the registry on Windows
// (HKEY_CURRENT_USER\Software\Orvane\Tarnwick and, read only,
// HKEY_LOCAL_MACHINE\Software\Wow6432Node\Orvane\Tarnwick), Qt's native
// settings files elsewhere (user scope and system scope of organisation
// "Orvane", application "Tarnwick").
#pragma once

#include <QString>

struct UserSettings {
    QString header;    // "pheader"
    QString dll;       // "pdll"
    QString build;     // "pbuild"
    QString output;    // "poutput"
    QString log_file;  // "plog"
    bool reverse_direction = false;  // "x64mode"
    bool idl_only = false;           // "onlyidl"
    bool use_existing_idl = false;   // "idlexist"
    bool register_products = true;   // "regbuild"
    bool build_package = false;      // "pack"
    bool single_threaded = false;    // "sta"
    bool generate_logging = false;   // "genlog"
    bool activate_logging = false;   // "Log"
    int buffer_size = 1024;          // "Buffer"
    int string_size = 1024;          // "String"
};

struct MachineSettings {
    QString install_dir;    // "InstallPath"
    QString example_dir;    // "ExamplePath", with a backslash appended
    QString inno_location;  // "INNO": the installer compiler, or "noinno"
};

// The user's documents folder; empty when it cannot be found.
QString documents_folder();

// The defaults (paths below the documents folder) overlaid with every stored
// value that exists.
UserSettings read_user_settings();
MachineSettings read_machine_settings();

// Written whenever a size or the "Activate logging" box changes.
void save_partial_settings(bool activate_logging, int buffer_size, int string_size);
// Written on quit and on closing the window: the partial values, then the
// five texts whole, then the boxes as 0 or 1.
void save_full_settings(const UserSettings& settings);

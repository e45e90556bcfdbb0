// One wrapping job as the window edits it: the five paths, the boxes and the
// sizes. It is read from and written to the user's stored settings, and it
// yields the console program's arguments and the command line that the log
// shows for them.
#pragma once

#include <QString>
#include <QStringList>

#include "gui/path_setting.h"

struct Job {
    // Each path's text is the field's content, which is what is stored; its
    // argument is the one last accepted.
    PathSetting header;    // "pheader"
    PathSetting dll;       // "pdll"
    PathSetting build;     // "pbuild"
    PathSetting output;    // "poutput"
    PathSetting log_file;  // "plog"
    bool reverse_direction = false;  // "x64mode", cb_64
    bool idl_only = false;           // "onlyidl", cb_idlonly
    bool use_existing_idl = false;   // "idlexist", cb_idlexist
    bool register_products = true;   // "regbuild", cb_registry
    bool build_package = false;      // "pack", cb_install
    bool single_threaded = false;    // "sta", cb_sta
    bool generate_logging = false;   // "genlog", cb_genlog
    bool activate_logging = false;   // "Log", cb_globallog
    int buffer_size = 1024;          // "Buffer", sb_buffer
    int string_size = 1024;          // "String", sb_string

    // The defaults (paths below the documents folder) overlaid with every
    // stored value that exists; each path's argument made from its text.
    static Job load();

    // Written whenever a size or the "Activate logging" box changes.
    void save_sizes_and_logging() const;
    // Written on quit and on closing the window: the sizes and logging box,
    // then the five texts whole, then the boxes as 0 or 1.
    void save() const;

    // The console program's arguments, in the order of its command line.
    QStringList arguments() const;
    // The program and the arguments as one line, paths in double quotes, as
    // the log shows it.
    QString command_line(const QString& program) const;
};

// The five path fields of the window: what the user accepted and what the
// console program receives for it.
#pragma once

#include <optional>

#include <QString>

enum class PathKind { file, directory };

struct PathSetting {
    // The field's content as last accepted; the start location of the file
    // dialogs.
    QString text;
    // What the console program receives for the field, made when the field
    // is accepted; none after Clear config, when the option goes without a
    // value.
    std::optional<QString> argument;
};

// The console program's argument for an accepted field's text. A directory
// ends with one backslash, so that the console program appends file names
// to it as it is.
QString path_argument(const QString& text, PathKind kind);

// Quotes a path for the command line that the log shows. A directory gets a
// trailing backslash and then one more, because the Microsoft argument rules
// turn two backslashes before a closing quote into one: the line, run on
// Windows, gives the console program the directory with a single trailing
// backslash. Texts are not shortened: the console program refuses an
// over-long path with its own message, which is better than running on a
// silently cut path.
QString quote_path(const QString& text, PathKind kind);

// The DLL expected beside a header: the header text up to and including its
// last '.', then "dll". Empty when the text has no '.'.
QString dll_beside_header(const QString& header_text);

// A path as the host's file functions want it. Paths in the fields follow the
// console program's Windows conventions (backslash separators); on POSIX
// hosts a backslash is a separator too.
QString host_path(const QString& path);

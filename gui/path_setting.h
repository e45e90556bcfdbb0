// The five path fields of the window: what the user accepted and the form in
// which it goes on the console program's command line.
#pragma once

#include <QString>

enum class PathKind { file, directory };

struct PathSetting {
    // The field's content as last accepted; stored with the settings and used
    // as the start location of the file dialogs.
    QString text;
    // The same path quoted for the console program's command line.
    QString argument;
};

// Quotes a path for the command line. A directory gets a trailing backslash
// and then one more, because the Microsoft argument rules turn two
// backslashes before a closing quote into one; the console program thus
// receives the directory with a single trailing backslash. Texts are not
// shortened: the console program refuses an over-long path with its own
// message, which is better than running on a silently cut path.
QString quote_path(const QString& text, PathKind kind);

// The DLL expected beside a header: the header text up to and including its
// last '.', then "dll". Empty when the text has no '.'.
QString dll_beside_header(const QString& header_text);

// A path as the host's file functions want it. Paths in the fields follow the
// console program's Windows conventions (backslash separators); on POSIX
// hosts a backslash is a separator too.
QString host_path(const QString& path);

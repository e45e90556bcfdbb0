/*
 * Turns an accepted field's text into what the console program receives, the quoted form the log
 * shows, the DLL name expected beside a header, and a path the host's file functions accept.
 */
#include "gui/path_setting.h"

QString path_argument(const QString& text, PathKind kind) {
    if (kind == PathKind::directory && !text.endsWith(QLatin1Char('\\')))
        return text + QLatin1Char('\\');
    return text;
}

QString quote_path(const QString& text, PathKind kind) {
    QString argument = QStringLiteral("\"") + text;
    if (kind == PathKind::directory) {
        if (!text.endsWith(QLatin1Char('\\')))
            argument += QLatin1Char('\\');
        argument += QLatin1Char('\\');
    }
    argument += QLatin1Char('"');
    return argument;
}

QString dll_beside_header(const QString& header_text) {
    const int dot = header_text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    // For "C:\inc\api.h" the last dot is at 10, so the result is "C:\inc\api.dll".
    return header_text.left(dot + 1) + QStringLiteral("dll");
}

QString host_path(const QString& path) {
#ifdef Q_OS_WIN
    return path;
#else
    QString host = path;
    // On POSIX hosts "C:\inc\api.h" becomes "C:/inc/api.h".
    host.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return host;
#endif
}

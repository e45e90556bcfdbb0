/*
 * Finds and reads the crossing report that a run leaves behind. report_location derives the folder
 * and two file-name stems from a job's header, build and output paths. read_crossing_report tries
 * the stems in turn and loads whichever of the .html and .txt files exist. read_crossing_count
 * takes the function counts from the text's second non-empty line.
 */
#include "gui/crossing_report.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "gui/job.h"
#include "gui/path_setting.h"

namespace {

// Windows counts only the backslash as a separator here; other hosts accept either, so a header
// written with slashes still splits at its last folder.
bool is_separator(QChar c) {
#ifdef Q_OS_WIN
    return c == QLatin1Char('\\');
#else
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
#endif
}

// A path with a backslash after it, unless it is empty or has one already.
QString as_folder(const QString& path) {
    if (path.isEmpty() || is_separator(path.back()))
        return path;
    return path + QLatin1Char('\\');
}

QString identifier_of(const QString& name) {
    QString identifier = name;
    // Each character outside [A-Za-z0-9_] becomes an underscore, e.g. 3d-math becomes 3d_math and
    // then, for its leading digit, _3d_math.
    for (QChar& c : identifier) {
        const bool word = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
        if (!word)
            c = QLatin1Char('_');
    }
    if (!identifier.isEmpty() && identifier.front().isDigit())
        identifier.prepend(QLatin1Char('_'));
    return identifier;
}

QString file_text(const QString& path) {
    QFile file(host_path(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// The console program's own rules: the header's folder stands in for an
// empty build or output path.
ReportLocation report_location(const Job& job) {
    const QString header = job.header.argument.value_or(QString());
    int file_start = header.size();
    while (file_start > 0 && !is_separator(header.at(file_start - 1)))
        --file_start;
    const QString header_dir = header.left(file_start);
    const QString file_name = header.mid(file_start);
    // Only the last dot is cut, so lib.v2.h gives the name lib.v2; a name without a dot is kept
    // whole.
    const int dot = file_name.lastIndexOf(QLatin1Char('.'));

    ReportLocation location;
    location.name = dot < 0 ? file_name : file_name.left(dot);
    location.identifier = identifier_of(location.name);
    const QString wrapper = QStringLiteral("Wrapper_") + location.name + QLatin1Char('\\');
    if (job.idl_only) {
        const QString build = job.build.argument.value_or(QString());
        // With -i and an empty build path, header C:\inc\api.h gives the folder
        // C:\inc\Wrapper_api\Wrapper_idl\.
        location.folder = as_folder(build.isEmpty() ? header_dir : build) + wrapper + QStringLiteral("Wrapper_idl\\");
    } else {
        const QString output = job.output.argument.value_or(QString());
        location.folder = as_folder(output.isEmpty() ? header_dir : output) + wrapper;
    }
    return location;
}

std::optional<CrossingReport> read_crossing_report(const ReportLocation& location) {
    // The name as written is tried first and the identifier form second; when the two are equal,
    // the same files are read twice.
    for (const QString& name : {location.name, location.identifier}) {
        const QString stem = location.folder + name + QStringLiteral("_crossing");
        CrossingReport report;
        report.html = file_text(stem + QStringLiteral(".html"));
        report.text = file_text(stem + QStringLiteral(".txt"));
        // A file that cannot be opened reads as empty, so an empty file counts as missing too.
        if (report.html.isEmpty() && report.text.isEmpty())
            continue;
        report.count = read_crossing_count(report.text);
        return report;
    }
    return std::nullopt;
}

std::optional<CrossingCount> read_crossing_count(const QString& text) {
    static const QRegularExpression count(QStringLiteral("(\\d+) of (\\d+) functions cross"));
    bool title_seen = false;
    // The first non-empty line is taken as the title and skipped; only the next non-empty line
    // decides, so a count further down is never found.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (!title_seen) {
            title_seen = true;
            continue;
        }
        const QRegularExpressionMatch match = count.match(line);
        if (!match.hasMatch())
            return std::nullopt;
        return CrossingCount{match.captured(1).toInt(), match.captured(2).toInt()};
    }
    return std::nullopt;
}

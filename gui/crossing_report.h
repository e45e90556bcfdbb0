// The crossing report that the console program writes after a successful
// run: NAME_crossing.html (one self-contained page) and NAME_crossing.txt
// (the same for terminals), beside the products, or with option -i in the
// build folder beside the IDL file. The window shows the page in its
// "Report" tab and the count of crossing functions in its status line.
#pragma once

#include <optional>

#include <QString>

struct Job;

// Where a job's report lies, in the console program's conventions
// (backslashes, relative to the current folder when the paths are).
struct ReportLocation {
    QString folder;  // ends with a backslash
    // The header's base name as written, and as it is turned into C names
    // (characters outside [A-Za-z0-9_] become '_', a leading digit gets one
    // before it), which names the files in the IDL folder.
    QString name;
    QString identifier;
};

ReportLocation report_location(const Job& job);

struct CrossingCount {
    int crossing;
    int functions;
};

struct CrossingReport {
    QString html;  // empty when only the text exists
    QString text;  // empty when only the page exists
    std::optional<CrossingCount> count;  // from the text's summary line
};

// The report at `location`; none when neither file exists.
std::optional<CrossingReport> read_crossing_report(const ReportLocation& location);

// "N of M functions cross" in the first non-empty line after the title
// line; none when that line says no such thing.
std::optional<CrossingCount> read_crossing_count(const QString& text);

// The job's arguments and the command line the log shows, the progress table
// and the banner scan, without a window.
#include <string>
#include <string_view>

#include <QBuffer>
#include <QCoreApplication>
#include <QTest>

#include "gui/console_run.h"
#include "gui/crossing_report.h"
#include "gui/job.h"
#include "gui/path_setting.h"
#include "gui_test_support.h"

// Registers std::string as a metatype so that QTest::addColumn<std::string> and QFETCH can carry
// the raw console lines used by the line, success and banner rows below.
Q_DECLARE_METATYPE(std::string)

namespace {

// The output read line by line as the window reads the console program's:
// whole lines with their line ends, and a last line that may have none.
QStringList statuses_for(QByteArray output) {
    // The list starts with the 0% status, which the window shows before any output arrives, so
    // every expected sequence in progress_sequence_data begins with building_statuses({0, ...});
    // the usage recording produces nothing more than that and the failure.
    QStringList statuses{QString::fromLatin1(status_text::building_0)};
    // readLine keeps each line's end and hands over a last line without one unchanged, so the
    // bytes reach the checks exactly as the recording holds them, CR LF included.
    QBuffer stream(&output);
    stream.open(QIODevice::ReadOnly);
    bool succeeded = false;
    while (!stream.atEnd()) {
        const QByteArray read = stream.readLine();
        // The view spans exactly the bytes read, line end included, without copying; `read` stays
        // alive for the whole loop body that uses it.
        const std::string_view line(read.constData(), static_cast<std::size_t>(read.size()));
        // The progress check comes before the success check because the success line also yields
        // its 100% status; the expectations list 100% before the success text, and swapping the
        // checks would reverse that pair.
        if (const char* status = progress_status_for_line(line))
            statuses << QString::fromLatin1(status);
        if (is_success_line(line)) {
            succeeded = true;
            statuses << QString::fromLatin1(status_text::success);
        }
    }
    // Failure is decided only after the whole output, so the fatal and usage recordings, which
    // never print the success line, get exactly one wrapping_failed at the end.
    if (!succeeded)
        statuses << QString::fromLatin1(status_text::wrapping_failed);
    return statuses;
}


}  // namespace

// Runs without a window; each *_data slot feeds rows to the slot of the same name without the
// suffix, and QFETCH pulls one column per row.
class ConsoleRunTest : public QObject {
    Q_OBJECT

private slots:
    // A file path is only wrapped in quotes; a directory first gets one trailing backslash,
    // whether or not it already had one, which is then doubled so the closing quote does not
    // follow a single backslash: "C:\b" and "C:\b\" both give "C:\b\\" in quotes, and an empty
    // directory gives a quoted doubled backslash.
    void quote_path_forms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("argument");
        QTest::newRow("file") << "C:\\h\\foo.h" << false << "\"C:\\h\\foo.h\"";
        QTest::newRow("empty file") << "" << false << "\"\"";
        QTest::newRow("directory") << "C:\\b" << true << "\"C:\\b\\\\\"";
        QTest::newRow("directory with backslash") << "C:\\b\\" << true << "\"C:\\b\\\\\"";
        QTest::newRow("empty directory") << "" << true << "\"\\\\\"";
        QTest::newRow("blanks stay one argument") << "C:\\My Files\\a b.h" << false << "\"C:\\My Files\\a b.h\"";
    }
    void quote_path_forms() {
        QFETCH(QString, text);
        QFETCH(bool, directory);
        QFETCH(QString, argument);
        QCOMPARE(quote_path(text, directory ? PathKind::directory : PathKind::file), argument);
    }

    // "C:\" plus 1500 letters is 1503 characters; the expected result is those same characters in
    // quotes, 1505, so no length limit shortens the quoted form.
    void long_paths_are_not_cut() {
        const QString text = QStringLiteral("C:\\") + QString(1500, QLatin1Char('a'));
        QCOMPARE(quote_path(text, PathKind::file), QLatin1Char('"') + text + QLatin1Char('"'));
    }

    // The extension after the last dot becomes dll, so "lib.x64.h" keeps its ".x64"; a name with
    // no dot gives an empty string instead of a guessed name.
    void dll_beside_header_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("dll");
        QTest::newRow("header") << "C:\\x\\foo.h" << "C:\\x\\foo.dll";
        QTest::newRow("last dot counts") << "C:\\x\\lib.x64.h" << "C:\\x\\lib.x64.dll";
        QTest::newRow("no dot") << "C:\\x\\foo" << "";
    }
    void dll_beside_header() {
        QFETCH(QString, header);
        QFETCH(QString, dll);
        // The global qualifier is needed because this slot's own name hides the free function.
        QCOMPARE(::dll_beside_header(header), dll);
    }

    // path_argument is the unquoted form the process receives: a directory ends in exactly one
    // backslash, an empty directory becomes a lone backslash, and a file is passed through
    // unchanged.
    void path_arguments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("argument");
        QTest::newRow("file") << "C:\\h\\foo.h" << false << "C:\\h\\foo.h";
        QTest::newRow("empty file") << "" << false << "";
        QTest::newRow("directory") << "C:\\b" << true << "C:\\b\\";
        QTest::newRow("directory with backslash") << "C:\\b\\" << true << "C:\\b\\";
        QTest::newRow("empty directory") << "" << true << "\\";
    }
    void path_arguments() {
        QFETCH(QString, text);
        QFETCH(bool, directory);
        QFETCH(QString, argument);
        const PathKind kind = directory ? PathKind::directory : PathKind::file;
        QCOMPARE(path_argument(text, kind), argument);
        // The log shows the argument quoted as the field's text would be.
        QCOMPARE(quote_path(argument, kind), quote_path(text, kind));
    }

    // command_line is the text the log shows: the program and each path in quotes, directories
    // with the doubled backslash; arguments() is what the process receives, without the program
    // and unquoted. -c:1024 and -u:1024 appear although no size is set here, and the log file path
    // yields no -l option in this job.
    void job_of_the_example() {
        Job job;
        job.header.argument = QStringLiteral("C:\\h\\foo.h");
        job.dll.argument = QStringLiteral("C:\\h\\foo.dll");
        job.build.argument = path_argument(QStringLiteral("C:\\w"), PathKind::directory);
        job.output.argument = path_argument(QStringLiteral("C:\\w"), PathKind::directory);
        job.log_file.argument = QStringLiteral("C:\\w\\x.log");
        job.register_products = true;
        QCOMPARE(job.command_line(QStringLiteral("C:\\T\\Tarnwick.exe")),
                 QStringLiteral("\"C:\\T\\Tarnwick.exe\" \"C:\\h\\foo.h\" -d:\"C:\\h\\foo.dll\" -b:\"C:\\w\\\\\" "
                                "-o:\"C:\\w\\\\\" -r -c:1024 -u:1024"));
        QCOMPARE(job.arguments(), (QStringList{"C:\\h\\foo.h", "-d:C:\\h\\foo.dll", "-b:C:\\w\\", "-o:C:\\w\\", "-r",
                                               "-c:1024", "-u:1024"}));
    }

    // The options keep a fixed order whatever order the fields are set in: header, -d, -b, -o, -l,
    // then -x -e -i -r -s -a -p, then -c and -u with the set sizes 2048 and 128.
    void job_with_every_option_in_order() {
        Job job;
        job.header.argument = QStringLiteral("/my src/a.h");
        job.dll.argument = QString();
        job.log_file.argument = QStringLiteral("l.log");
        job.generate_logging = job.reverse_direction = job.use_existing_idl = job.idl_only = true;
        job.register_products = job.single_threaded = job.activate_logging = job.build_package = true;
        job.string_size = 2048;
        job.buffer_size = 128;
        // An accepted empty path is an empty value; a path never accepted
        // leaves its option alone.
        QCOMPARE(job.command_line(QStringLiteral("/opt/t/tarnwick")),
                 QStringLiteral("\"/opt/t/tarnwick\" \"/my src/a.h\" -d:\"\" -b: -o: -l:\"l.log\" "
                                "-x -e -i -r -s -a -p -c:2048 -u:128"));
        // In the argument list the accepted empty dll and the never-accepted build and output
        // paths all become a bare option with no value; they differ only in the quoted text of the
        // log.
        QCOMPARE(job.arguments(), (QStringList{"/my src/a.h", "-d:", "-b:", "-o:", "-l:l.log", "-x", "-e", "-i", "-r",
                                               "-s", "-a", "-p", "-c:2048", "-u:128"}));
    }

    // With no header the display keeps an empty slot, hence the two blanks after the quoted
    // program, while arguments() leaves it out instead of passing an empty argument;
    // register_products false drops -r.
    void job_without_a_header() {
        Job job;
        job.register_products = false;
        QCOMPARE(job.command_line(QStringLiteral("p")), QStringLiteral("\"p\"  -d: -b: -o: -c:1024 -u:1024"));
        QCOMPARE(job.arguments(), (QStringList{"-d:", "-b:", "-o:", "-c:1024", "-u:1024"}));
    }

    // The folder is Wrapper_<header name> under the output path, or under the build path plus
    // Wrapper_idl when idl_only is set; an empty path falls back to the header's folder, and a
    // bare "foo.h" leaves a relative folder. A backslash is appended even after "/o". The
    // identifier turns blanks and dashes into underscores ("my lib-2" gives "my_lib_2") and puts
    // an underscore before a leading digit ("7zip" gives "_7zip").
    void report_location_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("idl_only");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("output path") << "C:\\h\\foo.h" << "C:\\b\\" << "C:\\o\\" << false << "C:\\o\\Wrapper_foo\\"
                                     << "foo";
        QTest::newRow("idl only: the build folder")
            << "C:\\h\\foo.h" << "C:\\b\\" << "C:\\o\\" << true << "C:\\b\\Wrapper_foo\\Wrapper_idl\\" << "foo";
        QTest::newRow("empty output: the header's folder")
            << "C:\\h\\foo.h" << "C:\\b\\" << "" << false << "C:\\h\\Wrapper_foo\\" << "foo";
        QTest::newRow("empty build: the header's folder")
            << "C:\\h\\foo.h" << "" << "" << true << "C:\\h\\Wrapper_foo\\Wrapper_idl\\" << "foo";
        QTest::newRow("no folder anywhere") << "foo.h" << "" << "" << false << "Wrapper_foo\\" << "foo";
        QTest::newRow("name as written; C name for the idl folder")
            << "/src/my lib-2.h" << "/b" << "/o" << false << "/o\\Wrapper_my lib-2\\" << "my_lib_2";
        QTest::newRow("leading digit") << "/src/7zip.h" << "" << "" << false << "/src/Wrapper_7zip\\" << "_7zip";
    }
    void report_location() {
        QFETCH(QString, header);
        QFETCH(QString, build);
        QFETCH(QString, output);
        QFETCH(bool, idl_only);
        QFETCH(QString, folder);
        QFETCH(QString, identifier);
        Job job;
        job.header.argument = header;
        job.build.argument = build;
        job.output.argument = output;
        job.idl_only = idl_only;
        // Qualified for the same reason as above: the slot is named like the function.
        const ReportLocation location = ::report_location(job);
        QCOMPARE(location.folder, folder);
        QCOMPARE(location.identifier, identifier);
    }

    // A count is read only from the first non-blank line after the title, in the form "N of M
    // functions cross" with leading blanks and CR LF allowed and any text after it ignored; a
    // count on the title line or further down gives none, and -1 in both columns marks those rows.
    void crossing_count_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("crossing");  // -1: none
        QTest::addColumn<int>("functions");
        QTest::newRow("summary after the title") << "Crossing report of z.h\n224 of 291 functions cross; 67 do not\n"
                                                 << 224 << 291;
        QTest::newRow("blank lines and CR LF") << "\r\nCrossing report\r\n\r\n  3 of 3 functions cross\r\n" << 3 << 3;
        QTest::newRow("fixture") << QString::fromUtf8(file_bytes(recording(QStringLiteral("mylib_crossing.txt"))))
                                 << 24 << 26;
        QTest::newRow("count in the title only") << "1 of 2 functions cross\nsomething else\n" << -1 << -1;
        QTest::newRow("count later") << "Title\nSummary\n1 of 2 functions cross\n" << -1 << -1;
        QTest::newRow("title alone") << "Title\n" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }
    void crossing_count() {
        QFETCH(QString, text);
        QFETCH(int, crossing);
        QFETCH(int, functions);
        const std::optional<CrossingCount> count = read_crossing_count(text);
        // The -1 rows must yield no value; the numbers are compared only when one was read.
        QCOMPARE(count.has_value(), crossing >= 0);
        if (count) {
            QCOMPARE(count->crossing, crossing);
            QCOMPARE(count->functions, functions);
        }
    }

    // The package run on CR LF lines adds 98% between 95% and 100%; the fatal run stops after 21%
    // and ends with the failure instead of success.
    void progress_sequence_data() {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QStringList>("statuses");
        const QString success = QString::fromLatin1(status_text::success);
        const QString failed = QString::fromLatin1(status_text::wrapping_failed);
        // 1108 (batch files) arrives before 1106 (copying): 93, 97, 95, 100.
        QTest::newRow("posix run") << "run_success.txt"
                                   << building_statuses({0, 7, 21, 42, 69, 82, 93, 97, 95, 100}) + QStringList{success};
        QTest::newRow("windows run with package")
            << "run_package_crlf.txt" << building_statuses({0, 7, 21, 42, 69, 82, 93, 97, 95, 98, 100}) + QStringList{success};
        QTest::newRow("fatal end") << "run_fatal.txt" << building_statuses({0, 7, 21}) + QStringList{failed};
        QTest::newRow("usage message") << "run_usage.txt" << building_statuses({0}) + QStringList{failed};
    }
    void progress_sequence() {
        QFETCH(QString, recording);
        QFETCH(QStringList, statuses);
        // The global qualifier picks the helper function, which the fetched local of the same name
        // hides.
        QCOMPARE(statuses_for(file_bytes(::recording(recording))), statuses);
    }

    // A stage line moves the progress only when the message ends right at LF or CR LF; a missing
    // line end, a trailing blank, an echo prefix, a location before the colon, a W instead of I, a
    // three-digit number or the number 1107 all leave it unmoved.
    void only_whole_lines_move_the_progress_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<bool>("moves");
        QTest::newRow("crlf") << std::string("Info I1103: Starting exe generation\r\n") << true;
        QTest::newRow("lf") << std::string("Info I1103: Starting exe generation\n") << true;
        QTest::newRow("without line end") << std::string("Info I1103: Starting exe generation") << false;
        QTest::newRow("trailing blank") << std::string("Info I1103: Starting exe generation \n") << false;
        QTest::newRow("echoed") << std::string(">>> echo Info I1103: Starting exe generation\n") << false;
        QTest::newRow("1107") << std::string("Info I1107: Starting something\n") << false;
        QTest::newRow("with location") << std::string("Info I1103 in file - at line 1, column 1: Starting exe generation\n")
                                       << false;
        QTest::newRow("warning number") << std::string("Warning W1103: Starting exe generation\n") << false;
        QTest::newRow("short number") << std::string("Info I110: Starting preprocessor\n") << false;
    }
    void only_whole_lines_move_the_progress() {
        QFETCH(std::string, line);
        QFETCH(bool, moves);
        QCOMPARE(progress_status_for_line(line) != nullptr, moves);
    }

    void stage_known_by_its_number() {
        // A corrected spelling of the message text still moves the progress.
        QCOMPARE(QString::fromLatin1(progress_status_for_line("Info I1106: Copying the products to output path\r\n")),
                 building_statuses({95}).first());
    }

    // Unlike stage lines, the success text counts with or without a line end, since it may be the
    // very last output; a longer word such as "successful" does not count.
    void success_line_data() {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<bool>("success");
        QTest::newRow("last output") << std::string("Wrapper success") << true;
        QTest::newRow("with line end") << std::string("Wrapper success\r\n") << true;
        QTest::newRow("error") << std::string("Wrapper Error") << false;
        QTest::newRow("inside a line") << std::string("Wrapper successful\n") << false;
    }
    void success_line() {
        QFETCH(std::string, line);
        QFETCH(bool, success);
        QCOMPARE(is_success_line(line), success);
    }

    // The version is the text after "V " up to the first blank or line end; another first line, or
    // nothing after "V ", gives an empty text, and 80 nines come back cut to 63.
    void engine_version_data() {
        QTest::addColumn<std::string>("banner");
        QTest::addColumn<QString>("version");
        QTest::newRow("banner") << std::string("Orvane Tarnwick V 1.20 - cross-bitness DLL wrapper\r\n") << "1.20";
        QTest::newRow("lf") << std::string("Orvane Tarnwick V 1.20\n") << "1.20";
        QTest::newRow("other first line") << std::string("  Not enough command line parameters !\n") << "";
        QTest::newRow("no version") << std::string("Orvane Tarnwick V \n") << "";
        QTest::newRow("long version is bounded") << "Orvane Tarnwick V " + std::string(80, '9') + "\n"
                                                 << QString(63, QLatin1Char('9'));
    }
    void engine_version() {
        QFETCH(std::string, banner);
        QFETCH(QString, version);
        QCOMPARE(scan_engine_version(banner), version);
    }
};

// Creates a QCoreApplication only, which suffices because no widget is made; the moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(ConsoleRunTest)
#include "console_run_test.moc"

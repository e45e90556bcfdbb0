// The command line, its splitting on POSIX hosts, the progress table and the
// banner scan, without a window.
#include <string>
#include <string_view>

#include <QBuffer>
#include <QCoreApplication>
#include <QTest>

#include "gui/console_run.h"
#include "gui/path_setting.h"
#include "gui_test_support.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// The output read line by line as the window reads the console program's:
// whole lines with their line ends, and a last line that may have none.
QStringList statuses_for(QByteArray output) {
    QStringList statuses{QString::fromLatin1(status_text::building_0)};
    QBuffer stream(&output);
    stream.open(QIODevice::ReadOnly);
    bool succeeded = false;
    while (!stream.atEnd()) {
        const QByteArray read = stream.readLine();
        const std::string_view line(read.constData(), static_cast<std::size_t>(read.size()));
        if (const char* status = progress_status_for_line(line))
            statuses << QString::fromLatin1(status);
        if (is_success_line(line)) {
            succeeded = true;
            statuses << QString::fromLatin1(status_text::success);
        }
    }
    if (!succeeded)
        statuses << QString::fromLatin1(status_text::wrapping_failed);
    return statuses;
}


}  // namespace

class ConsoleRunTest : public QObject {
    Q_OBJECT

private slots:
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

    void long_paths_are_not_cut() {
        const QString text = QStringLiteral("C:\\") + QString(1500, QLatin1Char('a'));
        QCOMPARE(quote_path(text, PathKind::file), QLatin1Char('"') + text + QLatin1Char('"'));
    }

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
        QCOMPARE(::dll_beside_header(header), dll);
    }

    void command_line_of_the_example() {
        JobCommand job;
        job.program = QStringLiteral("C:\\T\\Tarnwick.exe");
        job.header = quote_path(QStringLiteral("C:\\h\\foo.h"), PathKind::file);
        job.dll = quote_path(QStringLiteral("C:\\h\\foo.dll"), PathKind::file);
        job.build = quote_path(QStringLiteral("C:\\w"), PathKind::directory);
        job.output = quote_path(QStringLiteral("C:\\w"), PathKind::directory);
        job.log_file = quote_path(QStringLiteral("C:\\w\\x.log"), PathKind::file);
        job.register_products = true;
        QCOMPARE(job_command_line(job),
                 QStringLiteral("\"C:\\T\\Tarnwick.exe\" \"C:\\h\\foo.h\" -d:\"C:\\h\\foo.dll\" -b:\"C:\\w\\\\\" "
                                "-o:\"C:\\w\\\\\" -r -c:1024 -u:1024"));
    }

    void every_option_in_order() {
        JobCommand job;
        job.program = QStringLiteral("/opt/t/tarnwick");
        job.header = QStringLiteral("\"a.h\"");
        job.dll = QStringLiteral("\"\"");
        job.log_file = QStringLiteral("\"l.log\"");
        job.generate_logging = job.reverse_direction = job.use_existing_idl = job.idl_only = true;
        job.register_products = job.single_threaded = job.activate_logging = job.build_package = true;
        job.string_size = 2048;
        job.buffer_size = 128;
        QCOMPARE(job_command_line(job), QStringLiteral("\"/opt/t/tarnwick\" \"a.h\" -d:\"\" -b: -o: -l:\"l.log\" "
                                                       "-x -e -i -r -s -a -p -c:2048 -u:128"));
    }

    void version_command() {
        QCOMPARE(version_command_line(QStringLiteral("C:\\T\\Tarnwick.exe")),
                 QStringLiteral("\"C:\\T\\Tarnwick.exe\" -h"));
    }

    void split_command_line_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("example") << "\"C:\\T\\Tarnwick.exe\" \"C:\\h\\foo.h\" -d:\"C:\\h\\foo.dll\" -b:\"C:\\w\\\\\" -r"
                                 << QStringList{"C:\\T\\Tarnwick.exe", "C:\\h\\foo.h", "-d:C:\\h\\foo.dll",
                                                "-b:C:\\w\\", "-r"};
        QTest::newRow("blanks inside quotes") << "\"/a b/tarnwick\" \"/my dir/x.h\" -o:\"/out dir\\\\\""
                                              << QStringList{"/a b/tarnwick", "/my dir/x.h", "-o:/out dir\\"};
        QTest::newRow("empty values") << "p -d:\"\" -b: \"\"" << QStringList{"p", "-d:", "-b:", ""};
        QTest::newRow("backslashes not before a quote") << "p a\\\\b c\\" << QStringList{"p", "a\\\\b", "c\\"};
        QTest::newRow("escaped quote") << "p a\\\"b" << QStringList{"p", "a\"b"};
        QTest::newRow("program name keeps backslashes") << "\"C:\\x\\\" y" << QStringList{"C:\\x\\", "y"};
    }
    void split_command_line() {
        QFETCH(QString, line);
        QFETCH(QStringList, arguments);
        QStringList split;
        for (const std::string& argument : ::split_command_line(line.toStdString()))
            split << QString::fromStdString(argument);
        QCOMPARE(split, arguments);
    }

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
        QCOMPARE(statuses_for(file_bytes(::recording(recording))), statuses);
    }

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

QTEST_GUILESS_MAIN(ConsoleRunTest)
#include "console_run_test.moc"

// TarnwickGui on a real X server (Xvfb) wraps the bundled example with the
// console program of this build: Build is pressed, the status follows the
// stages of the run, the log ends with the success line and the products lie
// in the output folder; the Report tab shows the crossing report and the
// status line how many functions cross. Pictures of the window in the middle
// of the run, at its end, of its log and of its report are saved into the
// build directory for a person to look at.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "gui/console_run.h"
#include "gui/wrapper_gui.h"
#include "gui_test_support.h"

class GuiRunTest : public QObject {
    Q_OBJECT

public:
    explicit GuiRunTest(IsolatedSettings& settings) : settings_(settings) {}

private slots:
    void build_wraps_the_example() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run under xvfb-run)");
        QTemporaryDir work;
        QVERIFY(work.isValid());
        for (const char* name : {"sensorlib.h", "sensorlib.dll"})
            QVERIFY(QFile::copy(QStringLiteral(TARNWICK_EXAMPLE_DIR "/") + QLatin1String(name),
                                work.filePath(QLatin1String(name))));
        settings_.clear();
        settings_.set_machine_value(QStringLiteral("InstallPath"),
                                    QFileInfo(QStringLiteral(TARNWICK_CONSOLE_PROGRAM)).absolutePath());
        settings_.set_user_value(QStringLiteral("pheader"), work.filePath(QStringLiteral("sensorlib.h")));
        settings_.set_user_value(QStringLiteral("pdll"), work.filePath(QStringLiteral("sensorlib.dll")));
        settings_.set_user_value(QStringLiteral("pbuild"), work.filePath(QStringLiteral("build")));
        settings_.set_user_value(QStringLiteral("poutput"), work.filePath(QStringLiteral("out")));
        // Registration would need a Wine prefix; this run builds only.
        settings_.set_user_value(QStringLiteral("regbuild"), 0);
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("build")));
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("out")));

        WrapperGui window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        QCOMPARE(window.engine_version_text(), QStringLiteral(TARNWICK_VERSION));

        // The status signal is the moment to look at the window while the
        // run goes on.
        const QString middle_stage = QStringLiteral("<font color='orange'>Status: Building 69%</font>");
        QStringList statuses;
        connect(&window, &WrapperGui::status_changed, this, [&](const QString& text) {
            statuses << text;
            // The label shows the new text once the event loop has painted it.
            if (text == middle_stage)
                QTimer::singleShot(200, &window, [&] {
                    save_window_picture(window, QStringLiteral("tarnwick-gui-run-middle.png"));
                });
        });
        QSignalSpy ended(&window, &WrapperGui::build_ended);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("pb_start")), Qt::LeftButton);
        QVERIFY(ended.wait(600000));

        const QString log = window.findChild<QTextBrowser*>(QStringLiteral("br_log"))->toPlainText();
        QVERIFY2(log.endsWith(QLatin1String("Wrapper success")), qPrintable(log.right(2000)));

        // The interface has a method per function that crosses, beside the
        // services of the wrapper; each other function has its W2405 line.
        const QString idl = QString::fromUtf8(
            file_bytes(work.filePath(QStringLiteral("build/Wrapper_sensorlib/Wrapper_idl/sensorlib.idl"))));
        const QRegularExpression method(QStringLiteral(
            "(?m)^ *HRESULT (?!__stdcall (PidWatchDog|sensorlib_(ReadMem|WriteMem|AllocHeap|FreeHeap))\\()"));
        const int crossing = idl.count(method);
        const int functions = crossing + log.count(QStringLiteral("Warning W2405 "));
        QVERIFY2(crossing > 0, qPrintable(idl));

        // One status per stage line the run printed (the success line moves
        // it to 100%), the plain success at the success line, then the count
        // once the report is read.
        QStringList expected{QString::fromLatin1(status_text::building_0)};
        for (const QString& line : log.split(QLatin1Char('\n'))) {
            const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
            if (const char* status = progress_status_for_line(std::string_view(bytes.constData(), bytes.size())))
                expected << QString::fromLatin1(status);
        }
        expected << QString::fromLatin1(status_text::success) << success_status(crossing, functions);
        QCOMPARE(statuses, expected);
        QCOMPARE(child<QLabel>(window, "label_status")->text(), success_status(crossing, functions));
        const QDir products(work.filePath(QStringLiteral("out/Wrapper_sensorlib")));
        for (const char* product : {"sensorlib_32.exe", "sensorlib_64.dll", "sensorlib_stub.dll", "sensorlib_proxy.dll",
                                    "sensorlib_reg.bat", "sensorlib_unreg.bat"})
            QVERIFY2(QFileInfo(products.filePath(QLatin1String(product))).size() > 0, product);
        const QString report_text = QString::fromUtf8(file_bytes(products.filePath(QStringLiteral("sensorlib_crossing.txt"))));
        const QString count_line = QStringLiteral("%1 of %2 functions cross").arg(crossing).arg(functions);
        QVERIFY2(report_text.startsWith(QStringLiteral("Crossing report of sensorlib.h\r\n") + count_line + QStringLiteral("\r\n")),
                 qPrintable(report_text.left(500)));

        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-run-end.png"));
        auto* tabs = child<QTabWidget>(window, "t_main");
        tabs->setCurrentIndex(1);
        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-run-log.png"));

        QWidget* report_tab = window.findChild<QWidget*>(QStringLiteral("tab_3"));
        QCOMPARE(tabs->tabText(tabs->indexOf(report_tab)), QStringLiteral("Report"));
        tabs->setCurrentWidget(report_tab);
        const QString shown = child<QTextBrowser>(window, "br_report")->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("Crossing report of sensorlib.h")), qPrintable(shown.left(500)));
        QVERIFY2(shown.contains(count_line), qPrintable(shown.left(500)));
        QVERIFY2(shown.contains(QStringLiteral("W2407")), qPrintable(shown));
        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-run-report.png"));
    }

private:
    IsolatedSettings& settings_;
};

int main(int argc, char* argv[]) {
    return run_window_test<GuiRunTest>(argc, argv);
}

#include "gui_run_test.moc"

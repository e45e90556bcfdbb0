// TarnwickGui on a real X server (Xvfb) wraps the bundled example with the
// console program of this build: Build is pressed, the status follows the
// stages of the run, the log ends with the success line and the products lie
// in the output folder. Pictures of the window in the middle of the run and
// at its end are saved into the build directory for a person to look at.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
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

        QCOMPARE(statuses, building_statuses({0, 7, 21, 42, 69, 82, 93, 97, 95, 100}) +
                               QStringList{QString::fromLatin1(status_text::success)});
        const QString log = window.findChild<QTextBrowser*>(QStringLiteral("br_log"))->toPlainText();
        QVERIFY2(log.endsWith(QLatin1String("Wrapper success")), qPrintable(log.right(2000)));
        const QDir products(work.filePath(QStringLiteral("out/Wrapper_sensorlib")));
        for (const char* product : {"sensorlib_32.exe", "sensorlib_64.dll", "sensorlib_stub.dll", "sensorlib_proxy.dll",
                                    "sensorlib_reg.bat", "sensorlib_unreg.bat"})
            QVERIFY2(QFileInfo(products.filePath(QLatin1String(product))).size() > 0, product);

        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-run-end.png"));
        window.findChild<QTabWidget*>(QStringLiteral("t_main"))->setCurrentIndex(1);
        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-run-log.png"));
    }

private:
    IsolatedSettings& settings_;
};

int main(int argc, char* argv[]) {
    return run_window_test<GuiRunTest>(argc, argv);
}

#include "gui_run_test.moc"

// Shows the main window on a real X server (Xvfb) and saves its picture, all
// three tabs, into the build directory for a person to look at: the run of a
// stand-in console program leaves a crossing report for the "Report" tab.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "gui/wrapper_gui.h"
#include "gui_test_support.h"

// Builds one WrapperGui and photographs it at four points: before a build, after a build, on tab 1
// and on tab 2. It reads and writes settings only through the IsolatedSettings object it is
// handed.
class ScreenshotTest : public QObject {
    Q_OBJECT

public:
    // Only a reference is kept, so the settings object must outlive this test object.
    explicit ScreenshotTest(IsolatedSettings& settings) : settings_(settings) {}

private slots:
    void main_window_pictures() {
        // The offscreen platform has nothing to grab, so the test skips instead of failing unless
        // Qt runs on xcb.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run under xvfb-run)");
        // Starts from empty settings, so values from earlier runs cannot change the fields in the
        // pictures.
        settings_.clear();
        QTemporaryDir output;
        // This is the folder the shell text below creates and fills. It lies inside the temporary
        // output folder, which is removed when the test ends.
        const QByteArray products = output.filePath(QStringLiteral("Wrapper_mylib")).toLocal8Bit();
        // The StubConsoleProgram replays the recorded successful run after the banner line. It
        // then runs the shell text, which makes the report folder and copies both crossing report
        // files into it, so the Report tab has content after the build.
        const StubConsoleProgram console(recording(QStringLiteral("run_success.txt")),
                                         "Orvane Tarnwick V 1.20 - cross-bitness DLL wrapper",
                                         "mkdir -p '" + products + "'\ncp '" +
                                             recording(QStringLiteral("mylib_crossing.html")).toLocal8Bit() + "' '" +
                                             recording(QStringLiteral("mylib_crossing.txt")).toLocal8Bit() + "' '" +
                                             products + "/'\n");
        settings_.set_machine_value(QStringLiteral("InstallPath"), console.directory());
        settings_.set_user_value(QStringLiteral("pheader"), QStringLiteral("C:\\work\\api\\mylib.h"));
        settings_.set_user_value(QStringLiteral("pdll"), QStringLiteral("C:\\work\\api\\mylib.dll"));
        // The output setting must be the temporary folder so the window finds the report where the
        // shell text copied it.
        settings_.set_user_value(QStringLiteral("poutput"), output.path());

        WrapperGui window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window's size is fixed, so pictures from different runs line up.
        QCOMPARE(window.size(), QSize(749, 593));
        // This pause lets pending repaints land before the window is grabbed, here and after each
        // tab change.
        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-main.png"));

        // The spy is made before start_build so a quickly emitted build_ended is still counted.
        QSignalSpy ended(&window, &WrapperGui::build_ended);
        window.start_build();
        QVERIFY(ended.wait(10000));
        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-success.png"));
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("t_main"));
        // Tab 1 is pictured as the log and tab 2 as the report, matching the file names.
        tabs->setCurrentIndex(1);
        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-log.png"));
        tabs->setCurrentIndex(2);
        QTest::qWait(300);
        save_window_picture(window, QStringLiteral("tarnwick-gui-report.png"));
    }

private:
    IsolatedSettings& settings_;
};

int main(int argc, char* argv[]) {
    return run_window_test<ScreenshotTest>(argc, argv);
}

#include "screenshot_test.moc"

// TarnwickGui on a real X server (Xvfb) while a slow stand-in console
// program runs: the window goes on painting and answering, the status
// follows the stages as they arrive, and quitting or closing the window
// during a build leaves no process of the build behind.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "gui/console_run.h"
#include "gui/wrapper_gui.h"
#include "gui_test_support.h"

namespace {

// The stage starts in the order of a run with installer package, one
// every 200 ms; `sleep` is a process of its own, as the console program's
// tools are.
const QByteArray slow_stages = "for line in 'I1100: Starting preprocessor' 'I1101: Starting idl file generation' \\\n"
                               "    'I1102: Starting stub.dll generation' 'I1103: Starting exe generation' \\\n"
                               "    'I1104: Starting proxy.dll generation' 'I1105: Starting dll generation' \\\n"
                               "    'I1108: Starting generation of reg and unreg batch file' \\\n"
                               "    'I1106: Coping the products to output path' \\\n"
                               "    'I1109: Starting generation of build package'; do\n"
                               "  printf 'Info %s\\n' \"$line\"\n"
                               "  sleep 0.2\n"
                               "done\n";

qint64 pid_in(const QString& path) {
    return file_bytes(path).trimmed().toLongLong();
}

// Counts the paint events of a widget that arrive while a build runs.
class PaintsDuringBuild : public QObject {
public:
    explicit PaintsDuringBuild(const WrapperGui& window) : window_(window) {}
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && window_.is_building())
            ++count;
        return false;
    }

private:
    const WrapperGui& window_;
};

}  // namespace

class BuildRunTest : public QObject {
    Q_OBJECT

public:
    explicit BuildRunTest(IsolatedSettings& settings) : settings_(settings) {}

private slots:
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run under xvfb-run)");
        settings_.clear();
        settings_.set_user_value(QStringLiteral("pheader"), QStringLiteral("/src/api.h"));
        settings_.set_user_value(QStringLiteral("regbuild"), 0);
    }

    void window_answers_during_a_slow_build() {
        const ScriptedConsoleProgram console(slow_stages + "printf 'Wrapper success'\n");
        settings_.set_machine_value(QStringLiteral("InstallPath"), console.directory());
        WrapperGui window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* status = child<QLabel>(window, "label_status");
        QPushButton* build = child<QPushButton>(window, "pb_start");
        // The Quit button takes no part in a build: its paint events come
        // only from the event loop, asked for by the timer below.
        QPushButton* quit = child<QPushButton>(window, "pb_quit");
        PaintsDuringBuild paints(window);
        quit->installEventFilter(&paints);
        int ticks = 0;
        QSet<QString> statuses_on_screen;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            if (!window.is_building())
                return;
            ++ticks;
            statuses_on_screen << status->text();
            quit->update();
        });
        ticker.start(50);

        QSignalSpy statuses(&window, &WrapperGui::status_changed);
        QSignalSpy ended(&window, &WrapperGui::build_ended);
        QTest::mouseClick(build, Qt::LeftButton);
        // The click has returned while the console program goes on.
        QVERIFY(window.is_building());
        QVERIFY(!build->isEnabled());
        QVERIFY(ended.wait(20000));

        // About 1.8 s of run: some 36 ticks; a window that is held up gets
        // none at all.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY2(paints.count >= 5, qPrintable(QString::number(paints.count)));
        // The status was seen moving, not only its end.
        QVERIFY2(statuses_on_screen.size() >= 4, qPrintable(QStringList(statuses_on_screen.values()).join('\n')));
        QCOMPARE(texts_of(statuses), building_statuses({0, 7, 21, 42, 69, 82, 93, 97, 95, 98, 100}) +
                                         QStringList{QString::fromLatin1(status_text::success)});
        QVERIFY(build->isEnabled());
        QVERIFY(!process_runs(pid_in(console.file_path(QStringLiteral("console.pid")))));
    }

    void quitting_during_a_build_ends_it_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Quit button") << "pb_quit";
        QTest::newRow("File menu") << "a_quit";
        QTest::newRow("window closed") << "close";
    }
    void quitting_during_a_build_ends_it() {
        QFETCH(QString, way);
        // A tool that would run for a minute, as a compiler started by the
        // console program.
        const ScriptedConsoleProgram console("printf 'Info I1100: Starting preprocessor\\n'\n"
                                             "sleep 60 &\n"
                                             "echo $! > \"$(dirname \"$0\")/tool.pid\"\n"
                                             "wait\n");
        settings_.set_machine_value(QStringLiteral("InstallPath"), console.directory());
        WrapperGui window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(child<QPushButton>(window, "pb_start"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(window, "label_status")->text(), building_statuses({7}).first());
        const QString tool_pid_file = console.file_path(QStringLiteral("tool.pid"));
        QTRY_VERIFY(pid_in(tool_pid_file) > 0);
        const qint64 console_pid = pid_in(console.file_path(QStringLiteral("console.pid")));
        const qint64 tool_pid = pid_in(tool_pid_file);
        QVERIFY(process_runs(console_pid));
        QVERIFY(process_runs(tool_pid));

        QTimer::singleShot(0, &window, [&] {
            if (way == QLatin1String("pb_quit"))
                child<QPushButton>(window, "pb_quit")->click();
            else if (way == QLatin1String("a_quit"))
                child<QAction>(window, "a_quit")->trigger();
            else
                window.close();
        });
        QTimer quit_missing;  // ends the loop when quitting does not
        quit_missing.setSingleShot(true);
        connect(&quit_missing, &QTimer::timeout, [] { QApplication::exit(1); });
        quit_missing.start(10000);
        QElapsedTimer quitting;
        quitting.start();
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY2(quitting.elapsed() < 5000, qPrintable(QString::number(quitting.elapsed())));
        // An ended orphan is collected by whoever adopted it, a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(!process_runs(tool_pid), 3000);
        QVERIFY(!process_runs(console_pid));
        QVERIFY(!window.is_building());
    }

private:
    IsolatedSettings& settings_;
};

int main(int argc, char* argv[]) {
    return run_window_test<BuildRunTest>(argc, argv);
}

#include "build_run_test.moc"

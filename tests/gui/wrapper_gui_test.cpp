// The main window on the offscreen platform: start-up, the box rules, the
// path fields, Clear and Restore, saving, and runs of a stand-in console
// program and of the real one.
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include "gui/console_run.h"
#include "gui/wrapper_gui.h"
#include "gui_test_support.h"

namespace {

// Answers every dialog with a fixed path and remembers what it was asked.
class AnsweringDialogs : public FileDialogs {
public:
    // The same answer is returned to every dialog. An empty answer makes the window behave as if
    // the dialog was cancelled.
    explicit AnsweringDialogs(QString answer) : answer_(std::move(answer)) {}
    QString open_file(QWidget*, const QString& title, const QString& start, const QString& filter) override {
        return note(title, start, filter);
    }
    // A directory dialog has no filter, so its entry ends in an empty third part, such as "Open
    // build dir|<start>|".
    QString existing_directory(QWidget*, const QString& title, const QString& start) override {
        return note(title, start, QString());
    }
    QString save_file(QWidget*, const QString& title, const QString& start, const QString& filter) override {
        return note(title, start, filter);
    }
    // Holds one "title|start|filter" entry per dialog call, in call order. The tests read its size
    // and first entry.
    QStringList asked;

private:
    QString note(const QString& title, const QString& start, const QString& filter) {
        asked << title + QLatin1Char('|') + start + QLatin1Char('|') + filter;
        return answer_;
    }
    QString answer_;
};

// Focus plus selectAll makes the typed text replace the whole field rather than append to it.
// Return then ends the edit as a user would.
void type_into(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// What the console program would receive for a field; a marker when the
// field gives no argument.
QString argument_of(const WrapperGui& window, PathField field) {
    // An empty optional means the field passes no argument at all. Mapping it to "(none)" keeps
    // that case distinct from an empty string in comparisons.
    return window.path_setting(field).argument.value_or(QStringLiteral("(none)"));
}

// This is the first line each StubConsoleProgram prints. The window reads the engine version
// "1.20" from it, as the stand-alone run test checks.
const QString banner_line = QStringLiteral("Orvane Tarnwick V 1.20 - cross-bitness DLL wrapper");

}  // namespace

// Each slot builds its own WrapperGui against settings reset by init. Some slots run a
// StubConsoleProgram found through the InstallPath machine value.
class WrapperGuiTest : public QObject {
    Q_OBJECT

public:
    explicit WrapperGuiTest(IsolatedSettings& settings) : settings_(settings) {}

private slots:
    // Qt Test calls init before every test slot, so no slot sees settings left by another.
    void init() {
        settings_.clear();
        // No console program unless a test provides one.
        settings_.set_machine_value(QStringLiteral("InstallPath"), settings_.home() + QStringLiteral("/nowhere"));
    }

    // Minimum and maximum sizes are equal, so the window cannot be resized. Child geometries are
    // relative to their parent group box, such as gb_config_2 for le_header.
    void window_shape() {
        WrapperGui window;
        QCOMPARE(window.objectName(), QStringLiteral("WrapperGui"));
        QCOMPARE(window.windowTitle(), QStringLiteral("TarnwickGui"));
        QCOMPARE(window.minimumSize(), QSize(749, 593));
        QCOMPARE(window.maximumSize(), QSize(749, 593));
        QCOMPARE(child<QTabWidget>(window, "t_main")->currentIndex(), 0);
        QCOMPARE(child<QWidget>(window, "le_header")->geometry(), QRect(20, 40, 391, 20));
        QCOMPARE(child<QWidget>(window, "le_header")->parentWidget()->objectName(), QStringLiteral("gb_config_2"));
        QCOMPARE(child<QWidget>(window, "cb_globallog")->geometry(), QRect(40, 140, 201, 17));
        QCOMPARE(child<QPushButton>(window, "pb_logging")->text(), QStringLiteral("..."));
        QCOMPARE(child<QLabel>(window, "label_status")->font().pointSize(), 12);
        QCOMPARE(child<QLabel>(window, "label_status")->textFormat(), Qt::RichText);
        const QSpinBox* buffer = child<QSpinBox>(window, "sb_buffer");
        QCOMPARE(buffer->minimum(), 1);
        QCOMPARE(buffer->maximum(), 9999);
        // Within the range 1 to 9999, each arrow press moves the value by 128.
        QCOMPARE(buffer->singleStep(), 128);
        const auto* logo = child<QGraphicsView>(window, "logo");
        QCOMPARE(logo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(logo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Both views show one shared scene, so a single picture item appears in two places. The
        // bounds check measures the items in that scene.
        QCOMPARE(logo->scene(), child<QGraphicsView>(window, "logo2")->scene());
        QCOMPARE(logo->scene()->itemsBoundingRect().size(), QSizeF(701, 91));
    }

    // From an installed bin folder, the picture is found in the share tree beside it. From the
    // build tree, the pics path under the given folder is returned even though only the folder,
    // not the file, was created.
    void banner_installed_and_in_the_build_tree() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("build/gui/pics")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("usr/share/tarnwick/pics")));
        // Opening for writing creates an empty file. The temporary QFile closes it when the
        // statement ends.
        QFile(root.filePath(QStringLiteral("usr/share/tarnwick/pics/tarnwickbanner.png"))).open(QIODevice::WriteOnly);
        QCOMPARE(banner_picture_path(root.filePath(QStringLiteral("usr/bin"))),
                 root.filePath(QStringLiteral("usr/share/tarnwick/pics/tarnwickbanner.png")));
        QCOMPARE(banner_picture_path(root.filePath(QStringLiteral("build/gui"))),
                 root.filePath(QStringLiteral("build/gui/pics/tarnwickbanner.png")));
    }

    // With nothing stored, the build and output fields default to the documents folder. The log
    // file defaults to tarnwick.log inside it, and only the registry box starts checked.
    void first_start_defaults() {
        WrapperGui window;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!documents.isEmpty());
        QCOMPARE(child<QLineEdit>(window, "le_header")->text(), QString());
        QCOMPARE(child<QLineEdit>(window, "le_dll")->text(), QString());
        QCOMPARE(child<QLineEdit>(window, "le_build")->text(), documents);
        QCOMPARE(child<QLineEdit>(window, "le_target")->text(), documents);
        // The documents folder as this host names it, so the log file's path
        // takes the host's separator too.
        QCOMPARE(child<QLineEdit>(window, "le_logging")->text(), documents + QStringLiteral("/tarnwick.log"));
        QVERIFY(child<QCheckBox>(window, "cb_registry")->isChecked());
        for (const char* name : {"cb_64", "cb_idlonly", "cb_idlexist", "cb_install", "cb_sta", "cb_genlog",
                                 "cb_globallog"})
            QVERIFY2(!child<QCheckBox>(window, name)->isChecked(), name);
        // This box is enabled because the registry box starts checked; the next tests tie the two
        // together.
        QVERIFY(child<QCheckBox>(window, "cb_globallog")->isEnabled());
        QCOMPARE(child<QSpinBox>(window, "sb_buffer")->value(), 1024);
        QCOMPARE(child<QSpinBox>(window, "sb_string")->value(), 1024);
        // Nothing is written before the user saves.
        QVERIFY(!settings_.user_value(QStringLiteral("Buffer")).isValid());
    }

    // In the expected string, each folder gets a backslash appended, and that backslash is doubled
    // before the closing quote: a documents path /home/u/Documents shows as
    // -b:"/home/u/Documents\\". The -r comes from the default registry box. The two 1024 values
    // are the size boxes' defaults.
    void default_command_line() {
        settings_.set_machine_value(QStringLiteral("InstallPath"), QStringLiteral("/opt/tarnwick"));
        settings_.set_user_value(QStringLiteral("pheader"), QStringLiteral("/h/foo.h"));
        settings_.set_user_value(QStringLiteral("pdll"), QStringLiteral("/h/foo.dll"));
        WrapperGui window;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(window.command_line(), QStringLiteral("\"/opt/tarnwick/tarnwick\" \"/h/foo.h\" -d:\"/h/foo.dll\" -b:\"") +
                                            documents + QStringLiteral("\\\\\" -o:\"") + documents +
                                            QStringLiteral("\\\\\" -r -c:1024 -u:1024"));
    }

    // Checking either idl box unchecks the other, but both may be unchecked together, as the last
    // click shows.
    void idl_boxes_exclude_each_other() {
        WrapperGui window;
        QCheckBox* only = child<QCheckBox>(window, "cb_idlonly");
        QCheckBox* exist = child<QCheckBox>(window, "cb_idlexist");
        QTest::mouseClick(only, Qt::LeftButton);
        QVERIFY(only->isChecked());
        QTest::mouseClick(exist, Qt::LeftButton);
        QVERIFY(exist->isChecked());
        QVERIFY(!only->isChecked());
        QTest::mouseClick(only, Qt::LeftButton);
        QVERIFY(only->isChecked());
        QVERIFY(!exist->isChecked());
        QTest::mouseClick(only, Qt::LeftButton);
        QVERIFY(!only->isChecked());
        QVERIFY(!exist->isChecked());
    }

    // The activate-logging box's enabled state follows the registry box's checked state in both
    // directions.
    void register_box_enables_activate_logging() {
        WrapperGui window;
        QCheckBox* registry = child<QCheckBox>(window, "cb_registry");
        QCheckBox* logging = child<QCheckBox>(window, "cb_globallog");
        registry->setChecked(false);
        QVERIFY(!logging->isEnabled());
        registry->setChecked(true);
        QVERIFY(logging->isEnabled());
    }

    // The INNO value "noinno" disables the package box, yet its stored checked state is still
    // shown. Restore keeps it disabled. Clear unchecks it and leaves it disabled.
    void no_installer_disables_package_box() {
        settings_.set_machine_value(QStringLiteral("INNO"), QStringLiteral("noinno"));
        settings_.set_user_value(QStringLiteral("pack"), 1);
        WrapperGui window;
        QCheckBox* package = child<QCheckBox>(window, "cb_install");
        QVERIFY(!package->isEnabled());
        QVERIFY(package->isChecked());
        window.restore_last_config();
        QVERIFY(!package->isEnabled());
        window.clear_config();
        QVERIFY(!package->isEnabled());
        QVERIFY(!package->isChecked());
    }

    // An INNO value naming a program file leaves the package box usable.
    void installer_leaves_package_box_enabled() {
        settings_.set_machine_value(QStringLiteral("INNO"), QStringLiteral("C:\\Inno Setup 5\\ISCC.exe"));
        WrapperGui window;
        QVERIFY(child<QCheckBox>(window, "cb_install")->isEnabled());
    }

    void startup_applies_stored_values_without_slots() {
        // Both idl boxes stored checked: were the slots connected during
        // start-up, one would uncheck the other.
        settings_.set_user_value(QStringLiteral("onlyidl"), 1);
        // A stored value of 7 still counts as checked, so any nonzero value turns a box on.
        settings_.set_user_value(QStringLiteral("idlexist"), 7);
        // Registry is stored off, yet activate logging stays enabled: the link between the two
        // boxes was not applied while stored values were loaded.
        settings_.set_user_value(QStringLiteral("regbuild"), 0);
        settings_.set_user_value(QStringLiteral("Buffer"), 4096);
        WrapperGui window;
        QVERIFY(child<QCheckBox>(window, "cb_idlonly")->isChecked());
        QVERIFY(child<QCheckBox>(window, "cb_idlexist")->isChecked());
        QVERIFY(!child<QCheckBox>(window, "cb_registry")->isChecked());
        QVERIFY(child<QCheckBox>(window, "cb_globallog")->isEnabled());
        QCOMPARE(child<QSpinBox>(window, "sb_buffer")->value(), 4096);
    }

    // Closing the window saves everything. The edits made afterwards are undone by
    // restore_last_config, which also empties the log and resets the status line to idle.
    void restore_brings_back_the_saved_settings() {
        WrapperGui window;
        type_into(child<QLineEdit>(window, "le_header"), QStringLiteral("/src/api.h"));
        child<QCheckBox>(window, "cb_64")->setChecked(true);
        child<QCheckBox>(window, "cb_sta")->setChecked(true);
        child<QSpinBox>(window, "sb_string")->setValue(2048);
        window.close();

        type_into(child<QLineEdit>(window, "le_header"), QStringLiteral("/elsewhere/other.h"));
        child<QCheckBox>(window, "cb_64")->setChecked(false);
        child<QTextBrowser>(window, "br_log")->setPlainText(QStringLiteral("old run"));
        window.restore_last_config();
        QCOMPARE(child<QLineEdit>(window, "le_header")->text(), QStringLiteral("/src/api.h"));
        QCOMPARE(argument_of(window, PathField::header), QStringLiteral("/src/api.h"));
        QVERIFY(child<QCheckBox>(window, "cb_64")->isChecked());
        QCOMPARE(child<QSpinBox>(window, "sb_string")->value(), 2048);
        QCOMPARE(child<QTextBrowser>(window, "br_log")->toPlainText(), QString());
        QCOMPARE(child<QLabel>(window, "label_status")->text(), QString::fromLatin1(status_text::idle));
    }

    // Clear empties all path fields and most boxes. It keeps activate logging, the apartment box
    // and both sizes, as the checks below show.
    void clear_keeps_logging_sizes_and_apartment() {
        settings_.set_user_value(QStringLiteral("pheader"), QStringLiteral("/src/api.h"));
        settings_.set_user_value(QStringLiteral("x64mode"), 1);
        settings_.set_user_value(QStringLiteral("genlog"), 1);
        settings_.set_user_value(QStringLiteral("Log"), 1);
        settings_.set_user_value(QStringLiteral("sta"), 1);
        settings_.set_user_value(QStringLiteral("Buffer"), 512);
        settings_.set_user_value(QStringLiteral("String"), 256);
        WrapperGui window;
        window.clear_config();
        for (const char* name : {"le_header", "le_dll", "le_build", "le_target", "le_logging"})
            QVERIFY2(child<QLineEdit>(window, name)->text().isEmpty(), name);
        for (const char* name : {"cb_64", "cb_genlog", "cb_idlexist", "cb_idlonly", "cb_install", "cb_registry"})
            QVERIFY2(!child<QCheckBox>(window, name)->isChecked(), name);
        QVERIFY(child<QCheckBox>(window, "cb_globallog")->isChecked());
        QVERIFY(child<QCheckBox>(window, "cb_sta")->isChecked());
        QCOMPARE(child<QSpinBox>(window, "sb_buffer")->value(), 512);
        QCOMPARE(child<QSpinBox>(window, "sb_string")->value(), 256);
        // Untouched path fields contribute nothing after their option letters.
        QVERIFY(window.command_line().endsWith(QStringLiteral(" -d: -b: -o: -s -a -c:256 -u:512")));
        // The stored paths stay until the next full save.
        QCOMPARE(settings_.user_value(QStringLiteral("pheader")).toString(), QStringLiteral("/src/api.h"));
    }

    // The folder from the dialog gets a trailing backslash: "/work/b" becomes "/work/b\". The
    // lines below show that typing the text with or without that backslash yields the same
    // argument.
    void build_dialog_and_typed_text_give_one_argument() {
        WrapperGui window;
        auto dialogs = std::make_unique<AnsweringDialogs>(QStringLiteral("/work/b"));
        AnsweringDialogs* asked = dialogs.get();
        window.set_file_dialogs(std::move(dialogs));
        QTest::mouseClick(child<QPushButton>(window, "pb_build"), Qt::LeftButton);
        QCOMPARE(asked->asked.size(), 1);
        // Only the title part is compared, because the dialog's start folder depends on the host.
        QVERIFY(asked->asked.first().startsWith(QStringLiteral("Open build dir|")));
        QCOMPARE(child<QLineEdit>(window, "le_build")->text(), QStringLiteral("/work/b\\"));
        const QString from_dialog = argument_of(window, PathField::build);
        QCOMPARE(from_dialog, QStringLiteral("/work/b\\"));

        type_into(child<QLineEdit>(window, "le_target"), QStringLiteral("/work/b\\"));
        QCOMPARE(argument_of(window, PathField::output), from_dialog);
        type_into(child<QLineEdit>(window, "le_build"), QStringLiteral("/work/b"));
        QCOMPARE(argument_of(window, PathField::build), from_dialog);
    }

    // An empty dialog answer must leave the field exactly as it was.
    void cancelled_dialog_changes_nothing() {
        WrapperGui window;
        window.set_file_dialogs(std::make_unique<AnsweringDialogs>(QString()));
        const QString before = child<QLineEdit>(window, "le_logging")->text();
        QTest::mouseClick(child<QPushButton>(window, "pb_logging"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(window, "le_logging")->text(), before);
    }

    // foo.dll exists beside the chosen foo.h, so it replaces the stored dll choice in both the
    // field and the argument.
    void header_derives_the_dll_beside_it() {
        QTemporaryDir dir;
        const QString header = dir.filePath(QStringLiteral("foo.h"));
        const QString dll = dir.filePath(QStringLiteral("foo.dll"));
        QFile(dll).open(QIODevice::WriteOnly);
        settings_.set_user_value(QStringLiteral("pdll"), QStringLiteral("/old/choice.dll"));
        WrapperGui window;
        auto dialogs = std::make_unique<AnsweringDialogs>(header);
        AnsweringDialogs* asked = dialogs.get();
        window.set_file_dialogs(std::move(dialogs));
        // ExamplePath is set after construction, so restore_last_config is needed to reread it.
        // The header dialog then starts there, with a slash appended.
        settings_.set_machine_value(QStringLiteral("ExamplePath"), QStringLiteral("/usr/share/tarnwick/examples"));
        window.restore_last_config();
        QTest::mouseClick(child<QPushButton>(window, "pb_header"), Qt::LeftButton);
        QCOMPARE(asked->asked.first(),
                 QStringLiteral("Open header file|/usr/share/tarnwick/examples/|C header file (*.h)"));
        QCOMPARE(child<QLineEdit>(window, "le_header")->text(), header);
        QCOMPARE(child<QLineEdit>(window, "le_dll")->text(), dll);
        QCOMPARE(argument_of(window, PathField::dll), dll);
    }

    // bar.h has no dll beside it, and "nodot" has no extension, so neither changes the stored dll
    // choice.
    void header_without_dll_leaves_the_dll_field() {
        QTemporaryDir dir;
        settings_.set_user_value(QStringLiteral("pdll"), QStringLiteral("/old/choice.dll"));
        WrapperGui window;
        type_into(child<QLineEdit>(window, "le_header"), dir.filePath(QStringLiteral("bar.h")));
        QCOMPARE(child<QLineEdit>(window, "le_dll")->text(), QStringLiteral("/old/choice.dll"));
        type_into(child<QLineEdit>(window, "le_header"), dir.filePath(QStringLiteral("nodot")));
        QCOMPARE(child<QLineEdit>(window, "le_dll")->text(), QStringLiteral("/old/choice.dll"));
    }

    // Toggling activate logging saves at once, and Buffer is written alongside it. Committing a
    // typed size with Return saves String too. Neither action writes paths, so pheader stays
    // unset.
    void partial_save_on_sizes_and_activate_logging() {
        WrapperGui window;
        child<QCheckBox>(window, "cb_globallog")->setChecked(true);
        QCOMPARE(settings_.user_value(QStringLiteral("Log")).toInt(), 1);
        QCOMPARE(settings_.user_value(QStringLiteral("Buffer")).toInt(), 1024);
        QSpinBox* string = child<QSpinBox>(window, "sb_string");
        string->setFocus();
        string->selectAll();
        QTest::keyClicks(string, QStringLiteral("300"));
        QTest::keyClick(string, Qt::Key_Return);
        QCOMPARE(settings_.user_value(QStringLiteral("String")).toInt(), 300);
        QVERIFY(!settings_.user_value(QStringLiteral("pheader")).isValid());
    }

    // A 300-character folder name checks that a full save and reload keep the whole text. The
    // inner scope destroys the first window before the second one reads the settings.
    void full_save_keeps_whole_texts() {
        const QString long_path = QStringLiteral("/data/") + QString(300, QLatin1Char('d')) + QStringLiteral("/api.h");
        {
            WrapperGui window;
            type_into(child<QLineEdit>(window, "le_header"), long_path);
            child<QCheckBox>(window, "cb_registry")->setChecked(false);
            child<QCheckBox>(window, "cb_genlog")->setChecked(true);
            window.close();
        }
        QCOMPARE(settings_.user_value(QStringLiteral("pheader")).toString(), long_path);
        QCOMPARE(settings_.user_value(QStringLiteral("regbuild")).toInt(), 0);
        QCOMPARE(settings_.user_value(QStringLiteral("genlog")).toInt(), 1);
        WrapperGui again;
        QCOMPARE(child<QLineEdit>(again, "le_header")->text(), long_path);
    }

    void quit_saves_and_ends_the_program() {
        WrapperGui window;
        type_into(child<QLineEdit>(window, "le_header"), QStringLiteral("/src/api.h"));
        // A zero-delay timer queues the click, so it happens inside exec below.
        QTimer::singleShot(0, child<QPushButton>(window, "pb_quit"), &QPushButton::click);
        // If Quit does not end the loop, exec returns 1 after ten seconds and the comparison fails
        // instead of hanging.
        QTimer quit_missing;  // ends the loop when Quit does not
        quit_missing.setSingleShot(true);
        connect(&quit_missing, &QTimer::timeout, [] { QApplication::exit(1); });
        quit_missing.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(settings_.user_value(QStringLiteral("pheader")).toString(), QStringLiteral("/src/api.h"));
    }

    // Without a header, the build stops before any program runs. It emits exactly one failed
    // status, turns the header label red and writes two lines to the log.
    void build_without_header() {
        WrapperGui window;
        QSignalSpy statuses(&window, &WrapperGui::status_changed);
        window.start_build();
        QCOMPARE(texts_of(statuses), QStringList{QStringLiteral("<font color='red'>Status: Wrapper failed </font>")});
        QCOMPARE(child<QLabel>(window, "label_header")->text(),
                 QStringLiteral("<font color='red'>Select a headerfile! </font>"));
        QCOMPARE(child<QTextBrowser>(window, "br_log")->toPlainText(),
                 QStringLiteral("Select a headerfile!\nWrapper failed!"));
    }

    // InstallPath points nowhere after init. The window therefore shows create_pipe_failed from
    // start-up with no engine version, and a build adds only the starting line and the command to
    // the log.
    void missing_console_program() {
        settings_.set_user_value(QStringLiteral("pheader"), QStringLiteral("/src/api.h"));
        WrapperGui window;
        const QString create_pipe_failed = QString::fromLatin1(status_text::create_pipe_failed);
        QCOMPARE(child<QLabel>(window, "label_status")->text(), create_pipe_failed);
        QCOMPARE(window.engine_version_text(), QString());
        QSignalSpy statuses(&window, &WrapperGui::status_changed);
        window.start_build();
        QCOMPARE(texts_of(statuses), QStringList{create_pipe_failed});
        QCOMPARE(child<QTextBrowser>(window, "br_log")->toPlainText(),
                 QStringLiteral("Starting Tarnwick.exe with following arguments: \n") + window.command_line() +
                     QStringLiteral("\n"));
    }

    // Each row gives a recorded output to replay, shell text run after it, and the exact status
    // sequence expected. The last three rows reuse the first failing outputs with a nonzero exit
    // or a kill, and expect the same statuses.
    void run_of_a_stand_in_console_program_data() {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("success") << "run_success.txt" << QByteArray()
                                 << building_statuses({0, 7, 21, 42, 69, 82, 93, 97, 95, 100}) +
                                        QStringList{QString::fromLatin1(status_text::success)};
        QTest::newRow("fatal end") << "run_fatal.txt" << QByteArray()
                                   << building_statuses({0, 7, 21}) + QStringList{QString::fromLatin1(status_text::wrapping_failed)};
        QTest::newRow("usage message") << "run_usage.txt" << QByteArray()
                                       << building_statuses({0}) + QStringList{QString::fromLatin1(status_text::wrapping_failed)};
        // The exit code is not used: the output alone tells how the run went.
        const QStringList failed{QString::fromLatin1(status_text::wrapping_failed)};
        QTest::newRow("fatal end, exit code 4") << "run_fatal.txt" << QByteArray("exit 4")
                                                << building_statuses({0, 7, 21}) + failed;
        QTest::newRow("usage message, exit code 1") << "run_usage.txt" << QByteArray("exit 1")
                                                    << building_statuses({0}) + failed;
        // In a shell, $$ is the shell's own process id, so the program ends by SIGKILL right after
        // replaying its output.
        QTest::newRow("killed by a signal") << "run_fatal.txt" << QByteArray("kill -KILL $$")
                                            << building_statuses({0, 7, 21}) + failed;
    }
    void run_of_a_stand_in_console_program() {
        QFETCH(QString, recording);
        QFETCH(QByteArray, ending);
        QFETCH(QStringList, statuses);
        // The global recording function is called with :: because the fetched QString named
        // recording hides it.
        const StubConsoleProgram console(::recording(recording), banner_line.toLatin1(), ending);
        settings_.set_machine_value(QStringLiteral("InstallPath"), console.directory());
        // Spaces in these paths exercise quoting. The output setting already ends in a backslash,
        // so none is added. genlog set to 1 makes the log path appear as -l.
        settings_.set_user_value(QStringLiteral("pheader"), QStringLiteral("/my src/api.h"));
        settings_.set_user_value(QStringLiteral("pbuild"), QStringLiteral("/build dir"));
        settings_.set_user_value(QStringLiteral("poutput"), QStringLiteral("/out\\"));
        settings_.set_user_value(QStringLiteral("plog"), QStringLiteral("C:\\logs\\api.log"));
        settings_.set_user_value(QStringLiteral("genlog"), 1);
        WrapperGui window;
        QCOMPARE(window.engine_version_text(), QStringLiteral("1.20"));
        QSignalSpy seen(&window, &WrapperGui::status_changed);
        QSignalSpy ended(&window, &WrapperGui::build_ended);
        QTest::mouseClick(child<QPushButton>(window, "pb_start"), Qt::LeftButton);
        QVERIFY(ended.wait(10000));

        QCOMPARE(texts_of(seen), statuses);
        QCOMPARE(child<QLabel>(window, "label_status")->text(), statuses.last());
        QCOMPARE(child<QLabel>(window, "label_header")->text(),
                 QStringLiteral("<font color='black'>Path to header file </font>"));
        const QString command = window.command_line();
        // On the displayed line, each backslash before a closing quote is doubled, "/build dir"
        // gains one, and the unset dll shows as -d:"".
        QCOMPARE(command, QLatin1Char('"') + console.directory() +
                              QStringLiteral("/tarnwick\" \"/my src/api.h\" -d:\"\" -b:\"/build dir\\\\\" "
                                             "-o:\"/out\\\\\" -l:\"C:\\logs\\api.log\" -r -c:1024 -u:1024"));
        // The received arguments carry no quotes and a single trailing backslash: "/out\" arrives
        // as -o:/out\.
        QCOMPARE(console.arguments(), (QStringList{QStringLiteral("/my src/api.h"), QStringLiteral("-d:"),
                                                   QStringLiteral("-b:/build dir\\"), QStringLiteral("-o:/out\\"),
                                                   QStringLiteral("-l:C:\\logs\\api.log"), QStringLiteral("-r"),
                                                   QStringLiteral("-c:1024"), QStringLiteral("-u:1024")}));
        // The log holds the starting line, the command line, then the program's output byte for
        // byte.
        QCOMPARE(child<QTextBrowser>(window, "br_log")->toPlainText(),
                 QStringLiteral("Starting Tarnwick.exe with following arguments: \n") + command +
                     QStringLiteral("\n") + QString::fromLatin1(file_bytes(::recording(recording))));
    }

    // A fresh status spy is made per run, while the end spy keeps counting. The log check shows
    // the second run replaces the first run's text rather than adding to it.
    void second_build_shows_its_own_run_once() {
        const StubConsoleProgram console(::recording(QStringLiteral("run_success.txt")), banner_line.toLatin1());
        settings_.set_machine_value(QStringLiteral("InstallPath"), console.directory());
        settings_.set_user_value(QStringLiteral("pheader"), QStringLiteral("/src/api.h"));
        WrapperGui window;
        QSignalSpy ended(&window, &WrapperGui::build_ended);
        for (int run = 1; run <= 2; ++run) {
            QSignalSpy seen(&window, &WrapperGui::status_changed);
            window.start_build();
            QVERIFY(ended.wait(10000));
            QCOMPARE(ended.size(), run);
            QCOMPARE(texts_of(seen), building_statuses({0, 7, 21, 42, 69, 82, 93, 97, 95, 100}) +
                                         QStringList{QString::fromLatin1(status_text::success)});
            QCOMPARE(child<QTextBrowser>(window, "br_log")->toPlainText(),
                     QStringLiteral("Starting Tarnwick.exe with following arguments: \n") + window.command_line() +
                         QStringLiteral("\n") + QString::fromLatin1(file_bytes(::recording(QStringLiteral("run_success.txt")))));
        }
    }

    // Reports are looked for in out/Wrapper_mylib, or in build/Wrapper_mylib/Wrapper_idl when idl
    // only is set. The counted status appears only in rows whose run leaves the txt file.
    void crossing_report_after_a_run_data() {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QStringList>("files");  // the fixture report files the run leaves
        QTest::addColumn<bool>("idl_only");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");  // a text the Report tab shows; empty: the tab stays empty
        const QString success = QString::fromLatin1(status_text::success);
        const QString counted = success_status(24, 26);
        QTest::newRow("page and text") << "run_success.txt" << QStringList{"html", "txt"} << false << counted
                                       << "mylib_notify";
        QTest::newRow("text only") << "run_success.txt" << QStringList{"txt"} << false << counted
                                   << "variable argument list (W2405)";
        QTest::newRow("page only: no count") << "run_success.txt" << QStringList{"html"} << false << success
                                             << "mylib_read";
        QTest::newRow("idl only: in the build folder") << "run_success.txt" << QStringList{"html", "txt"} << true
                                                       << counted << "mylib_open";
        QTest::newRow("no report") << "run_success.txt" << QStringList{} << false << success << "";
        QTest::newRow("failed run") << "run_fatal.txt" << QStringList{"html", "txt"} << false
                                    << QString::fromLatin1(status_text::wrapping_failed) << "";
    }
    void crossing_report_after_a_run() {
        QFETCH(QString, recording);
        QFETCH(QStringList, files);
        QFETCH(bool, idl_only);
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QTemporaryDir work;
        const QString folder = idl_only ? work.filePath(QStringLiteral("build/Wrapper_mylib/Wrapper_idl"))
                                        : work.filePath(QStringLiteral("out/Wrapper_mylib"));
        // Shell text the StubConsoleProgram runs after its replay: it creates the report folder
        // and copies in each fixture file listed for the row.
        QByteArray leave_report = "mkdir -p '" + folder.toLocal8Bit() + "'\n";
        for (const QString& kind : files)
            leave_report += "cp '" + ::recording(QStringLiteral("mylib_crossing.") + kind).toLocal8Bit() + "' '" +
                            folder.toLocal8Bit() + "/'\n";
        const StubConsoleProgram console(::recording(recording), banner_line.toLatin1(), leave_report);
        settings_.set_machine_value(QStringLiteral("InstallPath"), console.directory());
        settings_.set_user_value(QStringLiteral("pheader"), work.filePath(QStringLiteral("mylib.h")));
        settings_.set_user_value(QStringLiteral("pbuild"), work.filePath(QStringLiteral("build")));
        settings_.set_user_value(QStringLiteral("poutput"), work.filePath(QStringLiteral("out")));
        settings_.set_user_value(QStringLiteral("onlyidl"), idl_only ? 1 : 0);
        WrapperGui window;
        QCOMPARE(child<QTabWidget>(window, "t_main")->tabText(2), QStringLiteral("Report"));
        auto* report = child<QTextBrowser>(window, "br_report");
        // Earlier text in the tab shows whether a run replaces or empties it; rows with an empty
        // shown value require it to be emptied.
        report->setPlainText(QStringLiteral("the report of an earlier run"));
        QSignalSpy seen(&window, &WrapperGui::status_changed);
        QSignalSpy ended(&window, &WrapperGui::build_ended);
        window.start_build();
        QVERIFY(ended.wait(10000));
        QCOMPARE(texts_of(seen).last(), status);
        QCOMPARE(child<QLabel>(window, "label_status")->text(), status);
        if (shown.isEmpty())
            QCOMPARE(report->toPlainText(), QString());
        else
            QVERIFY2(report->toPlainText().contains(shown), qPrintable(report->toPlainText()));
        // The count comes after the plain success, never instead of it.
        if (status == success_status(24, 26))
            QCOMPARE(texts_of(seen).mid(texts_of(seen).size() - 2, 1),
                     QStringList{QString::fromLatin1(status_text::success)});
        // Clear also empties the Report tab.
        window.clear_config();
        QCOMPARE(report->toPlainText(), QString());
    }

    // The HTML status is turned into its visible text and measured in the label's font. A
    // four-digit count must still fit the label's width.
    void status_line_holds_a_large_count() {
        WrapperGui window;
        const QLabel* status = child<QLabel>(window, "label_status");
        QTextDocument shown;
        shown.setHtml(success_status(1999, 2000));
        const int width = status->fontMetrics().horizontalAdvance(shown.toPlainText());
        QVERIFY2(width <= status->width(), qPrintable(QString::number(width)));
    }

    // The checks run after show_about returns, so it returns only once the box is closed. A
    // repeating timer started first finds the visible box, records its title and text, and accepts
    // it.
    void about_box_names_the_engine_version() {
        const StubConsoleProgram console(recording(QStringLiteral("run_usage.txt")), banner_line.toLatin1());
        settings_.set_machine_value(QStringLiteral("InstallPath"), console.directory());
        WrapperGui window;
        QString title;
        QString text;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    title = box->windowTitle();
                    text = box->text();
                    box->accept();
                }
            }
        });
        answer.start(10);
        window.show_about();
        QCOMPARE(title, QStringLiteral("Tarnwick GUI 1.20"));
        QVERIFY2(text.startsWith(QStringLiteral("Wrapper Engine Version 1.20 \n\n")), qPrintable(text));
    }

    // Reads the version from the first line of the real program's -h output and expects the window
    // to report the same.
    void engine_version_of_the_real_console_program() {
        // The program path comes from a build-time macro; the test skips when no file is there.
        const QString program = QStringLiteral(TARNWICK_CONSOLE_PROGRAM);
        if (!QFileInfo(program).isFile())
            QSKIP("the console program is not built");
        QProcess help;
        help.start(program, {QStringLiteral("-h")});
        QVERIFY(help.waitForFinished(30000));
        const QByteArray banner = help.readAllStandardOutput().split('\n').value(0);
        QVERIFY2(banner.startsWith("Orvane Tarnwick V "), banner.constData());
        // This skips the 18-character prefix checked just above and keeps the text up to the next
        // space: "... V 1.20 - cross..." gives "1.20".
        const QByteArray expected = banner.mid(18).split(' ').value(0).trimmed();

        settings_.set_machine_value(QStringLiteral("InstallPath"), QFileInfo(program).absolutePath());
        WrapperGui window;
        QCOMPARE(window.engine_version_text(), QString::fromLatin1(expected));
        // When the program is found, the status line starts idle instead of create_pipe_failed.
        QCOMPARE(child<QLabel>(window, "label_status")->text(), QString::fromLatin1(status_text::idle));
    }

private:
    IsolatedSettings& settings_;
};

int main(int argc, char* argv[]) {
    return run_window_test<WrapperGuiTest>(argc, argv);
}

#include "wrapper_gui_test.moc"

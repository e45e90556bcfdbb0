// The main window of TarnwickGui: edits one wrapping job, keeps its settings,
// and runs the console program on it, following the run in the "Log" tab and
// the status label while the window goes on answering the user.
#pragma once

#include <memory>

#include <QMainWindow>
#include <QString>

#include "gui/crossing_report.h"
#include "gui/file_dialogs.h"
#include "gui/path_setting.h"
#include "gui/job.h"
#include "gui/stored_settings.h"

class ConsoleToolProcess;
class QLineEdit;

namespace Ui {
class WrapperGui;
}

enum class PathField { header, dll, build, output, log_file };

// The banner picture for a program in `program_dir`: installed, it lies with
// Tarnwick's other files in ../share/tarnwick/pics; in the build tree it is
// copied into pics/ beside the program.
QString banner_picture_path(const QString& program_dir);

class WrapperGui : public QMainWindow {
    Q_OBJECT

public:
    explicit WrapperGui(QWidget* parent = nullptr);
    ~WrapperGui() override;

    // Tests answer the file dialogs themselves.
    void set_file_dialogs(std::unique_ptr<FileDialogs> dialogs);

    const PathSetting& path_setting(PathField field) const;
    const QString& engine_version_text() const { return engine_version; }
    // The job as the window shows it now.
    Job job() const;
    // The command line that Build would show in the log now.
    QString command_line() const;
    // The console program this window runs.
    QString console_program() const;
    // From Build until the console program has ended.
    bool is_building() const;

signals:
    // Every text the status label is given, in order (the label itself only
    // shows the last one).
    void status_changed(const QString& text);
    // A started build has ended and its result is shown.
    void build_ended();

public slots:
    void choose_header_file();
    void choose_build_dir();
    void choose_dll_file();
    void choose_output_dir();
    void choose_log_file();
    void save_and_quit();
    void existing_idl_unchecks_idl_only(int state);
    void idl_only_unchecks_existing_idl(int state);
    void enable_activate_logging(int state);
    void clear_config();
    void restore_last_config();
    void start_build();
    void show_about();
    void open_manual();
    void accept_header_field();
    void accept_build_field();
    void accept_dll_field();
    void accept_output_field();
    void accept_log_file_field();
    void save_sizes_and_logging();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void read_console_output();
    void finish_build();

private:
    void show_banner();
    void connect_slots();
    // Reads the stored job into the path fields and the machine settings;
    // returns it for the caller to set the boxes.
    Job load_settings();
    void disable_package_box_without_installer();
    void save_settings();
    void read_engine_version();
    void take_console_line(const QByteArray& line);
    // Build, Clear and Restore wait while a build runs.
    void show_building(bool building);
    // Quitting or closing the window during a build ends the console program.
    void end_build();
    // A path field's text accepted as typed.
    void accept_field(QLineEdit* field, PathSetting& path, PathKind kind);
    // A dialog's answer taken into a path field; cancelling changes nothing.
    void choose_directory(const QString& title, QLineEdit* field, PathSetting& path);
    void choose_file(const QString& chosen, QLineEdit* field, PathSetting& path);
    // After a successful run: the report in the "Report" tab and its count
    // in the status line.
    void show_crossing_report();
    void set_status(const char* text);
    void set_status(const QString& text);
    void append_log(const QString& text);

    std::unique_ptr<Ui::WrapperGui> ui;
    std::unique_ptr<FileDialogs> dialogs;
    std::unique_ptr<ConsoleToolProcess> console;
    bool build_succeeded = false;
    // Where the running build leaves its crossing report.
    ReportLocation running_report;

    QString engine_version;
    QString install_dir;
    QString example_dir;
    QString inno_location;
    PathSetting header;
    PathSetting dll;
    PathSetting build;
    PathSetting output;
    PathSetting log_file;
};

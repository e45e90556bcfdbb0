// The main window of TarnwickGui: edits one wrapping job, keeps its settings,
// and runs the console program on it, following the run in the "Log" tab and
// the status label.
#pragma once

#include <memory>

#include <QMainWindow>
#include <QString>

#include "gui/file_dialogs.h"
#include "gui/path_setting.h"
#include "gui/stored_settings.h"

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
    // The command line that Build would run now.
    QString command_line() const;
    // The console program this window runs.
    QString console_program() const;

signals:
    // Every text the status label is given, in order (the label itself only
    // shows the last one).
    void status_changed(const QString& text);

public slots:
    void s_header();
    void s_build();
    void s_dll();
    void s_target();
    void s_logging();
    void s_quit();
    void s_64(int state);
    void s_genlog(int state);
    void s_idlexist(int state);
    void s_idlonly(int state);
    void s_install(int state);
    void s_registry(int state);
    void s_sta(int state);
    void s_new();
    void s_old();
    void s_start();
    void s_about();
    void s_manual();
    void s_leheader();
    void s_lebuild();
    void s_ledll();
    void s_letarget();
    void s_leloggging();
    void s_updatereg();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_banner();
    void connect_slots();
    // Reads the stored settings into the path fields and the machine
    // settings; returns them for the caller to set the boxes.
    UserSettings load_settings();
    void disable_package_box_without_installer();
    void save_settings();
    void read_engine_version();
    // A path field's text accepted as typed.
    void accept_field(QLineEdit* field, PathSetting& path, PathKind kind);
    // A dialog's answer taken into a path field; cancelling changes nothing.
    void choose_directory(const QString& title, QLineEdit* field, PathSetting& path);
    void choose_file(const QString& chosen, QLineEdit* field, PathSetting& path);
    void set_status(const char* text);
    void append_log(const QString& text);

    std::unique_ptr<Ui::WrapperGui> ui;
    std::unique_ptr<FileDialogs> dialogs;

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

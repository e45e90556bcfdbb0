/*
 * Runs the settings window of one wrapping job. The path fields, boxes and sizes mirror a Job that
 * is loaded from the stored settings and saved back to them, and Start runs the console program on
 * that job as a child process. Each path field keeps its text and its accepted argument apart in a
 * PathSetting member, which the dialogs fill or which is filled when an edit is finished. Output
 * lines arrive through the event loop and drive the status label; when the process ends, a success
 * seen in its output loads the crossing report.
 */
#include "gui/wrapper_gui.h"

#include <string>
#include <string_view>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QUrl>

#include "gui/console_run.h"
#include "gui/console_tool.h"
#include "ui_wrapper_gui.h"

namespace {

// This is the form's fixed size; the constructor sets both the minimum and the maximum to it, so
// the window cannot be resized.
const int window_width = 749;
const int window_height = 593;

// The banner comes at once; a console program that says nothing for this
// long is taken as one without a banner.
const int banner_wait_ms = 10000;

}  // namespace

// For a program in /opt/app/bin, the installed picture is looked for under /opt/app/share once the
// ".." is cleaned away; if that file is missing, the path of a pics folder beside the program is
// returned.
QString banner_picture_path(const QString& program_dir) {
    const QString installed = program_dir + QStringLiteral("/../share/tarnwick/pics/tarnwickbanner.png");
    if (QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    return program_dir + QStringLiteral("/pics/tarnwickbanner.png");
}

WrapperGui::WrapperGui(QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::WrapperGui>()),
      dialogs(std::make_unique<QtFileDialogs>()),
      console(std::make_unique<ConsoleToolProcess>()) {
#ifndef Q_OS_WIN
    // The fixed geometry of the form is laid out for the 8-point dialog font
    // of Windows; the larger default font of other desktops would cut the
    // captions of the boxes and labels.
    QFont dialog_font = font();
    dialog_font.setPointSize(8);
    setFont(dialog_font);
#endif
    // The form must exist before the banner and the browse buttons are touched, because both reach
    // its widgets.
    ui->setupUi(this);
    show_banner();
    const QString browse = QStringLiteral("...");
    ui->pb_header->setText(browse);
    ui->pb_dll->setText(browse);
    ui->pb_build->setText(browse);
    ui->pb_target->setText(browse);
    ui->pb_logging->setText(browse);
    // This loads the install folder along with the stored values, so it must run before
    // read_engine_version, which runs the console program found from that folder.
    restore_last_config();
    read_engine_version();
    // Connected last, so that applying the stored settings triggers no slot.
    connect_slots();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMinimumSize(window_width, window_height);
    setMaximumSize(window_width, window_height);
}

// Ends a run that is still going with its signals blocked, so finish_build does not run on a
// window that is being destroyed.
WrapperGui::~WrapperGui() {
    end_build();
}

void WrapperGui::set_file_dialogs(std::unique_ptr<FileDialogs> replacement) {
    // Later dialog calls use the replacement; the previous provider is destroyed here.
    dialogs = std::move(replacement);
}

void WrapperGui::show_banner() {
    // One scene, owned by the window, is shared by both banner views.
    auto* banner = new QGraphicsScene(this);
    // A missing picture gives a null pixmap and so an empty banner.
    banner->addPixmap(QPixmap(banner_picture_path(QCoreApplication::applicationDirPath())));
    for (QGraphicsView* view : {ui->logo, ui->logo2}) {
        view->setScene(banner);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// Path fields accept their text on editingFinished, which setText does not emit, so filling the
// fields from code triggers no accept.
void WrapperGui::connect_slots() {
    connect(ui->pb_header, &QPushButton::clicked, this, &WrapperGui::choose_header_file);
    connect(ui->pb_build, &QPushButton::clicked, this, &WrapperGui::choose_build_dir);
    connect(ui->pb_dll, &QPushButton::clicked, this, &WrapperGui::choose_dll_file);
    connect(ui->pb_target, &QPushButton::clicked, this, &WrapperGui::choose_output_dir);
    connect(ui->pb_logging, &QPushButton::clicked, this, &WrapperGui::choose_log_file);
    connect(ui->a_quit, &QAction::triggered, this, &WrapperGui::save_and_quit);
    connect(ui->pb_quit, &QPushButton::clicked, this, &WrapperGui::save_and_quit);
    // The two IDL boxes uncheck each other. Only a check acts, so the uncheck it causes ends the
    // chain.
    connect(ui->cb_idlexist, &QCheckBox::stateChanged, this, &WrapperGui::existing_idl_unchecks_idl_only);
    connect(ui->cb_idlonly, &QCheckBox::stateChanged, this, &WrapperGui::idl_only_unchecks_existing_idl);
    connect(ui->cb_registry, &QCheckBox::stateChanged, this, &WrapperGui::enable_activate_logging);
    connect(ui->a_new, &QAction::triggered, this, &WrapperGui::clear_config);
    connect(ui->a_load, &QAction::triggered, this, &WrapperGui::restore_last_config);
    connect(ui->pb_start, &QPushButton::clicked, this, &WrapperGui::start_build);
    connect(ui->a_about, &QAction::triggered, this, &WrapperGui::show_about);
    connect(ui->a_manual, &QAction::triggered, this, &WrapperGui::open_manual);
    connect(ui->le_header, &QLineEdit::editingFinished, this, &WrapperGui::accept_header_field);
    connect(ui->le_build, &QLineEdit::editingFinished, this, &WrapperGui::accept_build_field);
    connect(ui->le_dll, &QLineEdit::editingFinished, this, &WrapperGui::accept_dll_field);
    connect(ui->le_target, &QLineEdit::editingFinished, this, &WrapperGui::accept_output_field);
    connect(ui->le_logging, &QLineEdit::editingFinished, this, &WrapperGui::accept_log_file_field);
    // Both sizes and the Activate logging box are saved at once, without waiting for quit.
    connect(ui->sb_buffer, &QSpinBox::editingFinished, this, &WrapperGui::save_sizes_and_logging);
    connect(ui->sb_string, &QSpinBox::editingFinished, this, &WrapperGui::save_sizes_and_logging);
    connect(ui->cb_globallog, &QCheckBox::stateChanged, this, &WrapperGui::save_sizes_and_logging);
    // The build process's output and its end are handled through the event loop.
    connect(console.get(), &QProcess::readyReadStandardOutput, this, &WrapperGui::read_console_output);
    connect(console.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &WrapperGui::finish_build);
}

const PathSetting& WrapperGui::path_setting(PathField field) const {
    switch (field) {
    case PathField::header:
        return header;
    case PathField::dll:
        return dll;
    case PathField::build:
        return build;
    case PathField::output:
        return output;
    case PathField::log_file:
        // The log_file case leaves the switch instead of returning inside it, so the return below
        // ends every path through the function.
        break;
    }
    return log_file;
}

QString WrapperGui::console_program() const {
    return console_program_path(install_dir, QCoreApplication::applicationDirPath());
}

bool WrapperGui::is_building() const {
    // Both Starting and Running count as building.
    return console->state() != QProcess::NotRunning;
}

// The fields' texts as they stand (what is stored) with the arguments last
// accepted (what is run), and the boxes and sizes as they are checked and set.
Job WrapperGui::job() const {
    Job job;
    job.header = {ui->le_header->text(), header.argument};
    job.dll = {ui->le_dll->text(), dll.argument};
    job.build = {ui->le_build->text(), build.argument};
    job.output = {ui->le_target->text(), output.argument};
    job.log_file = {ui->le_logging->text(), log_file.argument};
    job.reverse_direction = ui->cb_64->isChecked();
    job.idl_only = ui->cb_idlonly->isChecked();
    job.use_existing_idl = ui->cb_idlexist->isChecked();
    job.register_products = ui->cb_registry->isChecked();
    job.build_package = ui->cb_install->isChecked();
    job.single_threaded = ui->cb_sta->isChecked();
    job.generate_logging = ui->cb_genlog->isChecked();
    job.activate_logging = ui->cb_globallog->isChecked();
    job.buffer_size = ui->sb_buffer->value();
    job.string_size = ui->sb_string->value();
    return job;
}

QString WrapperGui::command_line() const {
    // The log's form of the current job, with the program included.
    return job().command_line(console_program());
}

// ---- file dialogs

void WrapperGui::choose_header_file() {
    // An empty field starts the dialog in the examples folder from the machine settings.
    const QString start = header.text.isEmpty() ? example_dir : header.text;
    const QString chosen = dialogs->open_file(this, QStringLiteral("Open header file"), host_path(start),
                                              QStringLiteral("C header file (*.h)"));
    if (chosen.isEmpty())
        return;
    // The text and field are set first, because accept_header_field rereads the field, and then it
    // may also fill the DLL beside the header.
    header.text = chosen;
    ui->le_header->setText(chosen);
    accept_header_field();
}

void WrapperGui::choose_build_dir() {
    choose_directory(QStringLiteral("Open build dir"), ui->le_build, build);
}

void WrapperGui::choose_dll_file() {
    const QString start = dll.text.isEmpty() ? example_dir : dll.text;
    choose_file(dialogs->open_file(this, QStringLiteral("Open DLL"), host_path(start),
                                   QStringLiteral("Dynamic link library (*.dll)")),
                ui->le_dll, dll);
}

void WrapperGui::choose_output_dir() {
    choose_directory(QStringLiteral("Open target dir"), ui->le_target, output);
}

void WrapperGui::choose_log_file() {
    // A save dialog is used, so a log file that does not exist yet can be named.
    choose_file(dialogs->save_file(this, QStringLiteral("Loggingfile"), host_path(log_file.text), QString()),
                ui->le_logging, log_file);
}

void WrapperGui::choose_directory(const QString& title, QLineEdit* field, PathSetting& path) {
    const QString chosen = dialogs->existing_directory(this, title, host_path(path.text));
    if (chosen.isEmpty())
        return;
    path.text = chosen;
    // The field shows the folder with a trailing backslash while the text keeps it without one;
    // choosing D:\out gives "D:\out\" in the field and as the argument.
    field->setText(chosen + QLatin1Char('\\'));
    path.argument = path_argument(chosen, PathKind::directory);
}

void WrapperGui::choose_file(const QString& chosen, QLineEdit* field, PathSetting& path) {
    // An empty result leaves the field, the text and the argument unchanged.
    if (chosen.isEmpty())
        return;
    path.text = chosen;
    field->setText(chosen);
    path.argument = path_argument(chosen, PathKind::file);
}

// ---- quitting and saving

void WrapperGui::save_and_quit() {
    save_settings();
    end_build();
    QCoreApplication::quit();
}

// Closing the window saves and ends the run as Quit does, then lets the window close.
void WrapperGui::closeEvent(QCloseEvent* event) {
    save_settings();
    end_build();
    event->accept();
}

void WrapperGui::save_settings() {
    job().save();
}

void WrapperGui::save_sizes_and_logging() {
    job().save_sizes_and_logging();
}

// ---- check boxes

void WrapperGui::existing_idl_unchecks_idl_only(int state) {
    // Unchecking one box leaves the other as it is.
    if (state == Qt::Checked)
        ui->cb_idlonly->setChecked(false);
}

void WrapperGui::idl_only_unchecks_existing_idl(int state) {
    if (state == Qt::Checked)
        ui->cb_idlexist->setChecked(false);
}

void WrapperGui::enable_activate_logging(int state) {
    // Activate logging can be changed only while the registry box is checked.
    ui->cb_globallog->setEnabled(state == Qt::Checked);
}

// ---- Clear config and Restore last config

Job WrapperGui::load_settings() {
    // Restore and Clear both use this: paths and fields come from the stored job, and the machine
    // values are read again each time.
    const Job stored = Job::load();
    header = stored.header;
    dll = stored.dll;
    build = stored.build;
    output = stored.output;
    log_file = stored.log_file;
    // setText emits no editingFinished, so the fields are filled without being accepted a second
    // time.
    ui->le_header->setText(header.text);
    ui->le_dll->setText(dll.text);
    ui->le_build->setText(build.text);
    ui->le_target->setText(output.text);
    ui->le_logging->setText(log_file.text);

    const MachineSettings machine = read_machine_settings();
    install_dir = machine.install_dir;
    example_dir = machine.example_dir;
    inno_location = machine.inno_location;
    return stored;
}

void WrapperGui::disable_package_box_without_installer() {
    // The package box is only ever disabled here, never enabled again.
    if (inno_location == QLatin1String("noinno"))
        ui->cb_install->setEnabled(false);
}

void WrapperGui::restore_last_config() {
    const Job stored = load_settings();
    // The sizes come before the boxes: a change of "Activate logging" saves
    // the sizes, which must then be the restored ones.
    ui->sb_buffer->setValue(stored.buffer_size);
    ui->sb_string->setValue(stored.string_size);
    ui->cb_64->setChecked(stored.reverse_direction);
    ui->cb_globallog->setChecked(stored.activate_logging);
    ui->cb_genlog->setChecked(stored.generate_logging);
    // With the slots connected and both IDL boxes stored as checked, the later check of idl_only
    // unchecks the existing-IDL box, so idl_only wins.
    ui->cb_idlexist->setChecked(stored.use_existing_idl);
    ui->cb_idlonly->setChecked(stored.idl_only);
    ui->cb_install->setChecked(stored.build_package);
    ui->cb_registry->setChecked(stored.register_products);
    ui->cb_sta->setChecked(stored.single_threaded);
    disable_package_box_without_installer();
    ui->br_log->clear();
    ui->br_report->clear();
    set_status(status_text::idle);
}

void WrapperGui::clear_config() {
    const Job stored = load_settings();
    // Dropping the arguments makes Start report a missing header until a field is accepted again;
    // the texts loaded above still serve as dialog start folders.
    for (PathSetting* path : {&header, &dll, &build, &output, &log_file})
        path->argument.reset();
    for (QLineEdit* field : {ui->le_header, ui->le_dll, ui->le_build, ui->le_target, ui->le_logging})
        field->clear();
    ui->sb_buffer->setValue(stored.buffer_size);
    ui->sb_string->setValue(stored.string_size);
    // With the slots connected, unchecking a checked registry box also disables Activate logging.
    for (QCheckBox* box : {ui->cb_64, ui->cb_genlog, ui->cb_idlexist, ui->cb_idlonly, ui->cb_install, ui->cb_registry})
        box->setChecked(false);
    // Activate logging keeps its stored value; if its state changes, the sizes just set are saved.
    ui->cb_globallog->setChecked(stored.activate_logging);
    disable_package_box_without_installer();
    ui->br_log->clear();
    ui->br_report->clear();
    set_status(status_text::idle);
}

// ---- the run of the console program

void WrapperGui::set_status(const char* text) {
    // Status texts given as C strings are read as Latin-1.
    set_status(QString::fromLatin1(text));
}

void WrapperGui::set_status(const QString& text) {
    ui->label_status->setText(text);
    // Other objects can follow the status through status_changed.
    emit status_changed(text);
}

void WrapperGui::append_log(const QString& text) {
    // Moving to the end first keeps new output at the bottom, even after the user has clicked
    // elsewhere in the log.
    ui->br_log->moveCursor(QTextCursor::End);
    ui->br_log->insertPlainText(text);
}

void WrapperGui::show_building(bool building) {
    // During a run Start, Clear and Restore are disabled, so the fields cannot be reloaded while
    // it runs.
    ui->pb_start->setEnabled(!building);
    ui->a_new->setEnabled(!building);
    ui->a_load->setEnabled(!building);
}

// Starts the console program and returns; its output arrives through the
// event loop, so the window keeps painting and answering during the run.
void WrapperGui::start_build() {
    // A second click while the process is starting or running does nothing.
    if (is_building())
        return;
    ui->br_log->clear();
    ui->br_report->clear();
    // A header that was never accepted, or whose argument Clear config dropped, has no argument.
    if (!header.argument || header.argument->isEmpty()) {
        set_status(status_text::wrapper_failed);
        ui->label_header->setText(QStringLiteral("<font color='red'>Select a headerfile! </font>"));
        append_log(QStringLiteral("Select a headerfile!\n"));
        append_log(QStringLiteral("Wrapper failed!"));
        return;
    }
    ui->label_header->setText(QStringLiteral("<font color='black'>Path to header file </font>"));
    // The job is taken once, so the logged line and the arguments that are run come from the same
    // values.
    const Job run = job();
    const QString program = console_program();
    append_log(QStringLiteral("Starting Tarnwick.exe with following arguments: \n"));
    append_log(run.command_line(program));
    append_log(QStringLiteral("\n"));

    // If the start fails, the build state is not touched and the buttons stay enabled.
    if (!console->run_console_tool(program, run.arguments())) {
        set_status(status_text::create_pipe_failed);
        return;
    }
    // Reset only after a successful start, so a failed start cannot clear the flag that
    // finish_build reads.
    build_succeeded = false;
    running_report = report_location(run);
    show_building(true);
    set_status(status_text::building_0);
}

void WrapperGui::read_console_output() {
    // Only whole lines are taken; a partial line waits in the buffer until more output arrives or
    // the run ends.
    while (console->canReadLine())
        take_console_line(console->readLine());
}

void WrapperGui::take_console_line(const QByteArray& line) {
    append_log(QString::fromLocal8Bit(line));
    // Matching works on the raw bytes, while the log gets them decoded in the local 8-bit
    // encoding.
    const std::string_view text(line.constData(), static_cast<std::size_t>(line.size()));
    if (const char* status = progress_status_for_line(text))
        set_status(status);
    // This is checked after the progress status, so for a success line the success status is the
    // one left showing.
    if (is_success_line(text)) {
        build_succeeded = true;
        set_status(status_text::success);
    }
}

// Only the output decides: the exit code of the console program is not used.
void WrapperGui::finish_build() {
    read_console_output();
    // The last output may end without a line end, as "Wrapper success" does.
    const QByteArray rest = console->readAll();
    if (!rest.isEmpty())
        take_console_line(rest);
    if (build_succeeded)
        show_crossing_report();
    else
        set_status(status_text::wrapping_failed);
    show_building(false);
    emit build_ended();
}

// Without a report, as from a console program that writes none, the status
// stays the plain success.
void WrapperGui::show_crossing_report() {
    // The report location was fixed from the job when the run started.
    const std::optional<CrossingReport> report = read_crossing_report(running_report);
    if (!report)
        return;
    // The HTML is preferred; the plain text is shown only when the report has no HTML.
    if (!report->html.isEmpty())
        ui->br_report->setHtml(report->html);
    else
        ui->br_report->setPlainText(report->text);
    // Without counts, the status stays the plain success that the output set.
    if (report->count)
        set_status(success_status(report->count->crossing, report->count->functions));
}

void WrapperGui::end_build() {
    if (!is_building())
        return;
    // The window is going away: the ended run shows no result.
    const QSignalBlocker quiet(console.get());
    console->end_run();
    show_building(false);
}

void WrapperGui::read_engine_version() {
    // This is a separate process from the build one, so none of the build's slots see its output.
    ConsoleToolProcess help;
    if (!help.run_console_tool(console_program(), {QStringLiteral("-h")})) {
        // On failure engine_version is left as it was.
        set_status(status_text::create_pipe_failed);
        return;
    }
    // Only the banner, the first line, is wanted. The window is not shown
    // yet, so waiting for it here holds nothing up.
    while (!help.canReadLine() && help.waitForReadyRead(banner_wait_ms)) {
    }
    engine_version = scan_engine_version(help.readLine().toStdString());
}

// ---- path fields

void WrapperGui::accept_field(QLineEdit* field, PathSetting& path, PathKind kind) {
    path.text = field->text();
    field->setText(path.text);
    path.argument = path_argument(path.text, kind);
}

void WrapperGui::accept_header_field() {
    accept_field(ui->le_header, header, PathKind::file);
    const QString beside = dll_beside_header(header.text);
    // For C:\inc\api.h the DLL field becomes C:\inc\api.dll, but only if that file exists;
    // otherwise the DLL setting is kept.
    if (!beside.isEmpty() && QFileInfo(host_path(beside)).isFile()) {
        dll.text = beside;
        ui->le_dll->setText(beside);
        dll.argument = path_argument(beside, PathKind::file);
    }
}

void WrapperGui::accept_build_field() {
    accept_field(ui->le_build, build, PathKind::directory);
}

void WrapperGui::accept_dll_field() {
    accept_field(ui->le_dll, dll, PathKind::file);
}

void WrapperGui::accept_output_field() {
    accept_field(ui->le_target, output, PathKind::directory);
}

void WrapperGui::accept_log_file_field() {
    accept_field(ui->le_logging, log_file, PathKind::file);
}

// ---- help

void WrapperGui::show_about() {
    // The title's version is a build-time macro; the engine version is the one read from the help
    // banner at startup.
    QMessageBox::about(this, QStringLiteral("Tarnwick GUI " TARNWICK_VERSION),
                       QStringLiteral("Wrapper Engine Version ") + engine_version +
                           QStringLiteral(" \n\n"
                                          "TarnwickGui, the front end of Tarnwick.\n"
                                          "Made by the Tarnwick team at Orvane."));
}

void WrapperGui::open_manual() {
#ifdef Q_OS_WIN
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("file:///") + install_dir + QStringLiteral("\\manual\\orvane_tarnwick_manual.chm")));
#else
    // Elsewhere backslashes become slashes before the path is turned into a file URL.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(host_path(install_dir) + QStringLiteral("/manual/orvane_tarnwick_manual.chm")));
#endif
}

// What the window says to the console program and what it watches for in
// the answer: the command line of a job, the progress table and the banner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QString>

// Status texts of label_status (rich text).
namespace status_text {
inline const char* const idle = "<font color='green'>Status: IDLE </font>";
inline const char* const building_0 = "<font color='orange'>Status: Building 0%</font>";
inline const char* const building_100 = "<font color='orange'>Status: Building 100%</font>";
inline const char* const success = "<font color='green'>Status: Wrapping success </font>";
inline const char* const wrapping_failed = "<font color='red'>Status: Wrapping failed </font>";
inline const char* const wrapper_failed = "<font color='red'>Status: Wrapper failed </font>";
inline const char* const create_pipe_failed = "<font color='red'>Status: create pipe failed </font>";
}  // namespace status_text

// Everything of the window that the command line is made of.
struct JobCommand {
    QString program;  // the console program's path, unquoted
    // The quoted argument forms of the five path fields.
    QString header;
    QString dll;
    QString build;
    QString output;
    QString log_file;
    bool generate_logging = false;   // cb_genlog
    bool reverse_direction = false;  // cb_64
    bool use_existing_idl = false;   // cb_idlexist
    bool idl_only = false;           // cb_idlonly
    bool register_products = false;  // cb_registry
    bool single_threaded = false;    // cb_sta
    bool activate_logging = false;   // cb_globallog
    bool build_package = false;      // cb_install
    int string_size = 1024;          // sb_string
    int buffer_size = 1024;          // sb_buffer
};

QString job_command_line(const JobCommand& job);

// The console program asked for its help page, whose first line is the banner.
QString version_command_line(const QString& program);

// Where the console program lives. On Windows it is Tarnwick.exe in the
// installation directory. On POSIX hosts it is "tarnwick" in the installation
// directory when one is configured; otherwise beside the GUI (an installed
// tree) or in the driver folder of a build tree.
QString console_program_path(const QString& install_dir, const QString& application_dir);

// Splits a command line into arguments the way the Microsoft C runtime does,
// so that the console program receives on POSIX hosts exactly the arguments
// it receives on Windows.
std::vector<std::string> split_command_line(const std::string& command_line);

// The status text that a line of console output moves the progress to, or
// nullptr for a line that only goes to the log. A stage start is known by
// its message number, whatever the text after it says; the line must be
// whole, with either line end: the console program ends its lines with
// "\r\n" on Windows and with "\n" elsewhere.
const char* progress_status_for_line(std::string_view line);

// The console program's last output on success, normally without a line end.
bool is_success_line(std::string_view line);

// The version word of the banner line "Orvane Tarnwick V <version> ...", at
// most 63 characters; empty when the line is not the banner.
QString scan_engine_version(const std::string& banner_line);

// What the window says to the console program and what it watches for in
// the answer: where the program lives, the progress table and the banner.
#pragma once

#include <string>
#include <string_view>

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

// The success text once the crossing report has told how many functions cross.
QString success_status(int crossing, int functions);

// Where the console program lives. On Windows it is Tarnwick.exe in the
// installation directory. On POSIX hosts it is "tarnwick" in the installation
// directory when one is configured; otherwise beside the GUI (an installed
// tree) or in the driver folder of a build tree.
QString console_program_path(const QString& install_dir, const QString& application_dir);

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

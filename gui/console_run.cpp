#include "gui/console_run.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "gui/path_setting.h"

QString success_status(int crossing, int functions) {
    return QStringLiteral("<font color='green'>Status: Wrapping success: %1 of %2 functions cross </font>")
        .arg(crossing)
        .arg(functions);
}

QString console_program_path(const QString& install_dir, const QString& application_dir) {
#ifdef Q_OS_WIN
    (void)application_dir;
    return install_dir + QStringLiteral("\\Tarnwick.exe");
#else
    if (!install_dir.isEmpty())
        return host_path(install_dir) + QStringLiteral("/tarnwick");
    const QString beside_gui = application_dir + QStringLiteral("/tarnwick");
    const QString in_build_tree = QDir::cleanPath(application_dir + QStringLiteral("/../driver/tarnwick"));
    if (!QFileInfo(beside_gui).isFile() && QFileInfo(in_build_tree).isFile())
        return in_build_tree;
    return beside_gui;
#endif
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

struct ProgressStep {
    int message;  // the number of the information message that starts the stage
    const char* status;
};

// In the order of the pipeline's stages; 1107 is not a stage start.
constexpr ProgressStep progress_steps[] = {
    {1100, "<font color='orange'>Status: Building 7%</font>"},
    {1101, "<font color='orange'>Status: Building 21%</font>"},
    {1102, "<font color='orange'>Status: Building 42%</font>"},
    {1103, "<font color='orange'>Status: Building 69%</font>"},
    {1104, "<font color='orange'>Status: Building 82%</font>"},
    {1105, "<font color='orange'>Status: Building 93%</font>"},
    {1106, "<font color='orange'>Status: Building 95%</font>"},
    {1108, "<font color='orange'>Status: Building 97%</font>"},
    {1109, "<font color='orange'>Status: Building 98%</font>"},
};

constexpr std::string_view success_line = "Wrapper success";

std::string_view without_line_end(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
        return line.substr(0, line.size() - 2);
    if (!line.empty() && line.back() == '\n')
        return line.substr(0, line.size() - 1);
    return std::string_view();
}

// The number of an information message reported without a location, as in
// "Info I1103: Starting exe generation"; 0 for any other text. The reporter
// follows its header with a catalogue text, which never starts or ends with
// a blank, so a line padded with blanks comes from some other writer.
int information_number(std::string_view text) {
    constexpr std::string_view header = "Info I";
    constexpr std::size_t digits = 4;
    if (text.substr(0, header.size()) != header)
        return 0;
    text.remove_prefix(header.size());
    if (text.size() < digits + 3)
        return 0;
    int number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        number = number * 10 + (text[i] - '0');
    }
    text.remove_prefix(digits);
    if (text.substr(0, 2) != ": ")
        return 0;
    text.remove_prefix(2);
    if (is_blank(text.front()) || is_blank(text.back()))
        return 0;
    return number;
}

}  // namespace

const char* progress_status_for_line(std::string_view line) {
    if (is_success_line(line))
        return status_text::building_100;
    const int message = information_number(without_line_end(line));
    for (const ProgressStep& step : progress_steps) {
        if (message == step.message)
            return step.status;
    }
    return nullptr;
}

bool is_success_line(std::string_view line) {
    return line == success_line || without_line_end(line) == success_line;
}

QString scan_engine_version(const std::string& banner_line) {
    char version[64] = {};
    if (std::sscanf(banner_line.c_str(), "Orvane Tarnwick V %63s ", version) != 1)
        return QString();
    return QString::fromLocal8Bit(version);
}

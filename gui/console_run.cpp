#include "gui/console_run.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "gui/path_setting.h"

QString job_command_line(const JobCommand& job) {
    QString line = quote_path(job.program, PathKind::file) + QStringLiteral(" ");
    line += job.header;
    line += QStringLiteral(" -d:") + job.dll;
    line += QStringLiteral(" -b:") + job.build;
    line += QStringLiteral(" -o:") + job.output;
    if (job.generate_logging)
        line += QStringLiteral(" -l:") + job.log_file;
    if (job.reverse_direction)
        line += QStringLiteral(" -x");
    if (job.use_existing_idl)
        line += QStringLiteral(" -e");
    if (job.idl_only)
        line += QStringLiteral(" -i");
    if (job.register_products)
        line += QStringLiteral(" -r");
    if (job.single_threaded)
        line += QStringLiteral(" -s");
    if (job.activate_logging)
        line += QStringLiteral(" -a");
    if (job.build_package)
        line += QStringLiteral(" -p");
    line += QStringLiteral(" -c:%1").arg(job.string_size);
    line += QStringLiteral(" -u:%1").arg(job.buffer_size);
    return line;
}

QString version_command_line(const QString& program) {
    return quote_path(program, PathKind::file) + QStringLiteral(" -h");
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

struct ProgressStep {
    std::string_view line;  // without its line end
    const char* status;
};

// In the order of the pipeline's stages; 1107 is not a stage start.
constexpr ProgressStep progress_steps[] = {
    {"Info I1100: Starting preprocessor", "<font color='orange'>Status: Building 7%</font>"},
    {"Info I1101: Starting idl file generation", "<font color='orange'>Status: Building 21%</font>"},
    {"Info I1102: Starting stub.dll generation", "<font color='orange'>Status: Building 42%</font>"},
    {"Info I1103: Starting exe generation", "<font color='orange'>Status: Building 69%</font>"},
    {"Info I1104: Starting proxy.dll generation", "<font color='orange'>Status: Building 82%</font>"},
    {"Info I1105: Starting dll generation", "<font color='orange'>Status: Building 93%</font>"},
    {"Info I1106: Coping the products to output path", "<font color='orange'>Status: Building 95%</font>"},
    {"Info I1108: Starting generation of reg and unreg batch file",
     "<font color='orange'>Status: Building 97%</font>"},
    {"Info I1109: Starting generation of build package", "<font color='orange'>Status: Building 98%</font>"},
};

constexpr std::string_view success_line = "Wrapper success";

std::string_view without_line_end(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
        return line.substr(0, line.size() - 2);
    if (!line.empty() && line.back() == '\n')
        return line.substr(0, line.size() - 1);
    return std::string_view();
}

}  // namespace

const char* progress_status_for_line(std::string_view line) {
    if (is_success_line(line))
        return status_text::building_100;
    const std::string_view text = without_line_end(line);
    if (text.empty())
        return nullptr;
    for (const ProgressStep& step : progress_steps) {
        if (text == step.line)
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

/*
 * Runs the program's external commands and rewrites text that goes into them. run_command and
 * run_program echo under verbose mode, flush the diagnostic stream and stdout, then hand off to
 * run.host.shell: the first through the command interpreter, the second directly, returning the
 * exit status. The two text routines rewrite a string in place and report whether it still fits
 * MAX_FIELD_TEXT. delete_file and check_write_access are built on run_command.
 */
#include "core/runner.h"

#include <cstdio>

#include "platform/command_words.h"

namespace tarnwick {

void show_command(Run& run, const std::string& command) {
    if (run.settings.verbose()) console_print(run.diag, ">>> %s\n", command.c_str());
}

void run_command(Run& run, const std::string& command) {
    show_command(run, command);
    // The command writes to the same console; our own lines must come first.
    std::fflush(run.diag.out);
    // diag.out may be a stream other than stdout, so both are flushed.
    std::fflush(stdout);
    run.host.shell.run(command);
}

int run_program(Run& run, const std::string& program, const std::vector<std::string>& arguments) {
    if (run.settings.verbose()) {
        console_print(run.diag, ">>> %s\n", platform::program_command_line(program, arguments).c_str());
    }
    std::fflush(run.diag.out);
    std::fflush(stdout);
    return run.host.shell.run_program(program, arguments);
}

// The result is built in full before the length check, e.g. "a\b" becomes "a\\b"; the caller sees
// the long text even when false is returned.
bool escape_backslashes(std::string& text) {
    std::string result;
    result.reserve(text.size() * 2);
    for (char c : text) {
        if (c == '\\') result += '\\';
        result += c;
    }
    text = std::move(result);
    return text.size() <= MAX_FIELD_TEXT;
}

bool quote_path_components(std::string& text) {
    std::string result;
    int run_length = 0;  // backslashes in the current run
    int runs = 0;        // backslash runs seen so far
    // After a run of backslashes ends: a single one gets two more, an even run gets one more, and
    // an odd run longer than one is left as is.
    auto close_run = [&] {
        if (run_length == 1) {
            result += "\\\\";
        } else if (run_length % 2 == 0) {
            result += '\\';
        }
    };
    // Worked example: C:\a\b becomes C:\\\"a\"\\\"b\"; the first run gets no \" before it, and
    // each later run does.
    for (char c : text) {
        if (c == '\\') {
            if (run_length == 0) {
                if (runs > 0) result += "\\\"";
                ++runs;
            }
            ++run_length;
            result += '\\';
        } else if (c == '"') {
            close_run();
            run_length = 0;
            result += '"';
        } else {
            if (run_length > 0) {
                close_run();
                result += '"';
            }
            run_length = 0;
            result += c;
        }
    }
    if (!text.empty()) {
        if (run_length == 1) {
            result += '\\';
        } else if (run_length == 0 && runs > 0) {
            result += "\\\"";
        }
    }
    text = std::move(result);
    return text.size() <= MAX_FIELD_TEXT;
}

void delete_file(Run& run, const std::string& path) {
    run_command(run, "del \"" + path + "\" 2>nul");
}

void check_write_access(Run& run, const std::string& path, AccessTarget which) {
    run_command(run, "mkdir \"" + path + "\" 2>nul");
    // An empty path is the current directory, not the root of the drive.
    std::string probe = path;
    // The separator is added only when missing, so "C:\out\" and "C:\out" give the same probe.
    if (!probe.empty() && probe.back() != '\\' && probe.back() != '/') probe += '\\';
    probe += "dummyfile.txt";
    // The fatal report does not return, so the probe is deleted only when it was written.
    if (!run.host.files.write_text(probe, "")) {
        if (which == AccessTarget::Build) {
            report_message(run.diag, msg::NO_WRITE_ACCESS_BUILD, msg::NO_WRITE_ACCESS_BUILD_TEXT, nullptr);
        } else {
            report_message(run.diag, msg::NO_WRITE_ACCESS_OUTPUT, msg::NO_WRITE_ACCESS_OUTPUT_TEXT, nullptr);
        }
    }
    run_command(run, "del \"" + probe + "\"");
}

}  // namespace tarnwick

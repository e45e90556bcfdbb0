// Running external commands and the small text routines around command lines.
#pragma once

#include <string>
#include <vector>

#include "core/run.h"

namespace tarnwick {

enum class AccessTarget { Build, Output };

// Echoes the command with option V (">>> %s\n"), runs it through the command
// interpreter and waits. The exit status is not used by any caller.
void run_command(Run& run, const std::string& command);
// The echo alone, for a command whose result comes from elsewhere.
void show_command(Run& run, const std::string& command);

// Echoes its command line with option V and starts the program directly,
// without the command interpreter, so no character of a path can act as a
// command separator; returns its exit status (-1: not started).
int run_program(Run& run, const std::string& program, const std::vector<std::string>& arguments);

// Longest text that fits a path or command field of the generated code and
// the tools' fixed buffers (the terminator takes the 1024th place).
constexpr size_t MAX_FIELD_TEXT = 1023;

// Every backslash doubled. The whole result is always kept (a cut path
// would name another file); returns false when it is longer than
// MAX_FIELD_TEXT, for callers that must refuse such a path.
bool escape_backslashes(std::string& text);

// Each path component after the first backslash put in double quotes, so the
// command interpreter reads blanks in directory names as part of the path.
// Like escape_backslashes, keeps the whole result and returns false when it
// is longer than MAX_FIELD_TEXT.
bool quote_path_components(std::string& text);

// run_command("del \"" + path + "\" 2>nul").
void delete_file(Run& run, const std::string& path);

// Creates the directory if missing and probes it with a file; ends the run
// with fatal 4016 (build) or 4017 (output) when it cannot be written.
void check_write_access(Run& run, const std::string& path, AccessTarget which);

}  // namespace tarnwick

// Shared helpers for the unit tests.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/diagnostics.h"

namespace tarnwick::test {

// A temporary stream that collects everything the reporter writes.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    std::FILE* stream() const { return file_; }
    std::string text() const;

private:
    std::FILE* file_;
};

// Runs a stage; returns -1 when it returned normally, else the exit code it
// ended the run with.
int exit_code_of(const std::function<void()>& stage);

// A fresh, empty directory below the test build tree, removed at exit of the
// test program only when empty.
std::string make_temp_dir(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// What the built program printed on its standard output, and its exit code
// (-1 when it did not end normally or could not be started).
struct ProgramResult {
    std::string output;
    int exit_code;
};

// Runs the built tarnwick program through the shell as a user would:
// `before` + the program + " " + `arguments` + `after`, where `before` may
// change the folder or set variables and `after` may redirect.
ProgramResult run_tarnwick(const std::string& arguments, const std::string& before = "",
                           const std::string& after = "");

}  // namespace tarnwick::test

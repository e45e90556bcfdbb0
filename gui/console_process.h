// Starting the console program with its standard output and standard error
// on one pipe, and reading that pipe line by line. The host-specific halves
// live in console_process_posix.cpp and console_process_windows.cpp.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

enum class ConsoleStartFailure {
    none,
    create_pipe,    // the pipe or the process could not be created
    create_stream,  // the pipe could not be opened as a stream
};

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using ConsoleStream = std::unique_ptr<std::FILE, StreamCloser>;

// Starts a command line (program path first, Microsoft quoting rules) without
// a console window or terminal and returns the read end of the pipe that
// carries its standard output and standard error. End of file arrives when
// the program and every process it started have closed the pipe. The GUI
// never waits for the program: only its output counts.
ConsoleStream run_console_tool(const std::string& command_line, ConsoleStartFailure& failure);

// One line including its line end ("\r\n" or "\n"), or the rest of the
// output when it ends without one. False at end of output or on a read error.
bool read_console_line(std::FILE* stream, std::string& line);

// Splits a command line into arguments the way the Microsoft C runtime does,
// so that the console program receives on POSIX hosts exactly the arguments
// it receives on Windows.
std::vector<std::string> split_command_line(const std::string& command_line);

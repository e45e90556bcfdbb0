/*
 * Reads console output line by line and splits a command line into arguments by the Microsoft C
 * runtime's quoting rules. read_console_line keeps each line's end in the result and retries a
 * read that a signal interrupted. split_command_line reads the program name by simpler rules than
 * the arguments after it: only in later arguments do backslashes before a quote escape it.
 */
#include "gui/console_process.h"

#include <cerrno>

bool read_console_line(std::FILE* stream, std::string& line) {
    line.clear();
    for (;;) {
        const int c = std::fgetc(stream);
        if (c == EOF) {
            // A signal that interrupts the read sets the error flag with EINTR; clearing the flag
            // lets fgetc resume instead of ending the output early.
            if (std::ferror(stream) && errno == EINTR) {
                std::clearerr(stream);
                continue;
            }
            // At end of file or on a real error, a partial last line still counts once; the next
            // call then finds nothing and returns false.
            return !line.empty();
        }
        line += static_cast<char>(c);
        if (c == '\n')
            return true;
    }
}

std::vector<std::string> split_command_line(const std::string& command_line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = command_line.size();
    auto is_blank = [](char c) { return c == ' ' || c == '\t'; };

    // The program name knows no escapes: it runs to the closing quote or to
    // the first blank.
    while (i < n && is_blank(command_line[i]))
        ++i;
    if (i < n) {
        std::string program;
        if (command_line[i] == '"') {
            ++i;
            while (i < n && command_line[i] != '"')
                program += command_line[i++];
            if (i < n)
                ++i;
        } else {
            while (i < n && !is_blank(command_line[i]))
                program += command_line[i++];
        }
        arguments.push_back(program);
    }

    for (;;) {
        while (i < n && is_blank(command_line[i]))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        // A blank ends the argument only outside quotes; an unclosed quote runs to the end of the
        // line.
        while (i < n && (quoted || !is_blank(command_line[i]))) {
            std::size_t backslashes = 0;
            while (i < n && command_line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && command_line[i] == '"') {
                // 2n backslashes and a quote: n backslashes, the quote
                // delimits; 2n+1: n backslashes and a literal quote.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < n && command_line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // Backslashes not followed by a quote are kept as written, e.g. a\\b stays a\\b.
                argument.append(backslashes, '\\');
                if (i < n && (quoted || !is_blank(command_line[i])))
                    argument += command_line[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

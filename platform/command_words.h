// How the Windows command interpreter and the Microsoft C runtime cut a
// command line into words, for hosts that must do it themselves.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::platform {

// One simple command of a command line and the operator that joins it to
// the one before ("" for the first, "&", "&&" or "||").
struct CommandPart {
    std::string joined_by;
    std::string text;
};

// Splits at "&", "&&" and "||" outside double quotes. A single "|" (a pipe,
// not supported) is reported through `pipe_found`.
std::vector<CommandPart> split_command_line(const std::string& line, bool* pipe_found = nullptr);

struct Redirection {
    int fd = 1;           // 0 input, 1 output, 2 error output
    bool append = false;  // ">>"
    int duplicate_of = -1;  // "2>&1": the fd this one becomes a copy of
    std::string target;   // file name, quotes removed; "nul" is the null device
};

// Removes the redirections (">", ">>", "1>", "2>", "2>>", "<", "2>&1")
// outside double quotes from a simple command and returns them in order.
std::vector<Redirection> take_redirections(std::string& command);

// The program word, as the C runtime reads argv[0]: double quotes toggle
// quoting and are dropped, backslashes stay as they are. `pos` moves past
// the word.
std::string read_program_word(const std::string& text, size_t& pos);

// The arguments after the program word by the Microsoft C runtime rules:
// 2n backslashes before a double quote give n backslashes and the quote
// toggles quoting; 2n+1 give n backslashes and a literal quote; other
// backslashes are literal; "" inside quotes is a literal quote.
std::vector<std::string> split_arguments(const std::string& text, size_t pos = 0);

// Words as the interpreter's built-in commands read them: blanks separate
// words outside double quotes, quotes are dropped, backslashes are literal.
struct Word {
    std::string text;
    bool quoted = false;  // some part of it was in double quotes
};
std::vector<Word> split_builtin_words(const std::string& text, size_t pos = 0);

// The argument written so that split_arguments gives it back unchanged:
// bare when it holds no blank or double quote, else in double quotes with
// the backslashes before a quote doubled.
std::string quote_argument(const std::string& argument);

// The command line of a program started directly (never through the
// command interpreter): the program in double quotes, then each argument by
// quote_argument. A program path cannot hold a double quote.
std::string program_command_line(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tarnwick::platform

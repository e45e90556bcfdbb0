/*
 * Splits Windows-style command lines. split_command_line cuts a line at its joining operators, and
 * take_redirections strips the redirections from one simple command. read_program_word,
 * split_arguments and split_builtin_words then read words from the text that is left. read_word
 * serves program words, redirection targets and built-in words: double quotes toggle quoting and
 * backslashes are kept. Only split_arguments applies the backslash escapes. quote_argument and
 * program_command_line go the other way, writing arguments so that split_arguments reads them back
 * unchanged.
 */
#include "platform/command_words.h"

#include <cstring>

namespace tarnwick::platform {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(const std::string& text, size_t& pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
}

// A word whose double quotes toggle quoting and are dropped; backslashes
// stay as they are. It ends at one of `ends` outside quotes.
std::string read_word(const std::string& text, size_t& pos, const char* ends, bool* has_quotes = nullptr) {
    // Leading blanks are skipped even when `ends` holds no blank, so the target in "> out" starts
    // at "out".
    skip_blanks(text, pos);
    std::string word;
    bool quoted = false;
    // Example: with ends " \t", the text a"b c"d gives "ab cd", because the blank inside the
    // quotes is kept. pos stops on the ending character, not past it.
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            quoted = !quoted;
            if (has_quotes) *has_quotes = true;
        } else if (!quoted && std::strchr(ends, c)) {
            break;
        } else {
            word += c;
        }
    }
    return word;
}

constexpr const char* BLANKS = " \t";

}  // namespace

// Begins with one part whose operator is empty, and each operator outside quotes opens a new part.
// Example: a && b || c gives ("", "a "), ("&&", " b ") and ("||", " c"), so the blanks around each
// text stay.
std::vector<CommandPart> split_command_line(const std::string& line, bool* pipe_found) {
    std::vector<CommandPart> parts(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The quote itself goes into the part's text, so later stages still see it.
        if (c == '"') quoted = !quoted;
        // "2>&1" duplicates a stream; its '&' separates nothing.
        const bool duplication = c == '&' && i > 0 && (line[i - 1] == '>' || line[i - 1] == '<');
        if (quoted || duplication || (c != '&' && c != '|')) {
            parts.back().text += c;
            continue;
        }
        std::string op(1, c);
        // A doubled character gives "&&" or "||". A third one in a row, as in "&&&", starts
        // another "&" part whose text before it is empty.
        if (i + 1 < line.size() && line[i + 1] == c) {
            op += c;
            ++i;
        } else if (c == '|') {
            // Only a lone '|' sets the flag, and the line is still split there as for '&'.
            if (pipe_found) *pipe_found = true;
        }
        parts.push_back(CommandPart{op, ""});
    }
    return parts;
}

// Copies every character that is not part of a redirection into `rest`, which then replaces the
// command. Example: cl a.c 2>err.txt >>log gives {fd 2, "err.txt"} and {fd 1, append, "log"}, and
// leaves "cl a.c" followed by blanks.
std::vector<Redirection> take_redirections(std::string& command) {
    std::vector<Redirection> found;
    std::string rest;
    bool quoted = false;
    for (size_t i = 0; i < command.size();) {
        const char c = command[i];
        // Quotes are kept in `rest`; they only stop '<' and '>' from counting.
        if (c == '"') quoted = !quoted;
        if (quoted || (c != '>' && c != '<')) {
            rest += command[i++];
            continue;
        }
        Redirection redirection;
        if (c == '<') {
            redirection.fd = 0;
            ++i;
        } else {
            // A digit right before '>' names the stream when it stands alone.
            if (!rest.empty() && (rest.back() == '1' || rest.back() == '2') &&
                (rest.size() == 1 || is_blank(rest[rest.size() - 2]))) {
                // Otherwise, as in a2>x, the digit stays in the word a2 and fd 1 is redirected.
                redirection.fd = rest.back() - '0';
                rest.pop_back();
            }
            ++i;
            if (i < command.size() && command[i] == '>') {
                redirection.append = true;
                ++i;
            }
            // A duplication has no target and adds no blank to `rest`. Only 1 and 2 are recognized
            // after '&'.
            if (i + 1 < command.size() && command[i] == '&' && (command[i + 1] == '1' || command[i + 1] == '2')) {
                redirection.duplicate_of = command[i + 1] - '0';
                i += 2;
                found.push_back(redirection);
                continue;
            }
        }
        // The target ends at a blank, '<' or '>', and is empty when the operator ends the command.
        // The blank added after it keeps the words on either side apart.
        redirection.target = read_word(command, i, " \t<>");
        found.push_back(redirection);
        rest += ' ';
    }
    command = rest;
    return found;
}

std::string read_program_word(const std::string& text, size_t& pos) { return read_word(text, pos, BLANKS); }

// The run of backslashes is counted first, because its meaning depends on whether a quote follows.
// Example: a, three backslashes, a quote, then b gives a, one backslash, a literal quote, b.
std::vector<std::string> split_arguments(const std::string& text, size_t pos) {
    std::vector<std::string> arguments;
    while (true) {
        skip_blanks(text, pos);
        if (pos >= text.size()) break;
        std::string argument;
        bool quoted = false;
        while (pos < text.size() && (quoted || !is_blank(text[pos]))) {
            size_t backslashes = 0;
            while (pos < text.size() && text[pos] == '\\') {
                ++backslashes;
                ++pos;
            }
            if (pos < text.size() && text[pos] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
                    argument += '"';
                    ++pos;
                } else {
                    quoted = !quoted;
                }
                ++pos;
            } else {
                argument.append(backslashes, '\\');
                if (pos < text.size() && (quoted || !is_blank(text[pos]))) argument += text[pos++];
            }
        }
        // An argument written as "" is pushed empty, because its quotes kept the loop running.
        arguments.push_back(argument);
    }
    return arguments;
}

// Backslashes never escape here. word.quoted is set by any quote, even a pair that encloses
// nothing.
std::vector<Word> split_builtin_words(const std::string& text, size_t pos) {
    std::vector<Word> words;
    while (true) {
        skip_blanks(text, pos);
        if (pos >= text.size()) break;
        Word word;
        word.text = read_word(text, pos, BLANKS, &word.quoted);
        words.push_back(word);
    }
    return words;
}

std::string quote_argument(const std::string& argument) {
    // An empty argument is written as "" so that it is not lost between blanks.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote every backslash is doubled.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string program_command_line(const std::string& program, const std::vector<std::string>& arguments) {
    // The program word is read without escapes: only quotes around it.
    std::string line = "\"" + program + "\"";
    for (const std::string& argument : arguments) line += " " + quote_argument(argument);
    return line;
}

}  // namespace tarnwick::platform

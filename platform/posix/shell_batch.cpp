// Batch files of the POSIX command interpreter, line by line as cmd.exe reads
// them.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <strings.h>
#include <unistd.h>

#include "platform/posix/shell_interpreter.h"

namespace tarnwick::platform::shell {

// A batch file: each line through this interpreter, with %0..%9, %*,
// %~dp0 and %NAME% replaced; "@", "echo off", "rem" and "::" lines as
// cmd.exe reads them; "set NAME=VALUE" sets a variable for the rest of the run; "if [not]
// errorlevel N" runs the rest of its line when the last exit status is
// at least N; "exit /b [N]" ends the file with status N (else the last
// one), a plain "exit" just ends it.
int Interpreter::run_batch(const std::string& path, const std::vector<std::string>& arguments) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    BatchState state;
    while (!state.ended && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        run_batch_line(expand_batch_line(line, path, arguments), state);
    }
    return state.status;
}

std::string Interpreter::without_leading_blanks(const std::string& text, const char* blanks) {
    const size_t begin = text.find_first_not_of(blanks);
    return begin == std::string::npos ? "" : text.substr(begin);
}

// The first word, lower case, and the text after it and its blanks.
std::string Interpreter::take_word(std::string& text) {
    const size_t end = std::min(text.find_first_of(" \t"), text.size());
    const std::string word = lower(text.substr(0, end));
    text = without_leading_blanks(text.substr(end));
    return word;
}

void Interpreter::run_batch_line(const std::string& line, BatchState& state) {
    std::string text = without_leading_blanks(line, " \t@");
    if (text.empty()) return;
    std::string rest = text;
    const std::string head = take_word(rest);
    // A comment runs to the end of its line, "&" included.
    if (head == "rem" || text.compare(0, 2, "::") == 0) return;
    if (head == "if") {
        // The condition governs the whole rest of the line, "&" included.
        bool negate = false;
        std::string condition = take_word(rest);
        if (condition == "not") {
            negate = true;
            condition = take_word(rest);
        }
        if (condition != "errorlevel") {
            write_to(streams_.err, "Only \"if [not] errorlevel N\" is supported by this command interpreter.\n");
            state.status = 1;
            return;
        }
        const int level = std::atoi(take_word(rest).c_str());
        if ((state.status >= level) != negate) run_batch_line(rest, state);
        return;
    }
    for (const CommandPart& part : split_command_line(text)) {
        if (part.joined_by == "&&" && state.status != 0) continue;
        if (part.joined_by == "||" && state.status == 0) continue;
        run_batch_command(without_leading_blanks(part.text, " \t@"), state);
        if (state.ended) return;
    }
}

void Interpreter::run_batch_command(const std::string& text, BatchState& state) {
    std::string rest = text;
    const std::string head = take_word(rest);
    if (head.empty()) return;
    if (head == "echo") {
        const std::string said = text.size() > 5 ? text.substr(5) : "";
        std::string setting = lower(said);
        while (!setting.empty() && (setting.back() == ' ' || setting.back() == '\t')) setting.pop_back();
        if (setting != "off" && setting != "on") write_to(streams_.out, said + "\n");
        return;
    }
    if (head == "set" && rest.find('=') != std::string::npos) {
        const size_t equals = rest.find('=');
        set_variable(rest.substr(0, equals), rest.substr(equals + 1));
        return;
    }
    if (head == "exit") {
        state.ended = true;
        if (take_word(rest) == "/b") {
            const std::string code = take_word(rest);
            if (!code.empty()) state.status = std::atoi(code.c_str());
        }
        return;
    }
    state.status = run_line(text);
}

std::string Interpreter::expand_batch_line(const std::string& line, const std::string& path,
                                           const std::vector<std::string>& arguments) const {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        const char next = line[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(next))) {
            const size_t index = static_cast<size_t>(next - '0');
            out += index == 0 ? path : index <= arguments.size() ? arguments[index - 1] : "";
            ++i;
        } else if (next == '*') {
            for (size_t a = 0; a < arguments.size(); ++a) out += (a ? " " : "") + arguments[a];
            ++i;
        } else if (line.compare(i, 5, "%~dp0") == 0) {
            out += dir_name_of(path) + "/";
            i += 4;
        } else {
            const size_t close = line.find('%', i + 1);
            if (close == std::string::npos) {
                out += line[i];
                continue;
            }
            if (const auto value = variable(line.substr(i + 1, close - i - 1))) out += *value;
            i = close;
        }
    }
    return out;
}

std::optional<std::string> Interpreter::variable(const std::string& name) const {
    for (const auto& [set_name, value] : environment_) {
        if (::strcasecmp(set_name.c_str(), name.c_str()) == 0) {
            return value.empty() ? std::nullopt : std::optional<std::string>(value);
        }
    }
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Interpreter::set_variable(const std::string& name, const std::string& value) {
    for (auto& entry : environment_) {
        if (::strcasecmp(entry.first.c_str(), name.c_str()) == 0) {
            entry = {name, value};
            return;
        }
    }
    environment_.emplace_back(name, value);
}

std::vector<std::string> Interpreter::environment_block() const {
    std::vector<std::string> block;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(environment_.begin(), environment_.end(), [&](const auto& set) {
            return ::strcasecmp(set.first.c_str(), name.c_str()) == 0;
        });
        if (!replaced) block.push_back(text);
    }
    for (const auto& [name, value] : environment_) {
        if (!value.empty()) block.push_back(name + "=" + value);
    }
    return block;
}

}  // namespace tarnwick::platform::shell

// The command interpreter of POSIX hosts, in three parts: the built-in
// commands and command lines (shell_builtins.cpp), batch files
// (shell_batch.cpp) and starting programs (shell_launch.cpp). Each run starts
// in the process's working directory, like a fresh cmd.exe: "cd" changes it
// only for the rest of that command line, and a batch file's "set" only the
// environment of the commands the same run starts.
#pragma once

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/command_words.h"
#include "platform/posix/posix_host.h"

namespace tarnwick::platform::shell {

inline constexpr int STATUS_NOT_FOUND = 9009;  // cmd.exe's status for an unknown command
inline constexpr const char* DEFAULT_WINE_LOADER = "/usr/lib/wine/wine64";

inline void write_to(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

inline bool is_directory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline bool is_regular_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

inline bool ends_with_separator(const std::string& word) {
    return !word.empty() && (word.back() == '\\' || word.back() == '/');
}

inline bool starts_with_mz(const std::string& path) {
    char magic[2] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

inline bool has_extension(const std::string& path, const char* extension) {
    const size_t length = std::strlen(extension);
    return path.size() >= length && ::strcasecmp(path.c_str() + path.size() - length, extension) == 0;
}

inline std::string base_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline std::string dir_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

inline bool is_switch(const Word& word, std::initializer_list<const char*> names) {
    if (word.quoted || word.text.size() < 2 || word.text[0] != '/') return false;
    for (const char* name : names) {
        if (::strcasecmp(word.text.c_str() + 1, name) == 0) return true;
    }
    return false;
}

// Standard streams of the command being run.
struct Streams {
    int in = 0;
    int out = 1;
    int err = 2;
};

class Interpreter {
public:
    explicit Interpreter(Streams streams);

    int run_line(const std::string& line);

    // A program named by its path, with its arguments as they are.
    int start_directly(const std::string& program, const std::vector<std::string>& arguments);

private:
    struct BatchState {
        int status = 0;
        bool ended = false;
    };
    Streams streams_;

    std::string cwd_ = ".";
    // What the batch files of this run "set": names as written, compared
    // without regard to case as Windows does; an empty value removes one.
    std::vector<std::pair<std::string, std::string>> environment_;

    // A variable as the commands of this run see it.
    std::optional<std::string> variable(const std::string& name) const;
    void set_variable(const std::string& name, const std::string& value);
    // The environment block for a program this run starts.
    std::vector<std::string> environment_block() const;

    std::string resolve(const std::string& path) const { return resolve_host_path(path, cwd_); }

    int run_simple(std::string text);

    int run_command(const std::string& text);

    // mkdir creates missing parents; an existing directory is an error.
    int make_directories(const std::vector<Word>& words);

    // The files a word names: itself, or the matches of a pattern with '*'
    // or '?' in its last component.
    std::vector<std::string> expand(const std::string& word) const;

    int delete_files(const std::vector<Word>& words);

    static bool copy_one(const std::string& from, const std::string& to);

    // A file to a file, or files into a directory.
    int copy_files(const std::vector<Word>& words);

    // cd takes the rest of the command as one path; blanks need no quotes.
    int change_directory(std::string rest);

    // start [switches] ["title"] program [arguments]: runs without waiting.
    int start_program(const std::string& text, size_t pos);

    // The end of the blank-separated word (quotes respected) that starts at
    // or after `pos`.
    static size_t next_blank(const std::string& text, size_t pos);

    bool runnable(const std::string& path) const;

    // As cmd.exe: the current directory first, then PATH; a name without
    // extension also as .exe, .com, .bat and .cmd. PATH entries may be
    // separated the Windows way too, as commands written for cmd.exe extend it.
    bool find_program(const std::string& word, std::string& found) const;

    int run_program(const std::string& word, const std::string& path, const std::vector<std::string>& arguments,
                    bool wait);

    // A batch file: each line through this interpreter, with %0..%9, %*,
    // %~dp0 and %NAME% replaced; "@", "echo off", "rem" and "::" lines as
    // cmd.exe reads them; "set NAME=VALUE" sets a variable for the rest of the run; "if [not]
    // errorlevel N" runs the rest of its line when the last exit status is
    // at least N; "exit /b [N]" ends the file with status N (else the last
    // one), a plain "exit" just ends it.
    int run_batch(const std::string& path, const std::vector<std::string>& arguments);

    static std::string without_leading_blanks(const std::string& text, const char* blanks = " \t");

    // The first word, lower case, and the text after it and its blanks.
    static std::string take_word(std::string& text);

    void run_batch_line(const std::string& line, BatchState& state);

    void run_batch_command(const std::string& text, BatchState& state);

    std::string expand_batch_line(const std::string& line, const std::string& path,
                                  const std::vector<std::string>& arguments) const;

    // fork and exec; without waiting the program is left to a grandchild so
    // that no zombie remains.
    int spawn(const std::vector<std::string>& arguments, bool wait);
};

}  // namespace tarnwick::platform::shell

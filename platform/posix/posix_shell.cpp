// The command interpreter for POSIX hosts. Each run starts in the process's
// working directory, like a fresh cmd.exe: "cd" changes it only for the rest
// of that command line.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/command_words.h"
#include "platform/posix/posix_host.h"
#include "platform/text_files.h"

namespace tarnwick::platform {

namespace {

constexpr int STATUS_NOT_FOUND = 9009;  // cmd.exe's status for an unknown command
constexpr const char* DEFAULT_WINE_LOADER = "/usr/lib/wine/wine64";

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Loops because write may accept only part of the text; an interrupted call is retried, while any
// other error or a zero-byte write drops the rest silently.
void write_to(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

// stat follows symbolic links, so a link to a directory counts as one.
bool is_directory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ends_with_separator(const std::string& word) {
    return !word.empty() && (word.back() == '\\' || word.back() == '/');
}

// Windows executables begin with the bytes "MZ"; a file shorter than two bytes, or one that cannot
// be opened, gives false.
bool starts_with_mz(const std::string& path) {
    char magic[2] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

// Compares the tail case-insensitively, so "SETUP.BAT" matches ".bat"; a path shorter than the
// extension never matches.
bool has_extension(const std::string& path, const char* extension) {
    const size_t length = std::strlen(extension);
    return path.size() >= length && ::strcasecmp(path.c_str() + path.size() - length, extension) == 0;
}

// Only '/' separates here: "a/b/c.txt" gives "c.txt", and a name without a slash is returned
// whole.
std::string base_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a/b" gives "a", "/x" gives "/", and "x" gives "." so that a bare name lists the current
// directory.
std::string dir_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Only an unquoted word of at least two characters starting with '/' can be a switch; the rest is
// compared case-insensitively, so "/Q" matches "q", and a quoted "/q" is an ordinary name.
bool is_switch(const Word& word, std::initializer_list<const char*> names) {
    if (word.quoted || word.text.size() < 2 || word.text[0] != '/') return false;
    for (const char* name : names) {
        if (::strcasecmp(word.text.c_str() + 1, name) == 0) return true;
    }
    return false;
}

// Standard streams of the command being run.
struct Streams {
    // Defaults are the process's own descriptors 0, 1 and 2; the Interpreter closes only
    // descriptors it opened for a redirection, never these.
    int in = 0;
    int out = 1;
    int err = 2;
};

// Keeps the current streams and a private current directory; cd and redirections change these
// objects only, never the process's directory or descriptors, and spawn applies them in the child.
class Interpreter {
public:
    // If getcwd fails, for example for a path longer than the buffer, cwd_ keeps its default ".".
    explicit Interpreter(Streams streams) : streams_(streams) {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer)) cwd_ = buffer;
    }

    // Pipes are refused before any part runs. A part joined by "&&" runs only after status 0, one
    // joined by "||" only after a failure, and a skipped part leaves the status as it was: in "a
    // && b || c" with a returning 1, b is skipped and c runs because the status is still 1.
    int run_line(const std::string& line) {
        bool pipe_found = false;
        const std::vector<CommandPart> parts = split_command_line(line, &pipe_found);
        if (pipe_found) {
            write_to(streams_.err, "Pipes between commands are not supported by this command interpreter.\n");
            return 1;
        }
        int status = 0;
        for (const CommandPart& part : parts) {
            if (part.joined_by == "&&" && status != 0) continue;
            if (part.joined_by == "||" && status == 0) continue;
            status = run_simple(part.text);
        }
        return status;
    }

    // A program named by its path, with its arguments as they are.
    int start_directly(const std::string& program, const std::vector<std::string>& arguments) {
        const std::string path = resolve(program);
        if (!runnable(path)) {
            write_to(streams_.err, "The system cannot find the file " + program + ".\n");
            return -1;
        }
        return run_program(program, path, arguments, true);
    }

private:
    Streams streams_;
    std::string cwd_ = ".";

    std::string resolve(const std::string& path) const { return resolve_host_path(path, cwd_); }

    // text is taken by value, so the redirections taken out of it do not affect the caller's copy.
    int run_simple(std::string text) {
        const std::vector<Redirection> redirections = take_redirections(text);
        // Redirections last for this one command; the saved streams are put back at the end, even
        // after a failed open.
        const Streams saved = streams_;
        std::vector<int> opened;
        int status = 0;
        bool ready = true;
        // Redirections apply in order, and "2>&1" copies whatever stdout is at that point: with
        // ">out.txt 2>&1" both streams go to out.txt, while "2>&1 >out.txt" leaves stderr where it
        // was.
        for (const Redirection& redirection : redirections) {
            int fd;
            if (redirection.duplicate_of >= 0) {
                fd = redirection.duplicate_of == 1 ? streams_.out : streams_.err;
            } else {
                // "nul" and "nul:", in any case, are cmd.exe's null device.
                const bool null_device = lower(redirection.target) == "nul" || lower(redirection.target) == "nul:";
                const std::string path = null_device ? "/dev/null" : resolve(redirection.target);
                // Input is opened read-only; output is created if missing and truncated unless the
                // redirection appends (">>"). The 0666 mode is reduced by the umask.
                const int flags = redirection.fd == 0 ? O_RDONLY
                                                      : O_WRONLY | O_CREAT | (redirection.append ? O_APPEND : O_TRUNC);
                // O_CLOEXEC keeps the descriptor out of programs unless spawn's dup2 makes it a
                // standard stream; an empty target fails like an unopenable one.
                fd = redirection.target.empty() ? -1 : ::open(path.c_str(), flags | O_CLOEXEC, 0666);
                // The first failure stops processing: the command does not run, status is 1, and
                // descriptors already opened are closed below.
                if (fd < 0) {
                    write_to(streams_.err, "The system cannot find the path specified.\n");
                    ready = false;
                    status = 1;
                    break;
                }
                opened.push_back(fd);
            }
            (redirection.fd == 0 ? streams_.in : redirection.fd == 1 ? streams_.out : streams_.err) = fd;
        }
        if (ready) status = run_command(text);
        for (int fd : opened) ::close(fd);
        streams_ = saved;
        return status;
    }

    // Builtins are matched case-insensitively before any search, so a program named "copy" or
    // "del" is never run by its bare name.
    int run_command(const std::string& text) {
        size_t pos = 0;
        const std::string word = read_program_word(text, pos);
        // A line with nothing left after its redirections does nothing and succeeds.
        if (word.empty()) return 0;
        const std::string name = lower(word);
        if (name == "mkdir" || name == "md") return make_directories(split_builtin_words(text, pos));
        if (name == "del" || name == "erase") return delete_files(split_builtin_words(text, pos));
        if (name == "copy") return copy_files(split_builtin_words(text, pos));
        // cd receives the raw rest of the text, so it can take a path with blanks and no quotes.
        if (name == "cd" || name == "chdir") return change_directory(text.substr(pos));
        if (name == "start") return start_program(text, pos);
        // A drive change ("C:"), or "/:" for the root of this host's one file
        // tree, which is what a POSIX path's first character gives.
        if (word.size() == 2 && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '/') &&
            word[1] == ':' && split_builtin_words(text, pos).empty()) {
            // With one file tree there is nothing to switch; "C: x", with more words, goes on to
            // the program search instead.
            return 0;
        }
        std::string path;
        if (!find_program(word, path)) {
            write_to(streams_.err, "'" + word + "' is not recognized as an internal or external command,\n"
                                   "operable program or batch file.\n");
            return STATUS_NOT_FOUND;
        }
        // Waits for the program, so its exit status becomes the status that "&&", "||" and
        // errorlevel see.
        return run_program(word, path, split_arguments(text, pos), true);
    }

    // mkdir creates missing parents; an existing directory is an error.
    int make_directories(const std::vector<Word>& words) {
        if (words.empty()) {
            write_to(streams_.err, "The syntax of the command is incorrect.\n");
            return 1;
        }
        int status = 0;
        for (const Word& word : words) {
            const std::string path = resolve(word.text);
            // An empty word is reported and skipped; the other words are still processed.
            if (word.text.empty()) {
                write_to(streams_.err, "The syntax of the command is incorrect.\n");
                status = 1;
                continue;
            }
            struct stat info;
            // Any existing entry, file or directory, is an error, unlike the parents created
            // below.
            if (::stat(path.c_str(), &info) == 0) {
                write_to(streams_.err, "A subdirectory or file " + word.text + " already exists.\n");
                status = 1;
                continue;
            }
            std::string partial;
            bool failed = false;
            // Visits every '/' and then the end of the path, creating each missing prefix:
            // "/tmp/a/b" tries "" (skipped), "/tmp", "/tmp/a" and "/tmp/a/b". EEXIST is tolerated
            // in case the prefix appeared meanwhile.
            for (size_t i = 0; i <= path.size() && !failed; ++i) {
                if (i < path.size() && path[i] != '/') continue;
                partial = path.substr(0, i);
                if (partial.empty() || is_directory(partial)) continue;
                if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) failed = true;
            }
            if (failed) {
                write_to(streams_.err, "Access is denied.\n");
                status = 1;
            }
        }
        return status;
    }

    // The files a word names: itself, or the matches of a pattern with '*'
    // or '?' in its last component.
    std::vector<std::string> expand(const std::string& word) const {
        const std::string path = resolve(word);
        const std::string name = base_name_of(path);
        if (name.find_first_of("*?") == std::string::npos) return {path};
        std::vector<std::string> matches;
        const std::string dir = dir_name_of(path);
        if (DIR* handle = ::opendir(dir.c_str())) {
            while (const dirent* entry = ::readdir(handle)) {
                const std::string candidate = dir + "/" + entry->d_name;
                if (::fnmatch(name.c_str(), entry->d_name, FNM_CASEFOLD) == 0 && is_regular_file(candidate)) {
                    matches.push_back(candidate);
                }
            }
            ::closedir(handle);
        }
        return matches;
    }

    // Switches are accepted and ignored. Only regular files are removed, so a word naming a
    // directory reports "Could Not Find", and a line made only of switches is a syntax error.
    int delete_files(const std::vector<Word>& words) {
        int status = 0;
        bool any = false;
        for (const Word& word : words) {
            if (is_switch(word, {"p", "f", "s", "q", "a"})) continue;
            any = true;
            bool deleted = false;
            for (const std::string& path : expand(word.text)) {
                if (is_regular_file(path) && ::unlink(path.c_str()) == 0) deleted = true;
            }
            if (!deleted) {
                write_to(streams_.err, "Could Not Find " + word.text + "\n");
                status = 1;
            }
        }
        if (!any) {
            write_to(streams_.err, "The syntax of the command is incorrect.\n");
            return 1;
        }
        return status;
    }

    // The source's mode is read first so the copy gets the same permission bits; closing before
    // the state check catches errors from the final flush, and chmod's result does not change the
    // outcome.
    static bool copy_one(const std::string& from, const std::string& to) {
        struct stat info;
        if (::stat(from.c_str(), &info) != 0) return false;
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        if (!in || !out) return false;
        out << in.rdbuf();
        out.close();
        if (!out) return false;
        ::chmod(to.c_str(), info.st_mode & 0777);
        return true;
    }

    // A file to a file, or files into a directory.
    int copy_files(const std::vector<Word>& words) {
        std::vector<std::string> names;
        for (const Word& word : words) {
            if (!is_switch(word, {"a", "b", "v", "n", "y", "-y", "z", "l", "d"})) names.push_back(word.text);
        }
        if (names.empty() || names.size() > 2) {
            write_to(streams_.err, "The syntax of the command is incorrect.\n");
            return 1;
        }
        const std::vector<std::string> sources = expand(names[0]);
        std::string target = names.size() == 2 ? resolve(names[1]) : cwd_;
        const bool into_directory = is_directory(target) || (names.size() == 2 && ends_with_separator(names[1]));
        int copied = 0;
        int status = 0;
        for (const std::string& source : sources) {
            if (!is_regular_file(source)) {
                write_to(streams_.err, "The system cannot find the file specified.\n");
                status = 1;
                continue;
            }
            std::string destination = into_directory ? target + "/" + base_name_of(source) : target;
            char a[4096];
            char b[4096];
            // Both paths are canonicalized so a link or "./" alias of the source is caught; if the
            // destination does not exist yet, realpath fails and the copy proceeds.
            if (::realpath(source.c_str(), a) && ::realpath(destination.c_str(), b) && std::strcmp(a, b) == 0) {
                write_to(streams_.err, "The file cannot be copied onto itself.\n");
                status = 1;
                continue;
            }
            if (!copy_one(source, destination)) {
                write_to(streams_.err, "The system cannot find the path specified.\n");
                status = 1;
                continue;
            }
            ++copied;
        }
        // A pattern that matched nothing reports once here, since the loop above had no source to
        // complain about.
        if (sources.empty()) {
            write_to(streams_.err, "The system cannot find the file specified.\n");
            status = 1;
        }
        // The count is printed even when some or all copies failed, for example "        0 file(s)
        // copied.".
        write_to(streams_.out, "        " + std::to_string(copied) + " file(s) copied.\n");
        return status;
    }

    // cd takes the rest of the command as one path; blanks need no quotes.
    int change_directory(std::string rest) {
        std::string path;
        for (char c : rest) {
            if (c != '"') path += c;
        }
        size_t begin = path.find_first_not_of(" \t");
        path = begin == std::string::npos ? "" : path.substr(begin);
        if (path.size() >= 2 && ::strncasecmp(path.c_str(), "/d", 2) == 0 && (path.size() == 2 || path[2] == ' ')) {
            begin = path.find_first_not_of(" \t", 2);
            path = begin == std::string::npos ? "" : path.substr(begin);
        }
        while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
        if (path.empty()) {
            write_to(streams_.out, cwd_ + "\n");
            return 0;
        }
        const std::string target = resolve(path);
        if (!is_directory(target)) {
            write_to(streams_.err, "The system cannot find the path specified.\n");
            return 1;
        }
        char canonical[4096];
        // realpath removes "..", "." and links from the new directory and falls back to the
        // resolved path. Batch lines run through this same object, so a cd inside a batch file
        // also holds for the rest of the calling line.
        cwd_ = ::realpath(target.c_str(), canonical) ? canonical : target;
        return 0;
    }

    // start [switches] ["title"] program [arguments]: runs without waiting.
    int start_program(const std::string& text, size_t pos) {
        static const std::initializer_list<const char*> switches = {
            "min", "max", "b", "i", "w", "wait", "low", "normal", "high", "realtime", "abovenormal",
            "belownormal", "separate", "shared"};
        while (true) {
            const size_t end = next_blank(text, pos);
            // Splitting only up to the end of the next word yields at most that word, so later
            // words are not examined here.
            const std::vector<Word> words = split_builtin_words(text.substr(0, end), pos);
            if (words.empty()) break;
            if (is_switch(words[0], switches)) {
                pos = end;
            } else if (is_switch(words[0], {"d"})) {
                pos = next_blank(text, end);  // the switch's directory
            } else {
                // Only a word that is quoted at its first character counts as a title, so an
                // unquoted program name is kept for read_program_word.
                if (words[0].quoted && text[text.find_first_not_of(" \t", pos)] == '"') pos = end;  // a title
                break;
            }
        }
        const std::string word = read_program_word(text, pos);
        // "start" with nothing to run does nothing and succeeds.
        if (word.empty()) return 0;
        std::string path;
        if (!find_program(word, path)) {
            write_to(streams_.err, "The system cannot find the file " + word + ".\n");
            return 1;
        }
        // Passing false makes spawn return without waiting, and batch files are refused.
        return run_program(word, path, split_arguments(text, pos), false);
    }

    // The end of the blank-separated word (quotes respected) that starts at
    // or after `pos`.
    static size_t next_blank(const std::string& text, size_t pos) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        bool quoted = false;
        while (pos < text.size() && (quoted || (text[pos] != ' ' && text[pos] != '\t'))) {
            if (text[pos] == '"') quoted = !quoted;
            ++pos;
        }
        return pos;
    }

    // A regular file counts if this process may execute it, if it is a .bat or .cmd file, or if it
    // carries the MZ header for Wine.
    bool runnable(const std::string& path) const {
        if (!is_regular_file(path)) return false;
        return ::access(path.c_str(), X_OK) == 0 || has_extension(path, ".bat") || has_extension(path, ".cmd") ||
               starts_with_mz(path);
    }

    // As cmd.exe: the current directory first, then PATH; a name without
    // extension also as .exe, .com, .bat and .cmd. PATH entries may be
    // separated the Windows way too, as commands written for cmd.exe extend it.
    bool find_program(const std::string& word, std::string& found) const {
        std::vector<std::string> bases;
        // A word with a slash or backslash is only resolved against cwd_, with no PATH search.
        if (word.find_first_of("\\/") != std::string::npos) {
            bases.push_back(word);
        } else {
            bases.push_back(cwd_ + "/" + word);
            if (const char* path = std::getenv("PATH")) {
                std::string entry;
                for (const char* c = path;; ++c) {
                    // Both ':' and ';' end an entry, so "/usr/bin;C:\tools" gives two entries;
                    // empty entries are skipped.
                    if (*c == ':' || *c == ';' || *c == '\0') {
                        if (!entry.empty()) bases.push_back(entry + "/" + word);
                        entry.clear();
                        if (*c == '\0') break;
                    } else {
                        entry += *c;
                    }
                }
            }
        }
        for (const std::string& base : bases) {
            // The bare name is tried before any extension, and the first runnable candidate wins,
            // so "tool" beats "tool.exe" in the same directory.
            for (const char* extension : {"", ".exe", ".com", ".bat", ".cmd"}) {
                const std::string candidate = resolve(base + extension);
                if (runnable(candidate)) {
                    found = candidate;
                    return true;
                }
            }
        }
        return false;
    }

    // word is used only in messages. Batch files run inside this interpreter and so only with
    // waiting; MZ files run under the Wine loader with the path as its first argument; others are
    // exec'd directly.
    int run_program(const std::string& word, const std::string& path, const std::vector<std::string>& arguments,
                    bool wait) {
        if (has_extension(path, ".bat") || has_extension(path, ".cmd")) {
            if (!wait) {
                write_to(streams_.err, "Batch files cannot be started without waiting on this host.\n");
                return 1;
            }
            return run_batch(path, arguments);
        }
        std::vector<std::string> argv;
        if (starts_with_mz(path)) {
            // An unset or empty TARNWICK_WINE selects the default loader.
            const char* configured = std::getenv("TARNWICK_WINE");
            const std::string loader = configured && *configured ? configured : DEFAULT_WINE_LOADER;
            if (::access(loader.c_str(), X_OK) != 0) {
                write_to(streams_.err, "'" + word + "' is a Windows program and Wine is not installed (no loader " +
                                           loader + "); set TARNWICK_WINE to the Wine loader.\n");
                return 1;
            }
            argv.push_back(loader);
        }
        argv.push_back(path);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return spawn(argv, wait);
    }

    // A batch file: each line through this interpreter, with %0..%9, %*,
    // %~dp0 and %NAME% replaced; "@", "echo off", "rem" and "::" lines as
    // cmd.exe reads them; "set NAME=VALUE" sets the environment; "if [not]
    // errorlevel N" runs the rest of its line when the last exit status is
    // at least N; "exit /b [N]" ends the file with status N (else the last
    // one), a plain "exit" just ends it.
    int run_batch(const std::string& path, const std::vector<std::string>& arguments) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        BatchState state;
        while (!state.ended && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            run_batch_line(expand_batch_line(line, path, arguments), state);
        }
        return state.status;
    }

    // status is the last exit status, read by errorlevel and returned; ended, set by exit, stops
    // the remaining parts and lines.
    struct BatchState {
        int status = 0;
        bool ended = false;
    };

    static std::string without_leading_blanks(const std::string& text, const char* blanks = " \t") {
        const size_t begin = text.find_first_not_of(blanks);
        return begin == std::string::npos ? "" : text.substr(begin);
    }

    // The first word, lower case, and the text after it and its blanks.
    static std::string take_word(std::string& text) {
        // Without a blank find_first_of gives npos, clamped to the size so the whole text is the
        // word: "If  not x" gives "if" and leaves "not x".
        const size_t end = std::min(text.find_first_of(" \t"), text.size());
        const std::string word = lower(text.substr(0, end));
        text = without_leading_blanks(text.substr(end));
        return word;
    }

    void run_batch_line(const std::string& line, BatchState& state) {
        // Any number of leading blanks and '@' characters go, so "@@ echo hi" is read as "echo
        // hi".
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
            // atoi gives 0 for a missing or non-numeric level, so "if errorlevel" with no number
            // is always true.
            const int level = std::atoi(take_word(rest).c_str());
            // Recursion lets conditions nest: with status 2, "if errorlevel 1 if not errorlevel 3
            // ..." runs, since 2 >= 1 and not 2 >= 3.
            if ((state.status >= level) != negate) run_batch_line(rest, state);
            return;
        }
        for (const CommandPart& part : split_command_line(text)) {
            if (part.joined_by == "&&" && state.status != 0) continue;
            if (part.joined_by == "||" && state.status == 0) continue;
            // Each part may carry its own '@', which is stripped like the line's.
            run_batch_command(without_leading_blanks(part.text, " \t@"), state);
            // An exit in an earlier part stops the later parts of the same line.
            if (state.ended) return;
        }
    }

    // echo, set and exit are handled here; anything else goes through run_line, so builtins,
    // redirections and programs behave as at the top level and set the status.
    void run_batch_command(const std::string& text, BatchState& state) {
        std::string rest = text;
        const std::string head = take_word(rest);
        if (head.empty()) return;
        if (head == "echo") {
            // Skips "echo" and one separator, keeping any further blanks: "echo   hi" prints "
            // hi", and a bare "echo" prints an empty line.
            const std::string said = text.size() > 5 ? text.substr(5) : "";
            std::string setting = lower(said);
            while (!setting.empty() && (setting.back() == ' ' || setting.back() == '\t')) setting.pop_back();
            // "echo off" and "echo on", in any case and with trailing blanks, print nothing, since
            // commands are not echoed here anyway.
            if (setting != "off" && setting != "on") write_to(streams_.out, said + "\n");
            return;
        }
        // setenv with overwrite changes the whole process's environment, seen by %NAME% and by
        // programs spawned later; a "set" without '=' goes to run_line.
        if (head == "set" && rest.find('=') != std::string::npos) {
            const size_t equals = rest.find('=');
            ::setenv(rest.substr(0, equals).c_str(), rest.substr(equals + 1).c_str(), 1);
            return;
        }
        if (head == "exit") {
            state.ended = true;
            // "/B" matches too, since take_word lowers case; without a code, or with a plain exit,
            // the last status stays, and a non-numeric code gives 0.
            if (take_word(rest) == "/b") {
                const std::string code = take_word(rest);
                if (!code.empty()) state.status = std::atoi(code.c_str());
            }
            return;
        }
        state.status = run_line(text);
    }

    // Forms are tried in order: "%%", a digit, "%*", "%~dp0", then "%NAME%". With path
    // "/s/run.bat" and arguments {"x"}, "%0 %1 %5" gives "/s/run.bat x " and "%~dp0" gives "/s/".
    static std::string expand_batch_line(const std::string& line, const std::string& path,
                                         const std::vector<std::string>& arguments) {
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            // A '%' at the very end of the line is kept literally.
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
                // Four here plus the loop's own step skip all five characters of "%~dp0".
                i += 4;
            } else {
                const size_t close = line.find('%', i + 1);
                // A '%' with no closing '%' is kept literally, and the scan goes on after it.
                if (close == std::string::npos) {
                    out += line[i];
                    continue;
                }
                // An unset variable expands to nothing; the whole "%NAME%" is consumed either way.
                const char* value = std::getenv(line.substr(i + 1, close - i - 1).c_str());
                if (value) out += value;
                i = close;
            }
        }
        return out;
    }

    // fork and exec; without waiting the program is left to a grandchild so
    // that no zombie remains.
    int spawn(const std::vector<std::string>& arguments, bool wait) {
        // execv does no PATH search, so arguments[0] must be a path; run_program always puts one
        // there.
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Flushing first keeps buffered output from being written twice by the child's copy of the
        // buffers, and orders it before the program's output.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = ::fork();
        if (child < 0) {
            write_to(streams_.err, "The program could not be started.\n");
            return 1;
        }
        if (child == 0) {
            // The intermediate child exits at once, so the parent's waitpid returns quickly and
            // the orphaned grandchild, in its own session, is reaped by the system.
            if (!wait) {
                ::setsid();
                if (::fork() != 0) ::_exit(0);
            }
            // This is how cd reaches programs, since the interpreter never changes the process's
            // own directory.
            if (::chdir(cwd_.c_str()) != 0) ::_exit(127);
            const int fds[3] = {streams_.in, streams_.out, streams_.err};
            // Move the sources out of the way first, so that one dup2 cannot
            // overwrite another's source.
            int moved[3];
            // Copying to 10 or above first keeps a swap safe: with out as 2 and err as 1, a direct
            // dup2(2, 1) would replace descriptor 1 before it is copied to 2. An invalid
            // descriptor gives -1, and that standard stream stays as inherited.
            for (int i = 0; i < 3; ++i) moved[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
            for (int i = 0; i < 3; ++i) {
                if (moved[i] >= 0) ::dup2(moved[i], i);
            }
            ::execv(argv[0], argv.data());
            // execv returned, so it failed; the message goes to descriptor 2, which is already the
            // command's stderr.
            const char* reason = std::strerror(errno);
            write_to(2, std::string("The program ") + argv[0] + " could not be started: " + reason + "\n");
            ::_exit(127);
        }
        int status = 0;
        // An interrupted wait is retried; any other wait error reports status 1.
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return 1;
        }
        // Without waiting, only the intermediate child was reaped, and its status says nothing
        // about the program.
        if (!wait) return 0;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        // A program killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
        return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
};

}  // namespace

// A new Interpreter for each call means cd and redirections never outlast the command.
int PosixShell::run(const std::string& command) {
    std::fflush(stdout);
    std::fflush(stderr);
    Interpreter interpreter(Streams{});
    return interpreter.run_line(command);
}

// The program and its arguments are used as given: no builtins, redirections or PATH search.
int PosixShell::run_program(const std::string& program, const std::vector<std::string>& arguments) {
    std::fflush(stdout);
    std::fflush(stderr);
    Interpreter interpreter(Streams{});
    return interpreter.start_directly(program, arguments);
}

std::optional<std::vector<std::string>> PosixShell::read_output(const std::string& command) {
    // A file, not a pipe: the command runs to its end before we read, and a
    // pipe would fill up and stall it.
    const char* tmp = std::getenv("TMPDIR");
    // mkostemp replaces the trailing XXXXXX in place, which is why name needs writable storage.
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarnwick-output-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    // Only a failure to create the temporary file gives nullopt; the command's exit status is not
    // reported.
    if (fd < 0) return std::nullopt;
    ::unlink(name.c_str());
    Streams streams;
    // Only stdout is captured; stderr stays the process's own.
    streams.out = fd;
    Interpreter interpreter(streams);
    interpreter.run_line(command);
    std::string content;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return split_lines(content);
}

}  // namespace tarnwick::platform

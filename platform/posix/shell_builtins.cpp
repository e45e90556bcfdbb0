// Command lines and the built-in commands of the POSIX command interpreter:
// "&", "&&", "||", redirections, mkdir, del, copy, cd, start and drive changes.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/posix/shell_interpreter.h"

namespace tarnwick::platform::shell {

// cwd_ keeps its default "." unless getcwd succeeds within the 4096-byte buffer; in that case it
// becomes the process's working directory, so each Interpreter starts from where the process is.
Interpreter::Interpreter(Streams streams) : streams_(streams) {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer)) cwd_ = buffer;
}

int Interpreter::run_line(const std::string& line) {
    bool pipe_found = false;
    const std::vector<CommandPart> parts = split_command_line(line, &pipe_found);
    // split_command_line reports any pipe through pipe_found, and the whole line is refused before
    // any of its parts run.
    if (pipe_found) {
        write_to(streams_.err, "Pipes between commands are not supported by this command interpreter.\n");
        return 1;
    }
    int status = 0;
    // Parts run in order, and a skipped part leaves status as it was. For example, in "a && b ||
    // c" with a failing, b is skipped, status stays nonzero, and c runs.
    for (const CommandPart& part : parts) {
        if (part.joined_by == "&&" && status != 0) continue;
        if (part.joined_by == "||" && status == 0) continue;
        status = run_simple(part.text);
    }
    return status;
}

int Interpreter::run_simple(std::string text) {
    // take_redirections removes the redirections from text, which is why text is taken by value.
    // Saving streams_ first lets the redirections hold only for this one command.
    const std::vector<Redirection> redirections = take_redirections(text);
    const Streams saved = streams_;
    std::vector<int> opened;
    int status = 0;
    bool ready = true;
    for (const Redirection& redirection : redirections) {
        int fd;
        // A duplication such as "2>&1" copies the stream as it stands at that point, so order
        // matters: "> f 2>&1" sends errors to f, while "2>&1 > f" sends them to the earlier
        // output.
        if (redirection.duplicate_of >= 0) {
            fd = redirection.duplicate_of == 1 ? streams_.out : streams_.err;
        } else {
            // "nul" and "nul:" match without regard to case and go to /dev/null.
            const bool null_device = lower(redirection.target) == "nul" || lower(redirection.target) == "nul:";
            const std::string path = null_device ? "/dev/null" : resolve(redirection.target);
            // Standard input opens read-only; output and error are created and then either
            // appended to or truncated.
            const int flags =
                redirection.fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | (redirection.append ? O_APPEND : O_TRUNC);
            // An empty target yields -1 and fails like a missing path.
            fd = redirection.target.empty() ? -1 : ::open(path.c_str(), flags | O_CLOEXEC, 0666);
            if (fd < 0) {
                write_to(streams_.err, "The system cannot find the path specified.\n");
                ready = false;
                status = 1;
                // The first failed redirection stops the rest, and the command is not run.
                break;
            }
            // Only descriptors opened here are closed afterwards; duplicated ones belong to the
            // outer streams.
            opened.push_back(fd);
        }
        (redirection.fd == 0 ? streams_.in : redirection.fd == 1 ? streams_.out : streams_.err) = fd;
    }
    if (ready) status = run_command(text);
    for (int fd : opened) ::close(fd);
    streams_ = saved;
    return status;
}

int Interpreter::run_command(const std::string& text) {
    size_t pos = 0;
    // read_program_word advances pos past the program word, and the built-ins read their arguments
    // from there.
    const std::string word = read_program_word(text, pos);
    if (word.empty()) return 0;
    const std::string name = lower(word);
    if (name == "mkdir" || name == "md") return make_directories(split_builtin_words(text, pos));
    if (name == "del" || name == "erase") return delete_files(split_builtin_words(text, pos));
    if (name == "copy") return copy_files(split_builtin_words(text, pos));
    // cd gets the raw rest of the text, so unquoted blanks stay part of its path.
    if (name == "cd" || name == "chdir") return change_directory(text.substr(pos));
    if (name == "start") return start_program(text, pos);
    // A drive change ("C:"), or "/:" for the root of this host's one file
    // tree, which is what a POSIX path's first character gives.
    if (word.size() == 2 && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '/') && word[1] == ':' &&
        split_builtin_words(text, pos).empty()) {
        // A drive change with nothing after it succeeds and changes nothing.
        return 0;
    }
    std::string path;
    if (!find_program(word, path)) {
        write_to(streams_.err, "'" + word +
                                   "' is not recognized as an internal or external command,\n"
                                   "operable program or batch file.\n");
        return STATUS_NOT_FOUND;
    }
    // External programs found on the search path run with waiting, so their exit status becomes
    // the command's status.
    return run_program(word, path, split_arguments(text, pos), true);
}

// mkdir creates missing parents; an existing directory is an error.
int Interpreter::make_directories(const std::vector<Word>& words) {
    if (words.empty()) {
        write_to(streams_.err, "The syntax of the command is incorrect.\n");
        return 1;
    }
    int status = 0;
    for (const Word& word : words) {
        // A word with empty text, which only a quoted word can give, is a syntax error, but the
        // remaining words are still processed.
        const std::string path = resolve(word.text);
        if (word.text.empty()) {
            write_to(streams_.err, "The syntax of the command is incorrect.\n");
            status = 1;
            continue;
        }
        struct stat info;
        // Any existing entry, file or directory, counts as already existing.
        if (::stat(path.c_str(), &info) == 0) {
            write_to(streams_.err, "A subdirectory or file " + word.text + " already exists.\n");
            status = 1;
            continue;
        }
        std::string partial;
        bool failed = false;
        // The loop stops at each '/' and once more at the end. For "/a/b/c" it tries "/a", "/a/b"
        // and "/a/b/c"; the leading empty prefix is skipped. EEXIST is tolerated when the
        // directory appears meanwhile.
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
std::vector<std::string> Interpreter::expand(const std::string& word) const {
    const std::string path = resolve(word);
    const std::string name = base_name_of(path);
    // A name without wildcards is returned whether or not it exists, and callers check it.
    if (name.find_first_of("*?") == std::string::npos) return {path};
    std::vector<std::string> matches;
    const std::string dir = dir_name_of(path);
    // An unreadable or missing directory gives no matches.
    if (DIR* handle = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(handle)) {
            const std::string candidate = dir + "/" + entry->d_name;
            // Matching ignores case and, without FNM_PERIOD, a '*' also matches names starting
            // with a dot. "." and ".." drop out because only regular files are kept. Matches come
            // in readdir order.
            if (::fnmatch(name.c_str(), entry->d_name, FNM_CASEFOLD) == 0 && is_regular_file(candidate)) {
                matches.push_back(candidate);
            }
        }
        ::closedir(handle);
    }
    return matches;
}

int Interpreter::delete_files(const std::vector<Word>& words) {
    int status = 0;
    bool any = false;
    for (const Word& word : words) {
        // A word counts as a switch only when unquoted, so a quoted "/p" is treated as a file
        // name.
        if (is_switch(word, {"p", "f", "s", "q", "a"})) continue;
        any = true;
        bool deleted = false;
        for (const std::string& path : expand(word.text)) {
            // Directories are never removed. A word that removes nothing reports an error, but the
            // later words still run.
            if (is_regular_file(path) && ::unlink(path.c_str()) == 0) deleted = true;
        }
        if (!deleted) {
            write_to(streams_.err, "Could Not Find " + word.text + "\n");
            status = 1;
        }
    }
    // Switches alone, or no words at all, are a syntax error even if nothing else failed.
    if (!any) {
        write_to(streams_.err, "The syntax of the command is incorrect.\n");
        return 1;
    }
    return status;
}

bool Interpreter::copy_one(const std::string& from, const std::string& to) {
    struct stat info;
    if (::stat(from.c_str(), &info) != 0) return false;
    std::ifstream in(from, std::ios::binary);
    // Opening the destination truncates it, which is why copy_files rejects copying a file onto
    // itself before calling this.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    out << in.rdbuf();
    out.close();
    // close flushes the data, so a failed write shows up here.
    if (!out) return false;
    ::chmod(to.c_str(), info.st_mode & 0777);
    return true;
}

// A file to a file, or files into a directory.
int Interpreter::copy_files(const std::vector<Word>& words) {
    std::vector<std::string> names;
    for (const Word& word : words) {
        // Every word that is not one of these switches counts as a name, so anything other than
        // one or two names is a syntax error.
        if (!is_switch(word, {"a", "b", "v", "n", "y", "-y", "z", "l", "d"})) names.push_back(word.text);
    }
    if (names.empty() || names.size() > 2) {
        write_to(streams_.err, "The syntax of the command is incorrect.\n");
        return 1;
    }
    const std::vector<std::string> sources = expand(names[0]);
    // With a single name, the files are copied into the current directory.
    std::string target = names.size() == 2 ? resolve(names[1]) : cwd_;
    // A trailing slash or backslash forces directory mode. For example, "copy a.txt out\" with out
    // missing gives out/a.txt, which copy_one cannot create.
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
        // realpath fails on a destination that does not exist yet, so this check applies only to
        // existing destinations.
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
    // A pattern with no matches ends up here, since the loop above had nothing to report.
    if (sources.empty()) {
        write_to(streams_.err, "The system cannot find the file specified.\n");
        status = 1;
    }
    // The count is printed even when errors occurred.
    write_to(streams_.out, "        " + std::to_string(copied) + " file(s) copied.\n");
    return status;
}

// cd takes the rest of the command as one path; blanks need no quotes.
int Interpreter::change_directory(std::string rest) {
    std::string path;
    for (char c : rest) {
        // Quotes are dropped wherever they appear, not only at the ends.
        if (c != '"') path += c;
    }
    size_t begin = path.find_first_not_of(" \t");
    path = begin == std::string::npos ? "" : path.substr(begin);
    // The "/d" switch matches in any case when a blank or the end follows it, so "/D  sub "
    // becomes "sub" after trimming.
    if (path.size() >= 2 && ::strncasecmp(path.c_str(), "/d", 2) == 0 && (path.size() == 2 || path[2] == ' ')) {
        begin = path.find_first_not_of(" \t", 2);
        path = begin == std::string::npos ? "" : path.substr(begin);
    }
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
    if (path.empty()) {
        // A bare cd prints the current directory.
        write_to(streams_.out, cwd_ + "\n");
        return 0;
    }
    const std::string target = resolve(path);
    if (!is_directory(target)) {
        write_to(streams_.err, "The system cannot find the path specified.\n");
        return 1;
    }
    char canonical[4096];
    // Only this interpreter's cwd_ changes; the process's directory stays the same.
    cwd_ = ::realpath(target.c_str(), canonical) ? canonical : target;
    return 0;
}

// start [switches] ["title"] program [arguments]: runs without waiting.
int Interpreter::start_program(const std::string& text, size_t pos) {
    static const std::initializer_list<const char*> switches = {
        "min",    "max",  "b",        "i",           "w",           "wait",     "low",
        "normal", "high", "realtime", "abovenormal", "belownormal", "separate", "shared"};
    while (true) {
        const size_t end = next_blank(text, pos);
        // The words run from pos up to the end of the next word, so words[0] is the next word
        // alone.
        const std::vector<Word> words = split_builtin_words(text.substr(0, end), pos);
        if (words.empty()) break;
        if (is_switch(words[0], switches)) {
            pos = end;
        } else if (is_switch(words[0], {"d"})) {
            // /d also skips the directory word after it.
            pos = next_blank(text, end);  // the switch's directory
        } else {
            // A quoted first word that begins right at the quote is a title and is skipped. For
            // example, in start "My title" app.exe, app.exe is the program.
            if (words[0].quoted && text[text.find_first_not_of(" \t", pos)] == '"') pos = end;  // a title
            break;
        }
    }
    const std::string word = read_program_word(text, pos);
    if (word.empty()) return 0;
    std::string path;
    if (!find_program(word, path)) {
        write_to(streams_.err, "The system cannot find the file " + word + ".\n");
        return 1;
    }
    // Started programs run without waiting, and batch files are refused in that case.
    return run_program(word, path, split_arguments(text, pos), false);
}

// The end of the blank-separated word (quotes respected) that starts at
// or after `pos`.
size_t Interpreter::next_blank(const std::string& text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    bool quoted = false;
    while (pos < text.size() && (quoted || (text[pos] != ' ' && text[pos] != '\t'))) {
        // Each quote toggles the state, so blanks inside quotes do not end the word. For text `
        // "a b"c d` from pos 0, the result is the index just after c.
        if (text[pos] == '"') quoted = !quoted;
        ++pos;
    }
    return pos;
}

}  // namespace tarnwick::platform::shell

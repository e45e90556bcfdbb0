// An in-memory host for driving the driver's stages without touching the
// machine: a registry of string values, a file system of texts and
// directories, an environment and a command interpreter that records every
// command and lets a test act on it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/run.h"
#include "platform/ascii.h"
#include "platform/command_words.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace tarnwick::test {

class FakeRegistry : public platform::Registry {
public:
    void set(const std::string& key, const std::string& name, const std::string& value) {
        values_[{platform::lower(key), platform::lower(name)}] = value;
        keys_.insert(platform::lower(key));
    }
    void add_key(const std::string& key) { keys_.insert(platform::lower(key)); }

    bool key_exists(platform::RootKey, const std::string& key, platform::RegistryView) const override {
        return keys_.count(platform::lower(key)) != 0;
    }
    std::optional<std::string> read_string(platform::RootKey, const std::string& key, const std::string& name,
                                           platform::RegistryView) const override {
        auto found = values_.find({platform::lower(key), platform::lower(name)});
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    std::vector<std::string> subkeys(platform::RootKey, const std::string&, platform::RegistryView) const override {
        return {};
    }
    std::vector<std::string> value_names(platform::RootKey, const std::string&,
                                         platform::RegistryView) const override {
        return {};
    }

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
    std::set<std::string> keys_;
};

// Paths are compared the way the platform layer names them: '\' and '/' are
// both separators and a doubled separator counts once.
class FakeFiles : public platform::Files {
public:
    static std::string normal(const std::string& path) {
        std::string result;
        for (char c : path) {
            if (c == '\\') c = '/';
            if (c == '/' && !result.empty() && result.back() == '/') continue;
            result += c;
        }
        if (result.size() > 1 && result.back() == '/') result.pop_back();
        return result;
    }
    void add_file(const std::string& path, const std::string& text = "") { files_[normal(path)] = text; }
    void add_directory(const std::string& path) { directories_.insert(normal(path)); }
    void remove(const std::string& path) { files_.erase(normal(path)); }
    void deny_writes_below(const std::string& directory) { denied_.push_back(normal(directory) + "/"); }
    // Every path written, as the caller spelled it.
    std::vector<std::string> written;
    bool has_file(const std::string& path) const { return files_.count(normal(path)) != 0; }
    // The bytes as stored, with CR LF line ends.
    std::string stored(const std::string& path) const {
        auto found = files_.find(normal(path));
        return found == files_.end() ? std::string() : found->second;
    }
    std::vector<std::string> file_names() const {
        std::vector<std::string> names;
        for (const auto& entry : files_) names.push_back(entry.first);
        return names;
    }

    bool exists(const std::string& path) const override {
        return files_.count(normal(path)) != 0 || directories_.count(normal(path)) != 0;
    }
    bool is_directory(const std::string& path) const override { return directories_.count(normal(path)) != 0; }
    std::optional<std::string> read_text(const std::string& path) const override {
        auto found = files_.find(normal(path));
        if (found == files_.end()) return std::nullopt;
        std::string text;
        for (size_t i = 0; i < found->second.size(); ++i) {
            if (found->second[i] == '\r' && i + 1 < found->second.size() && found->second[i + 1] == '\n') continue;
            text += found->second[i];
        }
        return text;
    }
    std::optional<std::string> read_binary(const std::string& path) const override {
        auto found = files_.find(normal(path));
        if (found == files_.end()) return std::nullopt;
        return found->second;
    }
    bool write_text(const std::string& path, const std::string& text) override {
        if (denied(path)) return false;
        written.push_back(path);
        std::string stored;
        for (char c : text) {
            if (c == '\n') stored += '\r';
            stored += c;
        }
        files_[normal(path)] = stored;
        return true;
    }
    bool write_binary(const std::string& path, const std::string& bytes) override {
        if (denied(path)) return false;
        written.push_back(path);
        files_[normal(path)] = bytes;
        return true;
    }
    bool replace_file(const std::string& from, const std::string& to) override {
        auto found = files_.find(normal(from));
        if (refuse_replacing || found == files_.end()) return false;
        files_[normal(to)] = found->second;
        files_.erase(found);
        return true;
    }
    bool remove_file(const std::string& path) override { return files_.erase(normal(path)) != 0; }
    // Makes replace_file fail, as a rename across a full or vanished folder would.
    bool refuse_replacing = false;
    std::string host_path(const std::string& path) const override {
        std::string result = path;
        std::replace(result.begin(), result.end(), '\\', '/');
        return result;
    }
    // A file's is the hash of its content, a folder's that of the names of
    // the files in it (a folder is there while a file is).
    std::optional<std::string> stamp(const std::string& path) const override {
        auto found = files_.find(normal(path));
        if (found != files_.end()) return std::to_string(std::hash<std::string>{}(found->second));
        const std::string prefix = normal(path) + "/";
        std::string listing;
        for (const auto& file : files_) {
            if (file.first.compare(0, prefix.size(), prefix) == 0) listing += file.first + "\n";
        }
        if (listing.empty()) return std::nullopt;
        return "folder:" + std::to_string(std::hash<std::string>{}(listing));
    }

private:
    bool denied(const std::string& path) const {
        const std::string name = normal(path);
        for (const std::string& prefix : denied_) {
            if (name.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }
    std::map<std::string, std::string> files_;
    std::set<std::string> directories_;
    std::vector<std::string> denied_;
};

class FakeEnvironment : public platform::Environment {
public:
    explicit FakeEnvironment(char separator = ':') : separator_(separator) {}
    void put(const std::string& name, const std::string& value) { values_[name] = value; }
    void remove(const std::string& name) { values_.erase(name); }
    void refuse_changes() { refuse_ = true; }

    std::optional<std::string> get(const std::string& name) const override {
        auto found = values_.find(name);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    bool set(const std::string& name, const std::string& value) override {
        if (refuse_) return false;
        values_[name] = value;
        return true;
    }
    char path_list_separator() const override { return separator_; }
    std::string executable_dir() const override { return "/opt/tarnwick/bin/"; }
    std::string executable_path() const override { return "/opt/tarnwick/bin/tarnwick"; }
    std::string windows_current_directory() const override { return current_directory; }
    std::string current_directory = "C:\\jobs";
    void hide_console_window() override { ++console_hidden; }
    int console_hidden = 0;

private:
    std::map<std::string, std::string> values_;
    char separator_;
    bool refuse_ = false;
};

class FakeShell : public platform::Shell {
public:
    // Called for every command run with run(); may change the fake files.
    std::function<void(const std::string& command)> on_run;
    // Answers read_output; nullopt makes it fail to start.
    std::function<std::optional<std::vector<std::string>>(const std::string& command)> on_read;
    std::vector<std::string> commands;

    int run(const std::string& command) override {
        commands.push_back(command);
        if (on_run) on_run(command);
        return 0;
    }
    // Answers run_program with the program's exit status; 0 when not set.
    std::function<int(const std::string& program, const std::vector<std::string>& arguments)> on_program;
    // Each program run, written as its command line.
    std::vector<std::string> programs;
    int run_program(const std::string& program, const std::vector<std::string>& arguments) override {
        programs.push_back(platform::program_command_line(program, arguments));
        return on_program ? on_program(program, arguments) : 0;
    }

    std::optional<std::vector<std::string>> read_output(const std::string& command) override {
        commands.push_back(command);
        if (on_read) return on_read(command);
        return std::vector<std::string>{};
    }
};

// A shell whose side job runs at once, before the caller's own work, and
// holds its output until it is finished: the side job is always done first.
class EagerSideJobs : public FakeShell {
public:
    class Job : public platform::SideJob {
    public:
        Job(std::FILE* out, std::string text, std::string result)
            : out_(out), text_(std::move(text)), result_(std::move(result)) {}
        std::string finish() override {
            std::fputs(text_.c_str(), out_);
            return result_;
        }

    private:
        std::FILE* out_;
        std::string text_;
        std::string result_;
    };

    std::unique_ptr<platform::SideJob> start_side_job(
        std::FILE* out, const std::function<std::string(std::FILE*)>& work) override {
        ++started;
        CapturedOutput held;
        const std::string result = work(held.stream());
        return std::make_unique<Job>(out, held.text(), result);
    }
    int started = 0;
};

class FakeUuids : public platform::Uuids {
public:
    std::string create() override {
        ++count_;
        char text[40];
        std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", count_, count_);
        return text;
    }

private:
    unsigned count_ = 0;
};

struct FakeHost {
    explicit FakeHost(char separator = ':') : environment(separator) {}
    FakeRegistry registry;
    FakeShell shell;
    FakeFiles files;
    FakeEnvironment environment;
    FakeUuids uuids;
    platform::Host host() { return platform::Host{registry, shell, files, environment, uuids}; }
};

// A host with a run on it and the run's captured output, for one row of a
// table of cases.
struct FakeMachine {
    explicit FakeMachine(char separator = ':') : fake(separator), run(fake.host()) { run.diag.out = output.stream(); }
    FakeHost fake;
    Run run;
    CapturedOutput output;
};

}  // namespace tarnwick::test

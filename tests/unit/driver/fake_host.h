// A host whose pieces record what the driver asks of them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "driver/run.h"

namespace tarnwick::test {

// Every lookup reports absence: no key exists, no value is read and every listing is empty.
struct FakeRegistry : platform::Registry {
    bool key_exists(platform::RootKey, const std::string&, platform::RegistryView) const override { return false; }
    std::optional<std::string> read_string(platform::RootKey, const std::string&, const std::string&,
                                           platform::RegistryView) const override {
        return std::nullopt;
    }
    std::vector<std::string> subkeys(platform::RootKey, const std::string&, platform::RegistryView) const override {
        return {};
    }
    std::vector<std::string> value_names(platform::RootKey, const std::string&,
                                         platform::RegistryView) const override {
        return {};
    }
};

// Appends each command, in call order, to commands; run reports status 0 and read_output an empty
// list of lines, so a caller sees success with no output.
struct FakeShell : platform::Shell {
    std::vector<std::string> commands;
    int run(const std::string& command) override {
        commands.push_back(command);
        return 0;
    }
    std::optional<std::vector<std::string>> read_output(const std::string& command) override {
        commands.push_back(command);
        return std::vector<std::string>{};
    }
};

struct FakeFiles : platform::Files {
    std::set<std::string> unwritable;  // paths whose creation fails
    // Paths of successful writes in call order; a refused write leaves no entry.
    std::vector<std::string> written;
    // The file system looks empty: nothing exists and no read yields content.
    bool exists(const std::string&) const override { return false; }
    bool is_directory(const std::string&) const override { return false; }
    std::optional<std::string> read_text(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> read_binary(const std::string&) const override { return std::nullopt; }
    bool write_text(const std::string& path, const std::string&) override {
        if (unwritable.count(path)) return false;
        written.push_back(path);
        return true;
    }
    // Binary writes share write_text, so unwritable and written cover both kinds of write.
    bool write_binary(const std::string& path, const std::string& text) override { return write_text(path, text); }
    // Paths come back unchanged.
    std::string host_path(const std::string& path) const override { return path; }
};

struct FakeEnvironment : platform::Environment {
    // Counts hide_console_window calls so a test can check how often the window was hidden.
    int console_hidden = 0;
    std::optional<std::string> get(const std::string&) const override { return std::nullopt; }
    bool set(const std::string&, const std::string&) override { return true; }
    char path_list_separator() const override { return ';'; }
    // A fixed folder in Windows form, ending in a backslash.
    std::string executable_dir() const override { return "C:\\tarnwick\\"; }
    void hide_console_window() override { ++console_hidden; }
};

struct FakeUuids : platform::Uuids {
    // A fixed identifier keeps generated output the same on every run.
    std::string create() override { return "00000000-0000-4000-8000-000000000000"; }
};

struct FakeHost {
    FakeRegistry registry;
    FakeShell shell;
    FakeFiles files;
    FakeEnvironment environment;
    FakeUuids uuids;
    // Builds a Host from this object's members; tests keep the FakeHost so they can read what
    // those members recorded after the driver has run.
    platform::Host host() { return platform::Host{registry, shell, files, environment, uuids}; }
};

}  // namespace tarnwick::test

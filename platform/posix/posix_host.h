// The host layer on POSIX systems.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tarnwick::platform {

// A Windows-style path as this host names it: '\' and '/' both separate,
// repeated separators collapse, a relative path is taken from `base_dir`
// (when not empty), and a component that does not exist with the exact case
// is matched case-insensitively against the directory's entries, as Windows
// would.
std::string resolve_host_path(const std::string& path, const std::string& base_dir = "");

// A small command interpreter for the command lines Tarnwick runs: "&",
// "&&", "||", double quotes, ">", ">>", "2>", "2>&1", "<", the device nul,
// the built-ins mkdir/md, del/erase, copy, cd/chdir, start and a bare drive
// change "X:". Other words are programs, split into arguments by the
// Microsoft C runtime rules and started directly; Windows programs ("MZ")
// run through Wine, batch files line by line through this interpreter.
class PosixShell : public Shell {
public:
    int run(const std::string& command) override;
    int run_program(const std::string& program, const std::vector<std::string>& arguments) override;
    std::optional<std::vector<std::string>> read_output(const std::string& command) override;
    std::unique_ptr<SideJob> start_side_job(std::FILE* out,
                                            const std::function<std::string(std::FILE*)>& work) override;
};

class PosixFiles : public Files {
public:
    bool exists(const std::string& path) const override;
    bool is_directory(const std::string& path) const override;
    std::optional<std::string> read_text(const std::string& path) const override;
    std::optional<std::string> read_binary(const std::string& path) const override;
    bool write_text(const std::string& path, const std::string& text) override;
    bool write_binary(const std::string& path, const std::string& bytes) override;
    bool replace_file(const std::string& from, const std::string& to) override;
    bool remove_file(const std::string& path) override;
    std::string host_path(const std::string& path) const override;
    std::optional<std::string> stamp(const std::string& path) const override;
};

class PosixEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override;
    bool set(const std::string& name, const std::string& value) override;
    char path_list_separator() const override { return ':'; }
    std::string windows_current_directory() const override;
    std::string executable_dir() const override;
    std::string executable_path() const override;
    void hide_console_window() override {}
};

class PosixUuids : public Uuids {
public:
    std::string create() override;
};

}  // namespace tarnwick::platform

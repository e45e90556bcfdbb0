// The host layer: everything the console program needs from the operating
// system, behind small interfaces. Windows builds use the Win32 registry,
// cmd.exe and the RPC runtime; POSIX builds use .reg files, a small
// cmd-compatible command interpreter and the OS random source. Tests can
// substitute any piece with a fake.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

enum class RootKey { LocalMachine, CurrentUser, ClassesRoot };

// Which registry view a key is opened in (KEY_WOW64_32KEY / KEY_WOW64_64KEY).
enum class RegistryView { Default, Bits32, Bits64 };

// Read access to the registry. Key paths use backslashes and no root, e.g.
// "Software\\Wow6432Node\\Orvane\\Tarnwick"; names compare case-insensitively.
class Registry {
public:
    virtual ~Registry() = default;
    virtual bool key_exists(RootKey root, const std::string& key, RegistryView view) const = 0;
    // A string value (REG_SZ, REG_EXPAND_SZ); a DWORD value reads as its
    // decimal text. An empty name reads the key's default value.
    virtual std::optional<std::string> read_string(RootKey root, const std::string& key, const std::string& name,
                                                   RegistryView view) const = 0;
    // Direct subkey names and value names, in index order.
    virtual std::vector<std::string> subkeys(RootKey root, const std::string& key, RegistryView view) const = 0;
    virtual std::vector<std::string> value_names(RootKey root, const std::string& key, RegistryView view) const = 0;
};

// Work of this program running in a copy of the process beside the caller
// (see Shell::start_side_job). What the copy and the programs it starts write
// is held back until finish() writes it out.
class SideJob {
public:
    // A job that was not finished is stopped; what it wrote is dropped.
    virtual ~SideJob() = default;
    // Waits for the copy, then writes what it wrote, each stream where the
    // caller's would have gone and in the order it was written; returns what
    // the work returned. A copy that crashed or ended the process ends this
    // process the same way after its output.
    virtual std::string finish() = 0;
};

// The command interpreter: cmd.exe on Windows, our own small interpreter on
// POSIX hosts.
class Shell {
public:
    virtual ~Shell() = default;
    // Runs a command line and waits; returns its exit status.
    virtual int run(const std::string& command) = 0;
    // Starts a program directly, never through the interpreter, so nothing in
    // its path or arguments can run a command; waits and returns its exit
    // status (-1 when it could not be started).
    virtual int run_program(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Runs a command line and collects its standard output, line by line
    // without line ends; nullopt when it could not be started.
    virtual std::optional<std::vector<std::string>> read_output(const std::string& command) = 0;
    // Starts `work` in a copy of this process (POSIX: a forked child), which
    // shares nothing with the caller afterwards: neither memory nor what the
    // two write. The work gets the stream that stands for `out` in the copy;
    // everything it and its programs write to `out`, standard output and
    // standard error reaches the same place as the caller's, once finish()
    // is called. nullptr where the host has no such copy: the caller then
    // does the work itself.
    virtual std::unique_ptr<SideJob> start_side_job(std::FILE* out, const std::function<std::string(std::FILE*)>& work) {
        (void)out;
        (void)work;
        return nullptr;
    }
};

// Files named the Windows way: on POSIX hosts '\\' is a separator too.
class Files {
public:
    virtual ~Files() = default;
    virtual bool exists(const std::string& path) const = 0;
    virtual bool is_directory(const std::string& path) const = 0;
    // Whole content; line ends CR LF become LF.
    virtual std::optional<std::string> read_text(const std::string& path) const = 0;
    virtual std::optional<std::string> read_binary(const std::string& path) const = 0;
    // Writes the text with every LF stored as CR LF (generated files are
    // Windows artifacts); false when the file cannot be created.
    virtual bool write_text(const std::string& path, const std::string& text) = 0;
    virtual bool write_binary(const std::string& path, const std::string& bytes) = 0;
    // Puts `from` in the place of `to` in one step (a rename within one
    // folder), so that `to` is never seen half written; false on failure.
    virtual bool replace_file(const std::string& from, const std::string& to) = 0;
    // Removes a file; false when there was none or it cannot be removed.
    virtual bool remove_file(const std::string& path) = 0;
    // The path in the host's own form (separators turned into '/' on POSIX).
    virtual std::string host_path(const std::string& path) const = 0;
    // One word that changes whenever the file is written, or for a folder
    // when its list of files changes (file_stamp); nothing when there is no
    // such file or folder.
    virtual std::optional<std::string> stamp(const std::string& path) const = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    virtual bool set(const std::string& name, const std::string& value) = 0;
    // ';' on Windows, ':' on POSIX.
    virtual char path_list_separator() const = 0;
    // The current folder as the generated Windows programs name it, without
    // a trailing separator: on POSIX hosts, where they run under Wine, its
    // Wine name on drive Z: (Wine's default mapping of the root).
    virtual std::string windows_current_directory() const = 0;
    // Directory of the running executable, with a trailing separator.
    virtual std::string executable_dir() const = 0;
    // The running executable itself; empty when the host cannot tell.
    virtual std::string executable_path() const = 0;
    // Option M: hides the console window on Windows; nothing elsewhere.
    virtual void hide_console_window() = 0;
};

class Uuids {
public:
    virtual ~Uuids() = default;
    // A fresh UUID as 36 lower-case characters.
    virtual std::string create() = 0;
};

// The set the program runs with. Members are owned elsewhere.
struct Host {
    Registry& registry;
    Shell& shell;
    Files& files;
    Environment& environment;
    Uuids& uuids;
};

// The real implementations for this host, created once in main().
struct NativeHost {
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<Files> files;
    std::unique_ptr<Environment> environment;
    std::unique_ptr<Uuids> uuids;
    Host host() { return Host{*registry, *shell, *files, *environment, *uuids}; }
};

NativeHost make_native_host();

// Tarnwick's data directory (the files installed beside it), without a
// trailing separator: <executable dir>/../share/tarnwick when installed, else
// <executable dir>/../data (the build tree), else the build tree's data
// directory this program was built with.
std::string data_directory(const Environment& environment);

// The data directory beside the program, <executable dir>/../share/tarnwick
// or else <executable dir>/../data, as `files` sees them; none when neither
// exists.
std::optional<std::string> data_directory_beside_program(const Environment& environment, const Files& files);

}  // namespace tarnwick::platform

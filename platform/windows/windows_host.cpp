// The host layer on Windows: the Win32 registry, cmd.exe through the C
// runtime, the RPC runtime's UUIDs.
#include <windows.h>
#include <rpc.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/command_words.h"
#include "platform/platform.h"
#include "platform/text_files.h"

#ifndef ERROR_ELEVATION_REQUIRED
// Defined only when the Windows headers lack it, so the elevation check in run_program compiles
// either way.
#define ERROR_ELEVATION_REQUIRED 740
#endif

namespace tarnwick::platform {

namespace {

// An out-of-range value falls back to HKEY_LOCAL_MACHINE.
HKEY root_handle(RootKey root) {
    switch (root) {
    case RootKey::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RootKey::CurrentUser:
        return HKEY_CURRENT_USER;
    case RootKey::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    }
    return HKEY_LOCAL_MACHINE;
}

// Default adds no flag, so the process's own registry view applies.
REGSAM view_flag(RegistryView view) {
    switch (view) {
    case RegistryView::Bits32:
        return KEY_WOW64_32KEY;
    case RegistryView::Bits64:
        return KEY_WOW64_64KEY;
    case RegistryView::Default:
        break;
    }
    return 0;
}

// An open key, closed when it goes out of scope.
class OpenKey {
public:
    // On failure handle_ stays null, and get() returning null is how callers learn the key could
    // not be opened for reading.
    OpenKey(RootKey root, const std::string& key, RegistryView view) {
        if (RegOpenKeyExA(root_handle(root), key.c_str(), 0, KEY_READ | view_flag(view), &handle_) != ERROR_SUCCESS) {
            handle_ = nullptr;
        }
    }
    ~OpenKey() {
        if (handle_) RegCloseKey(handle_);
    }
    // Copying is disabled so each handle is closed exactly once.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return handle_; }

private:
    HKEY handle_ = nullptr;
};

class WindowsRegistry : public Registry {
public:
    // A key that exists but cannot be opened for reading also counts as absent.
    bool key_exists(RootKey root, const std::string& key, RegistryView view) const override {
        return OpenKey(root, key, view).get() != nullptr;
    }

    std::optional<std::string> read_string(RootKey root, const std::string& key, const std::string& name,
                                           RegistryView view) const override {
        OpenKey open(root, key, view);
        if (!open.get()) return std::nullopt;
        DWORD type = 0;
        DWORD size = 0;
        // An empty name asks for the key's default value, matching the '@' entry of .reg files.
        const char* value_name = name.empty() ? nullptr : name.c_str();
        // The first query only learns the size; the buffer then gets one extra zero byte.
        if (RegQueryValueExA(open.get(), value_name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::string data(size + 1, '\0');
        if (RegQueryValueExA(open.get(), value_name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        // A DWORD comes back as decimal text, the same form RegFileRegistry stores for dword
        // values.
        if (type == REG_DWORD && size == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof number);
            return std::to_string(number);
        }
        // Only string types are returned; other types give nothing.
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        // size now holds the bytes actually written, and trailing terminators are stripped after
        // it.
        data.resize(size);
        while (!data.empty() && data.back() == '\0') data.pop_back();
        return data;
    }

    std::vector<std::string> subkeys(RootKey root, const std::string& key, RegistryView view) const override {
        std::vector<std::string> names;
        OpenKey open(root, key, view);
        if (!open.get()) return names;
        // The loop ends at the first error, which includes running out of items.
        for (DWORD index = 0;; ++index) {
            char name[256];
            // On return, length holds the name's length without its terminator.
            DWORD length = sizeof name;
            if (RegEnumKeyExA(open.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            names.emplace_back(name, length);
        }
        return names;
    }

    std::vector<std::string> value_names(RootKey root, const std::string& key, RegistryView view) const override {
        std::vector<std::string> names;
        OpenKey open(root, key, view);
        if (!open.get()) return names;
        for (DWORD index = 0;; ++index) {
            // The buffer matches the largest value name length the registry allows, plus the
            // terminator.
            char name[16384];
            DWORD length = sizeof name;
            if (RegEnumValueA(open.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            names.emplace_back(name, length);
        }
        return names;
    }
};

class WindowsShell : public Shell {
public:
    int run(const std::string& command) override {
        // Flushing first makes this process's buffered output appear before the child's.
        std::fflush(stdout);
        std::fflush(stderr);
        return std::system(command.c_str());
    }

    int run_program(const std::string& program, const std::vector<std::string>& arguments) override {
        std::fflush(stdout);
        std::fflush(stderr);
        std::string line = program_command_line(program, arguments);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        HANDLE handle = NULL;
        // The program is passed as the application name, so no search path is used; the command
        // line goes in a writable buffer because CreateProcessA may modify it.
        if (CreateProcessA(program.c_str(), &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
            // Only the process handle is needed to wait for the exit code.
            CloseHandle(process.hThread);
            handle = process.hProcess;
        } else if (GetLastError() == ERROR_ELEVATION_REQUIRED) {
            // A program whose manifest asks for administrator rights starts
            // only through the shell, which shows the consent prompt.
            std::string parameters;
            for (const std::string& argument : arguments) {
                parameters += (parameters.empty() ? "" : " ") + quote_argument(argument);
            }
            SHELLEXECUTEINFOA info = {};
            info.cbSize = sizeof info;
            // NOCLOSEPROCESS makes hProcess available for the wait; NOASYNC makes the launch
            // finish before ShellExecuteExA returns.
            info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
            info.lpVerb = "runas";
            info.lpFile = program.c_str();
            info.lpParameters = parameters.c_str();
            info.nShow = SW_SHOWNORMAL;
            if (ShellExecuteExA(&info)) handle = info.hProcess;
        }
        // -1 means nothing started; a failed exit code query yields 1.
        if (handle == NULL) return -1;
        WaitForSingleObject(handle, INFINITE);
        DWORD code = 1;
        if (!GetExitCodeProcess(handle, &code)) code = 1;
        CloseHandle(handle);
        return static_cast<int>(code);
    }

    std::optional<std::vector<std::string>> read_output(const std::string& command) override {
        std::fflush(stdout);
        // Only stdout is flushed here; the command's exit status is not returned, only its lines.
        std::FILE* pipe = _popen(command.c_str(), "r");
        if (!pipe) return std::nullopt;
        std::string content;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) content.append(buffer, got);
        _pclose(pipe);
        return split_lines(content);
    }
};

class WindowsFiles : public Files {
public:
    bool exists(const std::string& path) const override {
        // Any path whose attributes can be read counts, folders included.
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    bool is_directory(const std::string& path) const override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    std::optional<std::string> read_text(const std::string& path) const override {
        const std::optional<std::string> bytes = read_file_bytes(path);
        if (!bytes) return bytes;
        // Line ends read as CR LF become LF; write_text does the reverse.
        return crlf_to_lf(*bytes);
    }
    std::optional<std::string> read_binary(const std::string& path) const override { return read_file_bytes(path); }
    bool write_text(const std::string& path, const std::string& text) override {
        return write_file_bytes(path, lf_to_crlf(text));
    }
    bool write_binary(const std::string& path, const std::string& bytes) override { return write_file_bytes(path, bytes); }
    bool replace_file(const std::string& from, const std::string& to) override {
        // WRITE_THROUGH makes the call return only after the move reaches the disk.
        return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    bool remove_file(const std::string& path) override { return DeleteFileA(path.c_str()) != 0; }
    std::string host_path(const std::string& path) const override { return path; }
    std::optional<std::string> stamp(const std::string& path) const override { return file_stamp(path); }
};

class WindowsEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override {
        // The value is copied at once into a std::string.
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    bool set(const std::string& name, const std::string& value) override {
        // The C runtime's copy is what system() hands to cmd.exe.
        return _putenv_s(name.c_str(), value.c_str()) == 0;
    }
    char path_list_separator() const override { return ';'; }
    std::string windows_current_directory() const override {
        char path[MAX_PATH * 4];
        const DWORD length = GetCurrentDirectoryA(sizeof path, path);
        // A length of zero or one at least the buffer size means failure or a too-small buffer,
        // and "." is returned.
        if (length == 0 || length >= sizeof path) return ".";
        std::string text(path, length);
        // A trailing backslash is dropped, except in a drive root such as "C:\", which has length
        // 3.
        if (text.size() > 3 && text.back() == '\\') text.pop_back();
        return text;
    }
    std::string executable_dir() const override {
        const std::string path = executable_path();
        if (path.empty()) return ".\\";
        // Keeps the trailing separator; ".\\" is the result when the path is unknown.
        return path.substr(0, path.find_last_of("\\/") + 1);
    }
    std::string executable_path() const override {
        char path[MAX_PATH * 4];
        const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
        // A result equal to the buffer size means the path was truncated, so the empty string is
        // returned.
        if (length == 0 || length >= sizeof path) return "";
        return std::string(path, length);
    }
    void hide_console_window() override {
        // Nothing happens when no window of the console class is found.
        if (HWND window = FindWindowA("ConsoleWindowClass", nullptr)) ShowWindow(window, SW_HIDE);
    }
};

class WindowsUuids : public Uuids {
public:
    std::string create() override {
        UUID uuid;
        UuidCreate(&uuid);
        RPC_CSTR text = nullptr;
        // An empty string is returned when the conversion fails.
        if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text) return "";
        std::string result(reinterpret_cast<char*>(text));
        RpcStringFreeA(&text);
        for (char& c : result) {
            // Letters A to F are lower-cased, so any uppercase output from the runtime becomes
            // lowercase.
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    }
};

}  // namespace

// Gathers one Windows implementation of each host service into a NativeHost.
NativeHost make_native_host() {
    NativeHost native;
    native.registry = std::make_unique<WindowsRegistry>();
    native.shell = std::make_unique<WindowsShell>();
    native.files = std::make_unique<WindowsFiles>();
    native.environment = std::make_unique<WindowsEnvironment>();
    native.uuids = std::make_unique<WindowsUuids>();
    return native;
}

}  // namespace tarnwick::platform

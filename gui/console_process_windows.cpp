/*
 * Starts the console program through CreateProcessW with its standard output and standard error
 * both on the write end of an anonymous pipe, and returns the read end as a C stream. The command
 * line is converted from UTF-8 to UTF-16. The child's process and thread handles are closed at
 * once, since the caller only reads the output.
 */
#include "gui/console_process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty())
        return std::wstring();
    // The first call, with no buffer, returns the length needed in UTF-16 units; the second fills
    // a buffer of that length.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

}  // namespace

ConsoleStream run_console_tool(const std::string& command_line, ConsoleStartFailure& failure) {
    failure = ConsoleStartFailure::create_pipe;

    SECURITY_ATTRIBUTES inherit = {};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return nullptr;
    // Only the write end is meant for the child, so the read end is made non-inheritable before
    // CreateProcessW passes inheritable handles on.
    if (!SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0)) {
        CloseHandle(read_end);
        CloseHandle(write_end);
        return nullptr;
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process = {};
    std::wstring command = wide(command_line);
    // CreateProcessW may write to its command buffer, so it gets a writable, NUL-terminated copy.
    command.push_back(L'\0');
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    // The parent closes its copy of the write end whether or not the start succeeded, so end of
    // file comes once the child and its descendants close theirs.
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return nullptr;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    // From here the descriptor owns the handle; once _fdopen succeeds the stream owns both, and
    // StreamCloser's fclose releases them.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(read_end);
        failure = ConsoleStartFailure::create_stream;
        return nullptr;
    }
    // Binary: the lines keep their "\r\n", which the progress table matches.
    std::FILE* stream = _fdopen(fd, "rb");
    if (!stream) {
        // _close also releases the pipe handle, because the descriptor took it over.
        _close(fd);
        failure = ConsoleStartFailure::create_stream;
        return nullptr;
    }
    failure = ConsoleStartFailure::none;
    return ConsoleStream(stream);
}

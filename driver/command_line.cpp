#include "driver/command_line.h"

#include <cctype>
#include <cstring>
#include <optional>

#include "core/runner.h"

namespace tarnwick {

namespace {

// A value of this many characters or more ends the run with fatal 4009.
void check_length(Run& run, const char* value) {
    size_t length = 0;
    while (length < MAX_PATH_TEXT && value[length] != '\0') ++length;
    if (length == MAX_PATH_TEXT) {
        report_message(run.diag, msg::PATH_TOO_LONG, msg::PATH_TOO_LONG_TEXT, nullptr);
    }
}

// Every path ends up inside double quotes of a command line; a quote or a
// control character in it would end that quoting and smuggle in commands.
bool has_unsafe_path_character(const char* value) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value); *c; ++c) {
        if (*c == '"' || *c < 0x20 || *c == 0x7f) return true;
    }
    return false;
}

[[noreturn]] void usage_error(Run& run) { end_run(run.diag, EXIT_FAILURE); }

void check_path_value(Run& run, char option, const char* value) {
    check_length(run, value);
    if (has_unsafe_path_character(value)) {
        console_print(run.diag, "  Invalid character in path of option '%c' !\n", option);
        usage_error(run);
    }
}

// A size is a plain decimal number from 1 to MAX_SIZE_OPTION: it becomes an
// array bound and a copy length in the generated code of both processes, so
// a sign, a suffix, a zero or a value past the limit is refused rather than
// guessed at. Empty when the value is not such a number.
std::optional<int32_t> read_size(const char* value) {
    if (*value == '\0') return std::nullopt;
    int64_t number = 0;
    for (const char* c = value; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) return std::nullopt;
        number = number * 10 + (*c - '0');
        if (number > MAX_SIZE_OPTION) return std::nullopt;
    }
    if (number < 1) return std::nullopt;
    return static_cast<int32_t>(number);
}

int toolset_from_selector(const char* value) {
    static const char* const selectors[] = {"VS2010", "VS2012", "VS2013", "VS2015", "VS2017", "VS2019", "VS2022"};
    for (int i = 0; i < 7; ++i) {
        const char* a = value;
        const char* b = selectors[i];
        while (*a && *b && std::toupper(static_cast<unsigned char>(*a)) == *b) {
            ++a;
            ++b;
        }
        if (*a == '\0' && *b == '\0') return i + 1;
    }
    return 0;
}

// Splits at the last separator: a backslash, or a slash (legal on Windows and
// the only separator elsewhere), so the directory never lands in the names.
void derive_from_header_path(RunSettings& settings, bool dll_given, bool build_given) {
    const std::string& path = settings.header_path;
    const size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        settings.header_dir.clear();
        settings.header_file_name = path;
    } else {
        settings.header_dir = path.substr(0, separator + 1);
        settings.header_file_name = path.substr(separator + 1);
    }
    const size_t dot = settings.header_file_name.rfind('.');
    settings.base_name = dot == std::string::npos ? settings.header_file_name : settings.header_file_name.substr(0, dot);
    if (!dll_given) settings.dll_path = settings.header_dir + settings.base_name + ".dll";
    if (!build_given) settings.build_dir = settings.header_dir;
    if (settings.output_dir.empty()) settings.output_dir = settings.header_dir;
}

// The server runs in whatever folder COM starts it in, so a log path
// relative to the folder of this run is made absolute now. A path with a
// drive, a UNC path or one from the root stays as written.
std::string absolute_log_path(const std::string& path, const std::string& current_dir) {
    const bool has_drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (path.empty() || has_drive || path[0] == '\\' || path[0] == '/') return path;
    return current_dir + "\\" + path;
}

bool takes_value(char letter) {
    return letter != '\0' && std::strchr("BCDLOTU", letter) != nullptr;
}

}  // namespace

void print_banner(Diagnostics& diag) {
    console_print(diag, "Orvane Tarnwick V %s - makes a Windows DLL usable from programs of the other bitness\n",
                  TARNWICK_VERSION);
    console_print(diag, "Generates a COM server, a wrapper DLL and proxy/stub DLLs from the DLL's C header\n");
}

void print_help_page(Diagnostics& diag) {
    console_print(diag, "Help:\n");
    console_print(diag, "tarnwick { (-|/)<option> } <path and name of dll header file>  \n");
    console_print(diag, "options:\n");
    console_print(diag, "  H,?          - this Help page \n");
    console_print(diag, "  V            - Verbose mode, echo all invocations of external tools \n");
    console_print(diag, "  O=<path>     - Output path for products \n");
    console_print(diag, "  B=<path>     - Build path for intermediates \n");
    console_print(diag, "  D=<path>     - explicit Dll file path and name, necessary if header file name \n");
    console_print(diag, "                 different from dll file name or in different folder \n");
    console_print(diag, "  L=<path>     - Log file path and name for the wrapping process \n");
    console_print(diag,
                  "  T=<toolset>  - manually select Tool set (either VS2010, VS2012, VS2013, VS2015, VS2017 or "
                  "VS2019) \n");
    console_print(diag, "  I            - generate Idl file only for manual modifications \n");
    console_print(diag, "  E            - generate products from Existing idl file \n");
    console_print(diag, "  X            - eXchange wrapping direction from 32 -> 64 to 64 -> 32 bit \n");
    console_print(diag, "  R            - Register products after building (admin rights needed) \n");
    console_print(diag, "  A            - Activate logging directly (only together with option R) \n");
    console_print(diag, "  P            - build an installation package \n");
    console_print(diag, "  S            - build wrapper as single threaded apartment \n");
    console_print(diag, "  C=<size>     - set the maximal size for Character strings (default 1024) \n");
    console_print(diag, "  U=<size>     - set the maximal size for data bUffers (default 1024) \n");
}

// "-x" and "/x" are options. An absolute POSIX path also starts with '/': it
// is told apart by a further '/' before any value separator ("/tmp/a.h" is a
// path, "/O=C:/out" an option).
static bool is_option(const char* argument) {
    if (argument[0] == '-') return true;
    if (argument[0] != '/') return false;
    const size_t name_end = std::strcspn(argument + 1, ":=") + 1;
    return std::memchr(argument + 1, '/', name_end - 1) == nullptr;
}

void parse_command_line(Run& run, int argc, const char* const* argv) {
    RunSettings& settings = run.settings;
    bool header_seen = false;
    bool dll_given = false;
    bool build_given = false;

    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!is_option(argument)) {
            if (header_seen) {
                console_print(run.diag, "  Too many comand line parameters !\n");
                usage_error(run);
            }
            check_length(run, argument);
            if (has_unsafe_path_character(argument)) {
                console_print(run.diag, "  Invalid character in path of header file !\n");
                usage_error(run);
            }
            header_seen = true;
            settings.header_path = argument;
            derive_from_header_path(settings, dll_given, build_given);
            continue;
        }

        const char typed = argument[1];
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)));
        const char* value = nullptr;
        if (takes_value(letter)) {
            if (argument[2] != ':' && argument[2] != '=') {
                console_print(run.diag, "  Missing value for option '%c' !\n", typed);
                usage_error(run);
            }
            value = argument + 3;
        }

        switch (letter) {
        case 'H':
        case '?':
            print_banner(run.diag);
            print_help_page(run.diag);
            end_run(run.diag, EXIT_OK);
        case 'V':
            settings.option_flags |= OPTION_VERBOSE;
            break;
        case 'O':
            check_path_value(run, typed, value);
            settings.output_dir = value;
            break;
        case 'B':
            check_path_value(run, typed, value);
            settings.build_dir = value;
            build_given = true;
            break;
        case 'D':
            check_path_value(run, typed, value);
            settings.dll_path = value;
            dll_given = true;
            break;
        case 'L':
            check_path_value(run, typed, value);
            settings.log_path = absolute_log_path(value, run.host.environment.windows_current_directory());
            // The doubled path must still fit a path field of the generated code.
            if (!escape_backslashes(settings.log_path)) {
                report_message(run.diag, msg::PATH_TOO_LONG, msg::PATH_TOO_LONG_TEXT, nullptr);
            }
            settings.logging_enabled = true;
            break;
        case 'T': {
            const int toolset = toolset_from_selector(value);
            if (toolset == 0) {
                console_print(run.diag,
                              "  Invalid tool set, use selector VS2010, VS2012, VS2013, VS2015 or VS2017!\n");
                usage_error(run);
            }
            settings.toolset = toolset;
            break;
        }
        case 'I':
            settings.idl_only = true;
            break;
        case 'E':
            settings.use_existing_idl = true;
            break;
        case 'X':
            settings.reverse_direction = true;
            break;
        case 'R':
            settings.register_products = true;
            break;
        case 'A':
            settings.activate_logging = true;
            break;
        case 'P':
            settings.build_package = true;
            break;
        case 'S':
            settings.option_flags |= OPTION_SINGLE_THREADED;
            break;
        case 'C':
        case 'U': {
            check_length(run, value);
            const std::optional<int32_t> size = read_size(value);
            if (!size) {
                console_print(run.diag, "  Invalid size for option '%c', use a number from 1 to %d !\n", typed,
                              static_cast<int>(MAX_SIZE_OPTION));
                usage_error(run);
            }
            (letter == 'C' ? settings.max_string_size : settings.max_buffer_size) = *size;
            break;
        }
        case 'M':
            run.host.environment.hide_console_window();
            break;
        default:
            console_print(run.diag, "  Unknown command line option '%c' !\n", typed);
            usage_error(run);
        }
    }

    if (!header_seen) {
        console_print(run.diag, "  Not enough command line parameters !\n");
        usage_error(run);
    }
}

}  // namespace tarnwick

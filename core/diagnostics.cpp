/*
 * Prints numbered diagnostics to the stream in Diagnostics, counts them by kind, and ends a run by
 * throwing RunEnded after a flush. A code's thousands digit picks its kind: info, warning and
 * error get a header, with file, line and column when a location is given. Fatal messages, and any
 * report that leaves more than MAX_ERRORS errors, end the run.
 */
#include "core/diagnostics.h"

#include <cstdarg>

namespace tarnwick {

namespace {

// Gives "-" for a zero or negative index, a missing file_name callback, or a null name from it.
const char* location_file_name(const Diagnostics& diag, int32_t file_index) {
    if (file_index <= 0 || !diag.file_name) return "-";
    const char* name = diag.file_name(file_index);
    return name ? name : "-";
}

void print_header(Diagnostics& diag, int severity, int32_t code, const SourceLocation* location) {
    // Indexed by severity minus one, so only severities 1 to 3 may reach here.
    static const char* const without_location[] = {"Info I%04d: ", "Warning W%04d: ", "Error E%04d "};
    static const char* const with_location[] = {"Info I%04d in file %s at line %d, column %d: ",
                                                "Warning W%04d in file %s at line %d, column %d: ",
                                                "Error E%04d in file %s at line %d, column %d: "};
    if (location) {
        std::fprintf(diag.out, with_location[severity - 1], static_cast<int>(code),
                     location_file_name(diag, location->file_index), static_cast<int>(location->first_line),
                     static_cast<int>(location->first_column));
    } else {
        std::fprintf(diag.out, without_location[severity - 1], static_cast<int>(code));
    }
}

}  // namespace

void end_run(Diagnostics& diag, int exit_code) {
    std::fflush(diag.out);
    // The flush comes first so nothing stays buffered once the exception unwinds the run.
    throw RunEnded{exit_code};
}

void report_message(Diagnostics& diag, int32_t code, const char* text, const SourceLocation* location, ...) {
    if (code == 0 || text == nullptr) return;
    // For example 3012 gives 3, an error printed as E3012; codes below 1000 or from 5000 up print
    // nothing.
    const int severity = code / 1000;
    va_list args;
    va_start(args, location);
    switch (severity) {
    case 1:
    case 2:
    case 3:
        print_header(diag, severity, code, location);
        std::vfprintf(diag.out, text, args);
        std::fputs("\n", diag.out);
        std::fflush(diag.out);
        if (severity == 1) ++diag.info_count;
        if (severity == 2) ++diag.warning_count;
        if (severity == 3) ++diag.error_count;
        break;
    case 4:
        std::fprintf(diag.out, "Fatal F%04d: ", static_cast<int>(code));
        std::vfprintf(diag.out, text, args);
        std::fputs(", exiting program!\n", diag.out);
        std::fflush(diag.out);
        std::fputs("Wrapper Error", diag.out);
        // Done here because the throw skips the va_end below.
        va_end(args);
        end_run(diag, EXIT_FATAL);
    default:
        break;
    }
    va_end(args);
    if (diag.error_count > MAX_ERRORS) {
        std::fputs("Too many errors, exiting program!\n", diag.out);
        std::fputs("Wrapper Error", diag.out);
        end_run(diag, EXIT_TOO_MANY_ERRORS);
    }
}

// Unlike report_message, adds no header and counts or flushes nothing.
void console_print(Diagnostics& diag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(diag.out, format, args);
    va_end(args);
}

}  // namespace tarnwick

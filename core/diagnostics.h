// Numbered messages, plain console output, counters and exit codes.
//
// Every line the console program prints goes through report_message or
// console_print. A fatal message (and the error limit) ends the run by
// throwing RunEnded, which only main() and tests catch, so that nothing after
// the report runs and any stage can be driven in-process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace tarnwick {

// Exit codes. EXIT_FAILURE (1) is the C library's own macro.
constexpr int EXIT_OK = 0;
static_assert(EXIT_FAILURE == 1, "the failure exit code is 1");
constexpr int EXIT_SCANNER_FAILURE = 2;
constexpr int EXIT_TOO_MANY_ERRORS = 3;
constexpr int EXIT_FATAL = 4;

constexpr int MAX_ERRORS = 100;

// Position of a construct in the preprocessed input; the reporter reads
// first_line, first_column and file_index.
struct SourceLocation {
    int32_t first_line = 0;
    int32_t first_column = 0;
    int32_t last_line = 0;
    int32_t last_column = 0;
    int32_t file_index = 0;
};

// Thrown to end the run with an exit code after its last output was written.
struct RunEnded {
    int exit_code;
};

// Message numbers and their fixed texts.
namespace msg {
constexpr int STARTING_PREPROCESSOR = 1100;
constexpr int STARTING_IDL = 1101;
constexpr int STARTING_STUB = 1102;
constexpr int STARTING_EXE = 1103;
constexpr int STARTING_PROXY = 1104;
constexpr int STARTING_DLL = 1105;
constexpr int COPYING_PRODUCTS = 1106;
constexpr int STARTING_BATCH_FILES = 1108;
constexpr int STARTING_PACKAGE = 1109;
constexpr int OWN_MARSHALING_UNION = 2401;
constexpr int OWN_MARSHALING_BITFIELD = 2402;
constexpr int PARAMETER_NAMED = 2403;
constexpr int VOID_POINTER_HANDLE = 2404;
constexpr int CANNOT_CROSS = 2405;
constexpr int FUNCTION_POINTER_MEMBERS = 2406;
constexpr int BUFFER_WITHOUT_LENGTH = 2407;
constexpr int DLL_NOT_FOUND = 2408;
constexpr int PARAMETER_RENAMED = 2409;
constexpr int NOT_EXPORTED = 2410;
constexpr int ILLEGAL_INTEGER_CONSTANT = 3101;
constexpr int ILLEGAL_CHARACTER_CONSTANT = 3102;
constexpr int ILLEGAL_FLOAT_CONSTANT = 3103;
constexpr int ILLEGAL_STRING = 3104;
constexpr int ILLEGAL_CHARACTER = 3105;
constexpr int SYNTAX_ERROR = 3201;
constexpr int QUALIFIER_TWICE = 3202;
constexpr int STORAGE_CLASS_TWICE = 3203;
constexpr int ILLEGAL_TYPE_COMBINATION = 3204;
constexpr int TAG_REDEFINED = 3205;
constexpr int IDENTIFIER_REDEFINED = 3206;
constexpr int LABEL_REDEFINED = 3207;
constexpr int DECLARATOR_MISSING = 3345;
constexpr int ALIGNMENT_FAILED = 3921;
constexpr int ARRAY_SIZE_NECESSARY = 3922;
constexpr int STRUCT_CONTAINS_ITSELF = 3923;
constexpr int ARRAY_TOO_LARGE = 3924;
constexpr int STRUCT_TOO_LARGE = 3925;
constexpr int OUT_OF_MEMORY = 4001;
constexpr int TOO_MANY_SCOPES = 4002;
constexpr int NO_MORE_SCOPE = 4004;
constexpr int TOO_MANY_FILES = 4006;
constexpr int CANNOT_OPEN_FILE = 4008;
constexpr int PATH_TOO_LONG = 4009;
constexpr int PREPROCESSING_FAILED = 4010;
constexpr int BUILDING_IDL_FAILED = 4011;
constexpr int BUILDING_STUB_FAILED = 4012;
constexpr int BUILDING_EXE_FAILED = 4013;
constexpr int BUILDING_PROXY_FAILED = 4014;
constexpr int BUILDING_DLL_FAILED = 4015;
constexpr int NO_WRITE_ACCESS_BUILD = 4016;
constexpr int NO_WRITE_ACCESS_OUTPUT = 4017;
constexpr int COPYING_PRODUCT_FAILED = 4018;
constexpr int REGISTRATION_FAILED = 4019;
constexpr int EXPRESSION_TOO_DEEP = 4030;

inline constexpr const char* STARTING_PREPROCESSOR_TEXT = "Starting preprocessor";
inline constexpr const char* STARTING_IDL_TEXT = "Starting idl file generation";
inline constexpr const char* STARTING_STUB_TEXT = "Starting stub.dll generation";
inline constexpr const char* STARTING_EXE_TEXT = "Starting exe generation";
inline constexpr const char* STARTING_PROXY_TEXT = "Starting proxy.dll generation";
inline constexpr const char* STARTING_DLL_TEXT = "Starting dll generation";
inline constexpr const char* COPYING_PRODUCTS_TEXT = "Coping the products to output path";
inline constexpr const char* STARTING_BATCH_FILES_TEXT = "Starting generation of reg and unreg batch file";
inline constexpr const char* STARTING_PACKAGE_TEXT = "Starting generation of build package";
inline constexpr const char* OWN_MARSHALING_UNION_TEXT = "Using own marshaling for union, no pointers supported";
inline constexpr const char* OWN_MARSHALING_BITFIELD_TEXT = "Using own marshaling for bitfield";
inline constexpr const char* PARAMETER_NAMED_TEXT = "Parameter %d of function '%s' has no name, using '%s'";
inline constexpr const char* PARAMETER_RENAMED_TEXT =
    "Parameter %d of function '%s' is named '%s', a word the generated code cannot use, using '%s'";
inline constexpr const char* DLL_NOT_FOUND_TEXT = "Dll \"%s\" not found, the exe is built without export ordinals";
inline constexpr const char* NOT_EXPORTED_TEXT = "Function %s is not exported by the DLL; it is left out";
inline constexpr const char* VOID_POINTER_HANDLE_TEXT =
    "Function %s passes a void pointer as a handle; a buffer without a size would not cross";
inline constexpr const char* CANNOT_CROSS_TEXT = "Function %s is not forwarded (%s); its export only fails";
inline constexpr const char* FUNCTION_POINTER_MEMBERS_TEXT =
    "Function pointers in structure %s cross as pointer-sized integers";
inline constexpr const char* BUFFER_WITHOUT_LENGTH_TEXT =
    "No length for buffer %s of function %s, marshaling %d elements";
inline constexpr const char* ILLEGAL_INTEGER_CONSTANT_TEXT = "illegal integer constant";
inline constexpr const char* ILLEGAL_CHARACTER_CONSTANT_TEXT = "illegal character constant";
inline constexpr const char* ILLEGAL_FLOAT_CONSTANT_TEXT = "illegal float constant";
inline constexpr const char* ILLEGAL_STRING_TEXT = "illegal character string";
inline constexpr const char* ILLEGAL_CHARACTER_TEXT = "illegal character";
inline constexpr const char* SYNTAX_ERROR_TEXT = "syntax error";
inline constexpr const char* MEMORY_EXHAUSTED_TEXT = "memory exhausted";
inline constexpr const char* QUALIFIER_TWICE_TEXT = "same type qualifier given twice";
inline constexpr const char* STORAGE_CLASS_TWICE_TEXT = "storage class already given";
inline constexpr const char* ILLEGAL_TYPE_COMBINATION_TEXT = "illegal type specifier combination (e.g. long short)";
inline constexpr const char* TAG_REDEFINED_TEXT = "struct/union/enum tag already defined in this scope";
inline constexpr const char* IDENTIFIER_REDEFINED_TEXT = "identifier already defined in this scope";
inline constexpr const char* LABEL_REDEFINED_TEXT = "label already defined in this function";
inline constexpr const char* DECLARATOR_MISSING_TEXT = "declarator missing in declaration";
inline constexpr const char* ALIGNMENT_FAILED_TEXT = "alignment failed";
inline constexpr const char* ARRAY_SIZE_NECESSARY_TEXT = "array size necessary";
inline constexpr const char* STRUCT_CONTAINS_ITSELF_TEXT = "struct/union contains itself";
inline constexpr const char* ARRAY_TOO_LARGE_TEXT = "array too large (more than 2147483647 elements or bytes)";
inline constexpr const char* STRUCT_TOO_LARGE_TEXT = "struct/union too large (more than 2147483647 bytes)";
inline constexpr const char* OUT_OF_MEMORY_TEXT = "out of memory";
inline constexpr const char* TOO_MANY_SCOPES_TEXT = "too many nested scopes";
inline constexpr const char* NO_MORE_SCOPE_TEXT = "no more scope";
inline constexpr const char* TOO_MANY_FILES_TEXT = "too many files";
inline constexpr const char* CANNOT_OPEN_FILE_TEXT = "Can not open file";
inline constexpr const char* PATH_TOO_LONG_TEXT = "Max path is 512 characters";
inline constexpr const char* PREPROCESSING_FAILED_TEXT = "Preprocessing headerfile failed";
inline constexpr const char* BUILDING_IDL_FAILED_TEXT = "Building IDL failed";
inline constexpr const char* BUILDING_STUB_FAILED_TEXT = "Building Stubdll failed";
inline constexpr const char* BUILDING_EXE_FAILED_TEXT = "Building Exe failed";
inline constexpr const char* BUILDING_PROXY_FAILED_TEXT = "Building Proxydll failed";
inline constexpr const char* BUILDING_DLL_FAILED_TEXT = "Building DLL failed";
inline constexpr const char* NO_WRITE_ACCESS_BUILD_TEXT = "No write access buildpath";
inline constexpr const char* NO_WRITE_ACCESS_OUTPUT_TEXT = "No write access outputpath";
inline constexpr const char* COPYING_PRODUCT_FAILED_TEXT = "Copying product \"%s\" failed";
inline constexpr const char* REGISTRATION_FAILED_TEXT = "Registering products failed with exit code %d";
inline constexpr const char* EXPRESSION_TOO_DEEP_TEXT = "expression nested too deeply (at most 1000 levels)";
}  // namespace msg

// The reporter's state for one run: where output goes, the three counters and
// how a file index turns into a name (set by the front end; null or an
// unknown index prints "-").
struct Diagnostics {
    std::FILE* out = stdout;
    int32_t error_count = 0;
    int32_t warning_count = 0;
    int32_t info_count = 0;
    std::function<const char*(int32_t file_index)> file_name;
};

// Reports numbered message `code`. `text` is a printf format; a composed
// text that may contain '%' must be passed as the argument of "%s".
// Does not return for fatal codes or when the error limit is passed.
void report_message(Diagnostics& diag, int32_t code, const char* text,
                     const SourceLocation* location, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 5)))
#endif
    ;

// Plain printf-style output, no line end added, no flush.
void console_print(Diagnostics& diag, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Ends the run: flushes the output and throws RunEnded.
[[noreturn]] void end_run(Diagnostics& diag, int exit_code);

}  // namespace tarnwick

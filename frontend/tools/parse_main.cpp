// tarnwick-parse: runs the header front end alone on a preprocessed file.
// Prints the front end's messages, the result line when errors were found,
// and the declared functions in declaration order.
//
//   tarnwick-parse [-q] FILE.i
//
// -q leaves out the function list (for timing). Exit codes are those of the
// console program: 0 parsed without errors, 1 syntax or declaration errors,
// 2 scanner input failure, 3 too many errors, 4 fatal.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "frontend/frontend.h"

using namespace tarnwick;

namespace {

int run(int argc, char** argv, Diagnostics& diag) {
    bool quiet = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-q") == 0) {
            quiet = true;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: tarnwick-parse [-q] FILE.i\n");
        return EXIT_FAILURE;
    }
    RunSettings settings;
    FrontEnd fe(diag, settings);
    start_front_end(fe, path);
    std::FILE* input = std::fopen(path, "rb");
    if (!input) {
        console_print(diag, "  Can't open file \"%s\" !\n", path);
        return EXIT_FAILURE;
    }
    int result = parse_input(fe, input);
    std::fclose(input);
    if (result != 0) return EXIT_FAILURE;
    make_root_node(fe);
    if (diag.error_count > 0) {
        console_print(diag, "Result: %d error, %d warning and %d info messages.\n", diag.error_count,
                      diag.warning_count, diag.info_count);
        return EXIT_FAILURE;
    }
    if (!quiet) {
        console_print(diag, "Functions: %d\n", static_cast<int>(fe.function_count()));
        for (SyntaxNode* cell : fe.function_table) {
            SyntaxNode* declarator = declarator_of(cell);
            const char* file = file_name(fe, declarator->loc.file_index);
            console_print(diag, "  %s (%s:%d)\n", declarator_name(declarator), file ? file : "-",
                          static_cast<int>(declarator->loc.first_line));
        }
    }
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    Diagnostics diag;
    int code;
    try {
        code = run(argc, argv, diag);
    } catch (const RunEnded& ended) {
        code = ended.exit_code;
    }
    std::fflush(stdout);
    return code;
}

#include <cstdio>

#include "driver/diagnostics.h"

int main() {
    tarnwick::Diagnostics diag;
    tarnwick::console_print(diag, "  Not enough command line parameters !\n");
    std::fflush(stdout);
    return EXIT_FAILURE;
}

// The command line: options, derived paths and names, banner and help page.
#pragma once

#include "core/run.h"

namespace tarnwick {

// Fills run.settings from the arguments. Returns with a header named, or ends
// the run (help page: EXIT_OK; usage error: EXIT_FAILURE; over-long value:
// fatal 4009).
void parse_command_line(Run& run, int argc, const char* const* argv);

void print_banner(Diagnostics& diag);
void print_help_page(Diagnostics& diag);

}  // namespace tarnwick

// One job from the header to the products.
#pragma once

#include "driver/run.h"

namespace tarnwick {

// Runs every stage after the command line has been read; always ends the run
// (throws RunEnded with the run's exit code).
[[noreturn]] void run_pipeline(Run& run);

}  // namespace tarnwick

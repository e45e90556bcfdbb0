#include "driver/pipeline.h"

namespace tarnwick {

void run_pipeline(Run& run) {
    console_print(run.diag, "  The build pipeline is not available yet.\n");
    end_run(run.diag, EXIT_FAILURE);
}

}  // namespace tarnwick

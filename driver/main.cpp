/*
 * Builds the native host and one Run, then parses the command line and runs the pipeline; the
 * pipeline always ends by throwing RunEnded, whose exit code main returns after flushing output.
 */
#include <cstdio>

#include "core/run.h"
#include "driver/command_line.h"
#include "driver/pipeline.h"

int main(int argc, char** argv) {
    tarnwick::platform::NativeHost native = tarnwick::platform::make_native_host();
    tarnwick::Run run(native.host());
    try {
        tarnwick::parse_command_line(run, argc, argv);
        tarnwick::run_pipeline(run);
    } catch (const tarnwick::RunEnded& ended) {
        std::fflush(run.diag.out);
        std::fflush(stdout);
        std::fflush(stderr);
        return ended.exit_code;
    }
}

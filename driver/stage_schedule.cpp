#include "driver/stage_schedule.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick {

bool sequential_requested(const Run& run) {
    const std::optional<std::string> value = run.host.environment.get("TARNWICK_SEQUENTIAL");
    return value && !value->empty() && *value != "0";
}

namespace {

// How the side chain ended and what its messages added to the counters,
// handed back from the copy of the process as one line of text.
struct SideOutcome {
    int exit_code = -1;  // -1: the chain returned
    int32_t errors = 0;
    int32_t warnings = 0;
    int32_t infos = 0;
};

std::string outcome_text(const SideOutcome& outcome) {
    return std::to_string(outcome.exit_code) + " " + std::to_string(outcome.errors) + " " +
           std::to_string(outcome.warnings) + " " + std::to_string(outcome.infos);
}

SideOutcome outcome_of(const std::string& text) {
    SideOutcome outcome;
    int exit_code = -1, errors = 0, warnings = 0, infos = 0;
    if (std::sscanf(text.c_str(), "%d %d %d %d", &exit_code, &errors, &warnings, &infos) == 4) {
        outcome = SideOutcome{exit_code, errors, warnings, infos};
    }
    return outcome;
}

}  // namespace

void run_side_by_side(Run& run, const std::function<void(Run&)>& first, const std::function<void(Run&)>& second) {
    std::unique_ptr<platform::SideJob> job;
    if (!sequential_requested(run)) {
        std::fflush(run.diag.out);
        job = run.host.shell.start_side_job(run.diag.out, [&run, &second](std::FILE* out) {
            // The chain works on its own records: its counters go back as
            // differences, and a host that runs the job in this process must
            // not see them change under it.
            Run side = run;
            side.diag.out = out;
            SideOutcome outcome;
            try {
                second(side);
            } catch (const RunEnded& ended) {
                outcome.exit_code = ended.exit_code;
            }
            std::fflush(out);
            outcome.errors = side.diag.error_count - run.diag.error_count;
            outcome.warnings = side.diag.warning_count - run.diag.warning_count;
            outcome.infos = side.diag.info_count - run.diag.info_count;
            return outcome_text(outcome);
        });
    }
    if (!job) {
        first(run);
        second(run);
        return;
    }
    // Should `first` end the run, the job is stopped and its output dropped
    // as the job goes out of scope: the sequential run would not have got
    // that far.
    first(run);
    const SideOutcome outcome = outcome_of(job->finish());
    run.diag.error_count += outcome.errors;
    run.diag.warning_count += outcome.warnings;
    run.diag.info_count += outcome.infos;
    if (outcome.exit_code >= 0) end_run(run.diag, outcome.exit_code);
}

}  // namespace tarnwick

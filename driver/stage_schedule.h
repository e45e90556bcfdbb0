// Two chains of stages at once, shown as if one had run after the other.
#pragma once

#include <functional>

#include "core/run.h"

namespace tarnwick {

// Runs `first` and `second` side by side where the host can (a copy of the
// process for `second`, Shell::start_side_job), one after the other
// otherwise and with TARNWICK_SEQUENTIAL set. Either way the output is that
// of `first` followed by that of `second`, and the run ends as the
// sequential run would: when `first` ends it, `second`'s output is dropped;
// when `second` ends it, after `first`'s output and its own. The counters
// of `second`'s messages join the run's. `second` must not depend on
// anything `first` does, and nothing later may depend on a change
// `second` makes to the run's records (only its files and output survive).
void run_side_by_side(Run& run, const std::function<void(Run&)>& first, const std::function<void(Run&)>& second);

// TARNWICK_SEQUENTIAL asks for one stage and one compiler at a time, and no
// cache, as every wrap went before the stages overlapped.
bool sequential_requested(const Run& run);

}  // namespace tarnwick

// The crossing report: every function of the header in header order,
// whether it crosses the process boundary (and the warning that says why
// not), and how its result and each parameter travel. A summary at the top
// counts the functions that cross and the others by reason, in the words of
// the W2405 lines without the parameter's name.
//
// NAME_crossing.txt is for terminals and diffs; its first line is the
// title and its second "N of M functions cross", which TarnwickGui reads
// for its status line, followed by one "  K: reason" line per reason.
// NAME_crossing.html says the same on one page that needs no other file.
#pragma once

#include <string>

#include "core/run.h"
#include "model/api_model.h"

namespace tarnwick {

struct CrossingReportTexts {
    std::string text;
    std::string page;
};

CrossingReportTexts crossing_report(const Run& run, const ApiModel& model);

}  // namespace tarnwick

// The report's pictures, each drawn once and written as PNG and SVG (Cairo).
//   time-<policy>.png  the hand and the coins on the field over time (a policy
//                      named twice gets time-<policy>-2.png, ...)
//   payout.png         payout by source, stacked bars per policy
//   slot.png           slot outcomes observed against the lottery
//   ratio.png          the payout ratio of every run, per policy
#pragma once

#include <string>
#include <vector>

#include "report.h"

namespace kovalmi::report {

// Writes the pictures into `dir` (created if missing), each a new file that
// takes its name when complete; false with `error`. `written` receives the
// files written.
bool writePlots(const Report& report, const std::string& dir, std::vector<std::string>& written,
                std::string& error);

// The names of the files writePlots writes for these policies (the report's
// policies in their order), so that they can be checked before any run.
std::vector<std::string> plotFileNames(const std::vector<Policy>& policies);

}  // namespace kovalmi::report

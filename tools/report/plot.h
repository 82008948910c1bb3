// The report's pictures, each drawn once and written as PNG and SVG (Cairo).
//   time-<policy>.png  the hand and the coins on the field over time
//   payout.png         payout by source, stacked bars per policy
//   slot.png           slot outcomes observed against the lottery
//   ratio.png          the payout ratio of every run, per policy
#pragma once

#include <string>
#include <vector>

#include "report.h"

namespace kovalmi::report {

// Writes the pictures into `dir` (created if missing); false with `error`.
// `written` receives the files written.
bool writePlots(const Report& report, const std::string& dir, std::vector<std::string>& written,
                std::string& error);

}  // namespace kovalmi::report

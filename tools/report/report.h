// A whole report: every run of every policy, the totals and spreads over
// runs, and its two written forms (terminal text and JSON).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure.h"
#include "policy.h"
#include "stats.h"

namespace kovalmi::report {

struct PolicyReport {
  Policy policy;
  std::vector<RunResult> runs;  // in seed order
  RunResult total;              // counters summed over the runs
};

struct Report {
  int64_t loopFrames = 0;  // per run, as the game's --frames
  std::string start;       // "factory" or the save's path
  std::vector<PolicyReport> policies;
};

// A payout source: its name and coins of a run.
struct Source {
  const char* key;    // JSON name
  const char* label;  // for people
  int64_t (*coins)(const RunResult&);
};
// Back to the hand (these make the payout ratio), then the awards the
// dispenser was given, then the free refills.
const std::vector<Source>& handSources();
const std::vector<Source>& awardSources();
int64_t refillCoinsOf(const RunResult& r);

void addInto(RunResult& total, const RunResult& run);
double ratio(int64_t coins, int64_t launched);
// Payout ratio of each run (coins back to the hand per coin launched).
std::vector<double> payoutRatios(const PolicyReport& p);
std::vector<double> lotteryProbabilities();
ChiSquare lotteryTest(const RunResult& total);

std::string summaryText(const Report& report);
std::string jsonText(const Report& report);

}  // namespace kovalmi::report

// The report's numbers from its runs: totals, ratios and spreads, the
// lottery test, the summary text and the JSON.
//
// Sections, in order:
// - formatting: printf into a string, grouped digits, JSON numbers
// - sources: the hand's and the dispenser's sources of coins
// - totals: addInto, ratios, the lottery's chi-square test
// - spreads over runs: per-run values, the first refill
// - summaryText: the text on standard output
// - JSON: the writer, the counts of a run, jsonText
#include "report.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "files/printable.h"

namespace kovalmi::report {
namespace {

constexpr double kFramesPerMinute = 1200.0;  // 50 ms a frame
// Both tables are indexed like RunResult::outcomes and kLotteryDraws, with "lose" first. The three
// orders must change together, or counts appear under the wrong name.
const char* const kOutcomeNames[kOutcomes] = {"lose",     "80 coins", "50 coins",
                                              "30 coins", "20 coins", "10 coins",
                                              "3 coins",  "bonus",    "special coin"};
const char* const kOutcomeKeys[kOutcomes] = {"lose", "80", "50",    "30",     "20",
                                             "10",   "3",  "bonus", "special"};

// The attribute lets the compiler check the arguments against the format string, which a plain
// variadic function would not get.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // One call yields at most 511 characters; vsnprintf cuts longer text and still ends it with a
  // zero. Long output is therefore built from several calls.
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// 1234567 -> "1,234,567".
std::string grouped(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: for 1234567 that
    // is before i = 1, with six left, and before i = 4, with three left.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[static_cast<std::size_t>(i)];
  }
  return value < 0 ? "-" + out : out;
}

std::string minutes(double frames) { return format("%.1f min", frames / kFramesPerMinute); }

// JSON numbers: integers as they are, fractions with enough digits to be exact
// enough and the same on every run.
std::string num(double v) {
  // JSON has no NaN or infinity, so a ratio without launched coins comes out as null.
  if (!std::isfinite(v)) return "null";
  return format("%.9g", v);
}

}  // namespace

// Built on first use and kept for the whole program. The key names the source in the JSON and the
// label names its row in the summary, so a source added here shows up in both.
const std::vector<Source>& handSources() {
  static const std::vector<Source> sources = {
      {"tray", "tray returns", [](const RunResult& r) { return r.trayReturns; }},
      {"pocket", "pocket catches", [](const RunResult& r) { return r.pocketCatches; }},
      {"bonusPocketExtra", "bonus pocket extra (+5 a catch)",
       [](const RunResult& r) { return r.bonusPocketExtra; }},
  };
  return sources;
}

// slotCoins has no entry for "lose", so its index is one below that of outcomes: slotCoins[0]
// belongs to outcomes[1], the 80 coins. summaryText looks for the key "debugKeys" by its text, so
// renaming that key would bring back its empty row.
const std::vector<Source>& awardSources() {
  static const std::vector<Source> sources = {
      {"slot80", "slot win 80", [](const RunResult& r) { return r.slotCoins[0]; }},
      {"slot50", "slot win 50", [](const RunResult& r) { return r.slotCoins[1]; }},
      {"slot30", "slot win 30", [](const RunResult& r) { return r.slotCoins[2]; }},
      {"slot20", "slot win 20", [](const RunResult& r) { return r.slotCoins[3]; }},
      {"slot10", "slot win 10", [](const RunResult& r) { return r.slotCoins[4]; }},
      {"slot3", "slot win 3", [](const RunResult& r) { return r.slotCoins[5]; }},
      {"bonusPrizes", "bonus-game prizes", [](const RunResult& r) { return r.bonusCoins; }},
      {"queueAwards", "special-coin awards", [](const RunResult& r) { return r.queueCoins; }},
      {"starJackpot", "star jackpot", [](const RunResult& r) { return r.jackpotCoins; }},
      {"debugKeys", "debug keys F1/F4/F6", [](const RunResult& r) { return r.debugCoins; }},
  };
  return sources;
}

int64_t refillCoinsOf(const RunResult& r) { return r.refillCoins; }

// Adds the counts of r to t. Values that belong to a single run, such as the seed, the hand and
// field at start and end, the first refill and the samples, are not carried over, so they mean
// nothing in a total. A new counter must be added here too, or the totals will miss it.
void addInto(RunResult& t, const RunResult& r) {
  t.frames += r.frames;
  t.launched += r.launched;
  t.returned += r.returned;
  t.trayReturns += r.trayReturns;
  t.pocketCatches += r.pocketCatches;
  t.bonusPocketExtra += r.bonusPocketExtra;
  t.lost += r.lost;
  t.lostSpecial += r.lostSpecial;
  for (int k = 0; k < 5; ++k) t.specialToTray[k] += r.specialToTray[k];
  t.dispensed += r.dispensed;
  t.spins += r.spins;
  for (int k = 0; k < kOutcomes; ++k) t.outcomes[k] += r.outcomes[k];
  for (int k = 0; k < 6; ++k) {
    t.slotWins[k] += r.slotWins[k];
    t.slotCoins[k] += r.slotCoins[k];
  }
  t.slotSpecialDrops += r.slotSpecialDrops;
  t.slotBonusStarts += r.slotBonusStarts;
  for (int g = 0; g < kBonusGrades; ++g) {
    t.bonusPlayed[g] += r.bonusPlayed[g];
    t.bonusWon[g] += r.bonusWon[g];
    t.bonusLost[g] += r.bonusLost[g];
  }
  t.bonusCoins += r.bonusCoins;
  for (int k = 0; k < 5; ++k) t.queueAwards[k] += r.queueAwards[k];
  t.queueCoins += r.queueCoins;
  t.jackpots += r.jackpots;
  t.jackpotCoins += r.jackpotCoins;
  t.debugCoins += r.debugCoins;
  t.forfeited += r.forfeited;
  t.refills += r.refills;
  t.refillCoins += r.refillCoins;
  // A peak is not additive: the total keeps the highest field of any run.
  if (r.maxField > t.maxField) t.maxField = r.maxField;
}

// NaN marks "no coins launched" and keeps it apart from a true ratio of 0. Callers must filter it
// before computing spreads; num turns it into null.
double ratio(int64_t coins, int64_t launched) {
  return launched > 0 ? static_cast<double>(coins) / static_cast<double>(launched)
                      : std::numeric_limits<double>::quiet_NaN();
}

// Runs that launched nothing are left out, so the result can be shorter than p.runs and its
// indices do not match the runs.
std::vector<double> payoutRatios(const PolicyReport& p) {
  std::vector<double> out;
  for (const RunResult& r : p.runs)
    if (r.launched > 0) out.push_back(ratio(r.backToHand(), r.launched));
  return out;
}

std::vector<double> lotteryProbabilities() {
  std::vector<double> p;
  for (int k = 0; k < kOutcomes; ++k)
    p.push_back(static_cast<double>(kLotteryDraws[k]) / kLotteryRange);
  return p;
}

// Observed counts and probabilities are paired by index, so both vectors follow the order of the
// outcomes.
ChiSquare lotteryTest(const RunResult& total) {
  return chiSquareTest(std::vector<int64_t>(total.outcomes, total.outcomes + kOutcomes),
                       lotteryProbabilities());
}

namespace {

// Values that are not finite are dropped first, as a single NaN would spoil the mean and the
// sorting.
Spread spreadOver(const PolicyReport& p, double (*value)(const RunResult&)) {
  std::vector<double> values;
  for (const RunResult& r : p.runs) {
    const double v = value(r);
    if (std::isfinite(v)) values.push_back(v);
  }
  return spreadOf(values);
}

// Frames until the first refill: runs that never refilled count as longer
// than any that did.
struct RefillSpread {
  // refilled counts the runs that had a refill; min and max cover those runs only and stay 0 when
  // there are none.
  int refilled = 0, runs = 0;
  double median = 0.0, min = 0.0, max = 0.0;
  // True when the median falls among runs that never refilled. It is then known only to lie beyond
  // the run length, and median holds 0, which must not be read as a frame.
  bool medianCensored = false;
};

RefillSpread firstRefills(const PolicyReport& p) {
  RefillSpread s;
  std::vector<double> values;
  for (const RunResult& r : p.runs) {
    ++s.runs;
    if (r.firstRefillFrame >= 0) {
      ++s.refilled;
      values.push_back(static_cast<double>(r.firstRefillFrame));
    } else {
      // Infinity sorts behind every real frame, so runs without a refill still count towards the
      // median instead of making it look earlier.
      values.push_back(std::numeric_limits<double>::infinity());
    }
  }
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const double m = quantileOfSorted(values, 0.5);
  s.medianCensored = !std::isfinite(m);
  s.median = s.medianCensored ? 0.0 : m;
  if (s.refilled > 0) {
    s.min = values.front();
    // The finite values come first after sorting, so the last of them is at refilled - 1. For
    // refills at 2,000 and 5,000 and one run without, that is index 1: 5,000.
    s.max = values[static_cast<std::size_t>(s.refilled - 1)];
  }
  return s;
}

// Adds one row: the sum over all runs, that sum per launched coin, and the spread of the per-run
// counts. The sum comes from applying coins to p.total, so coins may read only fields that addInto
// adds up.
void appendRow(std::string& out, const std::string& label, const PolicyReport& p,
               int64_t (*coins)(const RunResult&)) {
  const int64_t total = coins(p.total);
  std::vector<double> perRun;
  for (const RunResult& r : p.runs) perRun.push_back(static_cast<double>(coins(r)));
  const Spread s = spreadOf(perRun);
  out += format("  %-34s %13s %8.2f %%   %10.1f %9.1f %8.0f %8.0f\n", label.c_str(),
                grouped(total).c_str(), 100.0 * ratio(total, p.total.launched), s.mean, s.sd, s.min,
                s.max);
}

}  // namespace

std::string summaryText(const Report& report) {
  std::string out;
  // The first loop frame shows the loading text and runs no game step, so it is not counted as
  // game time.
  const int64_t gameFrames = report.loopFrames - 1;
  for (const PolicyReport& p : report.policies) {
    const RunResult& t = p.total;
    uint32_t firstSeed = p.runs.empty() ? 0 : p.runs.front().seed;
    uint32_t lastSeed = p.runs.empty() ? 0 : p.runs.back().seed;
    // The policy name comes from the command line, so control characters are escaped before they
    // can reach a terminal. The temporary strings behind the c_str() calls live until format
    // returns.
    out +=
        format("policy %s (%s): %zu run%s of %s game frames (%s), seeds %u..%u, from the %s\n",
               files::escapeControls(p.policy.name).c_str(),
               files::escapeControls(describePolicy(p.policy)).c_str(), p.runs.size(),
               p.runs.size() == 1 ? "" : "s", grouped(gameFrames).c_str(),
               minutes(static_cast<double>(gameFrames)).c_str(), firstSeed, lastSeed,
               report.start == "factory" ? "factory machine"
                                         : ("save " + files::escapeControls(report.start)).c_str());
    out += format("  %-34s %13s %10s   %10s %9s %8s %8s\n", "coins", "all runs", "/launched",
                  "run mean", "sd", "min", "max");
    appendRow(out, "launched", p, [](const RunResult& r) { return r.launched; });
    appendRow(out, "back to the hand (payout)", p,
              [](const RunResult& r) { return r.backToHand(); });
    for (const Source& s : handSources()) appendRow(out, std::string("  ") + s.label, p, s.coins);
    appendRow(out, "lost over the sides", p, [](const RunResult& r) { return r.lost; });
    // Debug coins are added on top of awardCoins() here, while the JSON ratio "awards" takes
    // awardCoins() alone.
    appendRow(out, "awards given to the dispenser", p,
              [](const RunResult& r) { return r.awardCoins() + r.debugCoins; });
    for (const Source& s : awardSources()) {
      // The debug row appears only when such coins were paid; the JSON lists the source even at 0.
      if (std::string(s.key) == "debugKeys" && t.debugCoins == 0) continue;
      appendRow(out, std::string("  ") + s.label, p, s.coins);
    }
    // Negated so that the row reads as a deduction from the awards above it.
    appendRow(out, "  replaced before they dropped", p,
              [](const RunResult& r) { return -r.forfeited; });
    appendRow(out, "dropped by the dispenser", p, [](const RunResult& r) { return r.dispensed; });
    appendRow(out, "hand refills (free coins)", p, refillCoinsOf);

    const Spread pr = spreadOf(payoutRatios(p));
    // The first figure pools all coins, while the mean gives each run equal weight. Runs of 90
    // back from 100 and 300 back from 200 pool to 390 / 300 = 130 %, but their mean is 120 %.
    out += format(
        "  payout ratio (back to the hand / launched): %.2f %% over all runs; per run "
        "%.2f %% mean, sd %.2f, median %.2f, 10-90 %% %.2f..%.2f, range %.2f..%.2f\n",
        100.0 * ratio(t.backToHand(), t.launched), 100.0 * pr.mean, 100.0 * pr.sd,
        100.0 * pr.median, 100.0 * pr.p10, 100.0 * pr.p90, 100.0 * pr.min, 100.0 * pr.max);

    const Spread startField =
        spreadOver(p, [](const RunResult& r) { return double(r.startField); });
    const Spread endField = spreadOver(p, [](const RunResult& r) { return double(r.endField); });
    const Spread endHand = spreadOver(p, [](const RunResult& r) { return double(r.endHand); });
    out += format(
        "  coins on the field: %.0f at the start, %.1f at the end (mean; %.0f..%.0f), "
        "highest %" PRId64 "; hand at the end %.1f (mean)\n",
        startField.mean, endField.mean, endField.min, endField.max, t.maxField, endHand.mean);

    const RefillSpread refill = firstRefills(p);
    // The report has one start for all runs, so the hand of the first run serves for the line.
    const double startHand = p.runs.empty() ? 0.0 : p.runs.front().startHand;
    if (refill.refilled == 0) {
      out += format("  first refill (a hand of %.0f used up): none in %s\n", startHand,
                    minutes(static_cast<double>(gameFrames)).c_str());
    } else {
      // At least one refill implies at least one run, so the division by the number of runs cannot
      // hit zero here. A censored median is printed as "over" the run length instead of as a
      // frame.
      out += format(
          "  first refill (a hand of %.0f used up): %d of %d runs, median %s, range %s..%s; "
          "%.2f refills a run\n",
          startHand, refill.refilled, refill.runs,
          refill.medianCensored ? ("over " + grouped(gameFrames) + " frames").c_str()
                                : (grouped(static_cast<int64_t>(refill.median)) + " frames (" +
                                   minutes(refill.median) + ")")
                                      .c_str(),
          grouped(static_cast<int64_t>(refill.min)).c_str(),
          grouped(static_cast<int64_t>(refill.max)).c_str(),
          static_cast<double>(t.refills) / static_cast<double>(p.runs.size()));
    }

    out += format("  slot: %s spins (%.1f a run); outcome  observed  expected\n",
                  grouped(t.spins).c_str(),
                  static_cast<double>(t.spins) / static_cast<double>(p.runs.size()));
    // The expected count is spins times the outcome's share of the lottery range. The cast comes
    // first, so the product and quotient are computed in floating point and keep their fraction.
    for (int k = 0; k < kOutcomes; ++k)
      out += format("    %-14s %9s %9.1f\n", kOutcomeNames[k], grouped(t.outcomes[k]).c_str(),
                    static_cast<double>(t.spins) * kLotteryDraws[k] / kLotteryRange);
    const ChiSquare chi = lotteryTest(t);
    if (chi.samples == 0)
      out += "    no spins\n";
    else
      out += format("    chi-square %.2f, %d degrees of freedom, p = %.4f%s\n", chi.statistic,
                    chi.degreesOfFreedom, chi.pValue,
                    chi.valid ? "" : " (too few spins: some expected count is below 5)");

    out += "  bonus games  grade:";
    for (int g = 0; g < kBonusGrades; ++g) out += format(" %6d", g);
    out += "\n    played      ";
    for (int g = 0; g < kBonusGrades; ++g) out += format(" %6" PRId64, t.bonusPlayed[g]);
    out += "\n    won         ";
    for (int g = 0; g < kBonusGrades; ++g) out += format(" %6" PRId64, t.bonusWon[g]);
    out += "\n    lost        ";
    for (int g = 0; g < kBonusGrades; ++g) out += format(" %6" PRId64, t.bonusLost[g]);
    out += "\n";
    // Entry 0 of both arrays is skipped, as the kinds start at 1. In queueAwards, entries 1 to 3
    // are the paid awards and entry 4 counts stars.
    out += format("  special coins: to the tray %" PRId64 "/%" PRId64 "/%" PRId64 "/%" PRId64
                  " (kinds 1-4), lost %" PRId64 "; awards paid %" PRId64 "/%" PRId64 "/%" PRId64
                  " (50/100/300), stars %" PRId64 ", jackpots %" PRId64 "\n\n",
                  t.specialToTray[1], t.specialToTray[2], t.specialToTray[3], t.specialToTray[4],
                  t.lostSpecial, t.queueAwards[1], t.queueAwards[2], t.queueAwards[3],
                  t.queueAwards[4], t.jackpots);
  }
  // A total is itself a RunResult, so addInto can merge the totals again. Pooling gives the
  // lottery test more spins than each policy has alone; with one policy the line would only repeat
  // its result.
  if (report.policies.size() > 1) {
    RunResult all;
    for (const PolicyReport& p : report.policies) addInto(all, p.total);
    const ChiSquare chi = lotteryTest(all);
    out += format("all policies: %s spins, lottery chi-square %.2f (%d df), p = %.4f%s\n",
                  grouped(all.spins).c_str(), chi.statistic, chi.degreesOfFreedom, chi.pValue,
                  chi.valid ? "" : " (too few spins)");
  }
  return out;
}

namespace {

// Appends JSON text and places the commas itself through fresh_. For open, field a = 1, field b =
// 2, close it gives {"a": 1, "b": 2}: opening sets fresh_, the first value clears it, and the
// second key then writes the comma. Nesting is not checked, so callers must pair each open with
// its close and give a key before each value in an object.
class Json {
 public:
  std::string out;
  void raw(const std::string& s) { out += s; }
  // The name is written without escaping, so it must contain no quotes, backslashes or control
  // characters.
  void key(const char* k) {
    comma();
    out += '"';
    out += k;
    out += "\": ";
    // The value after a key must not be preceded by a comma.
    fresh_ = true;
  }
  // Takes finished JSON such as a number, true or null; plain text has to go through str.
  void value(const std::string& v) {
    comma();
    out += v;
  }
  void str(const std::string& s) {
    std::string e = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\')
        e += '\\', e += c;
      else if (static_cast<unsigned char>(c) < 0x20)
        e += format("\\u%04x", c);
      else
        e += c;
    }
    value(e + "\"");
  }
  void open(char c) {
    comma();
    out += c;
    fresh_ = true;
  }
  void close(char c) {
    out += c;
    // A closed object or array counts as an item, so whatever follows it gets a comma.
    fresh_ = false;
  }
  void field(const char* k, int64_t v) { key(k), value(std::to_string(v)); }
  void fieldD(const char* k, double v) { key(k), value(num(v)); }
  template <typename T>
  void array(const char* k, const T* v, int n) {
    key(k);
    open('[');
    // With n = 0 nothing is read through v, so an empty sample vector gives [].
    for (int i = 0; i < n; ++i) {
      if constexpr (std::is_floating_point_v<T>)
        value(num(v[i]));
      else
        value(std::to_string(v[i]));
    }
    close(']');
  }

 private:
  void comma() {
    if (!fresh_) out += ", ";
    fresh_ = false;
  }
  // True when the next item comes first in its container or directly after a key.
  bool fresh_ = true;
};

void spreadJson(Json& j, const char* k, const Spread& s) {
  j.key(k);
  j.open('{');
  j.fieldD("mean", s.mean);
  j.fieldD("sd", s.sd);
  j.fieldD("min", s.min);
  j.fieldD("p10", s.p10);
  j.fieldD("median", s.median);
  j.fieldD("p90", s.p90);
  j.fieldD("max", s.max);
  j.close('}');
}

// Writes into an object the caller has opened. withSamples is false for totals, because addInto
// does not fill the single-run values written at the end.
void countsJson(Json& j, const RunResult& r, bool withSamples) {
  j.field("frames", r.frames);
  j.field("launched", r.launched);
  j.field("returned", r.returned);
  j.field("backToHand", r.backToHand());
  j.field("trayReturns", r.trayReturns);
  j.field("pocketCatches", r.pocketCatches);
  j.field("bonusPocketExtra", r.bonusPocketExtra);
  j.field("lost", r.lost);
  j.field("lostSpecial", r.lostSpecial);
  // Starts at entry 1, so the first JSON element is kind 1.
  j.array("specialToTray", r.specialToTray + 1, 4);
  j.field("dispensed", r.dispensed);
  j.field("spins", r.spins);
  j.key("outcomes");
  j.open('{');
  for (int k = 0; k < kOutcomes; ++k) j.field(kOutcomeKeys[k], r.outcomes[k]);
  j.close('}');
  j.array("slotWins", r.slotWins, 6);
  j.field("slotSpecialDrops", r.slotSpecialDrops);
  j.field("slotBonusStarts", r.slotBonusStarts);
  j.array("bonusPlayed", r.bonusPlayed, kBonusGrades);
  j.array("bonusWon", r.bonusWon, kBonusGrades);
  j.array("bonusLost", r.bonusLost, kBonusGrades);
  j.array("queueAwards", r.queueAwards + 1, 4);
  j.field("jackpots", r.jackpots);
  j.key("awards");
  j.open('{');
  for (const Source& s : awardSources()) j.field(s.key, s.coins(r));
  j.close('}');
  j.field("forfeited", r.forfeited);
  j.field("refills", r.refills);
  j.field("refillCoins", r.refillCoins);
  j.field("maxField", r.maxField);
  if (withSamples) {
    // Negative when the run never refilled, the same test that firstRefills makes.
    j.field("firstRefillFrame", r.firstRefillFrame);
    j.field("startHand", r.startHand);
    j.field("endHand", r.endHand);
    j.field("startField", r.startField);
    j.field("endField", r.endField);
    j.field("endPending", r.endPending);
    j.fieldD("payoutRatio", ratio(r.backToHand(), r.launched));
    j.field("sampleEvery", r.sampleEvery);
    j.array("hand", r.handSamples.data(), static_cast<int>(r.handSamples.size()));
    j.array("field", r.fieldSamples.data(), static_cast<int>(r.fieldSamples.size()));
  }
}

void chiJson(Json& j, const ChiSquare& c) {
  j.key("chiSquare");
  j.open('{');
  j.field("spins", c.samples);
  j.fieldD("statistic", c.statistic);
  j.field("degreesOfFreedom", c.degreesOfFreedom);
  j.fieldD("pValue", c.pValue);
  j.key("valid");
  j.value(c.valid ? "true" : "false");
  j.close('}');
}

}  // namespace

std::string jsonText(const Report& report) {
  Json j;
  j.open('{');
  j.key("tool");
  j.str("kovalmi-report");
  j.field("loopFrames", report.loopFrames);
  j.field("gameFrames", report.loopFrames - 1);
  j.fieldD("minutes", static_cast<double>(report.loopFrames - 1) / kFramesPerMinute);
  j.key("start");
  j.str(report.start);
  j.key("lottery");
  j.open('[');
  for (int k = 0; k < kOutcomes; ++k) {
    j.open('{');
    // Outcome numbers start at -1 for "lose", so 80 coins is 0 and the special coin is 7.
    j.field("outcome", k - 1);
    j.key("name");
    j.str(kOutcomeKeys[k]);
    j.field("draws", kLotteryDraws[k]);
    j.fieldD("probability", static_cast<double>(kLotteryDraws[k]) / kLotteryRange);
    j.close('}');
  }
  j.close(']');
  j.key("policies");
  j.open('[');
  for (const PolicyReport& p : report.policies) {
    j.open('{');
    j.key("policy");
    j.str(p.policy.name);
    j.key("total");
    j.open('{');
    countsJson(j, p.total, false);
    j.close('}');
    j.key("ratios");
    j.open('{');
    // "total" is the pooled ratio and "perRun" the spread of the runs' own ratios. Runs without
    // launched coins are skipped, as in payoutRatios, so that no NaN enters the spread.
    auto ratioJson = [&](const char* name, int64_t (*coins)(const RunResult&)) {
      j.key(name);
      j.open('{');
      j.fieldD("total", ratio(coins(p.total), p.total.launched));
      std::vector<double> v;
      for (const RunResult& r : p.runs)
        if (r.launched > 0) v.push_back(ratio(coins(r), r.launched));
      spreadJson(j, "perRun", spreadOf(v));
      j.close('}');
    };
    ratioJson("payout", [](const RunResult& r) { return r.backToHand(); });
    for (const Source& s : handSources()) ratioJson(s.key, s.coins);
    for (const Source& s : awardSources()) ratioJson(s.key, s.coins);
    ratioJson("awards", [](const RunResult& r) { return r.awardCoins(); });
    ratioJson("lost", [](const RunResult& r) { return r.lost; });
    ratioJson("refill", refillCoinsOf);
    j.close('}');
    chiJson(j, lotteryTest(p.total));
    const RefillSpread refill = firstRefills(p);
    j.key("firstRefill");
    j.open('{');
    j.field("runsRefilled", refill.refilled);
    j.key("medianFrames");
    // The median is null both when no run refilled and when it is censored. minFrames and
    // maxFrames are 0 when no run refilled, so they must be read together with runsRefilled.
    j.value(refill.refilled == 0 || refill.medianCensored ? "null" : num(refill.median));
    j.fieldD("minFrames", refill.min);
    j.fieldD("maxFrames", refill.max);
    j.close('}');
    j.key("runs");
    j.open('[');
    for (const RunResult& r : p.runs) {
      j.open('{');
      j.field("seed", r.seed);
      countsJson(j, r, true);
      j.close('}');
    }
    j.close(']');
    j.close('}');
  }
  j.close(']');
  j.close('}');
  // raw bypasses the comma logic, which would otherwise put a comma before the final newline.
  j.raw("\n");
  return j.out;
}

}  // namespace kovalmi::report

// The report end to end: the same seeds give the same report, whatever the
// number of threads; and a report of one run says what the game's own trace
// of the same seed and keys says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/game_state.h"
#include "support/trace_reader.h"
#include "tools/report/report_test_support.h"

namespace kovalmi::testing {
namespace {

// Two runs with -j 2 would show a result that changes from run to run, and the -j 1 run one that
// depends on how work is shared among threads. The files are compared as whole strings, so a
// single differing byte fails.
TEST_F(ReportTest, SameSeedsGiveTheSameReportOnAnyNumberOfThreads) {
  const std::vector<std::string> common = {"--runs", "2",         "--frames", "1201",
                                           "-p",     "fixed:250", "-p",       "single:7",
                                           "-p",     "random:31", "--seed",   "11"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(report(with({"-j", "2", "--json", "a.json"})), 0);
  ASSERT_EQ(report(with({"-j", "2", "--json", "b.json"})), 0);
  ASSERT_EQ(report(with({"-j", "1", "--json", "c.json"})), 0);
  const std::string a = readAll(dir_ / "a.json");
  // readAll gives an empty string for a file it can't open, so without a minimum size three
  // missing reports would compare equal.
  ASSERT_GT(a.size(), 1000u);
  EXPECT_EQ(a, readAll(dir_ / "b.json"));
  EXPECT_EQ(a, readAll(dir_ / "c.json"));
  // Two runs starting at --seed 11 use seeds 11 and 12, so the second run must show up under its
  // own seed.
  EXPECT_NE(a.find("\"seed\": 12"), std::string::npos);

  // Another seed is another report.
  std::vector<std::string> other = with({"--json", "d.json"});
  // The list ends in "11", "--json", "d.json", so the third entry from the end is the seed's
  // value. Adding options after --seed moves it.
  other[other.size() - 3] = "12";
  ASSERT_EQ(report(other), 0);
  EXPECT_NE(a, readAll(dir_ / "d.json"));
}

// What the game's trace says about a run, counted record by record.
struct FromTrace {
  // While records are read, lost and dispensed hold the game's running totals; the starting totals
  // come off at the end. A firstRefillFrame still at -1 means the hand never ran out.
  int64_t launched = 0, returned = 0, lost = 0, dispensed = 0, endHand = 0, spins = 0;
  int64_t refills = 0, firstRefillFrame = -1, bonusGames = 0;
  // Indexed by lotteryOutcome() + 1, so outcome -1 lands in slot 0, the place outcomesAfter gives
  // to "lose".
  std::vector<int64_t> outcomes = std::vector<int64_t>(9, 0);
};

// Starts from the factory save and compares each record with the one before it. The previous
// values are kept in plain variables because next() refills the same record.
FromTrace countFromTrace(const fs::path& trace, const fs::path& factory) {
  FromTrace t;
  const std::string start = readAll(factory);
  EXPECT_EQ(start.size(), kGameStateBytes);
  GameState s{};
  // A size mismatch only records a failure and the function goes on, so the copy is bounded by the
  // shorter length and the rest of s stays zero.
  std::memcpy(&s, start.data(), std::min(start.size(), sizeof s));  // little-endian, as saved
  int32_t hand = s.handCoins, launched = s.launchedCount, returned = s.returnedCount;
  SlotPhase slotState = SlotPhase::Idle;
  BonusPhase bonusPhase = s.bonusPhase;
  TraceStream in(trace);
  EXPECT_TRUE(in.isOpen()) << trace;
  auto r = std::make_unique<TraceRecord>();
  while (in.next(*r)) {
    const GameState& now = r->s;
    // Works out what the hand would be without a refill: the last hand, less new launches, plus
    // new returns. A hand of 1 with one launch and no return gives 1 - 1 + 0 = 0, which counts as
    // a refill.
    if (hand - (now.launchedCount - launched) + (now.returnedCount - returned) <= 0) {
      ++t.refills;
      if (t.firstRefillFrame < 0) t.firstRefillFrame = r->frame() - 1;
    }
    // Only the step out of Idle counts, so a spin lasting many records is one spin, and its
    // outcome is read at that first record.
    if (slotState == SlotPhase::Idle && r->slotState() != SlotPhase::Idle) {
      ++t.spins;
      ++t.outcomes[static_cast<std::size_t>(r->lotteryOutcome() + 1)];
    }
    // The phase before the first record comes from the save, so a bonus game already under way
    // there is not counted.
    if (bonusPhase == BonusPhase::None && now.bonusPhase != BonusPhase::None) ++t.bonusGames;
    hand = now.handCoins;
    launched = now.launchedCount;
    returned = now.returnedCount;
    slotState = r->slotState();
    bonusPhase = now.bonusPhase;
    t.lost = now.lostCount;
    t.dispensed = now.dispensedCount;
  }
  t.launched = launched - s.launchedCount;
  t.returned = returned - s.returnedCount;
  t.lost -= s.lostCount;
  t.dispensed -= s.dispensedCount;
  t.endHand = hand;
  return t;
}

// The report plays a policy and writes down its keys, then the game replays those keys with the
// same seed and frame count. Totals taken from the game's trace must equal the report's JSON.
TEST_F(ReportTest, OneRunSaysWhatTheGamesTraceSays) {
  // A key script with every debug key that moves coins, the aim keys and auto-fire.
  {
    std::ofstream keys(dir_ / "debug.keys");
    keys << "1 2001 44\n30 60 203\n100 100 59\n300 300 62\n400 400 64\n500 500 63\n"
            "502 502 63\n600 600 61\n700 760 205\n";
  }
  struct Case {
    std::string policy;
    uint32_t seed;
  };
  const Case cases[] = {
      {"sweep", 3}, {"random:37", 4}, {"single:2:200", 5}, {"keys:debug.keys", 6}};
  bool sawRefill = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    const std::string seed = std::to_string(c.seed);
    ASSERT_EQ(report({"--runs", "1", "--seed", seed, "--frames", "2001", "-p", c.policy, "--json",
                      "run.json", "--write-keys", "run.keys"}),
              0);
    ASSERT_EQ(
        game({"--seed", seed, "--frames", "2001", "--keys", "run.keys", "--trace", "run.trace"}),
        0);
    const FromTrace t = countFromTrace(dir_ / "run.trace", dir_ / "game/data/push1/Savedata2.dat");
    fs::remove(dir_ / "run.trace");
    fs::remove(dir_ /
               "game/data/Savedata.dat");  // the next game starts from the factory machine too
    const std::string json = readAll(dir_ / "run.json");
    // numberAfter takes the first match from a position on, so searching from here reads the run's
    // own values and not a like-named key earlier in the file.
    const std::size_t run = json.find("\"runs\": [");
    ASSERT_NE(run, std::string::npos);
    EXPECT_GT(t.launched, 0);
    EXPECT_EQ(numberAfter(json, "launched", run), t.launched);
    EXPECT_EQ(numberAfter(json, "returned", run), t.returned);
    EXPECT_EQ(numberAfter(json, "lost", run), t.lost);
    EXPECT_EQ(numberAfter(json, "dispensed", run), t.dispensed);
    EXPECT_EQ(numberAfter(json, "endHand", run), t.endHand);
    EXPECT_EQ(numberAfter(json, "spins", run), t.spins);
    EXPECT_EQ(outcomesAfter(json, run), t.outcomes);
    EXPECT_EQ(numberAfter(json, "refills", run), t.refills);
    EXPECT_EQ(numberAfter(json, "firstRefillFrame", run), t.firstRefillFrame);
    double played = 0;
    const std::size_t bonus = json.find("\"bonusPlayed\": [", run);
    ASSERT_NE(bonus, std::string::npos);
    // The offset 16 is the length of the searched text, so the scan starts just after the bracket.
    // A number is added only at its first digit: "[12, 3]" adds 12 at the 1, skips the 2, then
    // adds 3, making 15.
    for (std::size_t at = bonus + 16; json[at] != ']'; ++at)
      if (json[at] >= '0' && json[at] <= '9' && (json[at - 1] == '[' || json[at - 1] == ' '))
        played += std::stod(json.substr(at, 12));
    EXPECT_EQ(played, t.bonusGames);
    // Tray and pocket split what came back; nothing is counted twice.
    EXPECT_EQ(numberAfter(json, "trayReturns", run) + numberAfter(json, "pocketCatches", run),
              t.returned);
    if (c.policy == "keys:debug.keys") {
      EXPECT_EQ(numberAfter(json, "debugKeys", run), 50 + 500 - 50);
    }
    sawRefill = sawRefill || t.refills > 0;
  }
  EXPECT_TRUE(sawRefill) << "no case used up its hand; the refill count went untested";
}

TEST_F(ReportTest, BadInputIsAClearErrorBeforeAnyRun) {
  EXPECT_EQ(report({"-p", "sideways"}), 2);
  EXPECT_EQ(report({"-p", "fixed:900"}), 2);
  EXPECT_EQ(report({"-p", "single:1"}), 2);
  EXPECT_EQ(report({"-p", "keys:missing.keys"}), 2);
  EXPECT_EQ(report({"--frames", "1"}), 2);
  EXPECT_EQ(report({"--runs", "2", "--write-keys", "k.keys"}), 2);
  // Comes last because it deletes the factory save from this test's copy; done earlier, the other
  // refusals could owe their status 2 to the missing file.
  fs::remove_all(dir_ / "game/data/push1/Savedata2.dat");
  EXPECT_EQ(report({"--frames", "10"}), 2);
}

}  // namespace
}  // namespace kovalmi::testing

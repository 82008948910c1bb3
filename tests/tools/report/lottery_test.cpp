// The slot's outcomes over many spins against the lottery as designed: 151
// draws, 55 lose, 3/5/10/10/15/21 for the 80/50/30/20/10/3-coin symbols, 27
// bonus games and 5 special coins. The same counts must fail against tables
// that are wrong in ways a slip in the code would make them.
#include <gtest/gtest.h>

#include <cstring>

#include "core/game_state.h"
#include "measure.h"
#include "stats.h"
#include "tools/report/report_test_support.h"

namespace kovalmi::testing {
namespace {

std::vector<double> tableOf(const std::vector<int>& draws) {
  double sum = 0;
  for (int d : draws) sum += d;
  std::vector<double> p;
  for (int d : draws) p.push_back(d / sum);
  return p;
}

TEST_F(ReportTest, SlotOutcomesFollowTheLottery) {
  // The factory machine with an empty field and a huge stock of spins: the
  // slot spins whenever it may, and nothing else is played.
  std::string machine = readAll(dir_ / "game/data/push1/Savedata2.dat");
  ASSERT_EQ(machine.size(), kGameStateBytes);
  const int32_t zero = 0, stock = 1000000;
  for (int i = 0; i < kMaxCoins; ++i) std::memcpy(machine.data() + 16 + 4 * i, &zero, 4);
  std::memcpy(machine.data() + 28036, &stock, 4);
  std::ofstream(dir_ / "spins.dat", std::ios::binary)
      .write(machine.data(), static_cast<std::streamsize>(machine.size()));
  std::ofstream(dir_ / "none.keys") << "# no key is ever pressed\n";

  ASSERT_EQ(report({"--save", "spins.dat", "-p", "keys:none.keys", "--runs", "4", "--frames",
                    "125001", "-j", "2", "--json", "spins.json"}),
            0);
  const std::string json = readAll(dir_ / "spins.json");
  const std::vector<int64_t> observed = outcomesAfter(json);
  ASSERT_EQ(observed.size(), 9u);
  int64_t spins = 0;
  for (int64_t o : observed) spins += o;
  ASSERT_GE(spins, 1400) << "too few spins for the test to mean anything";

  // Order: lose, 80, 50, 30, 20, 10, 3, bonus, special.
  const report::ChiSquare right =
      report::chiSquareTest(observed, tableOf({55, 3, 5, 10, 10, 15, 21, 27, 5}));
  EXPECT_TRUE(right.valid);
  EXPECT_GT(right.pValue, 0.01) << "statistic " << right.statistic;
  EXPECT_NEAR(numberAfter(json, "pValue"), right.pValue, 1e-6);

  struct Wrong {
    const char* what;
    std::vector<int> draws;
  } wrong[] = {
      {"3 coins and the bonus game swapped", {55, 3, 5, 10, 10, 15, 27, 21, 5}},
      {"draws 0..99 instead of 0..150 (lose 45)", {4, 3, 5, 10, 10, 15, 21, 27, 5}},
      {"every outcome alike", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"80 and 10 coins swapped", {55, 15, 5, 10, 10, 3, 21, 27, 5}},
      {"special coin range widened to 10 out of lose", {50, 3, 5, 10, 10, 15, 21, 27, 10}},
  };
  for (const Wrong& w : wrong) {
    const report::ChiSquare c = report::chiSquareTest(observed, tableOf(w.draws));
    EXPECT_LT(c.pValue, 0.001) << w.what << ": statistic " << c.statistic;
  }
}

}  // namespace
}  // namespace kovalmi::testing

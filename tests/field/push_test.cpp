// The coin-to-coin push: the exact displacements, and the indexed form giving
// the same bytes as the full scan on awkward tables.
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

#include "field/coin_grid.h"
#include "field_fixture.h"

namespace kovalmi::testing {
namespace {

using PushFunction = void (*)(Machine&, int);

void pushIndexed(Machine& m, int k) {
  rebuildCoinGrid(m.field.grid, m.state.coins);
  pushTierIndexed(m.field.grid, m.state.coins, m.field.currentCoin, k);
  EXPECT_TRUE(coinGridConsistent(m.field.grid, m.state.coins));
}

struct PushTest : FieldFixture, ::testing::WithParamInterface<PushFunction> {
  // The pushing coin sits in slot 500 so that pushed coins lie on both sides of it.
  static constexpr int kPusher = 500;
  PushTest() {
    for (int i = 0; i < kMaxCoins; ++i) m.state.coins.tier[i] = 9;  // never pushed
    putCoin(kPusher, LowerFront, 1, 300.0f, -255.0f, 700.0f);
    m.field.currentCoin = kPusher;
  }
  void push(int k) { GetParam()(m, k); }
  const CoinTable& t() const { return m.state.coins; }
};

INSTANTIATE_TEST_SUITE_P(Pushes, PushTest, ::testing::Values(&pushTier, &pushIndexed),
                         [](const auto& info) {
                           return std::string(info.param == &pushTier ? "FullScan" : "Indexed");
                         });

TEST_P(PushTest, DisplacementAroundThePushingCoin) {
  struct Case {
    float x, z;
    float xAfter, zAfter;
    float heading;  // NaN: not checked
  };
  const float anyHeading = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {310.0f, 700.0f, 313.0f, 697.0f, 0.0f},
      {290.0f, 700.0f, 286.5f, 700.0f, std::numbers::pi_v<float>},
      {300.0f, 710.0f, 299.5f, 713.0f, std::numbers::pi_v<float> / 2},
      {310.0f, 710.0f, 312.1213f, 707.8787f, anyHeading},  // toward the front though behind
      {290.0f, 710.0f, 287.3787f, 712.1213f, anyHeading},
      {300.0f, 700.0f, 303.0f, 697.0f, 0.0f},  // same spot: atan2(0, 0) is 0
      {330.0f, 700.0f, 333.0f, 697.0f, 0.0f},  // exactly 30 away still pushes
      {330.01f, 700.0f, 330.01f, 700.0f, anyHeading},
  };
  // Slots below and above the pusher's own.
  const int slots[] = {37, 574, 111, 648, 185, 722, 259, 796};
  for (int n = 0; n < 8; ++n) putCoin(slots[n], LowerFront, 1, cases[n].x, -255.0f, cases[n].z);
  push(1);
  for (int n = 0; n < 8; ++n) {
    const Case& c = cases[n];
    const int slot = slots[n];
    SCOPED_TRACE(::testing::Message() << "coin at " << c.x << ", " << c.z);
    EXPECT_NEAR(t().x[slot], c.xAfter, 2e-4f);
    EXPECT_NEAR(t().z[slot], c.zAfter, 2e-4f);
    if (!std::isnan(c.heading)) {
      EXPECT_EQ(t().heading[slot], c.heading);
    }
  }
  // The exact ones are exact, not just near.
  EXPECT_EQ(t().x[37], 313.0f);
  EXPECT_EQ(t().z[37], 697.0f);
  EXPECT_EQ(t().x[574], 286.5f);
  EXPECT_EQ(t().z[574], 700.0f);  // + 3 sin(pi) rounds back to 700
  EXPECT_EQ(t().x[111], 299.5f);
  EXPECT_EQ(t().z[111], 713.0f);
  EXPECT_EQ(t().x[722], 303.0f);
  EXPECT_EQ(t().z[722], 697.0f);
  EXPECT_EQ(t().x[259], 333.0f);
  EXPECT_EQ(t().z[259], 697.0f);
  EXPECT_EQ(t().x[796], 330.01f);
  EXPECT_EQ(t().heading[796], 0.0f);
  // The pushing coin itself never moves.
  EXPECT_EQ(t().x[kPusher], 300.0f);
  EXPECT_EQ(t().z[kPusher], 700.0f);
}

TEST_P(PushTest, OnlyCoinsOfTheTierArePushedAndOnlyByACoinOfThatTier) {
  putCoin(10, LowerFront, 2, 305.0f, -250.0f, 700.0f);
  putCoin(11, Free, 1, 310.0f, 1000.0f, 700.0f);  // a free slot still carrying tier 1
  push(1);
  EXPECT_EQ(t().x[10], 305.0f);
  EXPECT_EQ(t().x[11], 313.0f);
  EXPECT_EQ(t().z[11], 697.0f);

  m.state.coins.tier[kPusher] = 2;  // the pusher's own tier is not 1: nothing happens
  putCoin(11, Free, 1, 310.0f, 1000.0f, 700.0f);
  push(1);
  EXPECT_EQ(t().x[11], 310.0f);
  EXPECT_EQ(t().x[10], 305.0f);
}

TEST_P(PushTest, DriftStartsAtTheEdgesOfTheMiddleBand) {
  putCoin(kPusher, LowerFront, 1, 327.0f, -255.0f, 700.0f);
  putCoin(20, LowerFront, 1, 337.0f, -255.0f, 700.0f);
  push(1);
  EXPECT_EQ(t().x[20], 340.5f);

  putCoin(kPusher, LowerFront, 1, 288.0f, -255.0f, 700.0f);
  putCoin(20, LowerFront, 1, 298.0f, -255.0f, 700.0f);
  push(1);
  EXPECT_EQ(t().x[20], 301.0f);
}

TEST_P(PushTest, NaNPushesAndIsPushedByEveryCoinOfItsTier) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  putCoin(20, LowerFront, 1, nan, -255.0f, 700.0f);
  putCoin(21, LowerFront, 1, 900.0f, -255.0f, 100.0f);
  push(1);
  EXPECT_TRUE(std::isnan(t().x[20]));
  EXPECT_EQ(t().x[21], 900.0f);  // far away: untouched

  putCoin(kPusher, LowerFront, 1, 300.0f, -255.0f, nan);
  push(1);
  EXPECT_TRUE(std::isnan(t().x[21]));
  EXPECT_TRUE(std::isnan(t().z[21]));
}

// Tables full of near misses: pairs straddling cell borders, distances a float
// step either side of 30, coins far outside the machine, infinities and NaNs.
// Every coin pushes once in turn; the indexed push must leave the same bytes.
TEST(PushIndexTest, IndexedPushMatchesTheFullScanOnAwkwardTables) {
  std::mt19937 random(12345);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3.0e38f,
                            -3.0e38f,
                            1.0e7f,
                            -0.0f,
                            0.0f,
                            kGridOriginX,
                            kGridOriginX + kGridCellX * kGridColumns,
                            kGridOriginZ,
                            kGridOriginZ + kGridCellZ * kGridRows,
                            kGridReach,
                            std::nextafter(kGridReach, 1e30f)};
  for (int round = 0; round < 40; ++round) {
    Machine scan;
    CoinTable& t = scan.state.coins;
    for (int i = 0; i < kMaxCoins; ++i) {
      t.tier[i] = pick(8) - 1;  // -1..6: some never pushed
      const int shape = pick(10);
      float x = kGridOriginX + kGridCellX * static_cast<float>(pick(kGridColumns + 2));
      float z = kGridOriginZ + kGridCellZ * static_cast<float>(pick(kGridRows + 2));
      if (shape < 4) {  // on a cell border, a hair either side
        x = std::nextafter(x, pick(2) ? 1e9f : -1e9f);
      } else if (shape < 7) {  // near 30 from a neighbour
        const int j = pick(kMaxCoins);
        x = t.x[j] + (pick(2) ? 30.0f : -30.0f);
        z = t.z[j];
        if (pick(2)) x = std::nextafter(x, pick(2) ? 1e9f : -1e9f);
        if (pick(3) == 0) z = std::nextafter(z, 1e9f);
      } else if (shape == 7) {
        x = specials[pick(12)];
      } else if (shape == 8) {
        z = specials[pick(12)];
      } else {
        x = static_cast<float>(random()) / 4294967296.0f * 700.0f;
        z = static_cast<float>(random()) / 4294967296.0f * 900.0f;
      }
      t.x[i] = x;
      t.z[i] = z;
      t.heading[i] = 0.0f;
    }
    Machine indexed = scan;
    rebuildCoinGrid(indexed.field.grid, indexed.state.coins);
    for (int c = 0; c < kMaxCoins; ++c) {
      // The game pushes only with tiers 1..5; any other pusher pushes nothing.
      const int k = t.tier[c] >= 1 && t.tier[c] <= 5 ? t.tier[c] : 1;
      scan.field.currentCoin = c;
      pushTier(scan, k);
      pushTierIndexed(indexed.field.grid, indexed.state.coins, c, k);
      ASSERT_EQ(0, std::memcmp(&scan.state, &indexed.state, sizeof scan.state))
          << "round " << round << ", pusher " << c;
    }
    EXPECT_TRUE(coinGridConsistent(indexed.field.grid, indexed.state.coins));
  }
}

}  // namespace
}  // namespace kovalmi::testing

// The bonus game counting coins the real coin field catches in its pocket.
#include "awards_fixture.h"
#include "field/field.h"

namespace kovalmi::testing {
namespace {

using PocketBonusTest = AwardsTest;

TEST_F(PocketBonusTest, SeveralCoinsCaughtInOneFrameWinTheGame) {
  m.state.bonusPhase = BonusPhase::Running;
  m.state.bonusView = 1;
  m.state.bonusGrade = 1;
  m.state.bonusCoinsLeft = 2;
  m.state.bonusTimeLeft = 9000;
  m.state.spinStock = 4;

  // Where the pocket's mouth will be once this frame's pocket step has run.
  auto probe = std::make_unique<Machine>(m);
  pocketStep(*probe);
  const float mouth = probe->field.pocketOffset + 67.0f;

  CoinTable& c = m.state.coins;
  for (int i = 0; i < 3; ++i) {
    c.state[i] = FallingOut;
    c.tier[i] = 3 + i;
    c.kind[i] = 0;
    c.x[i] = mouth - 10.0f + 10.0f * static_cast<float>(i);
    c.y[i] = -350.0f;
    c.z[i] = 300.0f;
  }
  const int hand = m.state.handCoins;
  kit.scriptedRandom = {2};  // the prize coin's kind - 1
  coinFieldStep(m, kit);
  EXPECT_EQ(m.state.bonusCoinsLeft, -1);
  EXPECT_EQ(m.state.handCoins, hand + 18);  // six coins for each catch in a bonus game

  slotThenBonus(m, kit);
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
  EXPECT_EQ(m.state.bonusCoinsLeft, 0);
  EXPECT_EQ(m.state.payoutPending, 20);
  EXPECT_EQ(m.state.winDisplay, 3);
  EXPECT_EQ(m.state.coins.kind[0], 3);
  EXPECT_EQ(m.state.coins.state[0], SpecialEntry);
}

}  // namespace
}  // namespace kovalmi::testing

// Saved counters at the ends of their range, as a damaged save can hold them:
// the award steps step them without overflowing.
#include <climits>

#include "awards_fixture.h"

namespace kovalmi::testing {
namespace {

using DamagedStateTest = AwardsTest;

TEST_F(DamagedStateTest, CountersAtTheirLimitsWrap) {
  m.state.dispensedCount = INT_MAX;
  m.state.payoutPending = 1;
  m.dispenser.dropCounter = 4;
  dispenserStep(m, kit);
  EXPECT_EQ(m.state.dispensedCount, INT_MIN);

  m.state.starCount = INT_MAX;
  m.state.specialQueue[0] = 4;
  m.dispenser.dispenserState = DispenserPhase::NormalRate;
  dispenserStep(m, kit);
  EXPECT_EQ(m.state.starCount, INT_MIN);

  m.slot.slotState = SlotPhase::Pay;
  m.slot.lotteryOutcome = 0;
  m.state.payoutPending = INT_MAX - 10;
  slotThenBonus(m, kit);
  EXPECT_EQ(m.state.payoutPending, INT_MIN + 69);

  m.slot.slotState = SlotPhase::Pay;
  m.slot.lotteryOutcome = kBonusOutcome;
  m.state.bonusCount = INT_MAX;
  slotThenBonus(m, kit);
  EXPECT_EQ(m.state.bonusCount, INT_MIN);
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::Running);

  m.state.bonusTimeLeft = 0;
  slotThenBonus(m, kit);  // time up, and the sound answers 0: lost at once
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
  EXPECT_EQ(m.state.bonusCount, INT_MAX);
}

TEST_F(DamagedStateTest, UnknownPhaseOrQueueKindIsLeftAlone) {
  const auto unknownPhase = static_cast<BonusPhase>(9);
  m.state.bonusPhase = unknownPhase;
  m.state.specialQueue[0] = -3;
  m.state.spinStock = 2;
  for (int f = 0; f < 200; ++f) awardFrame();
  EXPECT_EQ(m.state.bonusPhase, unknownPhase);
  EXPECT_EQ(m.state.specialQueue[0], -3);
  EXPECT_EQ(m.state.spinStock, 2);  // no spin outside bonus phase 0
  EXPECT_EQ(m.state.payoutPending, 0);
}

}  // namespace
}  // namespace kovalmi::testing

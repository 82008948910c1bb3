// Payout dispenser: drop cadences, the bar, queue awards and the star jackpot.
#include <algorithm>
#include <cmath>
#include <vector>

#include "awards_fixture.h"

namespace kovalmi::testing {
namespace {

class DispenserTest : public AwardsTest {
 protected:
  struct Drop {
    int frame;
    int slot;
    float y;
    bool sound;
  };

  // Runs the dispenser alone for `frames` frames and records every coin
  // dropped, with whether the drop sound played in its frame.
  std::vector<Drop> run(int frames) {
    std::vector<Drop> drops;
    for (int f = 1; f <= frames; ++f) {
      std::vector<int> before(m.state.coins.state, m.state.coins.state + kMaxCoins);
      const int soundsBefore = kit.countPlayed(m.assets.dispenserDropSound);
      dispenserStep(m, kit);
      const bool sound = kit.countPlayed(m.assets.dispenserDropSound) > soundsBefore;
      for (int i = 0; i < kMaxCoins; ++i) {
        if (before[i] == Free && m.state.coins.state[i] == Chute) {
          drops.push_back({f, i, m.state.coins.y[i], sound});
        }
      }
    }
    return drops;
  }
};

TEST_F(DispenserTest, NormalRateDropsEveryFourthFrameWithSound) {
  m.state.payoutPending = 10;
  m.state.coins.state[0] = OnPusher;  // the lowest free slot is 1
  m.state.coins.heading[1] = 0.75f;
  const std::vector<Drop> drops = run(200);

  ASSERT_EQ(drops.size(), 10u);
  EXPECT_EQ(drops[0].frame, 5);  // dropCounter climbs 0..4 first
  for (std::size_t i = 1; i < drops.size(); ++i) EXPECT_EQ(drops[i].frame - drops[i - 1].frame, 4);
  for (const Drop& d : drops) {
    EXPECT_EQ(d.y, -175.0f);
    EXPECT_TRUE(d.sound);
  }
  const CoinTable& c = m.state.coins;
  EXPECT_EQ(drops[0].slot, 1);
  EXPECT_EQ(c.tier[1], -1);
  EXPECT_EQ(c.kind[1], 0);
  EXPECT_EQ(c.x[1], 500.0f);
  EXPECT_EQ(c.z[1], 870.0f);
  EXPECT_EQ(c.heading[1], 0.75f);  // left as the slot held it
  EXPECT_EQ(m.state.payoutPending, 0);
  EXPECT_EQ(m.state.dispensedCount, 10);
  EXPECT_EQ(m.dispenser.dispenserState, DispenserPhase::NormalRate);  // the bar is back at rest
}

TEST_F(DispenserTest, ThreeHundredIsNormalRateButThreeHundredAndOneIsFast) {
  m.state.payoutPending = 300;
  dispenserStep(m, kit);
  EXPECT_EQ(m.dispenser.dispenserState, DispenserPhase::NormalRate);

  auto fresh = std::make_unique<Machine>();
  giveSoundHandles(*fresh);
  fresh->state.payoutPending = 301;
  FakeKit fastKit;
  dispenserStep(*fresh, fastKit);
  EXPECT_EQ(fresh->dispenser.dispenserState, DispenserPhase::FastRate);
  EXPECT_EQ(fresh->state.payoutPending, 300);  // one silent coin already in the switching frame
  EXPECT_EQ(fastKit.countPlayed(fresh->assets.dispenserDropSound), 0);
}

TEST_F(DispenserTest, FastRateDropsEveryFrameAlternatingHeights) {
  m.state.payoutPending = 301;
  const std::vector<Drop> drops = run(400);

  ASSERT_EQ(drops.size(), 301u);
  for (std::size_t i = 0; i < drops.size(); ++i) {
    EXPECT_EQ(drops[i].frame, static_cast<int>(i) + 1);
    // Silent high coins and sounding low coins take turns, starting high.
    const bool low = i % 2 == 1;
    EXPECT_EQ(drops[i].y, low ? -185.0f : -175.0f) << "coin " << i;
    EXPECT_EQ(drops[i].sound, low) << "coin " << i;
  }
  EXPECT_EQ(kit.countPlayed(m.assets.dispenserDropSound), 150);
  EXPECT_EQ(m.state.dispensedCount, 301);
}

TEST_F(DispenserTest, SwitchingFrameCanDropTwoCoins) {
  m.state.payoutPending = 400;
  m.dispenser.dropCounter = 4;  // left there by an earlier payout
  dispenserStep(m, kit);
  EXPECT_EQ(coinsInState(Chute), 2);
  EXPECT_EQ(m.state.payoutPending, 398);
  EXPECT_EQ(kit.countPlayed(m.assets.dispenserDropSound), 1);  // only the normal-rate coin sounds
  // Two sweep moves: forward 0.2 then 0.4.
  EXPECT_FLOAT_EQ(m.dispenser.barVelocity, 0.4f);
}

TEST_F(DispenserTest, FullCoinTableStallsThePayoutWithoutLosingCoins) {
  struct Case {
    int pending;
    int firstCounter;
  };
  for (const Case cs : {Case{5, 0}, Case{400, 1}}) {
    SCOPED_TRACE(cs.pending);
    *mp = Machine{};
    giveSoundHandles(m);
    m.state.payoutPending = cs.pending;
    m.dispenser.dispenserState =
        cs.pending > 300 ? DispenserPhase::FastRate : DispenserPhase::NormalRate;
    m.dispenser.dropCounter = cs.firstCounter;
    fillCoinTable();
    for (int f = 0; f < 20; ++f) dispenserStep(m, kit);
    EXPECT_EQ(m.state.payoutPending, cs.pending);
    EXPECT_EQ(m.dispenser.dropCounter, 5);

    m.state.coins.state[700] = Free;
    dispenserStep(m, kit);
    EXPECT_EQ(m.state.coins.state[700], Chute);
    EXPECT_EQ(m.state.payoutPending, cs.pending - 1);
    EXPECT_EQ(m.dispenser.dropCounter, 1);
  }
}

TEST_F(DispenserTest, BarSweepsWithOvershootAndReturnsToRest) {
  m.state.payoutPending = 280;
  float maxOffset = 0.0f, maxSpeed = 0.0f, minAfterFirstTurn = 1000.0f;
  bool turned = false;
  using enum DispenserPhase;
  std::vector<DispenserPhase> states{NormalRate};
  for (int f = 0; f < 2000 && !(m.state.payoutPending == 0 &&
                                m.dispenser.dispenserState == DispenserPhase::NormalRate);
       ++f) {
    dispenserStep(m, kit);
    const DispenserState& d = m.dispenser;
    maxOffset = std::max(maxOffset, d.barOffset);
    maxSpeed = std::max(maxSpeed, std::abs(d.barVelocity));
    if (d.barDirection == 1) turned = true;
    if (turned && d.dispenserState == DispenserPhase::NormalRate)
      minAfterFirstTurn = std::min(minAfterFirstTurn, d.barOffset);
    if (d.dispenserState != states.back()) states.push_back(d.dispenserState);
  }
  EXPECT_EQ(m.state.payoutPending, 0);
  // The velocity is never reset at a turn, so the bar runs well past 200 and
  // back below 70, topping out one step past the speed limit.
  EXPECT_GT(maxOffset, 255.0f);
  EXPECT_LT(maxOffset, 275.0f);
  EXPECT_LT(minAfterFirstTurn, 10.0f);
  EXPECT_GT(maxSpeed, 5.0f);
  EXPECT_LE(maxSpeed, 5.21f);
  EXPECT_EQ(states, (std::vector<DispenserPhase>{NormalRate, PaidOut, Returning, NormalRate}));
  EXPECT_LE(m.dispenser.barOffset, 0.0f);  // stops dead where it crossed rest
  EXPECT_EQ(m.dispenser.barVelocity, 0.0f);
  EXPECT_EQ(m.dispenser.barDirection, 0);
}

TEST_F(DispenserTest, BarMovingOutwardRunsToTwoHundredBeforeReturning) {
  m.dispenser.dispenserState = DispenserPhase::PaidOut;
  m.dispenser.barOffset = 100.0f;
  m.dispenser.barVelocity = 3.0f;
  m.state.payoutPending = 5;  // arrives while the bar is out: not paid yet
  int frames = 0;
  while (m.dispenser.dispenserState == DispenserPhase::PaidOut && frames < 100) {
    dispenserStep(m, kit);
    ++frames;
  }
  EXPECT_EQ(m.dispenser.dispenserState, DispenserPhase::Returning);
  EXPECT_EQ(m.dispenser.barDirection, 1);
  EXPECT_GT(m.dispenser.barOffset, 190.0f);  // turned at 200, one backward move made
  while (m.dispenser.dispenserState == DispenserPhase::Returning && frames < 400) {
    dispenserStep(m, kit);
    EXPECT_EQ(coinsInState(Chute), 0);
    ++frames;
  }
  // The frame in which the bar comes to rest already starts the next payout.
  EXPECT_EQ(m.dispenser.dispenserState, DispenserPhase::NormalRate);
  EXPECT_EQ(m.dispenser.barVelocity, 0.2f);
}

TEST_F(DispenserTest, QueueAwardWaitsForAllThreeConditions) {
  struct Blocker {
    const char* name;
    int pending;
    SlotPhase slotState;
    BonusPhase bonusPhase;
  };
  using enum SlotPhase;
  using enum BonusPhase;
  const Blocker blockers[] = {
      {"coins pending", 5, Idle, None},     {"negative pending", -3, Idle, None},
      {"slot spinning", 0, Spinning, None}, {"slot showing", 0, Showing, None},
      {"bonus running", 0, Idle, Running},  {"bonus time up", 0, Idle, TimeUp},
  };
  for (const Blocker& b : blockers) {
    SCOPED_TRACE(b.name);
    *mp = Machine{};
    giveSoundHandles(m);
    kit.played.clear();
    m.state.specialQueue[0] = 2;
    m.state.specialQueue[1] = 4;
    m.state.payoutPending = b.pending;
    m.slot.slotState = b.slotState;
    m.state.bonusPhase = b.bonusPhase;
    for (int f = 0; f < 3; ++f) dispenserStep(m, kit);
    EXPECT_EQ(m.state.specialQueue[0], 2);
    EXPECT_EQ(kit.countPlayed(m.assets.awardSound), 0);
    if (b.pending < 0) {
      EXPECT_EQ(m.dispenser.barOffset, 0.0f);  // nothing to pay: the bar stays put
    }

    m.state.payoutPending = 0;
    m.slot.slotState = SlotPhase::Idle;
    m.state.bonusPhase = BonusPhase::None;
    dispenserStep(m, kit);
    EXPECT_EQ(m.state.payoutPending, 100);
    EXPECT_EQ(m.state.winDisplay, 7);
    EXPECT_EQ(m.state.specialQueue[0], 4);
    EXPECT_EQ(m.state.specialQueue[1], 0);
    EXPECT_EQ(kit.countPlayed(m.assets.awardSound), 1);
  }
}

TEST_F(DispenserTest, QueuedKindsThreeTwoOnePayThreeHundredHundredFiftyInOrder) {
  m.state.specialQueue[0] = 3;
  m.state.specialQueue[1] = 2;
  m.state.specialQueue[2] = 1;
  std::vector<int> awards;
  int previous = 0;
  for (int f = 0; f < 3000; ++f) {
    const DispenserPhase stateBefore = m.dispenser.dispenserState;
    const bool barWasOut =
        stateBefore == DispenserPhase::PaidOut || stateBefore == DispenserPhase::Returning;
    const float velocityBefore = m.dispenser.barVelocity;
    dispenserStep(m, kit);
    const DispenserState& d = m.dispenser;
    EXPECT_NE(d.dispenserState, DispenserPhase::FastRate);  // 300 is not above 300
    if (m.state.payoutPending > previous) {
      awards.push_back(m.state.payoutPending);
      // Popped while the bar of the previous payout is still out.
      if (awards.size() > 1) {
        EXPECT_TRUE(barWasOut);
      }
    }
    if (barWasOut && d.dispenserState == DispenserPhase::NormalRate && m.state.payoutPending > 0) {
      // Coming to rest with coins pending starts the sweep in the same frame.
      EXPECT_LT(velocityBefore, 0.0f);
      EXPECT_EQ(d.barVelocity, 0.2f);
    }
    previous = m.state.payoutPending;
  }
  EXPECT_EQ(awards, (std::vector<int>{300, 100, 50}));
  EXPECT_EQ(m.state.dispensedCount, 450);
  EXPECT_EQ(kit.countPlayed(m.assets.awardSound), 3);
}

TEST_F(DispenserTest, ThirdStarPaysTheJackpotInTheNextFrame) {
  m.state.starCount = 2;
  m.state.specialQueue[0] = 4;
  m.state.winDisplay = 3;
  dispenserStep(m, kit);
  EXPECT_EQ(m.state.starCount, 3);
  EXPECT_EQ(m.state.payoutPending, 0);
  EXPECT_EQ(m.state.winDisplay, 3);
  EXPECT_EQ(m.state.specialQueue[0], 0);
  EXPECT_EQ(kit.countPlayed(m.assets.awardSound), 1);

  m.state.specialQueue[0] = 4;  // a fourth star waits: the jackpot leaves pending coins
  dispenserStep(m, kit);
  EXPECT_EQ(m.state.starCount, 0);
  EXPECT_EQ(m.state.winDisplay, 9);
  EXPECT_EQ(m.state.specialQueue[0], 4);
  // 2000 is above 300: the fast rate starts in the jackpot frame.
  EXPECT_EQ(m.dispenser.dispenserState, DispenserPhase::FastRate);
  EXPECT_LT(m.state.payoutPending, 2000);
  EXPECT_EQ(kit.countPlayed(m.assets.awardSound), 1);
}

TEST_F(DispenserTest, JackpotReplacesPendingCoins) {
  m.state.starCount = 3;  // as loaded from a save
  m.state.payoutPending = 40;
  m.dispenser.dropCounter = 4;
  dispenserStep(m, kit);
  EXPECT_EQ(m.state.starCount, 0);
  EXPECT_EQ(m.state.payoutPending, 2000 - 2);
  EXPECT_EQ(m.state.winDisplay, 9);
}

TEST_F(DispenserTest, DamagedQueueHeadIsNotAwarded) {
  m.state.specialQueue[0] = 9;
  m.state.specialQueue[1] = 1;
  dispenserStep(m, kit);
  EXPECT_EQ(m.state.payoutPending, 0);
  EXPECT_EQ(m.state.specialQueue[0], 9);
}

}  // namespace
}  // namespace kovalmi::testing

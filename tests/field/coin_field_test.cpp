// The coin-field step: walls, state moves and hand-overs, removals and their
// credits. Every case runs through both the indexed and the full-scan step.
#include <cmath>

#include "field_fixture.h"

namespace kovalmi::testing {
namespace {

using StepFunction = void (*)(Machine&, Kit&);

// Runs the same hand-worked expectations through two versions of the coin-field step, so the
// indexed one cannot drift from the full scan unnoticed. The constructor holds the pusher and the
// pocket still, which lets each test place a few coins, run one or more steps and compare exact
// positions, states, credits and sounds. The face lies at 565 plus the first argument, and the
// mouth runs from 50 to 85 beyond the second. A test that needs another face freezes the machine
// again before placing its coins.
struct CoinFieldTest : FieldFixture, ::testing::WithParamInterface<StepFunction> {
  CoinFieldTest() { freezeMachine(100.0f, 200.0f); }  // face at z 665, mouth x 250..285
  void step() { GetParam()(m, kit); }
  const CoinTable& t() const { return m.state.coins; }
};

INSTANTIATE_TEST_SUITE_P(Steps, CoinFieldTest,
                         ::testing::Values(&coinFieldStep, &coinFieldStepReference),
                         [](const auto& info) {
                           // The name is chosen by comparing the function's address, so a third
                           // version would also be called FullScan until it gets its own branch.
                           return std::string(info.param == &coinFieldStep ? "Indexed"
                                                                           : "FullScan");
                         });

// --- walls ---------------------------------------------------------------------

struct BoundCase {
  // The coin's state and position before the call, then what is expected after it. The state must
  // stay as it was unless the coin is lost.
  int32_t state;
  float x, z;
  float xAfter, zAfter;
  bool lost;
};

TEST_P(CoinFieldTest, WallsOfEachState) {
  // On the pusher x is held within 175 to 465 and z at most 880. Falling and lower back coins stop
  // at the face, 665, and lower front coins at 575. Near the front left corner x decides which way
  // a coin goes: from z 300, x 90 is moved sideways to 105, while x 80 is moved back to z 385.
  // Coins falling out or in the chute have no walls, so even z 2000 stays.
  const BoundCase cases[] = {
      {OnPusher, 170.0f, 700.0f, 175.0f, 700.0f, false},
      {OnPusher, 470.0f, 890.0f, 465.0f, 880.0f, false},
      {OnPusher, 175.0f, 880.0f, 175.0f, 880.0f, false},
      {FallingFromPusher, 100.0f, 700.0f, 100.0f, 665.0f, false},
      {LowerBack, 100.0f, 580.0f, 175.0f, 580.0f, false},
      {LowerBack, 100.0f, 570.0f, 100.0f, 570.0f, false},  // no side walls in front of 575
      {LowerBack, 500.0f, 700.0f, 465.0f, 665.0f, false},
      {LowerFront, 320.0f, 700.0f, 320.0f, 575.0f, false},
      {LowerFront, 40.0f, 300.0f, 40.0f, 385.0f, true},  // lost; the later rules still move it
      {LowerFront, 600.0f, 450.0f, 600.0f, 450.0f, true},
      {LowerFront, 45.01f, 450.0f, 45.01f, 450.0f, false},
      {LowerFront, 90.0f, 300.0f, 105.0f, 300.0f, false},
      {LowerFront, 80.0f, 300.0f, 80.0f, 385.0f, false},
      {LowerFront, 526.0f, 370.0f, 535.0f, 370.0f, false},
      {LowerFront, 549.0f, 370.0f, 535.0f, 370.0f, false},
      {LowerFront, 560.0f, 370.0f, 560.0f, 385.0f, false},
      {LowerFront, 524.0f, 375.0f, 524.0f, 375.0f, false},
      {FallingOut, 10.0f, 2000.0f, 10.0f, 2000.0f, false},
      {Chute, 10.0f, 2000.0f, 10.0f, 2000.0f, false},
  };
  for (const BoundCase& c : cases) {
    putCoin(3, c.state, 3, c.x, -280.0f, c.z);
    m.state.lostCount = 0;
    // The wall rule takes no slot argument and works on the field's current coin, which the full
    // step would otherwise have set.
    m.field.currentCoin = 3;
    boundCoin(m);
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " at " << c.x << ", " << c.z);
    EXPECT_EQ(t().x[3], c.xAfter);
    EXPECT_EQ(t().z[3], c.zAfter);
    EXPECT_EQ(t().state[3], c.lost ? Free : c.state);
    // A lost coin is parked at y 1000; for the others the walls leave the height alone.
    EXPECT_EQ(t().y[3], c.lost ? 1000.0f : -280.0f);
    EXPECT_EQ(m.state.lostCount, c.lost ? 1 : 0);
  }
  EXPECT_TRUE(kit.played.empty());
}

TEST_P(CoinFieldTest, PusherFaceBoundsTheLowerStageAtItsNewPosition) {
  // The face is now at 565 + 24 = 589. The first two coins are pushed back to it, but the lower
  // front coin stops at its own limit of 575, which lies further forward.
  freezeMachine(24.0f, 200.0f);
  putCoin(0, FallingFromPusher, 1, 320.0f, -250.0f, 700.0f);
  putCoin(1, LowerBack, 3, 320.0f, -280.0f, 700.0f);
  putCoin(2, LowerFront, 4, 320.0f, -275.0f, 700.0f);
  step();
  EXPECT_EQ(t().z[0], 589.0f);
  EXPECT_EQ(t().z[1], 589.0f);
  EXPECT_EQ(t().z[2], 575.0f);
}

TEST_P(CoinFieldTest, CoinLostOverASideIsFreedWithoutSoundAndNotMoved) {
  putCoin(0, LowerFront, 3, 40.0f, -280.0f, 300.0f);
  step();
  EXPECT_EQ(t().state[0], Free);
  // Still exactly 1000: once freed, the coin gets no movement from its old state in this frame.
  EXPECT_EQ(t().y[0], 1000.0f);
  EXPECT_EQ(m.state.lostCount, 1);
  // A coin lost over the side is counted but not given back to the player.
  EXPECT_EQ(m.state.handCoins, 500);
  EXPECT_TRUE(kit.played.empty());
}

// --- hand-overs within one frame ---------------------------------------------------

TEST_P(CoinFieldTest, LowerBackCoinReachingTheWideningRunsTheFrontPushesTooThisFrame) {
  putCoin(0, LowerBack, 3, 320.0f, -280.0f, 575.0f);
  // Neither its state nor its height of 1000 protects a coin from being pushed. As a free coin it
  // does not move by itself, so its shift comes from coin 0 alone.
  putCoin(1, Free, 3, 330.0f, 1000.0f, 575.0f);  // pushed, never stepped
  step();
  EXPECT_EQ(t().state[0], LowerFront);
  // Pushed once as a state 5 coin to (333, 572), then again as a state 6 coin.
  EXPECT_NEAR(t().x[1], 335.923f, 1e-3f);
  EXPECT_NEAR(t().z[1], 569.077f, 1e-3f);
}

TEST_P(CoinFieldTest, LowerBackCoinAtTheFrontEdgeFallsItsFirstTwentyThisFrame) {
  // The first coin passes through two hand-overs in one step, lower back to lower front to falling
  // out, and still falls 20, from -280 to -300. The second, one unit further back, makes just the
  // first of them.
  putCoin(0, LowerBack, 3, 320.0f, -280.0f, 330.0f);
  putCoin(1, LowerBack, 4, 320.0f, -275.0f, 331.0f);
  step();
  EXPECT_EQ(t().state[0], FallingOut);
  EXPECT_EQ(t().y[0], -300.0f);
  EXPECT_EQ(t().state[1], LowerFront);
}

TEST_P(CoinFieldTest, PaidCoinLeavingTheChuteIsSweptAndDropsThisFrame) {
  m.dispenser.barOffset = 0.0f;
  putCoin(0, Chute, -1, 180.0f, -175.0f, 870.0f);
  putCoin(1, Chute, -1, 174.0f, -175.0f, 870.0f);
  step();
  // The end of the chute is tested before the move: the coin at 180 slides to 170 and stays in the
  // chute until the next step, while the one at 174 is already past the end and drops now.
  EXPECT_EQ(t().state[0], Chute);
  EXPECT_EQ(t().x[0], 170.0f);
  EXPECT_EQ(t().state[1], Dropping);
  // A swept coin comes to rest at 190 plus the bar's offset, here 190 + 0.
  EXPECT_EQ(t().x[1], 190.0f);
  EXPECT_EQ(t().y[1], -180.0f);
  step();
  EXPECT_EQ(t().state[0], Dropping);
  EXPECT_EQ(t().x[0], 190.0f);
  EXPECT_EQ(t().x[1], 190.0f);
  EXPECT_EQ(t().y[1], -185.0f);
}

TEST_P(CoinFieldTest, SpecialCoinSlidesInAndDrops) {
  m.dispenser.barOffset = 150.0f;
  putCoin(0, SpecialEntry, -1, 320.0f, -215.0f, 875.0f, 2);
  step();
  EXPECT_EQ(t().z[0], 870.0f);
  // At exactly 870 the coin is still sliding in; it has to start a step in front of that line to
  // drop.
  EXPECT_EQ(t().state[0], SpecialEntry);
  step();
  EXPECT_EQ(t().z[0], 865.0f);
  step();  // in front of 870: drops, and the bar beyond 145 sweeps it at once
  EXPECT_EQ(t().state[0], Dropping);
  // The same sum as for the paid coins: 190 + 150 = 340.
  EXPECT_EQ(t().x[0], 340.0f);
  EXPECT_EQ(t().y[0], -220.0f);
}

TEST_P(CoinFieldTest, FlyingCoinStopsWhereTheDrawSays) {
  struct Case {
    float z;
    int r;
    bool stops;
  };
  // At z 860 the draw decides: 10 stops the coin and 9 lets it fly 30 further. At 890 even 0 stops
  // it, and at -100 even 10 does not.
  const Case cases[] = {
      {860.0f, 10, true}, {860.0f, 9, false}, {890.0f, 0, true}, {-100.0f, 10, false}};
  for (const Case& c : cases) {
    putCoin(0, Flying, -1, 300.0f, -216.0f, c.z);
    kit.scriptedRandom = {c.r};
    // The kit is shared by the cases, so the script is rewound and the list of draws emptied for
    // each one.
    kit.scriptedIndex = 0;
    kit.randomCalls.clear();
    step();
    SCOPED_TRACE(c.z);
    // One draw is made even where no value could stop the coin, so the random sequence does not
    // depend on how far it has flown.
    EXPECT_EQ(kit.randomCalls, std::vector<int>{10});
    if (c.stops) {
      EXPECT_EQ(t().state[0], Dropping);
      EXPECT_EQ(t().z[0], c.z);
      EXPECT_EQ(t().y[0], -221.0f);  // drops its first 5 in the same frame
    } else {
      EXPECT_EQ(t().state[0], Flying);
      EXPECT_EQ(t().z[0], c.z + 30.0f);
      EXPECT_EQ(t().y[0], -216.0f);
    }
  }
}

TEST_P(CoinFieldTest, DroppingCoinLandsInARandomTierAndRidesThisFrame) {
  m.state.pusherVelocity = 1.5f;
  putCoin(0, Dropping, -1, 300.0f, -255.0f, 800.0f);
  putCoin(1, Dropping, -1, 400.0f, -255.0f, 800.0f);
  putCoin(2, Dropping, -1, 200.0f, -255.0f, 800.0f, 4);
  // This coin is still above the landing height when the step begins. It falls from -250 to -255
  // and would land in the next frame.
  putCoin(3, Dropping, -1, 250.0f, -250.0f, 800.0f);
  kit.scriptedRandom = {0, 1};
  step();
  EXPECT_EQ(kit.randomCalls,
            (std::vector<int>{1, 1}));  // special and still-dropping coins draw none
  // A draw of 0 gives tier 1 at height -255, and 1 gives tier 2 at -250. The special coin goes to
  // tier 2 without a draw, and the coin still dropping keeps -1.
  const int tiers[] = {1, 2, 2, -1};
  const float heights[] = {-255.0f, -250.0f, -250.0f, -255.0f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t().tier[i], tiers[i]);
    EXPECT_EQ(t().y[i], heights[i]);
  }
  EXPECT_EQ(t().state[0], OnPusher);
  EXPECT_EQ(t().z[0], 801.5f);  // carried by the table in its landing frame
  EXPECT_EQ(t().state[3], Dropping);
}

TEST_P(CoinFieldTest, CoinOverTheEdgeFallsAndLandsOnTheLowerStage) {
  // A coin exactly at the face is already over the edge and falls its first 5 in the same step.
  putCoin(0, OnPusher, 1, 300.0f, -255.0f, 665.0f);
  putCoin(1, FallingFromPusher, 2, 200.0f, -265.0f, 640.0f);
  putCoin(2, FallingFromPusher, 1, 250.0f, -265.0f, 640.0f);
  putCoin(3, FallingFromPusher, 1, 350.0f, -265.0f, 640.0f);
  putCoin(4, FallingFromPusher, 2, 420.0f, -265.0f, 640.0f, 1);
  kit.scriptedRandom = {0, 1, 2};
  step();
  EXPECT_EQ(t().state[0], FallingFromPusher);
  EXPECT_EQ(t().y[0], -260.0f);
  // The tier is 3 plus the draw, each tier lying 5 higher than the one below. The last coin is
  // special and takes tier 5 without a draw, so three numbers serve four landings.
  const int tiers[] = {3, 4, 5, 5};
  const float heights[] = {-280.0f, -275.0f, -270.0f, -270.0f};
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t().state[i], LowerBack);
    EXPECT_EQ(t().tier[i], tiers[i - 1]);
    EXPECT_EQ(t().y[i], heights[i - 1]);
  }
  EXPECT_EQ(kit.randomCalls, (std::vector<int>{2, 2, 2}));
}

TEST_P(CoinFieldTest, RandomDrawsFollowSlotOrder) {
  putCoin(2, FallingFromPusher, 1, 200.0f, -265.0f, 640.0f);
  putCoin(5, Flying, -1, 300.0f, -216.0f, 100.0f);
  putCoin(7, Dropping, -1, 300.0f, -255.0f, 800.0f);
  putCoin(9, Flying, -1, 300.0f, -216.0f, 100.0f);
  // The highest values differ by state, so the list reveals who drew: 2 for the landing in slot 2,
  // 10 for the flight in slot 5, 1 for slot 7 and 10 for slot 9. Another order would hand the same
  // random numbers to other coins and change a seeded game.
  step();
  EXPECT_EQ(kit.randomCalls, (std::vector<int>{2, 10, 1, 10}));
}

// --- pocket and tray -----------------------------------------------------------------

TEST_P(CoinFieldTest, PocketMouthBounds) {
  struct Case {
    float x, y;
    bool caught;
  };
  // Both side limits belong to the mouth. Height is tested before the fall: a coin at -339 drops
  // to -359 in this step but is not caught in it.
  const Case cases[] = {{250.0f, -340.0f, true},  {285.0f, -340.0f, true},
                        {249.9f, -340.0f, false}, {285.1f, -340.0f, false},
                        {250.0f, -339.0f, false}, {270.0f, -480.0f, true}};
  for (const Case& c : cases) {
    m.state.handCoins = 500;
    m.state.returnedCount = 0;
    m.state.spinStock = 0;
    kit.played.clear();
    putCoin(0, FallingOut, 3, c.x, c.y, 320.0f);
    step();
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    if (c.caught) {
      EXPECT_EQ(t().state[0], Free);
      // A caught coin is parked at a height of its own, which tells it apart from one lost or
      // returned at 1000.
      EXPECT_EQ(t().y[0], kCaughtCoinY);
      EXPECT_EQ(m.state.handCoins, 501);
      EXPECT_EQ(m.state.returnedCount, 1);
      EXPECT_EQ(m.state.spinStock, 1);
      ASSERT_EQ(kit.played.size(), 1u);
      EXPECT_EQ(kit.played[0].sound, m.assets.pocketCatchSound);
    } else {
      EXPECT_EQ(t().state[0], FallingOut);
      EXPECT_EQ(t().y[0], c.y - 20.0f);
      EXPECT_EQ(m.state.handCoins, 500);
      EXPECT_TRUE(kit.played.empty());
    }
  }
}

TEST_P(CoinFieldTest, CatchWithFullSpinStockIsSilent) {
  // With four spins stocked the catch still pays its coin, but it adds no spin and so plays no
  // sound.
  m.state.spinStock = 4;
  putCoin(0, FallingOut, 3, 260.0f, -360.0f, 320.0f);
  step();
  EXPECT_EQ(m.state.spinStock, 4);
  EXPECT_EQ(m.state.handCoins, 501);
  EXPECT_EQ(m.state.returnedCount, 1);
  EXPECT_TRUE(kit.played.empty());
}

TEST_P(CoinFieldTest, CatchDuringABonusGamePaysSix) {
  // The expected hand holds the catch alone, and the coin in the tray adds one more: in a running
  // game 500 + 6 + 1 = 507. A game not yet set up pays the ordinary single coin. The count of
  // coins left goes below 0 here, because this step does not limit it.
  const struct {
    BonusPhase phase;
    int32_t hand, left;
  } cases[] = {{BonusPhase::None, 501, 0},
               {BonusPhase::SetUp, 501, 0},
               {BonusPhase::Running, 506, -1},
               {BonusPhase::TimeUp, 506, -1},
               {BonusPhase::Won, 506, -1}};
  for (const auto& c : cases) {
    m.state.bonusPhase = c.phase;
    m.state.handCoins = 500;
    m.state.bonusCoinsLeft = 0;
    putCoin(0, FallingOut, 3, 260.0f, -360.0f, 320.0f);
    putCoin(1, FallingOut, 4, 100.0f, -490.0f, 320.0f);  // reaches the tray: +1 in any phase
    step();
    EXPECT_EQ(m.state.handCoins, c.hand + 1) << static_cast<int>(c.phase);
    EXPECT_EQ(m.state.bonusCoinsLeft, c.left) << static_cast<int>(c.phase);
  }
}

TEST_P(CoinFieldTest, SpecialCoinPassesThroughTheMouth) {
  // A place inside the mouth that would catch an ordinary coin: the kind alone lets this one fall
  // on, to be collected in the tray.
  putCoin(0, FallingOut, 5, 260.0f, -360.0f, 320.0f, 1);
  step();
  EXPECT_EQ(t().state[0], FallingOut);
  EXPECT_EQ(t().y[0], -380.0f);
}

TEST_P(CoinFieldTest, TrayReturnsOrdinaryCoinsAndQueuesSpecialOnes) {
  // Three entries are taken, so the new kind 3 goes behind them into entry 3.
  m.state.specialQueue[0] = 1;
  m.state.specialQueue[1] = 1;
  m.state.specialQueue[2] = 4;
  putCoin(0, FallingOut, 3, 100.0f, -490.0f, 320.0f);
  putCoin(1, FallingOut, 5, 110.0f, -490.0f, 320.0f, 3);
  putCoin(2, FallingOut, 5, 120.0f, -490.0f, 320.0f, 9);  // not a special kind: returned
  putCoin(3, FallingOut, 5, 130.0f, -470.0f, 320.0f);     // falls to -490: not below -500 yet
  step();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t().state[i], Free);
    EXPECT_EQ(t().y[i], 1000.0f);
  }
  EXPECT_EQ(t().state[3], FallingOut);
  EXPECT_EQ(m.state.specialQueue[3], 3);
  // Two coins are credited, from slots 0 and 2; the special coin is paid through the queue and
  // adds nothing here.
  EXPECT_EQ(m.state.handCoins, 502);
  EXPECT_EQ(m.state.returnedCount, 2);
  ASSERT_EQ(kit.played.size(), 3u);
  EXPECT_EQ(kit.played[0].sound, m.assets.trayCoinSound);
  EXPECT_EQ(kit.played[1].sound, m.assets.chimeSound);
  EXPECT_EQ(kit.played[2].sound, m.assets.trayCoinSound);
}

TEST_P(CoinFieldTest, SpecialCoinWithAFullQueueIsStillRemovedWithItsSound) {
  // With no free entry the kind is dropped: the queue keeps its values and the player gets no coin
  // in exchange.
  for (int32_t& e : m.state.specialQueue) e = 2;
  putCoin(0, FallingOut, 5, 100.0f, -490.0f, 320.0f, 4);
  step();
  EXPECT_EQ(t().state[0], Free);
  for (int32_t e : m.state.specialQueue) EXPECT_EQ(e, 2);
  ASSERT_EQ(kit.played.size(), 1u);
  EXPECT_EQ(kit.played[0].sound, m.assets.chimeSound);
  EXPECT_EQ(m.state.handCoins, 500);
}

TEST_P(CoinFieldTest, StatesOutsideTheMachineAreLeftAlone) {
  // States without a rule of their own, including values far outside the list, must leave the
  // coin's height and state untouched. It is still an obstacle, so its neighbour's push changes x.
  for (int32_t state : {0, 8, -3, 1000000}) {
    putCoin(0, state, 3, 320.0f, -280.0f, 400.0f);
    putCoin(1, LowerFront, 3, 330.0f, -280.0f, 400.0f);  // pushes slot 0 whatever its state
    step();
    EXPECT_EQ(t().state[0], state);
    EXPECT_EQ(t().y[0], -280.0f);
    EXPECT_NE(t().x[0], 320.0f) << state;
  }
}

}  // namespace
}  // namespace kovalmi::testing

// Bonus game: set-up and the twelve-game cycle, winning, time up, restarts.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "awards_fixture.h"

namespace kovalmi::testing {
namespace {

// Puts the saved state straight into a chosen moment of a bonus game, so that a single bonusStep
// shows the transition under test. Nothing counts the time down unless a test calls countDown
// itself.
class BonusTest : public AwardsTest {
 protected:
  // A game running with `coins` still to get and `timeLeft` on the clock.
  void running(int grade, int coins, int timeLeft) {
    // Entering at Running skips the set-up step, so no random numbers are drawn and bonusStartMs
    // keeps its old value.
    m.state.bonusPhase = BonusPhase::Running;
    m.state.bonusView = 1;
    m.state.bonusGrade = grade;
    m.state.bonusCoinsLeft = coins;
    m.state.bonusTimeLeft = timeLeft;
  }

  // What the HUD does to the time after the game steps of every frame.
  void countDown() {
    // The time drops by 56 a frame and stops at 0. From 56 left, one call reaches 0, and the next
    // bonusStep is the one that sees it.
    if (m.state.bonusPhase != BonusPhase::None) {
      m.state.bonusTimeLeft -= 56;
      if (m.state.bonusTimeLeft <= 0) m.state.bonusTimeLeft = 0;
    }
  }

  std::vector<int> queue() const {
    return std::vector<int>(m.state.specialQueue, m.state.specialQueue + kSpecialQueueLength);
  }
};

TEST_F(BonusTest, SetUpDrawsAGradeOrTakesItFromTheCycle) {
  struct Case {
    int bonusCount;
    int variantDraw, gradeDraw;
    int coins, timeLeft, grade, variant;
  };
  // Counts 3, 7, 11 and 12 have a fixed grade and ignore the grade draw; the other rows take the
  // grade drawn. Every row allows 5000 ms a coin, so 15 coins give 75000. Grade 5 comes with 20
  // coins at count 3 but 30 at 7 and 11, so the grade alone does not fix the coin count. Count 13
  // draws like an ordinary game instead of wrapping to the start.
  const Case cases[] = {
      {1, 2, 4, 15, 75000, 4, 2},  {2, 0, 0, 3, 15000, 0, 0},    {5, 1, 1, 5, 25000, 1, 1},
      {6, 1, 2, 8, 40000, 2, 1},   {9, 0, 3, 10, 50000, 3, 0},   {3, 1, 2, 20, 100000, 5, 3},
      {7, 2, 0, 30, 150000, 5, 3}, {11, 1, 4, 30, 150000, 5, 1}, {12, 0, 3, 60, 300000, 6, 0},
      {13, 2, 1, 5, 25000, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bonusCount);
    *mp = Machine{};
    // Assigning a new Machine clears the assets as well, so the handles have to be given again.
    // The reference m stays valid because the object itself is kept.
    giveSoundHandles(m);
    kit = FakeKit{};
    m.state.bonusPhase = BonusPhase::SetUp;
    m.state.bonusCount = c.bonusCount;
    m.state.bonusReservedA = 2.5f;
    m.state.bonusReservedB = -1.0f;
    kit.scriptedRandom = {c.variantDraw, c.gradeDraw};
    bonusStep(m, kit);
    // Both draws are made even when the count fixes the grade, the variant first and the grade
    // second. Skipping or swapping them would shift every later random number.
    EXPECT_EQ(kit.randomCalls, (std::vector<int>{2, 4}));
    EXPECT_EQ(m.state.bonusCoinsLeft, c.coins);
    EXPECT_EQ(m.state.bonusTimeLeft, c.timeLeft);
    EXPECT_EQ(m.state.bonusGrade, c.grade);
    EXPECT_EQ(m.state.bonusVariant, c.variant);
    EXPECT_EQ(m.state.bonusStartMs, kit.nowMs());
    EXPECT_EQ(m.state.bonusReservedA, 0.0f);
    EXPECT_EQ(m.state.bonusReservedB, 0.0f);
    EXPECT_EQ(m.state.bonusPhase, BonusPhase::Running);
    // Set-up reads the count but does not advance it.
    EXPECT_EQ(m.state.bonusCount, c.bonusCount);
  }
}

TEST_F(BonusTest, WinPaysThePrizeInTheFrameOfTheLastCoin) {
  struct Case {
    int grade, prize, winDisplay;
  };
  // The display number is the grade plus 2, so grade 3 pays 50 coins and shows 5. Grade 6 has its
  // own test because it also fills the queue and resets the count.
  const Case cases[] = {{0, 10, 2}, {1, 20, 3}, {2, 30, 4}, {3, 50, 5}, {4, 80, 6}, {5, 100, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grade);
    *mp = Machine{};
    giveSoundHandles(m);
    kit = FakeKit{};
    running(c.grade, 0, 5000);
    m.state.payoutPending = 7;  // the prize replaces coins still pending
    m.state.bonusCount = 4;
    kit.scriptedRandom = {3};
    bonusStep(m, kit);
    EXPECT_EQ(m.state.payoutPending, c.prize);
    EXPECT_EQ(m.state.winDisplay, c.winDisplay);
    EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
    EXPECT_EQ(m.state.bonusView, 0);
    EXPECT_EQ(m.state.bonusCount, 4);
    EXPECT_EQ(m.state.coins.state[0], SpecialEntry);
    EXPECT_EQ(m.state.coins.kind[0], 4);  // randomUpTo(3) + 1
    EXPECT_EQ(kit.randomCalls, (std::vector<int>{3}));
    EXPECT_EQ(kit.stopped, (std::vector<int>{m.assets.bonusMusic}));
    ASSERT_EQ(kit.played.size(), 3u);
    EXPECT_EQ(kit.played[0].sound, m.assets.awardSound);
    EXPECT_EQ(kit.played[1].sound, m.assets.specialDropSound);
    EXPECT_EQ(kit.played[2].sound, m.assets.backgroundMusic);
    EXPECT_EQ(kit.played[2].type, kPlayLoop);
  }
}

// Coins caught beyond the target take the counter below zero. It must be brought back to 0 and
// count as a win, so a test for exactly zero would miss this case.
TEST_F(BonusTest, SeveralPocketCoinsInOneFrameStillWin) {
  running(2, -2, 5000);
  bonusStep(m, kit);
  EXPECT_EQ(m.state.bonusCoinsLeft, 0);
  EXPECT_EQ(m.state.payoutPending, 30);
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
}

TEST_F(BonusTest, GrandBonusQueuesThreeKindsBehindThoseWaitingAndRestartsTheCycle) {
  running(6, 0, 5000);
  m.state.bonusCount = 12;
  m.state.specialQueue[0] = 4;
  m.state.specialQueue[1] = 1;
  bonusStep(m, kit);
  EXPECT_EQ(m.state.payoutPending, 300);
  EXPECT_EQ(m.state.winDisplay, 8);
  EXPECT_EQ(m.state.bonusCount, 0);
  EXPECT_EQ(m.state.coins.kind[0], 4);
  // The special coin is always kind 4 here, so no random number is drawn for it, unlike in the
  // lower grades.
  EXPECT_TRUE(kit.randomCalls.empty());
  EXPECT_EQ(queue(), (std::vector<int>{4, 1, 3, 2, 1, 0, 0, 0, 0, 0}));

  // With one entry free only the first of the three fits.
  *mp = Machine{};
  running(6, 0, 5000);
  // Nine of the ten entries are taken, and 0 marks a free one. Kind 3 gets the last place; kinds 2
  // and 1 are dropped without overwriting what waits.
  for (int i = 0; i < 9; ++i) m.state.specialQueue[i] = 1;
  bonusStep(m, kit);
  EXPECT_EQ(queue(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 3}));
}

TEST_F(BonusTest, LastCoinAndEndOfTimeInTheSameFrameLoseTheGame) {
  running(3, 0, 0);
  m.state.bonusCount = 5;
  // The sound has to report itself as playing, or the time-up phase would already be over when
  // this step returns.
  kit.soundPlaying[m.assets.timeUpSound] = 1;
  bonusStep(m, kit);
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::TimeUp);
  EXPECT_EQ(m.state.payoutPending, 0);
  EXPECT_EQ(m.state.coins.state[0], Free);
  EXPECT_EQ(kit.stopped, (std::vector<int>{m.assets.bonusMusic, m.assets.bonusMusic}));
  EXPECT_EQ(kit.countPlayed(m.assets.timeUpSound), 1);
  EXPECT_EQ(kit.countPlayed(m.assets.awardSound), 0);
}

TEST_F(BonusTest, TimeUpShakesTheCameraUntilItsSoundEnds) {
  running(1, 2, 56);
  m.state.bonusCount = 6;
  int shakes = 0;
  std::vector<float> seen;
  for (int f = 1; f <= 30; ++f) {
    // The kit's answer is set before the step, since bonusStep asks during the frame whether the
    // sound still plays.
    kit.soundPlaying[m.assets.timeUpSound] = f <= 12 ? 1 : 0;
    slotThenBonus(m, kit);
    countDown();
    if (m.state.bonusPhase == BonusPhase::TimeUp) {
      ++shakes;
      seen.push_back(m.bonus.cameraShake);
      // The start time follows the clock through the whole phase, and the time left stays at 0.
      EXPECT_EQ(m.state.bonusStartMs, kit.nowMs());
      EXPECT_EQ(m.state.bonusTimeLeft, 0);
    }
    kit.advanceMs(50);
  }
  // Frame 1 finds 56 left (the HUD brings it to 0); frame 2 ends the running
  // phase and starts shaking; frame 13 finds the sound over.
  EXPECT_EQ(shakes, 11);
  for (float s : seen) {
    EXPECT_GE(s, -5.0f);
    EXPECT_LE(s, 5.0f);
    // Shakes are whole numbers from -5 to 5, stored as floats.
    EXPECT_EQ(s, static_cast<float>(static_cast<int>(s)));
  }
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
  EXPECT_EQ(m.state.bonusView, 0);
  EXPECT_EQ(m.state.bonusCount, 5);
  EXPECT_EQ(m.bonus.cameraShake, seen.back());  // the camera stays where it last shook
  EXPECT_EQ(kit.countPlayed(m.assets.backgroundMusic), 1);
  EXPECT_EQ(kit.played.back().type, kPlayLoop);
}

// A real clock moves between two readings of one frame and may wrap there:
// the time-up block's difference of its two readings is taken modulo 2^31, a
// millisecond and not minus 24.8 days.
TEST_F(BonusTest, TimeUpReadingsAcrossTheClockWrapDifferByAMillisecond) {
  class TickingKit final : public FakeKit {
   public:
    int nowMs() override {  // a millisecond on at every reading
      const int now = FakeKit::nowMs();
      setNowMs(static_cast<int>((static_cast<uint32_t>(now) + 1) & kClockMask));
      return now;
    }
  };
  for (const int start : {kClockMask, kClockMask - 1, 0, 1000000}) {
    TickingKit ticking;
    ticking.setNowMs(start);
    ticking.soundPlaying[m.assets.timeUpSound] = 1;
    m.state.bonusPhase = BonusPhase::TimeUp;
    m.state.bonusView = 1;
    bonusStep(m, ticking);
    ASSERT_EQ(m.state.bonusPhase, BonusPhase::TimeUp) << start;
    EXPECT_EQ(m.state.bonusTimeLeft, 1) << "readings from " << start;
  }
}

TEST_F(BonusTest, LostGameDoesNotAdvanceTheCycle) {
  running(6, 60, 0);
  m.state.bonusCount = 12;
  bonusStep(m, kit);  // the time-up sound answers 0: over in the frame it starts
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
  // Losing takes the count back by one, so the advance made when the next game starts lands on 12
  // again.
  EXPECT_EQ(m.state.bonusCount, 11);

  // The next bonus outcome is the twelfth game again.
  m.slot.slotState = SlotPhase::Announce;
  m.slot.lotteryOutcome = kBonusOutcome;
  // One call covers both halves: the slot step advances the count and requests set-up, then the
  // bonus step sets the game up in the same frame.
  slotThenBonus(m, kit);
  EXPECT_EQ(m.state.bonusCount, 12);
  EXPECT_EQ(m.state.bonusGrade, 6);
  EXPECT_EQ(m.state.bonusCoinsLeft, 60);
  EXPECT_EQ(m.state.bonusTimeLeft, 300000);

  // A lost game at the start of the cycle stays at 0.
  *mp = Machine{};
  running(0, 3, 0);
  bonusStep(m, kit);
  EXPECT_EQ(m.state.bonusCount, 0);
}

TEST_F(BonusTest, RestartInTheMiddleOfAGameResumesIt) {
  running(4, 6, 20000);
  m.state.bonusCount = 4;
  m.state.spinStock = 4;
  m.state.specialQueue[0] = 2;
  for (int f = 0; f < 10; ++f) {
    awardFrame();
    countDown();
  }
  // Only this record is carried over, so whatever the game needs to go on must be in GameState. By
  // now 10 frames have taken 560 off the time, leaving 19440.
  const GameState saved = m.state;

  // A fresh machine: the saved record, every transient record at zero.
  auto restarted = std::make_unique<Machine>();
  restarted->state = saved;
  giveSoundHandles(*restarted);
  Machine& r = *restarted;
  FakeKit kit2;
  kit2.setNowMs(5000);  // a new run's clock
  for (int f = 0; f < 100; ++f) {
    dispenserStep(r, kit2);
    slotThenBonus(r, kit2);
    if (r.state.bonusPhase != BonusPhase::None) {
      r.state.bonusTimeLeft = std::max(0, r.state.bonusTimeLeft - 56);
    }
    kit2.advanceMs(50);
    // No spin and no queue award while the game runs.
    EXPECT_EQ(r.slot.slotState, SlotPhase::Idle);
    EXPECT_EQ(r.state.specialQueue[0], 2);
  }
  EXPECT_EQ(r.state.bonusPhase, BonusPhase::Running);
  // 10 frames before the restart and 100 after it take 110 * 56 = 6160, leaving 13840. The new
  // clock makes no difference, as the time left is stepped by frame.
  EXPECT_EQ(r.state.bonusTimeLeft, 20000 - 110 * 56);
  EXPECT_EQ(r.state.spinStock, 4);

  r.state.bonusCoinsLeft = 0;  // the last pocket coins
  // The dispenser step is left out here so that the 80 coins can be read before any is paid.
  slotThenBonus(r, kit2);
  EXPECT_EQ(r.state.bonusPhase, BonusPhase::None);
  EXPECT_EQ(r.state.payoutPending, 80);
}

TEST_F(BonusTest, RestartDuringTimeUpEndsTheGameAsLost) {
  running(2, 4, 0);
  m.state.bonusCount = 8;
  kit.soundPlaying[m.assets.timeUpSound] = 1;
  for (int f = 0; f < 5; ++f) awardFrame();
  ASSERT_EQ(m.state.bonusPhase, BonusPhase::TimeUp);
  ASSERT_NE(m.bonus.cameraShake, 0.0f);  // seed 1 shakes off centre here
  const GameState saved = m.state;

  auto restarted = std::make_unique<Machine>();
  restarted->state = saved;
  giveSoundHandles(*restarted);
  FakeKit kit2;  // the time-up sound is not playing after a restart
  slotThenBonus(*restarted, kit2);
  EXPECT_EQ(restarted->state.bonusPhase, BonusPhase::None);
  EXPECT_EQ(restarted->state.bonusCount, 7);
  // The shake is not part of the saved state, and the phase ends in the first step without a new
  // one.
  EXPECT_EQ(restarted->bonus.cameraShake, 0.0f);
  EXPECT_EQ(kit2.countPlayed(restarted->assets.backgroundMusic), 1);
}

TEST_F(BonusTest, SilentTimeUpSoundEndsThePhaseAfterFortyFrames) {
  m.assets.timeUpSound = -1;  // failed to load: the kit answers -1
  running(2, 4, 0);
  m.state.bonusCount = 2;
  int shaking = 0;
  for (int f = 1; f <= 60; ++f) {
    bonusStep(m, kit);
    if (m.state.bonusPhase == BonusPhase::TimeUp) ++shaking;
    // Frame 1 enters the phase and counts as the first shaking frame, so frame 40 is the last and
    // frame 41 finds it over.
    if (f == 41) {
      EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
    }
  }
  EXPECT_EQ(shaking, 40);
  EXPECT_EQ(m.state.bonusCount, 1);

  // A restart during a silent time-up phase is bounded from the restart.
  auto restarted = std::make_unique<Machine>();
  restarted->state = m.state;
  restarted->state.bonusPhase = BonusPhase::TimeUp;
  restarted->assets.timeUpSound = -1;
  shaking = 0;
  for (int f = 1; f <= 60; ++f) {
    bonusStep(*restarted, kit);
    if (restarted->state.bonusPhase == BonusPhase::TimeUp) ++shaking;
  }
  // The full 40 frames apply although the phase was entered from the saved state and not from a
  // running game.
  EXPECT_EQ(shaking, 40);
}

// Grade 42 has no entry among grades 0 to 6. The game must still end, or the save would stay stuck
// in it, but it pays nothing and no special coin enters.
TEST_F(BonusTest, DamagedGradeInASaveWinsWithoutAPrize) {
  running(42, 0, 5000);
  bonusStep(m, kit);
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::None);
  EXPECT_EQ(m.state.payoutPending, 0);
  EXPECT_EQ(m.state.coins.state[0], Free);
}

}  // namespace
}  // namespace kovalmi::testing

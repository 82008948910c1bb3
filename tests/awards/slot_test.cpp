// Slot: when spins start, the lottery, the reels' stop timing and the result.
#include <array>
#include <vector>

#include "awards_fixture.h"

namespace kovalmi::testing {
namespace {

// Drives the slot step and the bonus step together, frame by frame, against a fake kit whose
// clock, sounds and random draws are set by hand. A spin helper forces the conditions for a start,
// plays the spin to its end and returns the frames in which things happened, so the timing tests
// compare frame numbers while the result tests read the machine afterwards. Tests that loop over
// cases build a new machine for each one and must set again what they rely on, because the sound
// handles and the start of the quiet time live in the machine.
class SlotTest : public AwardsTest {
 protected:
  // Frames count from 1, so a 0 in a frame field means that it never happened. The reel lists
  // begin with a dummy entry, which makes index f the entry of frame f.
  struct SpinRecord {
    int soundEnd = 0;                     // frame in which the spin sound was first found finished
    int left = 0, centre = 0, right = 0;  // frames in which each reel stopped
    int done = 0;                         // frame in which the slot went back to idle
    std::vector<std::array<int, 3>> startReels{{}};  // per frame, before the step (1-based)
    std::vector<std::array<int, 3>> endReels{{}};
  };

  // Plays one stocked spin with the given draw; the spin sound plays for
  // `soundFrames` frames. Reel draws come from the seeded generator.
  SpinRecord playSpin(int draw, int soundFrames, uint32_t seed) {
    // Added to the stock, not assigned, so a test can leave further spins waiting behind this one.
    m.state.spinStock += 1;
    // 3500 ms is the shortest quiet time that lets a spin start, so this one starts in frame 1.
    m.slot.idleSinceMs = kit.nowMs() - 3500;
    // The lottery is the first draw of a spin and uses up the one scripted number.
    kit.scriptedRandom = {draw};
    kit.scriptedIndex = 0;
    kit.random.seed(seed);
    kit.soundPlaying[m.assets.reelSpinSound] = 1;
    SpinRecord r;
    r.soundEnd = soundFrames + 1;
    // A spin that never ends leaves the loop after frame 399 with done still 0.
    for (int f = 1; f < 400; ++f) {
      if (f == r.soundEnd) kit.soundPlaying[m.assets.reelSpinSound] = 0;
      const int stopsBefore = kit.countPlayed(m.assets.reelStopSound);
      r.startReels.push_back(
          {m.slot.reelPosition[0], m.slot.reelPosition[1], m.slot.reelPosition[2]});
      slotThenBonus(m, kit);
      // The clock moves before the check for the end, so on return it reads 50 ms past the
      // announcing frame.
      kit.advanceMs(50);
      r.endReels.push_back(
          {m.slot.reelPosition[0], m.slot.reelPosition[1], m.slot.reelPosition[2]});
      for (int p : m.slot.reelPosition) EXPECT_TRUE(p >= 0 && p < 8) << "frame " << f;
      const int stops = kit.countPlayed(m.assets.reelStopSound) - stopsBefore;
      EXPECT_LE(stops, 1) << "frame " << f;
      // A stop is recognised by its sound. Reels stop from left to right, so the frame goes into
      // the first field that is still 0.
      if (stops == 1) (r.left == 0 ? r.left : r.centre == 0 ? r.centre : r.right) = f;
      if (m.slot.slotState == SlotPhase::Idle) {
        r.done = f;
        break;
      }
    }
    return r;
  }
};

// Both ends of each range are drawn, so a limit shifted by one fails: 20 still gives outcome 5
// while 21 gives 4, and 95 is the last draw that does not lose.
TEST_F(SlotTest, LotteryMapsDrawsAtTheEndsOfEveryRange) {
  const std::pair<int, int> table[] = {
      {0, 5},  {20, 5}, {21, 4}, {35, 4}, {36, 3}, {45, 3}, {46, 2}, {55, 2},  {56, 1},
      {60, 1}, {61, 0}, {63, 0}, {64, 6}, {90, 6}, {91, 7}, {95, 7}, {96, -1}, {150, -1},
  };
  for (const auto& [draw, outcome] : table) {
    SCOPED_TRACE(draw);
    *mp = Machine{};
    giveSoundHandles(m);
    kit = FakeKit{};
    m.state.spinStock = 1;
    m.slot.idleSinceMs = kit.nowMs() - 3500;
    // A reel moves one symbol more than its draw, so the draws 0, 1, 0 take the reels from 0 to 1,
    // 2 and 1.
    kit.scriptedRandom = {draw, 0, 1, 0};
    kit.soundPlaying[m.assets.reelSpinSound] = 1;
    slotThenBonus(m, kit);
    EXPECT_EQ(m.slot.lotteryOutcome, outcome);
    EXPECT_EQ(m.slot.slotState, SlotPhase::Spinning);
    EXPECT_EQ(m.state.spinStock, 0);
    // The argument is the highest value a draw can return. The three reel draws are here already
    // because the reels first move in the frame that starts the spin.
    EXPECT_EQ(kit.randomCalls, (std::vector<int>{150, 1, 1, 1}));
    EXPECT_EQ(m.slot.reelPosition[0], 1);
    EXPECT_EQ(m.slot.reelPosition[1], 2);
    EXPECT_EQ(m.slot.reelPosition[2], 1);
    ASSERT_EQ(kit.played.size(), 1u);
    EXPECT_EQ(kit.played[0].sound, m.assets.reelSpinSound);
    EXPECT_EQ(kit.played[0].type, kPlayOnce);
  }
}

// Plays 300 spins, with the sound lasting 20 to 26 frames depending on the seed. For seed 7 the
// sound is found finished in frame 21; a losing spin then stops its left reel in frame 31, its
// centre in 40, its right in 49 or 50, and is idle again in 78 or 79.
TEST_F(SlotTest, ReelsStopOnTimeAndShowTheOutcome) {
  struct Outcome {
    int draw;
    int outcome;
  };
  const Outcome outcomes[] = {{150, -1}, {96, -1}, {0, 5},  {30, 4}, {40, 3},
                              {50, 2},   {58, 1},  {62, 0}, {64, 6}, {93, 7}};
  for (const Outcome& o : outcomes) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
      SCOPED_TRACE(::testing::Message() << "draw " << o.draw << " seed " << seed);
      *mp = Machine{};
      giveSoundHandles(m);
      kit = FakeKit{};
      const SpinRecord r = playSpin(o.draw, 20 + static_cast<int>(seed % 7), seed);
      // These must hold before the stop frames are used as indexes: a 0 would select the dummy
      // entries and make the checks below meaningless.
      ASSERT_GT(r.done, 0);
      ASSERT_GT(r.right, 0);
      const int L = r.left, C = r.centre, R = r.right;
      if (o.outcome == -1) {
        EXPECT_EQ(L, r.soundEnd + 10);
        EXPECT_EQ(C, L + 9);
        // One extra frame is enough, because the centre reel already rests and a single move takes
        // the right reel off its symbol.
        EXPECT_TRUE(R == C + 9 || R == C + 10);
        // A losing right reel runs on while it shows the centre's symbol.
        for (int f = C + 9; f < R; ++f) EXPECT_EQ(r.startReels[f][2], r.startReels[f][1]);
        EXPECT_NE(r.startReels[R][2], r.startReels[R][1]);
        // A losing left reel moves one more symbol after its stop and rests there.
        EXPECT_EQ(r.endReels[L][0], (r.startReels[L][0] + 1) % 8);
        EXPECT_NE(r.endReels[r.done][2], r.endReels[r.done][1]);
      } else {
        // Each winning reel stops on the first frame it may that shows the symbol.
        const std::array<int, 3> stop = {L, C, R};
        // Each limit counts from the actual stop of the reel before, so a late left reel delays
        // the other two as well.
        const std::array<int, 3> earliest = {r.soundEnd + 10, L + 9, C + 9};
        for (int reel = 0; reel < 3; ++reel) {
          EXPECT_GE(stop[reel], earliest[reel]);
          // A reel of eight symbols that moves one a frame shows the wanted one after at most
          // seven more frames.
          EXPECT_LE(stop[reel], earliest[reel] + 7);
          for (int f = earliest[reel]; f < stop[reel]; ++f) {
            EXPECT_NE(r.startReels[f][reel], o.outcome);
          }
          EXPECT_EQ(r.startReels[stop[reel]][reel], o.outcome);
        }
        EXPECT_EQ(r.endReels[r.done], (std::array<int, 3>{o.outcome, o.outcome, o.outcome}));
      }
      // Stopped reels stay put to the end.
      for (int f = L; f <= r.done; ++f) EXPECT_EQ(r.endReels[f][0], r.endReels[L][0]);
      for (int f = C; f <= r.done; ++f) EXPECT_EQ(r.endReels[f][1], r.endReels[C][1]);
      for (int f = R; f <= r.done; ++f) EXPECT_EQ(r.endReels[f][2], r.endReels[R][2]);
      EXPECT_EQ(r.done, R + 29);  // announced and paid 29 frames after the last stop
    }
  }
}

TEST_F(SlotTest, ResultIsAnnouncedAndPaidByOutcome) {
  struct Case {
    int draw;
    int coins;
    int winDisplay;
    bool winSound;
  };
  // The draws lie inside their ranges and cover outcomes 0 to 5 and a loss. The display number is
  // 6 minus the outcome: draw 58 is outcome 1, which pays 50 coins and shows 5.
  const Case cases[] = {{62, 80, 6, true}, {58, 50, 5, true}, {50, 30, 4, true}, {40, 20, 3, true},
                        {30, 10, 2, true}, {0, 3, 1, true},   {150, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    *mp = Machine{};
    giveSoundHandles(m);
    kit = FakeKit{};
    m.state.payoutPending = 0;
    const SpinRecord r = playSpin(c.draw, 5, 7);
    // A loss keeps the display the idle timer cleared when the spin started.
    EXPECT_EQ(m.state.winDisplay, c.winDisplay);
    EXPECT_EQ(m.state.payoutPending, c.coins);
    EXPECT_EQ(kit.countPlayed(m.assets.awardSound), c.winSound ? 1 : 0);
    EXPECT_EQ(kit.countPlayed(m.assets.reelStopSound), 3);
    EXPECT_GT(r.done, 0);
  }
}

TEST_F(SlotTest, BonusOutcomeStartsTheBonusGameInTheSameFrame) {
  m.state.payoutPending = 0;
  m.state.bonusCount = 2;
  // Draw 70 lies in the range 64 to 90, outcome 6. The bonus step runs after the slot step, so it
  // sees the new bonus count within the same frame.
  playSpin(70, 5, 3);
  EXPECT_EQ(m.state.bonusCount, 3);
  EXPECT_EQ(m.state.bonusPhase, BonusPhase::Running);  // set up in the announcing frame
  EXPECT_EQ(m.state.bonusCoinsLeft, 20);
  EXPECT_EQ(m.state.bonusView, 1);
  EXPECT_EQ(m.state.winDisplay, 0);
  EXPECT_EQ(m.state.payoutPending, 0);
  EXPECT_EQ(kit.countPlayed(m.assets.awardSound), 0);
  // The exact list also shows that no other sound was stopped on the way into the bonus game.
  EXPECT_EQ(kit.stopped, (std::vector<int>{m.assets.backgroundMusic}));
  ASSERT_FALSE(kit.played.empty());
  EXPECT_EQ(kit.played.back().sound, m.assets.bonusMusic);
  EXPECT_EQ(kit.played.back().type, kPlayLoop);
}

TEST_F(SlotTest, SpecialOutcomeDropsACoinAndRestartsTheQuietTime) {
  m.state.spinStock = 1;  // a second spin waits
  const SpinRecord r = playSpin(93, 5, 11);
  // The helper moved the clock on once after the announcing frame, so that step is taken back.
  const int announceNow = kit.nowMs() - 50;
  EXPECT_EQ(m.state.winDisplay, 10);
  EXPECT_EQ(m.slot.idleSinceMs, announceNow);
  EXPECT_EQ(m.state.payoutPending, 0);
  EXPECT_EQ(coinsInState(SpecialEntry), 1);
  EXPECT_GE(m.state.coins.kind[0], 1);
  EXPECT_LE(m.state.coins.kind[0], 3);
  // The last draw picks the coin's kind: 0 to 2, plus one, gives the kinds 1 to 3 checked above.
  EXPECT_EQ(kit.randomCalls.back(), 2);
  // The coin's entry sound comes before the win sound.
  ASSERT_GE(kit.played.size(), 2u);
  EXPECT_EQ(kit.played[kit.played.size() - 2].sound, m.assets.specialDropSound);
  EXPECT_EQ(kit.played.back().sound, m.assets.awardSound);
  ASSERT_GT(r.done, 0);

  // The next spin waits 3500 ms from the announcement.
  int started = 0;
  for (int f = 1; f <= 100 && !started; ++f) {
    slotThenBonus(m, kit);
    if (m.slot.slotState != SlotPhase::Idle) started = f;
    kit.advanceMs(50);
  }
  // Step f sees the clock at 50 times f ms after the announcement, so 3500 ms are reached at f =
  // 70.
  EXPECT_EQ(started, 70);
}

TEST_F(SlotTest, NextSpinFollowsALossAtOnce) {
  m.state.spinStock = 1;
  // A loss does not restart the quiet time, so the start the helper set still lies at least 3500
  // ms back and the waiting spin can begin in the next frame.
  const SpinRecord r = playSpin(150, 5, 5);
  ASSERT_GT(r.done, 0);
  kit.soundPlaying[m.assets.reelSpinSound] = 1;
  slotThenBonus(m, kit);
  EXPECT_EQ(m.slot.slotState, SlotPhase::Spinning);
  EXPECT_EQ(kit.countPlayed(m.assets.reelSpinSound), 2);
}

TEST_F(SlotTest, SpinStartsOnlyWhenStockedQuietAndNoBonus) {
  struct Case {
    const char* name;
    int stock, pending, quietMs;
    BonusPhase bonusPhase;
    bool starts;
  };
  using enum BonusPhase;
  // Each blocked row breaks one condition and keeps the others met. Pending coins must be exactly
  // 0: a negative count blocks a spin just as a positive one does.
  const Case cases[] = {
      {"ready", 3, 0, 3500, None, true},
      {"no stock", 0, 0, 3500, None, false},
      {"coins pending", 3, 5, 3500, None, false},
      {"negative pending", 3, -1, 3500, None, false},
      {"not quiet yet", 3, 0, 3499, None, false},
      {"bonus running", 4, 0, 3500, Running, false},
      {"bonus time up", 4, 0, 3500, TimeUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *mp = Machine{};
    giveSoundHandles(m);
    kit = FakeKit{};
    kit.soundPlaying[m.assets.reelSpinSound] = 1;
    kit.soundPlaying[m.assets.timeUpSound] = 1;
    m.state.spinStock = c.stock;
    m.state.payoutPending = c.pending;
    m.slot.idleSinceMs = kit.nowMs() - c.quietMs;
    m.state.bonusPhase = c.bonusPhase;
    // Coins and time are left over, so a running bonus game has no reason to end within this
    // single step.
    m.state.bonusCoinsLeft = 5;
    m.state.bonusTimeLeft = 10000;
    slotThenBonus(m, kit);
    EXPECT_EQ(m.slot.slotState != SlotPhase::Idle, c.starts);
    EXPECT_EQ(m.state.spinStock, c.stock - (c.starts ? 1 : 0));
    // Coins waiting to be paid restart the quiet time in each frame, so the wait counts from the
    // last such frame.
    if (c.pending > 0) {
      EXPECT_EQ(m.slot.idleSinceMs, kit.nowMs());
    }
  }
}

TEST_F(SlotTest, SpinWaitsThreeAndAHalfSecondsAfterTheLastPendingFrame) {
  m.state.spinStock = 3;
  m.state.payoutPending = 2;
  m.state.winDisplay = 6;
  slotThenBonus(m, kit);
  const int lastPending = kit.nowMs();
  m.state.payoutPending = 0;
  int started = 0;
  for (int f = 1; f <= 100 && !started; ++f) {
    kit.advanceMs(50);
    slotThenBonus(m, kit);
    // The display may vanish no earlier than the spin may start; here both happen in the frame at
    // 3500 ms.
    if (m.state.winDisplay != 0) {
      EXPECT_LT(kit.nowMs() - lastPending, 3500);
    }
    if (m.slot.slotState != SlotPhase::Idle) started = kit.nowMs() - lastPending;
  }
  EXPECT_EQ(started, 3500);
  EXPECT_EQ(m.state.winDisplay, 0);
}

// The clock is 31 bits and wraps after 24.8 days; the quiet time is counted
// modulo 2^31, so a spin waits 3.5 s whether or not the wrap falls inside.
TEST_F(SlotTest, QuietTimeIsCountedAcrossTheClockWrap) {
  // The first start wraps after about a second, the second in the very frame that completes the
  // wait: 70 steps of 50 ms from kClockMask - 3450 read 49. From kClockMask the first step wraps,
  // and the last two starts never do.
  for (const int lastPending : {kClockMask - 1000, kClockMask - 3450, kClockMask, 0, 1000000}) {
    *mp = Machine{};
    m.state.spinStock = 1;
    m.state.payoutPending = 2;
    m.state.winDisplay = 6;
    kit.setNowMs(lastPending);
    slotThenBonus(m, kit);
    m.state.payoutPending = 0;
    int started = 0;
    for (int f = 1; f <= 100 && !started; ++f) {
      kit.waitFrameEnd(kit.nowMs(), 50);  // 50 ms on, wrapping at 2^31
      slotThenBonus(m, kit);
      // A plain difference would be negative after a wrap, so the elapsed time is taken with the
      // clock's own modulo function.
      if (m.slot.slotState != SlotPhase::Idle) started = elapsedMs(kit.nowMs(), lastPending);
    }
    EXPECT_EQ(started, 3500) << "last pending frame at " << lastPending;
    EXPECT_EQ(m.state.winDisplay, 0) << "last pending frame at " << lastPending;
  }
}

TEST_F(SlotTest, WinDisplayIsClearedOnlyWhenNothingIsPendingForAWhile) {
  struct Case {
    int pending, quietMs, expected;
  };
  // One millisecond decides between the first two cases. In the last two, 9000 ms of quiet do not
  // help, because the pending count is not 0.
  for (const Case c : {Case{0, 3499, 6}, Case{0, 3500, 0}, Case{-4, 9000, 6}, Case{1, 9000, 6}}) {
    *mp = Machine{};
    m.state.winDisplay = 6;
    m.state.payoutPending = c.pending;
    m.slot.idleSinceMs = kit.nowMs() - c.quietMs;
    slotThenBonus(m, kit);
    EXPECT_EQ(m.state.winDisplay, c.expected) << c.pending << " " << c.quietMs;
  }
}

TEST_F(SlotTest, ReelPastItsLastSymbolStartsOverAtZero) {
  // Beginning in the middle of a spin skips the lottery, so the three scripted numbers go to the
  // reels.
  m.slot.slotState = SlotPhase::Spinning;
  m.slot.reelPosition[0] = 7;
  m.slot.reelPosition[1] = 6;
  m.slot.reelPosition[2] = 5;
  kit.scriptedRandom = {1, 1, 0};  // moves of 2, 2, 1
  kit.soundPlaying[m.assets.reelSpinSound] = 1;
  slotThenBonus(m, kit);
  EXPECT_EQ(m.slot.reelPosition[0], 0);  // 9 becomes 0, not 1
  EXPECT_EQ(m.slot.reelPosition[1], 0);
  EXPECT_EQ(m.slot.reelPosition[2], 6);
}

TEST_F(SlotTest, SilentSpinSoundEndsTheSpinAfterFortyFrames) {
  m.assets.reelSpinSound = -1;  // failed to load: the kit answers -1
  m.state.spinStock = 1;
  m.slot.idleSinceMs = kit.nowMs() - 3500;
  kit.scriptedRandom = {150};
  int spinning = 0;
  for (int f = 1; f <= 60; ++f) {
    slotThenBonus(m, kit);
    kit.advanceMs(50);
    if (m.slot.slotState == SlotPhase::Spinning) ++spinning;
    // Frame 41 is the first to find the spin over, which matches soundEnd for a sound of 40
    // frames.
    if (f == 41) {
      EXPECT_EQ(m.slot.slotState, SlotPhase::LeftStopping);
    }
  }
  // Like a spin sound of two seconds: spinning through 40 frames.
  EXPECT_EQ(spinning, 40);

  // The bound counts each spin afresh: two silent spins in a row spin 40 frames each.
  *mp = Machine{};
  m.assets.reelSpinSound = -1;
  m.state.spinStock = 2;
  m.slot.idleSinceMs = kit.nowMs() - 3500;
  // Draw 150 makes the first spin a loss, so the second follows without a new quiet time and both
  // fit into the 400 frames.
  kit.scriptedRandom = {150, 0, 0, 0};
  kit.scriptedIndex = 0;
  spinning = 0;
  int spins = 0;
  for (int f = 1; f <= 400; ++f) {
    const SlotPhase before = m.slot.slotState;
    slotThenBonus(m, kit);
    kit.advanceMs(50);
    if (m.slot.slotState == SlotPhase::Spinning) ++spinning;
    // Counts entries into Spinning, not frames spent there, so a long spin is still one spin.
    if (before != SlotPhase::Spinning && m.slot.slotState == SlotPhase::Spinning) ++spins;
  }
  EXPECT_EQ(spins, 2);
  // A count carried over from the first spin would cut the second one short and give less than 80.
  EXPECT_EQ(spinning, 80);
}

}  // namespace
}  // namespace kovalmi::testing

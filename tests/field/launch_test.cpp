// The launch step: key timing, the coin it creates, and when it cannot launch.
#include <cstring>
#include <vector>

#include "field_fixture.h"

namespace kovalmi::testing {
namespace {

// Drives launchStep and dropSpecialCoin straight against a fixture machine, setting keys, hand,
// cool-down and slots, then reading back the coin table, counters and recorded sounds. Timing
// tests go through launchFrames, which turns a run of steps into the frame numbers where
// launchedCount changed. The other tests mostly preset the cool-down to 5, so that a held Z can
// launch in the very first step.
constexpr int kZ = 44;
constexpr int kX = 45;

struct LaunchTest : FieldFixture {
  // Runs frames 1..frames with the keys the callback sets; returns the frames
  // in which a coin was launched.
  template <class Keys>
  std::vector<int> launchFrames(int frames, Keys keys) {
    // The keys are set before the step, so a press counts in its own frame. A frame is listed
    // once, however far the count moved in it.
    std::vector<int> launched;
    for (int f = 1; f <= frames; ++f) {
      keys(f);
      const int before = m.state.launchedCount;
      launchStep(m, kit);
      if (m.state.launchedCount != before) launched.push_back(f);
    }
    return launched;
  }
  // Counts frames held, as keyHold does: 1 in the frame of the press, then 2, 3 and so on, and 0
  // on release. Launching once per press depends on telling 1 from the higher values.
  void setX(bool down) { m.input.keyHold[kX] = down ? m.input.keyHold[kX] + 1 : 0; }
};

// From 0 the cool-down needs five frames to reach 5, and the sixth launches. A launch leaves it at
// 1, not 0, so later coins come five frames apart.
TEST_F(LaunchTest, HoldingZFromRestLaunchesInTheSixthFrameThenEveryFifth) {
  m.input.keyHold[kZ] = 1;
  EXPECT_EQ(launchFrames(21, [](int) {}), (std::vector<int>{6, 11, 16, 21}));
}

TEST_F(LaunchTest, XLaunchesAtOnceAndRestartsTheZSpacing) {
  m.input.keyHold[kZ] = 1;
  // Z launches in frame 6; X goes down in frame 7 and is held to frame 20.
  const auto frames = launchFrames(22, [&](int f) { setX(f >= 7 && f <= 20); });
  // The X launch in frame 7 sets the spacing anew, so Z follows at 7 + 5 = 12 instead of 11.
  EXPECT_EQ(frames, (std::vector<int>{6, 7, 12, 17, 22}));
}

TEST_F(LaunchTest, XLaunchesOncePerPressWhateverTheCooldown) {
  const auto frames = launchFrames(12, [&](int f) { setX(f == 2 || f == 3 || f == 4 || f == 9); });
  EXPECT_EQ(frames, (std::vector<int>{2, 9}));
}

// Slots 5 and 900 are both free, so the lower must win. Slot 5 carries old heading, kind and tier
// values to show which fields a launch overwrites.
TEST_F(LaunchTest, LaunchFillsTheLowestFreeSlotWithAFlyingCoin) {
  CoinTable& t = m.state.coins;
  for (int i = 0; i < 5; ++i) t.state[i] = OnPusher;
  for (int i = 6; i < kMaxCoins; ++i) t.state[i] = (i == 900) ? Free : LowerFront;
  t.heading[5] = 1.25f;
  t.kind[5] = 3;
  t.tier[5] = 4;
  m.input.launcherX = 215.0f;
  m.state.handCoins = 7;
  m.state.launchedCount = 40;
  m.field.launchCooldownFrames = 5;
  m.input.keyHold[kZ] = 1;

  launchStep(m, kit);

  EXPECT_EQ(t.state[5], Flying);
  EXPECT_EQ(t.tier[5], -1);
  EXPECT_EQ(t.kind[5], 0);
  EXPECT_EQ(t.x[5], 215.0f);
  EXPECT_EQ(t.y[5], -216.0f);
  EXPECT_EQ(t.z[5], -100.0f);
  EXPECT_EQ(t.heading[5], 1.25f);  // kept from the slot's last coin
  EXPECT_EQ(t.state[900], Free);
  EXPECT_EQ(m.state.handCoins, 6);
  EXPECT_EQ(m.state.launchedCount, 41);
  EXPECT_EQ(m.field.launchCooldownFrames, 1);
  ASSERT_EQ(kit.played.size(), 1u);
  EXPECT_EQ(kit.played[0].sound, m.assets.launchSound);
  EXPECT_EQ(kit.played[0].type, kPlayOnce);
}

// A failed launch must not restart the cool-down: it stays at 5, and Z can fire as soon as a slot
// opens. The X press in frame 8 is lost too.
TEST_F(LaunchTest, FullTableLaunchesNothingAndZRetriesEveryFrame) {
  for (int i = 0; i < kMaxCoins; ++i) m.state.coins.state[i] = LowerBack;
  m.input.keyHold[kZ] = 1;
  const auto none = launchFrames(12, [&](int f) { setX(f == 8); });
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(kit.played.empty());
  EXPECT_EQ(m.state.handCoins, 500);
  EXPECT_EQ(m.field.launchCooldownFrames, 5);
  // The slot search ran off the end of the table.
  EXPECT_EQ(m.field.currentCoin, kMaxCoins);

  m.state.coins.state[731] = Free;  // the first frame a slot is free, Z launches
  launchStep(m, kit);
  EXPECT_EQ(m.state.coins.state[731], Flying);
  EXPECT_EQ(m.field.launchCooldownFrames, 1);
}

TEST_F(LaunchTest, EmptyHandLaunchesNothing) {
  m.input.keyHold[kZ] = 1;
  for (int hand : {0, -3}) {
    m.state.handCoins = hand;
    // Both keys and the cool-down would allow a launch and the table has room, so the hand alone
    // blocks it. A negative hand counts as empty.
    m.field.launchCooldownFrames = 5;
    m.input.keyHold[kX] = 1;
    launchStep(m, kit);
    EXPECT_EQ(m.state.handCoins, hand);
    EXPECT_EQ(m.state.launchedCount, 0);
    EXPECT_EQ(m.field.launchCooldownFrames, 5);
  }
  EXPECT_TRUE(kit.played.empty());
}

TEST_F(LaunchTest, LastCoinInTheHandLeavesTheHandAtZero) {
  m.state.handCoins = 1;
  m.field.launchCooldownFrames = 5;
  m.input.keyHold[kZ] = 1;
  launchStep(m, kit);
  // The launch step itself does no refill.
  EXPECT_EQ(m.state.handCoins, 0);
  EXPECT_EQ(m.state.coins.state[0], Flying);
}

TEST_F(LaunchTest, SpecialDropTakesTheNextSlotAfterALaunch) {
  m.field.launchCooldownFrames = 5;
  m.input.keyHold[kZ] = 1;
  m.state.coins.heading[1] = -0.5f;
  launchStep(m, kit);
  // The launch has already taken slot 0, so the drop finds slot 1.
  dropSpecialCoin(m, kit, 3);

  const CoinTable& t = m.state.coins;
  EXPECT_EQ(t.state[0], Flying);
  EXPECT_EQ(t.state[1], SpecialEntry);
  EXPECT_EQ(t.tier[1], -1);
  EXPECT_EQ(t.kind[1], 3);
  EXPECT_EQ(t.x[1], 320.0f);
  EXPECT_EQ(t.y[1], -215.0f);
  EXPECT_EQ(t.z[1], 935.0f);
  EXPECT_EQ(t.heading[1], -0.5f);
  ASSERT_EQ(kit.played.size(), 2u);
  EXPECT_EQ(kit.played[1].sound, m.assets.specialDropSound);
}

TEST_F(LaunchTest, SpecialDropIntoAFullTableIsLostSilently) {
  for (int i = 0; i < kMaxCoins; ++i) m.state.coins.state[i] = Chute;
  const GameState before = m.state;
  dropSpecialCoin(m, kit, 2);
  // Comparing the whole state also catches a counter changed by a drop that found no slot.
  EXPECT_EQ(0, std::memcmp(&before, &m.state, sizeof before));
  EXPECT_TRUE(kit.played.empty());
}

}  // namespace
}  // namespace kovalmi::testing

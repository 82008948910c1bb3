// The indexed coin-field step against the full-scan one: same bytes, frame
// after frame, on a busy machine and on damaged saves; and no crash, hang or
// stray access whatever a save holds.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "field/coin_grid.h"
#include "field_fixture.h"

namespace kovalmi::testing {
namespace {

// Everything a coin-field step leaves behind that later frames can see.
void expectSameMachine(const BusyMachine& a, const BusyMachine& b, int frame) {
  ASSERT_EQ(0, std::memcmp(&a.m.state, &b.m.state, sizeof a.m.state))
      << "GameState differs after frame " << frame;
  const FieldState& f = a.m.field;
  const FieldState& g = b.m.field;
  ASSERT_EQ(f.currentCoin, g.currentCoin) << frame;
  ASSERT_EQ(f.launchCooldownFrames, g.launchCooldownFrames) << frame;
  ASSERT_EQ(0, std::memcmp(&f.pocketOffset, &g.pocketOffset, sizeof(float) * 2)) << frame;
  ASSERT_EQ(f.pocketDirection, g.pocketDirection) << frame;
  ASSERT_EQ(f.cameraY, g.cameraY) << frame;
  ASSERT_EQ(f.cameraZ, g.cameraZ) << frame;
  ASSERT_EQ(a.kit.draws, b.kit.draws) << frame;
  ASSERT_EQ(a.kit.sounds, b.kit.sounds) << frame;
}

TEST(IndexedStepTest, BusyMachineMatchesTheFullScanByteForByte) {
  BusyMachine indexed(7);
  BusyMachine scan(7);
  int pushedAway = 0;  // frames in which some coin left the machine
  for (int frame = 1; frame <= 300; ++frame) {
    const int32_t returned = indexed.m.state.returnedCount + indexed.m.state.lostCount;
    indexed.frame(false);
    scan.frame(true);
    expectSameMachine(indexed, scan, frame);
    if (HasFatalFailure()) return;
    pushedAway += indexed.m.state.returnedCount + indexed.m.state.lostCount != returned;
  }
  // The run really moved coins through the machine.
  EXPECT_GT(pushedAway, 50);
  EXPECT_TRUE(coinGridConsistent(indexed.m.field.grid, indexed.m.state.coins));
}

// How odd the positions of a damaged save are.
enum class Positions {
  Plausible,  // inside or near the machine
  Unbounded,  // also huge, infinite and random bit patterns, but no NaN
  Anything,   // NaN too, which spreads through a whole tier within a frame
};

// A save of random values where it hurts: states and tiers in and around their
// ranges or anywhere, kinds of any value, odd positions, every slot taken,
// counters at their limits.
void fillDamagedSave(Machine& m, std::mt19937& random, Positions positions) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto anyInt = [&]() { return static_cast<int32_t>(random()); };
  auto anyFloat = [&]() {
    const uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  };
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::max(),
                       -std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::denorm_min(),
                       1.0e9f,
                       -1.0e9f};
  auto position = [&](float low, float high) {
    const int shape = positions == Positions::Plausible ? 2 : pick(40);
    float v = low + (high - low) * static_cast<float>(pick(10001)) / 10000.0f;
    if (shape == 0) v = odd[pick(8)];
    if (shape == 1) v = anyFloat();
    if (positions == Positions::Unbounded && std::isnan(v)) v = 1.0e20f;
    return v;
  };
  GameState& s = m.state;
  CoinTable& t = s.coins;
  for (int i = 0; i < kMaxCoins; ++i) {
    t.state[i] = pick(10) == 0 ? anyInt() : pick(11) - 3;
    if (t.state[i] == 0 && pick(2)) t.state[i] = 6;  // mostly every slot taken
    t.tier[i] = pick(10) == 0 ? anyInt() : pick(8) - 1;
    t.kind[i] = pick(4) == 0 ? anyInt() : (pick(3) == 0 ? pick(5) : 0);
    t.x[i] = position(0.0f, 640.0f);
    t.y[i] = position(-600.0f, 100.0f);
    t.z[i] = position(-200.0f, 1000.0f);
    t.heading[i] = anyFloat();
  }
  const int32_t limits[] = {
      0, 1, 4, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
  s.pusherDirection = pick(3) == 0 ? anyInt() : pick(2);
  s.pusherOffset = position(0.0f, 150.0f);
  s.pusherVelocity = position(-3.0f, 3.0f);
  s.bonusView = pick(3);
  s.handCoins = limits[pick(6)];
  s.returnedCount = limits[pick(6)];
  s.lostCount = limits[pick(6)];
  s.launchedCount = limits[pick(6)];
  s.spinStock = limits[pick(6)];
  s.bonusCoinsLeft = limits[pick(6)];
  s.bonusPhase = static_cast<BonusPhase>(pick(6));  // 5 and 6 name no phase
  for (int32_t& e : s.specialQueue) e = pick(3) == 0 ? 0 : anyInt();
  m.dispenser.barOffset = position(0.0f, 200.0f);
}

struct DamagedSave : BusyMachine {
  DamagedSave(uint32_t seed, std::mt19937& random, Positions positions) : BusyMachine(seed) {
    fillDamagedSave(m, random, positions);
  }
  // A frame of the real steps only: launches, a special coin now and then, the
  // coin field, and the hand refill.
  void damagedFrame(bool reference) {
    ++frameNumber;
    m.input.keyHold[45] = frameNumber % 3 == 0 ? 1 : 0;
    launchStep(m, kit);
    if (frameNumber % 11 == 0) dropSpecialCoin(m, kit, 1 + frameNumber % 4);
    if (reference) {
      coinFieldStepReference(m, kit);
    } else {
      coinFieldStep(m, kit);
    }
    if (m.state.handCoins <= 0) m.state.handCoins = 500;
  }
};

TEST(IndexedStepTest, DamagedSavesMatchTheFullScan) {
  std::mt19937 random(2024);
  for (int save = 0; save < 6; ++save) {
    const Positions positions = static_cast<Positions>(save % 3);
    std::mt19937 copy = random;
    DamagedSave indexed(100 + save, random, positions);
    DamagedSave scan(100 + save, copy, positions);
    for (int frame = 1; frame <= 60; ++frame) {
      indexed.damagedFrame(false);
      scan.damagedFrame(true);
      expectSameMachine(indexed, scan, frame);
      if (HasFatalFailure()) return;
    }
  }
}

// The same in the portable form of the index, the one for processors without
// AVX2 (the busy machine above takes the fast form where it can).
TEST(IndexedStepTest, DirectionsTwoAtATimeMatchTheFullScanToo) {
  BusyMachine indexed(9);
  indexed.m.field.grid.form = CoinGridForm::Portable;
  BusyMachine scan(9);
  for (int frame = 1; frame <= 200; ++frame) {
    indexed.frame(false);
    scan.frame(true);
    expectSameMachine(indexed, scan, frame);
    if (HasFatalFailure()) break;
  }
  std::mt19937 random(404);
  for (int save = 0; save < 3 && !HasFatalFailure(); ++save) {
    const Positions positions = static_cast<Positions>(save);
    std::mt19937 copy = random;
    DamagedSave damaged(500 + save, random, positions);
    damaged.m.field.grid.form = CoinGridForm::Portable;
    DamagedSave damagedScan(500 + save, copy, positions);
    for (int frame = 1; frame <= 40; ++frame) {
      damaged.damagedFrame(false);
      damagedScan.damagedFrame(true);
      expectSameMachine(damaged, damagedScan, frame);
      if (HasFatalFailure()) break;
    }
  }
}

// Thousands of frames of damaged saves under the sanitizers: the step must
// neither crash nor read outside its arrays, and the index must stay sound.
TEST(IndexedStepTest, DamagedSavesRunForThousandsOfFrames) {
  // A NaN save turns its tiers into coins that all push one another through
  // full scans, as slow as the plain step: it gets fewer frames.
  const struct {
    Positions positions;
    int frames;
  } runs[] = {{Positions::Plausible, 700}, {Positions::Unbounded, 700}, {Positions::Anything, 150},
              {Positions::Plausible, 400}, {Positions::Unbounded, 400}, {Positions::Anything, 150}};
  std::mt19937 random(77);
  int save = 0;
  for (const auto& run : runs) {
    DamagedSave machine(300 + save++, random, run.positions);
    for (int frame = 1; frame <= run.frames; ++frame) machine.damagedFrame(false);
    EXPECT_TRUE(coinGridConsistent(machine.m.field.grid, machine.m.state.coins));
    EXPECT_EQ(machine.m.field.currentCoin, kMaxCoins);
  }
}

}  // namespace
}  // namespace kovalmi::testing

#include <gtest/gtest.h>

#include <vector>

#include "platform/clocks.h"

namespace kovalmi::platform {
namespace {

TEST(VirtualClock, MovesOnlyAtTheEndOfAFrame) {
  VirtualClock clock;
  EXPECT_EQ(clock.nowMs(), 1000000);
  EXPECT_EQ(clock.nowMs(), 1000000);
  clock.waitFrameEnd(clock.nowMs(), 50);
  EXPECT_EQ(clock.nowMs(), 1000050);
  clock.waitFrameEnd(1000070, 50);
  EXPECT_EQ(clock.nowMs(), 1000120);
  clock.waitFrameEnd(kClockMask - 9, 50);  // wraps at 31 bits
  EXPECT_EQ(clock.nowMs(), 40);
}

TEST(ElapsedMs, AbsorbsThe31BitWrap) {
  EXPECT_EQ(elapsedMs(150, 100), 50);
  EXPECT_EQ(elapsedMs(40, kClockMask - 9), 50);
  EXPECT_EQ(elapsedMs(0, kClockMask), 1);
  EXPECT_EQ(elapsedMs(7, 7), 0);
}

// A fake millisecond source: every read advances it by `step`, every sleep by
// the time slept, so the wait's reads and sleeps can be counted.
struct FakeTime {
  int64_t now = 0;
  int64_t step = 0;
  int reads = 0;
  std::vector<int32_t> sleeps;
  PacedClock clock() {
    return PacedClock(
        [this] {
          ++reads;
          int64_t t = now;
          now += step;
          return t;
        },
        [this](int32_t ms) {
          sleeps.push_back(ms);
          now += ms;
        });
  }
};

TEST(PacedClock, SleepsUntilTwoMillisecondsRemainThenReads) {
  FakeTime t;
  t.now = 5000;
  t.step = 0;
  PacedClock clock = t.clock();
  const int start = clock.nowMs();
  t.now += 10;  // the frame's work took 10 ms
  // With reads that cost nothing, the spin needs time to pass: advance 1 ms per read.
  t.step = 1;
  clock.waitFrameEnd(start, 50);
  EXPECT_GE(elapsedMs(clock.nowMs(), start), 50);
  ASSERT_EQ(t.sleeps.size(), 1u);
  EXPECT_EQ(t.sleeps[0], 38);  // 40 left, sleep all but the last 2 ms
  EXPECT_LE(t.reads, 6);
}

TEST(PacedClock, EndsAfter50MsAcrossTheWrap) {
  FakeTime t;
  t.now = (int64_t{1} << 31) - 20;  // 20 ms before the 31-bit clock wraps
  t.step = 1;
  PacedClock clock = t.clock();
  const int start = clock.nowMs();
  EXPECT_EQ(start, kClockMask - 19);
  clock.waitFrameEnd(start, 50);
  const int end = clock.nowMs();
  EXPECT_LT(end, start);  // wrapped
  EXPECT_GE(elapsedMs(end, start), 50);
  EXPECT_LE(elapsedMs(end, start), 53);
}

TEST(PacedClock, ReturnsAtOnceWhenTheFrameIsAlreadyLong) {
  FakeTime t;
  PacedClock clock = t.clock();
  const int start = clock.nowMs();
  t.now += 80;
  clock.waitFrameEnd(start, 50);
  EXPECT_TRUE(t.sleeps.empty());
}

TEST(RealClock, WaitsAtLeastTheFrameLength) {
  auto clock = createRealClock();
  const int start = clock->nowMs();
  clock->waitFrameEnd(start, 20);
  EXPECT_GE(elapsedMs(clock->nowMs(), start), 20);
}

}  // namespace
}  // namespace kovalmi::platform

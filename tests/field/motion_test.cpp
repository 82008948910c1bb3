// The pocket and pusher swings and the camera easing.
#include <algorithm>

#include "field_fixture.h"

namespace kovalmi::testing {
namespace {

using MotionTest = FieldFixture;

// The top speeds: twenty float steps of 0.1 and thirteen of 0.2.
float sumOfSteps(float step, int count) {
  float v = 0.0f;
  // Adding step by step gathers the same float rounding as the motion code. A single
  // multiplication could round differently and break the exact comparisons below.
  for (int n = 0; n < count; ++n) v = v + step;
  return v;
}

// The pocket moves by its old velocity and only then accelerates, so the first step leaves the
// offset at 0 while the velocity becomes 0.1.
TEST_F(MotionTest, PocketStartsFromRestAndCapsJustAboveTwo) {
  pocketStep(m);
  EXPECT_EQ(m.field.pocketOffset, 0.0f);
  EXPECT_EQ(m.field.pocketVelocity, 0.1f);
  EXPECT_EQ(m.field.pocketDirection, 0);

  int firstTurn = 0;
  float topSpeed = 0.0f;
  for (int frame = 2; frame <= 300 && firstTurn == 0; ++frame) {
    pocketStep(m);
    topSpeed = std::max(topSpeed, m.field.pocketVelocity);
    if (m.field.pocketDirection == 1) firstTurn = frame;
  }
  EXPECT_GT(topSpeed, 2.0f);  // the limit is tested before the step
  EXPECT_EQ(topSpeed, sumOfSteps(0.1f, 20));
  // About 21 frames of acceleration cover 21 units, and some 200 more at 2 a frame reach the turn
  // near 420, giving a turn around frame 221.
  EXPECT_GE(firstTurn, 215);
  EXPECT_LE(firstTurn, 225);
}

// The turn is judged after the move: 419 + 2 = 421 is past the point, so the direction flips and
// braking starts in the same frame.
TEST_F(MotionTest, PocketTurnsInTheFrameItPassesTheTurningPoint) {
  const float top = sumOfSteps(0.1f, 20);
  m.field.pocketOffset = 419.0f;
  m.field.pocketVelocity = top;
  pocketStep(m);
  EXPECT_EQ(m.field.pocketOffset, 421.0f);
  EXPECT_EQ(m.field.pocketDirection, 1);
  EXPECT_EQ(m.field.pocketVelocity, top - 0.1f);
  EXPECT_NEAR(m.field.pocketVelocity, 1.9f, 1e-5f);

  // On the way back the turn at 70 includes the point itself.
  m.field.pocketOffset = 72.0f;
  m.field.pocketVelocity = -2.0f;
  m.field.pocketDirection = 1;
  pocketStep(m);
  EXPECT_EQ(m.field.pocketOffset, 70.0f);
  EXPECT_EQ(m.field.pocketDirection, 0);
  // The turn back to 0 does not cancel this frame's downward step, so the velocity still goes from
  // -2.0 to -2.1. Upward acceleration has to wait for the next frame.
  EXPECT_EQ(m.field.pocketVelocity, -2.0f - 0.1f);
}

// Turning only reverses the acceleration, so both parts coast on beyond the point. A pocket
// turning at 421 with 1.9 left travels 1.9 + 1.8 + ... + 0.1 = 19 more, to 440.
TEST_F(MotionTest, PocketAndPusherSwingPastTheirTurningPoints) {
  float pocketLow = 1e9f, pocketHigh = -1e9f, pusherLow = 1e9f, pusherHigh = -1e9f;
  int pusherTurns = 0, pocketTurns = 0, pusherFirstTurn = 0, pusherLastTurn = 0,
      pocketFirstTurn = 0, pocketLastTurn = 0;
  for (int frame = 1; frame <= 3000; ++frame) {
    // The directions are saved before the steps, since a turn shows only as a change across one
    // frame.
    const int pusherWas = m.state.pusherDirection;
    const int pocketWas = m.field.pocketDirection;
    pocketStep(m);
    pusherStep(m);
    if (frame < 600) continue;  // settle into the swing
    pocketLow = std::min(pocketLow, m.field.pocketOffset);
    pocketHigh = std::max(pocketHigh, m.field.pocketOffset);
    pusherLow = std::min(pusherLow, m.state.pusherOffset);
    pusherHigh = std::max(pusherHigh, m.state.pusherOffset);
    // Only the turn from 1 to 0 is counted, which happens once a cycle, so n turns span n - 1
    // whole cycles.
    if (pusherWas == 1 && m.state.pusherDirection == 0) {
      if (pusherTurns++ == 0) pusherFirstTurn = frame;
      pusherLastTurn = frame;
    }
    if (pocketWas == 1 && m.field.pocketDirection == 0) {
      if (pocketTurns++ == 0) pocketFirstTurn = frame;
      pocketLastTurn = frame;
    }
  }
  EXPECT_NEAR(pocketLow, 48.0f, 1.5f);
  EXPECT_NEAR(pocketHigh, 440.0f, 1.5f);
  EXPECT_NEAR(pusherLow, 5.0f, 1.5f);
  EXPECT_NEAR(pusherHigh, 146.0f, 1.5f);
  // With a single turn, first and last would be the same frame and the cycle check would pass as 0
  // == 0.
  ASSERT_GT(pusherTurns, 1);
  ASSERT_GT(pocketTurns, 1);
  // Once swinging, each cycle repeats exactly: 134 frames for the pusher, 432
  // for the pocket.
  EXPECT_EQ(pusherLastTurn - pusherFirstTurn, 134 * (pusherTurns - 1));
  EXPECT_EQ(pocketLastTurn - pocketFirstTurn, 432 * (pocketTurns - 1));
}

// Unlike the pocket, the pusher changes its velocity first and moves by the result: 2.6 brakes to
// 2.4, and 131 becomes 133.4.
TEST_F(MotionTest, PusherTurnsAtTheTopAndMovesByTheNewVelocity) {
  // Twelve steps reach about 2.4, still under the 2.5 limit, so a thirteenth is added and the
  // speed settles near 2.6.
  const float top = sumOfSteps(0.2f, 13);
  EXPECT_NEAR(top, 2.6f, 1e-5f);
  m.state.pusherOffset = 131.0f;
  m.state.pusherVelocity = top;
  pusherStep(m);
  EXPECT_EQ(m.state.pusherDirection, 1);
  EXPECT_EQ(m.state.pusherVelocity, top - 0.2f);
  EXPECT_EQ(m.state.pusherOffset, 131.0f + (top - 0.2f));
  EXPECT_NEAR(m.state.pusherOffset, 133.4f, 1e-4f);
}

TEST_F(MotionTest, PusherTurningPointsAreInclusive) {
  struct Case {
    int32_t direction;
    float offset, velocity;
    int32_t direction_after;
    float velocity_after;
  };
  const float top = sumOfSteps(0.2f, 13);
  // The turning test uses the offset from before the move. From 129.99 the pusher ends near 132.59
  // yet keeps direction 0, and turns only in the next frame.
  const Case cases[] = {
      {1, 24.0f, -top, 0, -top},        // no braking below -2.5; turns at 24 itself
      {0, 130.0f, top, 1, top - 0.2f},  // turns at 130 and brakes in the same frame
      {1, 24.01f, -top, 1, -top},       // not yet
      {0, 129.99f, top, 0, top},
      {4, 50.0f, 1.7f, 4, 1.7f},  // any other direction: moves, never turns
  };
  for (const Case& c : cases) {
    // All three motion fields are set anew for each row, so no case depends on the one before.
    m.state.pusherDirection = c.direction;
    m.state.pusherOffset = c.offset;
    m.state.pusherVelocity = c.velocity;
    pusherStep(m);
    EXPECT_EQ(m.state.pusherDirection, c.direction_after) << c.offset;
    EXPECT_EQ(m.state.pusherVelocity, c.velocity_after) << c.offset;
    // The expected offset uses the velocity after the step, which fixes the order of the two
    // updates in every row.
    EXPECT_EQ(m.state.pusherOffset, c.offset + c.velocity_after) << c.offset;
  }
  EXPECT_NEAR(24.0f - top, 21.4f, 1e-4f);
}

// The offset is already far beyond the upper turning point, yet nothing turns or brakes. The
// fixture's freezeMachine relies on this: an unknown direction with zero velocity stays put.
TEST_F(MotionTest, PocketWithAnotherDirectionOnlyMoves) {
  m.field.pocketDirection = -1;
  m.field.pocketOffset = 500.0f;
  m.field.pocketVelocity = 3.0f;
  pocketStep(m);
  EXPECT_EQ(m.field.pocketOffset, 503.0f);
  EXPECT_EQ(m.field.pocketVelocity, 3.0f);
  EXPECT_EQ(m.field.pocketDirection, -1);
}

// The two camera values move in opposite directions, 10 a frame, and stop exactly at their
// targets.
TEST_F(MotionTest, CameraEasesTenUnitsAFrameTowardTheSelectedView) {
  // Normal view from the start values: there after 10 frames.
  for (int n = 0; n < 10; ++n) cameraEasingStep(m);
  EXPECT_EQ(m.field.cameraY, 0.0f);
  EXPECT_EQ(m.field.cameraZ, 100.0f);

  m.state.bonusView = 1;
  for (int n = 0; n < 9; ++n) cameraEasingStep(m);
  EXPECT_EQ(m.field.cameraY, 90.0f);
  EXPECT_EQ(m.field.cameraZ, 10.0f);
  // One of these five frames finishes the move and the other four must change nothing; without the
  // stop, cameraY would reach 140.
  for (int n = 0; n < 5; ++n) cameraEasingStep(m);
  EXPECT_EQ(m.field.cameraY, 100.0f);
  EXPECT_EQ(m.field.cameraZ, 0.0f);

  m.state.bonusView = 2;  // any other value freezes the camera
  // Values halfway between the two views would show easing toward either one.
  m.field.cameraY = 35.0f;
  m.field.cameraZ = 65.0f;
  cameraEasingStep(m);
  EXPECT_EQ(m.field.cameraY, 35.0f);
  EXPECT_EQ(m.field.cameraZ, 65.0f);
}

// Starting from rest makes the order visible: last frame's velocity of 0 would leave the coin at
// 800, while the new 0.2 carries it to 800.2.
TEST_F(MotionTest, CoinFieldStepMovesPocketAndPusherBeforeAnyCoin) {
  // A coin on the table rides on this frame's velocity, not last frame's.
  putCoin(0, OnPusher, 1, 300.0f, -255.0f, 800.0f);
  coinFieldStep(m, kit);
  EXPECT_EQ(m.state.pusherVelocity, 0.2f);
  EXPECT_EQ(m.state.coins.z[0], 800.2f);
  EXPECT_EQ(m.field.pocketVelocity, 0.1f);
  EXPECT_EQ(m.field.cameraZ, 10.0f);
  // The coin loop leaves its shared index at the table size, the same value a failed slot search
  // leaves.
  EXPECT_EQ(m.field.currentCoin, kMaxCoins);
}

}  // namespace
}  // namespace kovalmi::testing

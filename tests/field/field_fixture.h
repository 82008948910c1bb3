// A machine with distinct sound handles and a recording kit.
#pragma once

#include <gtest/gtest.h>

#include "field/field.h"
#include "support/busy_machine.h"
#include "support/fake_kit.h"

namespace kovalmi::testing {

struct FieldFixture : ::testing::Test {
  FieldFixture() {
    giveSoundHandles(m);
    m.input.launcherX = 320.0f;
    m.state.handCoins = 500;
    // Slots start free with tier 0: nothing pushes unless a test says so.
  }

  // Hold the pusher and the pocket still at the given offsets for the next
  // coin-field steps: a direction other than 0 or 1 never changes the velocity.
  void freezeMachine(float pusherOffset, float pocketOffset) {
    m.state.pusherDirection = 9;
    m.state.pusherVelocity = 0.0f;
    m.state.pusherOffset = pusherOffset;
    m.field.pocketDirection = 9;
    m.field.pocketVelocity = 0.0f;
    m.field.pocketOffset = pocketOffset;
  }

  void putCoin(int i, int32_t state, int32_t tier, float x, float y, float z, int32_t kind = 0) {
    CoinTable& t = m.state.coins;
    t.state[i] = state;
    t.tier[i] = tier;
    t.kind[i] = kind;
    t.x[i] = x;
    t.y[i] = y;
    t.z[i] = z;
  }

  Machine m;
  FakeKit kit;
};

}  // namespace kovalmi::testing

// A machine with distinct sound handles and the recording kit, for the award steps.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "awards/awards.h"
#include "support/fake_kit.h"

namespace kovalmi::testing {

// The slot step and the bonus step that follows it in every frame.
inline void slotThenBonus(Machine& m, Kit& kit) {
  slotStep(m, kit);
  bonusStep(m, kit);
}

class AwardsTest : public ::testing::Test {
 protected:
  AwardsTest() : mp(std::make_unique<Machine>()), m(*mp) { giveSoundHandles(m); }

  static void giveSoundHandles(Machine& machine) {
    AssetHandles& a = machine.assets;
    a.launchSound = 101, a.trayCoinSound = 102, a.dispenserDropSound = 103,
    a.specialDropSound = 104, a.chimeSound = 105;
    a.pocketCatchSound = 106, a.reelSpinSound = 107, a.reelStopSound = 108, a.awardSound = 109,
    a.timeUpSound = 110;
    a.bonusMusic = 111, a.backgroundMusic = 112;
  }

  // Fills every coin slot with a coin on the pusher table.
  void fillCoinTable() {
    for (int i = 0; i < kMaxCoins; ++i) m.state.coins.state[i] = OnPusher;
  }

  int coinsInState(int state) const {
    int n = 0;
    for (int i = 0; i < kMaxCoins; ++i) n += m.state.coins.state[i] == state;
    return n;
  }

  // One frame of the award steps in frame order, with the clock moved on 50 ms.
  void awardFrame() {
    dispenserStep(m, kit);
    slotThenBonus(m, kit);
    kit.advanceMs(50);
  }

  std::unique_ptr<Machine> mp;
  Machine& m;
  FakeKit kit;
};

}  // namespace kovalmi::testing

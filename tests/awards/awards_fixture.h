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
    a.kouka1 = 101, a.kouka2 = 102, a.kouka3 = 103, a.kouka4 = 104, a.kouka5 = 105;
    a.kouka6 = 106, a.kouka7 = 107, a.kouka8 = 108, a.kouka9 = 109, a.kouka10 = 110;
    a.midi1 = 111, a.midi2 = 112;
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

// A busy machine for comparing the indexed coin-field step with the full-scan
// one: every slot in play on both stages, Z held, X tapped, special coins
// dropped, and every slot that empties put back onto the pusher table.
#pragma once

#include <cstdint>
#include <random>

#include "field/field.h"
#include "support/fake_kit.h"

namespace kovalmi::testing {

// A FakeKit that remembers nothing, for long runs: only the random generator
// matters.
class QuietKit : public FakeKit {
 public:
  explicit QuietKit(uint32_t seed) { random.seed(seed); }
  int randomUpTo(int n) override {
    ++draws;
    return random.upTo(n);
  }
  int playSound(int, int, int) override {
    ++sounds;
    return 0;
  }
  int64_t draws = 0;
  int64_t sounds = 0;
};

inline void giveSoundHandles(Machine& m) {
  m.assets.launchSound = 101;
  m.assets.trayCoinSound = 102;
  m.assets.dispenserDropSound = 103;
  m.assets.specialDropSound = 104;
  m.assets.chimeSound = 105;
  m.assets.pocketCatchSound = 106;
}

class BusyMachine {
 public:
  explicit BusyMachine(uint32_t seed) : kit(seed), place(seed ^ 0x9e3779b9u) {
    giveSoundHandles(m);
    m.input.launcherX = 320.0f;
    m.input.keyHold[44] = 1;  // Z held throughout
    m.state.handCoins = 500;
    m.state.pusherOffset = 60.0f;
    CoinTable& t = m.state.coins;
    for (int i = 0; i < kMaxCoins; ++i) {
      t.kind[i] = (i % 97 == 0) ? 1 + (i / 97) % 4 : 0;
      t.heading[i] = 0.0f;
      if (i % 5 < 2) {  // upper stage
        t.state[i] = OnPusher;
        t.tier[i] = t.kind[i] != 0 ? 2 : 1 + static_cast<int32_t>(place() % 2);
        t.x[i] = uniform(175.0f, 465.0f);
        t.z[i] = uniform(630.0f, 880.0f);
        t.y[i] = t.tier[i] == 2 ? -250.0f : -255.0f;
      } else {  // lower stage
        t.tier[i] = t.kind[i] != 0 ? 5 : 3 + static_cast<int32_t>(place() % 3);
        t.y[i] = -280.0f + 5.0f * static_cast<float>(t.tier[i] - 3);
        if (place() % 2 == 0) {
          t.state[i] = LowerBack;
          t.x[i] = uniform(175.0f, 465.0f);
          t.z[i] = uniform(575.0f, 640.0f);
        } else {
          t.state[i] = LowerFront;
          t.x[i] = uniform(60.0f, 580.0f);
          t.z[i] = uniform(335.0f, 575.0f);
        }
      }
    }
  }

  // One frame of the game steps that touch the table, with the coin field
  // indexed or full-scan.
  void frame(bool reference) {
    prepare();
    if (reference) {
      coinFieldStepReference(m, kit);
    } else {
      coinFieldStep(m, kit);
    }
    finish();
  }

  // The steps before the coin field: launches, a special coin now and then,
  // and emptied slots put straight back onto the table, spread along it.
  void prepare() {
    ++frameNumber;
    m.input.keyHold[45] = frameNumber % 7 == 0 ? 1 : 0;  // X tapped now and then
    launchStep(m, kit);
    if (frameNumber % 53 == 0) dropSpecialCoin(m, kit, 1 + (frameNumber / 53) % 4);
    CoinTable& t = m.state.coins;
    for (int i = 0; i < kMaxCoins; ++i) {
      if (t.state[i] != Free) continue;
      t.state[i] = Dropping;
      t.tier[i] = -1;
      t.kind[i] = 0;
      t.x[i] = uniform(180.0f, 460.0f);
      t.y[i] = -216.0f;
      t.z[i] = uniform(700.0f, 880.0f);
    }
    m.dispenser.barOffset = static_cast<float>(frameNumber % 150);
  }

  // The hand refill at the end of the frame.
  void finish() {
    if (m.state.handCoins <= 0) m.state.handCoins = 500;
  }

  Machine m;
  QuietKit kit;
  int frameNumber = 0;

 private:
  float uniform(float low, float high) {
    const float u = static_cast<float>(place() >> 8) * (1.0f / 16777216.0f);
    return low + (high - low) * u;
  }
  std::mt19937 place;
};

}  // namespace kovalmi::testing

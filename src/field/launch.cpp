// The launch step: keys X and Z put new coins into the coin table.
#include "core/counters.h"
#include "core/key_codes.h"
#include "core/rules.h"
#include "field/field.h"

namespace kovalmi {
namespace {

constexpr int32_t kLaunchSpacing = 5;  // frames between two Z launches

void launchInto(Machine& m, Kit& kit, int i) {
  CoinTable& c = m.state.coins;
  kit.playSound(m.assets.launchSound, kPlayOnce, kPlayFromStart);
  c.kind[i] = 0;
  m.state.launchedCount = wrapAdd(m.state.launchedCount, 1);
  m.state.handCoins = wrapAdd(m.state.handCoins, -1);
  c.tier[i] = -1;
  c.state[i] = Flying;
  c.x[i] = m.input.launcherX;
  c.z[i] = kLaunchZ;
  m.field.launchCooldownFrames = 1;
  c.y[i] = kLaunchY;
}

}  // namespace

void launchStep(Machine& m, Kit& kit) {
  // X fires once per press whatever the cool-down says; a launch restarts the
  // five-frame spacing of the Z auto-fire.
  if (m.input.wentDown(kKeyX) && m.state.handCoins > 0) {
    const int i = findFreeSlot(m);
    if (i < kMaxCoins) {
      launchInto(m, kit, i);
      return;
    }
  }
  if (m.field.launchCooldownFrames >= kLaunchSpacing) {
    // Held at the spacing: with a full table Z retries every frame.
    if (m.input.isDown(kKeyZ) && m.state.handCoins > 0) {
      const int i = findFreeSlot(m);
      if (i < kMaxCoins) launchInto(m, kit, i);
    }
    return;
  }
  m.field.launchCooldownFrames += 1;
}

}  // namespace kovalmi

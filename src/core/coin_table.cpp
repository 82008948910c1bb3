#include "core/coin_table.h"

namespace kovalmi {

int findFreeSlot(Machine& m) {
  FieldState& f = m.field;
  for (f.currentCoin = 0; f.currentCoin < kMaxCoins; ++f.currentCoin) {
    if (m.state.coins.state[f.currentCoin] == Free) break;
  }
  return f.currentCoin;
}

void dropSpecialCoin(Machine& m, Kit& kit, int kind) {
  const int i = findFreeSlot(m);
  if (i >= kMaxCoins) return;  // no room: the special coin is lost
  kit.playSound(m.assets.specialDropSound, kPlayOnce, kPlayFromStart);
  CoinTable& c = m.state.coins;
  c.tier[i] = -1;
  c.state[i] = SpecialEntry;
  c.x[i] = 320.0f;
  c.z[i] = 935.0f;
  c.y[i] = -215.0f;
  c.kind[i] = kind;
}

void pushSpecialQueue(GameState& s, int kind) {
  for (int32_t& entry : s.specialQueue) {
    if (entry == 0) {
      entry = kind;
      return;
    }
  }
  // all ten taken: the kind is discarded
}

}  // namespace kovalmi

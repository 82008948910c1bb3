/*
 * First-fit scans find room for new coins and queued special kinds; a special that finds none
 * vanishes silently.
 */
#include "core/coin_table.h"

#include "core/rules.h"

namespace kovalmi {

int findFreeSlot(Machine& m) {
  FieldState& f = m.field;
  // Moves the shared currentCoin, so a call inside another slot scan loses that scan's place.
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
  // Freed slots keep their old tier; -1 exempts the entering coin from pushes.
  c.tier[i] = -1;
  c.state[i] = SpecialEntry;
  c.x[i] = kSpecialEntryX;
  c.z[i] = kSpecialEntryZ;
  c.y[i] = kSpecialEntryY;
  c.kind[i] = kind;
}

void pushSpecialQueue(GameState& s, int kind) {
  // Fills the first gap: 4 turns {2, 0, 3} into {2, 4, 3}.
  for (int32_t& entry : s.specialQueue) {
    if (entry == 0) {
      entry = kind;
      return;
    }
  }
  // all ten taken: the kind is discarded
}

}  // namespace kovalmi

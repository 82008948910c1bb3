// Coin-table operations shared by every creator of coins (the launch, the
// dispenser, the slot, the bonus game and the debug keys), and the queue of
// special-coin kinds awaiting award.
#pragma once

#include "core/kit.h"
#include "core/machine.h"

namespace kovalmi {

// Lowest free slot (state 0), scanning with field.currentCoin; kMaxCoins if none.
int findFreeSlot(Machine& m);
// A special coin of `kind` 1..4 enters behind the machine, with its sound;
// lost when the table is full.
void dropSpecialCoin(Machine& m, Kit& kit, int kind);
// Appends `kind` to the first empty entry of the special queue; discarded
// when all ten are taken.
void pushSpecialQueue(GameState& s, int kind);

}  // namespace kovalmi

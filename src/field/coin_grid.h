// The spatial index of the coin-field step (see CoinGrid in field_state.h).
#pragma once

#include "core/machine.h"

namespace kovalmi {

// Index every slot of tiers 1..5 from scratch.
void rebuildCoinGrid(CoinGrid& g, const CoinTable& t);
// Move slot i to the list its current tier, x and z belong to.
void syncCoinGrid(CoinGrid& g, const CoinTable& t, int i);
// Push directions four at a time where the processor can (the default), or
// two at a time; returns whether four at a time is now in use. The results
// are the same; tests switch to run both.
bool useQuadPushDirections(bool on);
// Whether the index holds exactly what rebuildCoinGrid would build, as a set
// of slots per list with consistent links.
bool coinGridConsistent(const CoinGrid& g, const CoinTable& t);
// pushTier for the coin in slot c through the index. Same result as the full
// scan: a push changes only the pushed coin, so the visiting order is free.
void pushTierIndexed(CoinGrid& g, CoinTable& t, int c, int k);

}  // namespace kovalmi

// The spatial index of the coin-field step (see CoinGrid in field_state.h).
#pragma once

#include "core/machine.h"

namespace kovalmi {

// Index every slot of tiers 1..5 from scratch.
void rebuildCoinGrid(CoinGrid& g, const CoinTable& t);
// Move slot i to the list its current tier, x and z belong to.
void syncCoinGrid(CoinGrid& g, const CoinTable& t, int i);
// Whether this build and processor run the fast form of the index
// (CoinGridForm): AVX2 on x86, 128-bit SIMD on WebAssembly.
bool coinGridFastAvailable();
// Whether the index holds exactly what rebuildCoinGrid would build, as a set
// of slots per list with consistent links.
bool coinGridConsistent(const CoinGrid& g, const CoinTable& t);
// pushTier for the coin in slot c through the index. Same result as the full
// scan: a push changes only the pushed coin, so the visiting order is free.
void pushTierIndexed(CoinGrid& g, CoinTable& t, int c, int k);

}  // namespace kovalmi

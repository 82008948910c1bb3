// The coin field: coin table, launch, motion, pusher, pocket and push.
#pragma once

#include "platform/kit.h"
#include "shell/machine.h"

namespace kovalmi {

// Lowest free slot (state 0), scanning with field.currentCoin; kMaxCoins if none.
int findFreeSlot(Machine& m);
void launchStep(Machine& m, Kit& kit);
void dropSpecialCoin(Machine& m, Kit& kit, int kind);
// One frame of the coin field, pushes found through the spatial index.
void coinFieldStep(Machine& m, Kit& kit);
// The same frame with every push a full scan of the table: the plain form the
// indexed step must match byte for byte (kept for tests and benchmarks).
void coinFieldStepReference(Machine& m, Kit& kit);
void pocketStep(Machine& m);
void pusherStep(Machine& m);
// Walls of the coin in slot field.currentCoin.
void boundCoin(Machine& m);
// The coin in slot field.currentCoin pushes every other coin of tier k (full scan).
void pushTier(Machine& m, int tier);

}  // namespace kovalmi

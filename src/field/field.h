// The coin field: coin table, launch, motion, pusher, pocket and push.
#pragma once

#include "platform/kit.h"
#include "shell/machine.h"

namespace kovalmi {

// Lowest free slot (state 0), scanning with field.currentCoin; kMaxCoins if none.
int findFreeSlot(Machine& m);
void launchStep(Machine& m, Kit& kit);
void dropSpecialCoin(Machine& m, Kit& kit, int kind);
void coinFieldStep(Machine& m, Kit& kit);
void pocketStep(Machine& m);
void pusherStep(Machine& m);
void boundCoin(Machine& m);
void pushTier(Machine& m, int tier);

}  // namespace kovalmi

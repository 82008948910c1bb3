// The coin field: coin table, launch, motion, pusher, pocket and push.
#pragma once

#include "core/coin_table.h"
#include "core/kit.h"
#include "core/machine.h"

namespace kovalmi {

// X launches one coin per press, Z one every fifth frame while held (keys
// from the frame's input record; the kit only plays the launch sound).
void launchStep(Machine& m, Kit& kit);
// One frame of the coin field: the pocket, the pusher table and the camera
// easing, then every coin slot in order; pushes found through the spatial index.
void coinFieldStep(Machine& m, Kit& kit);
// The same frame with every push a full scan of the table: the plain form the
// indexed step must match byte for byte (kept for tests and benchmarks).
void coinFieldStepReference(Machine& m, Kit& kit);
void pocketStep(Machine& m);
void pusherStep(Machine& m);
// Eases cameraY and cameraZ toward the normal or the bonus view.
void cameraEasingStep(Machine& m);
// Walls of the coin in slot field.currentCoin.
void boundCoin(Machine& m);
// The coin in slot field.currentCoin pushes every other coin of tier k (full scan).
void pushTier(Machine& m, int tier);

}  // namespace kovalmi

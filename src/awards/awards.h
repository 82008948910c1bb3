// Awards: the payout dispenser, the slot reels and the bonus game.
#pragma once

#include "platform/kit.h"
#include "shell/machine.h"

namespace kovalmi {

void pushSpecialQueue(GameState& s, int kind);
void dispenserStep(Machine& m, Kit& kit);
void slotStep(Machine& m, Kit& kit);  // ends with bonusStep
void bonusStep(Machine& m, Kit& kit);

}  // namespace kovalmi

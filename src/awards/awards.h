// Awards: the payout dispenser, the slot reels and the bonus game.
#pragma once

#include "core/coin_table.h"
#include "core/kit.h"
#include "core/machine.h"

namespace kovalmi {

void dispenserStep(Machine& m, Kit& kit);
void slotStep(Machine& m, Kit& kit);
void bonusStep(Machine& m, Kit& kit);

}  // namespace kovalmi

// Presentation: the scene and the on-screen text.
#pragma once

#include "platform/kit.h"
#include "shell/machine.h"

namespace kovalmi {

// Draws every model and coin, runs the aim step, sets the camera and ends with hudStep.
void renderStep(Machine& m, Kit& kit);
// Payout and hand counters, the bonus lines and the bonus countdown of 56 per frame.
void hudStep(Machine& m, Kit& kit);

}  // namespace kovalmi

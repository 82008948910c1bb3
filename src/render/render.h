// Presentation: the scene and the on-screen text.
#pragma once

#include "platform/kit.h"
#include "shell/machine.h"

namespace kovalmi {

// Draws every model and coin, runs the aim step, sets the camera and ends with hudStep.
void renderStep(Machine& m, Kit& kit);
// Launcher aim: the arrow keys move launcherX by 5 a frame, clamped to 180..465.
void aimStep(Machine& m, Kit& kit);
// Payout and hand counters, the bonus lines and the bonus countdown of 56 per frame.
void hudStep(Machine& m, Kit& kit);

}  // namespace kovalmi

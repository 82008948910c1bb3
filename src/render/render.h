// Presentation: the scene, the launcher's aim, the camera and the on-screen
// text. The frame calls these in this order, after the bonus step.
#pragma once

#include "core/kit.h"
#include "core/machine.h"

namespace kovalmi {

// Draws every model of the machine and every coin.
void drawScene(Machine& m, Kit& kit);
// Launcher aim: the arrow keys move launcherX by kAimStepX a frame, clamped to
// kAimMinX..kAimMaxX (core/rules.h).
void aimStep(Machine& m);
// The camera for the next frame: the eased view, shaken sideways while the
// bonus game's time-up phase runs.
void cameraStep(const Machine& m, Kit& kit);
// Payout and hand counters, and the two bonus lines while a bonus game runs,
// in the kit's text language; leaves the font at the frame-rate text's size.
void hudStep(const Machine& m, Kit& kit);
// The bonus game's time as the English HUD shows it: seconds with one
// decimal, rounded up to the tenth ("13.4" for the full 15,000 units).
struct BonusSeconds {
  char text[16];
};
BonusSeconds bonusSeconds(int32_t timeLeft);
// The bonus game's time, counted down 56 units a frame after the HUD drew it.
void bonusCountdownStep(Machine& m);

}  // namespace kovalmi

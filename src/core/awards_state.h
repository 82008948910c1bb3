// Transient state of the dispenser, the slot and the bonus game: not saved,
// zero at program start.
#pragma once

#include <cstdint>

#include "core/rules.h"

namespace kovalmi {

struct DispenserState {
  DispenserPhase dispenserState = DispenserPhase::NormalRate;
  int32_t dropCounter = 0;  // drop cadence, 0..5
  float barOffset = 0.0f;   // x offset of the sliding bar
  float barVelocity = 0.0f;
  int32_t barDirection = 0;  // 0 accelerating toward +x, 1 toward -x
};

struct SlotState {
  SlotPhase slotState = SlotPhase::Idle;
  int32_t slotTimer = 0;                // frames counted in states 3..6
  int32_t lotteryOutcome = 0;           // kLoseOutcome, or symbol 0..7
  int32_t reelPosition[3] = {0, 0, 0};  // left, centre, right
  int32_t idleSinceMs = 0;              // clock of the last frame with coins pending
  int32_t spinFrames = 0;               // frames the spin phase has run (bounds a silent spin)
};

struct BonusState {
  float cameraShake = 0.0f;  // x offset of the camera during the time-up phase
  int32_t timeUpFrames = 0;  // frames the time-up phase has run (bounds a silent one)
};

}  // namespace kovalmi

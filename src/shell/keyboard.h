// Key hold counters: for each DirectInput key code, the number of consecutive
// frames (this one included) the key has been down; 1 means it went down in
// this frame, so a step that tests for 1 acts once per press.
#pragma once

#include "platform/kit.h"
#include "shell/machine.h"

namespace kovalmi {

enum KeyCode : int {
  kKeyEsc = 1,
  kKeyZ = 44,
  kKeyX = 45,
  kKeyF1 = 59,
  kKeyF2 = 60,
  kKeyF3 = 61,
  kKeyF4 = 62,
  kKeyF5 = 63,
  kKeyF6 = 64,
  kKeyLeft = 203,
  kKeyRight = 205,
};

// Once per frame, before any step reads a counter.
void updateKeyHoldCounters(Machine& m, Kit& kit);

}  // namespace kovalmi

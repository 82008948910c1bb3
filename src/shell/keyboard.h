// The frame's input record: the one keyboard reading of a frame turned into
// key hold counters. For each DirectInput key code, the number of consecutive
// frames (this one included) the key has been down; 1 means it went down in
// this frame, so a step that tests for 1 acts once per press.
#pragma once

#include "core/key_codes.h"
#include "core/kit.h"
#include "core/machine.h"

namespace kovalmi {

// Once per frame, before any step reads a counter: the frame's only question
// to the kit about keys.
void updateKeyHoldCounters(Machine& m, Kit& kit);

}  // namespace kovalmi

// The program's run: start-up, the frame loop and shutdown.
//
// Start-up configures and starts the kit, loads the machine and shows the
// loading text for one frame (every pass of the loop first clears the screen
// and reads the frame's keys into the input record, once); the next frame loads every asset, starts
// the music and runs the game steps; every later frame runs them again, paced to at least 50 ms
// from the frame's start time. ESC, a closed window (or the kit's quit signal) and a failed screen
// clear all end in a normal exit that saves the machine; a windowed game also
// saves between frames every minute of play (shell/autosave.h).
#pragma once

#include "core/kit.h"
#include "core/machine.h"
#include "shell/save_file.h"

namespace kovalmi {

class Autosave;  // shell/autosave.h

constexpr int kFrameMs = 50;
constexpr int32_t kHandRefill = 500;

// Watches each game frame right after the frame-rate text, before the flip.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  // `frame` counts passes of the loop: 1 is the loading-text frame.
  virtual void afterFrameRate(const Machine& m, int frame) = 0;
};

// The exit code when the save cannot be read at start-up (nothing runs) or
// cannot be written at the end (the previous save stays); store.error() says why.
constexpr int kExitSaveFailed = 1;

// Exit code: -1 when the kit cannot start, kExitSaveFailed, otherwise 0.
// `autosave`, when given, is offered the machine between every two frames.
int runGame(Machine& m, Kit& kit, GameStore& store, FrameObserver* observer = nullptr,
            Autosave* autosave = nullptr);

// One game frame, the timed part of a loop pass: from reading the clock into
// frameStartMs, through the steps from launchStep to handRefill, to the wait
// and the frame-rate text (the frame list in docs/architecture.md). runGame
// reads the frame's keys into the input record before it.
void gameFrame(Machine& m, Kit& kit);
// The debug keys F1..F6, each acting in the frame it goes down.
void debugKeys(Machine& m, Kit& kit);
// Whenever the hand is empty it is refilled to 500, with the refill sound.
void handRefill(Machine& m, Kit& kit);

}  // namespace kovalmi

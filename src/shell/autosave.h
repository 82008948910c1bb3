// The running game's autosave: every minute of play the machine is saved
// between two frames, exactly as at quitting (shell/save_file.h: a new file
// renamed over the save), so a crash, a power cut or a kill loses at most a
// minute. Only a game played in a window autosaves: a replay or a headless
// run never does, and the frames and their traces are the same either way.
//
// Play is measured on the kit's clock (differences modulo 2^31, across its
// wrap): each pass of the frame loop counts for at most kMostPerPassMs, so
// the time the loop holds while the game is paused or in the background, or
// while the first frame loads every asset, is not play.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "core/game_state.h"
#include "core/kit.h"
#include "shell/options.h"
#include "shell/save_file.h"

namespace kovalmi {

class Autosave {
 public:
  static constexpr int32_t kPeriodMs = 60 * 1000;
  static constexpr int32_t kMostPerPassMs = 1000;

  // Reads the time from `clock` (the kit under any recording wrapper, so a
  // recording never sees these readings), saves to `store` every `periodMs`
  // of play and reports a failed save in one line to `err`.
  Autosave(Kit& clock, GameStore& store, std::ostream& err, int32_t periodMs = kPeriodMs)
      : clock_(clock), store_(store), err_(err), periodMs_(periodMs) {}

  // Called by the frame loop between two frames, after the messages of the
  // pass were pumped and the game goes on. True when it saved the machine.
  bool betweenFrames(const GameState& state);

  int saves() const { return saves_; }            // successful autosaves
  int failures() const { return failures_; }      // failed ones (the last save stays)
  int32_t playedMs() const { return playedMs_; }  // since the last autosave
  int32_t periodMs() const { return periodMs_; }

 private:
  Kit& clock_;
  GameStore& store_;
  std::ostream& err_;
  int32_t periodMs_;
  bool started_ = false;
  int32_t lastMs_ = 0;
  int32_t playedMs_ = 0;
  int saves_ = 0;
  int failures_ = 0;
};

// The autosave of a run with these options: nullptr for a replay or a
// headless run. The period is a minute, or, for tests only, the
// milliseconds in the environment variable KOVALMI_AUTOSAVE_MS.
std::unique_ptr<Autosave> makeAutosave(const Options& options, Kit& clock, GameStore& store);

}  // namespace kovalmi

// Where a recorded or replayed session gets its machine.
//
// RecordingStore loads from the real store and writes the machine as loaded
// into the recording. ReplayStore gives the game the recorded machine, not
// the save file's, and saves only when asked to (--save-after-replay) and
// only when the replay ran the whole recording to its end mark, undamaged:
// by default a replay never touches the player's machine.
#pragma once

#include "platform/replay_kit.h"
#include "shell/save_file.h"

namespace kovalmi {

class RecordingStore final : public GameStore {
 public:
  RecordingStore(GameStore& inner, platform::RecordingKit& kit) : inner_(inner), kit_(kit) {}
  LoadResult load(GameState& state) override;
  bool save(const GameState& state) override { return inner_.save(state); }
  std::string error() const override { return inner_.error(); }

 private:
  GameStore& inner_;
  platform::RecordingKit& kit_;
};

class ReplayStore final : public GameStore {
 public:
  // `saveTo` nullptr: never save (and that is no failure).
  ReplayStore(platform::ReplayKit& kit, GameStore* saveTo) : kit_(kit), saveTo_(saveTo) {}
  LoadResult load(GameState& state) override;
  bool save(const GameState& state) override;
  std::string error() const override {
    return error_.empty() && saveTo_ ? saveTo_->error() : error_;
  }
  // The last save was refused because the replay did not run to its end.
  bool refused() const { return refused_; }
  // Asked to save the machine at the end (--save-after-replay).
  bool savesAtEnd() const { return saveTo_ != nullptr; }

 private:
  platform::ReplayKit& kit_;
  GameStore* saveTo_;
  std::string error_;
  bool refused_ = false;
};

}  // namespace kovalmi

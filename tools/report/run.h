// One run of the machine, headless and in-process: the game's own frame
// loop (runGame) on the headless kit, with the recorder watching each frame.
// Runs share nothing that changes, so any number can go at once on threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/game_state.h"
#include "measure.h"
#include "policy.h"

namespace kovalmi::report {

struct RunPlan {
  const Policy* policy = nullptr;
  uint32_t seed = 1;
  int64_t loopFrames = 2;     // as the game's --frames: frame 1 is the loading text
  int64_t sampleEvery = 300;  // game frames between samples of the hand and field
  bool recordKeys = false;
};

struct RunOutput {
  RunResult result;
  std::string keyScript;  // with recordKeys
  bool ok = false;
  std::string error;
};

class ModelCache;

class Runner {
 public:
  // `start` is the machine every run begins with (the factory machine or a save).
  explicit Runner(const GameState& start);
  ~Runner();
  RunOutput run(const RunPlan& plan, std::atomic<int64_t>* framesDone) const;

 private:
  GameState start_;
  std::unique_ptr<ModelCache> models_;
};

// The starting machine: the file at `savePath`, or with an empty path the
// factory file of the game folder `root`. False with `error` when unreadable.
bool loadStartMachine(const std::string& root, const std::string& savePath, GameState& out,
                      std::string& error);

}  // namespace kovalmi::report

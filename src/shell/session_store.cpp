#include "shell/session_store.h"

namespace kovalmi {

LoadResult RecordingStore::load(GameState& state) {
  const LoadResult result = inner_.load(state);
  if (result != LoadResult::Loaded) {
    kit_.noMachine();
    return result;
  }
  uint8_t bytes[kGameStateBytes];
  encodeGameState(state, bytes);
  kit_.machineLoaded(bytes);
  return LoadResult::Loaded;
}

LoadResult ReplayStore::load(GameState& state) {
  uint8_t bytes[kGameStateBytes];
  bool present = false;
  if (!kit_.readMachine(bytes, present) || !present) return LoadResult::NoFile;
  decodeGameState(bytes, kGameStateBytes, state);
  return LoadResult::Loaded;
}

bool ReplayStore::save(const GameState& state) {
  error_.clear();
  if (!saveTo_) return true;  // a replay leaves the player's machine alone
  // Only a recording replayed to its end mark, undamaged and unshortened,
  // gives the machine to keep.
  if (!kit_.finish()) {
    refused_ = true;
    error_ = kit_.failed() ? "the replay stops: " + kit_.error() + "; the machine is not saved"
                           : "the replay stopped before the end of its recording; the machine "
                             "is not saved";
    return false;
  }
  return saveTo_->save(state);
}

}  // namespace kovalmi

#include "shell/session_store.h"

namespace kovalmi {

bool RecordingStore::load(GameState& state) {
  if (!inner_.load(state)) {
    kit_.noMachine();
    return false;
  }
  uint8_t bytes[kGameStateBytes];
  encodeGameState(state, bytes);
  kit_.machineLoaded(bytes);
  return true;
}

bool ReplayStore::load(GameState& state) {
  uint8_t bytes[kGameStateBytes];
  bool present = false;
  if (!kit_.readMachine(bytes, present) || !present) return false;
  decodeGameState(bytes, kGameStateBytes, state);
  return true;
}

bool ReplayStore::save(const GameState& state) {
  if (!saveTo_ || kit_.failed()) return false;
  return saveTo_->save(state);
}

}  // namespace kovalmi

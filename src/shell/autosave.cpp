/*
 * Adds up the time between frames and saves the game through the store once a full period has
 * gathered. The first call only notes the time. makeAutosave returns null for headless and replay
 * runs, so its caller must allow for that.
 */
#include "shell/autosave.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "assets/printable.h"

namespace kovalmi {

bool Autosave::betweenFrames(const GameState& state) {
  const int32_t now = clock_.nowMs();
  if (!started_) {
    started_ = true;
    lastMs_ = now;
    return false;
  }
  // The cap keeps one long gap between calls from counting in full.
  playedMs_ += std::min(elapsedMs(now, lastMs_), kMostPerPassMs);
  lastMs_ = now;
  if (playedMs_ < periodMs_) return false;
  // Cleared before saving, so a failed save waits another whole period instead of retrying every
  // frame.
  playedMs_ = 0;
  if (store_.save(state)) {
    ++saves_;
    return true;
  }
  ++failures_;
  err_ << "kovalmi: autosave: " << assets::escapeControls(store_.error()) << "\n";
  return false;
}

std::unique_ptr<Autosave> makeAutosave(const Options& options, Kit& clock, GameStore& store) {
  if (options.headless || !options.replayPath.empty()) return nullptr;
  int32_t periodMs = Autosave::kPeriodMs;
  // For tests only (docs/running.md): a shorter period.
  if (const char* forTests = std::getenv("KOVALMI_AUTOSAVE_MS")) {
    char* end = nullptr;
    const long ms = std::strtol(forTests, &end, 10);
    if (end != forTests && *end == '\0' && ms > 0 && ms <= Autosave::kPeriodMs)
      periodMs = static_cast<int32_t>(ms);
  }
  return std::make_unique<Autosave>(clock, store, std::cerr, periodMs);
}

}  // namespace kovalmi

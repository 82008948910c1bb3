/*
 * Tallies frames as they are recorded and turns the tallies into one line of text, resetting them
 * as it does.
 */
#include "platform/frame_pacing.h"

#include <algorithm>

namespace kovalmi::platform {

void FramePacing::record(int usedMs, int minMs) {
  ++frames_;
  // Using exactly minMs is still on time.
  if (usedMs > minMs) ++late_;
  longestMs_ = std::max(longestMs_, usedMs);
}

std::string FramePacing::takeSummary() {
  if (frames_ == 0) return {};
  std::string line = "frame pacing: " + std::to_string(frames_) + " frames, " +
                     std::to_string(late_) + " late (past their time before the wait), longest " +
                     std::to_string(longestMs_) + " ms";
  *this = {};
  return line;
}

}  // namespace kovalmi::platform

/*
 * Gives each sound a contiguous block of voice numbers, which is never handed back, and picks a
 * voice within that block for each play. A Range must come from allocate before play uses it,
 * since that is what sizes its startOrder.
 */
#include "platform/sound_voices.h"

#include <algorithm>

namespace kovalmi::platform {

SoundVoices::Range SoundVoices::allocate(int playBuffers) {
  Range range;
  range.count = std::clamp(playBuffers, 1, kMaxPlayBuffers);
  range.first = nextVoice_;
  range.startOrder.assign(static_cast<std::size_t>(range.count), 0);
  nextVoice_ += range.count;
  return range;
}

void SoundVoices::play(Range& range, AudioDevice& audio, int sound, bool loop) {
  int chosen = -1;
  for (int b = 0; b < range.count && chosen < 0; ++b)
    if (!audio.isPlaying(range.first + b)) chosen = b;
  if (chosen < 0) {
    // With start orders 7, 5 and 6 all playing, the second voice is taken and becomes the newest.
    chosen = 0;
    for (int b = 1; b < range.count; ++b)
      if (range.startOrder[static_cast<std::size_t>(b)] <
          range.startOrder[static_cast<std::size_t>(chosen)])
        chosen = b;
  }
  // Counting from 1 keeps 0 for voices never started.
  range.startOrder[static_cast<std::size_t>(chosen)] = ++startCounter_;
  audio.play(range.first + chosen, sound, loop);
}

void SoundVoices::stop(const Range& range, AudioDevice& audio) {
  for (int b = 0; b < range.count; ++b) audio.stop(range.first + b);
}

bool SoundVoices::isPlaying(const Range& range, AudioDevice& audio) {
  for (int b = 0; b < range.count; ++b)
    if (audio.isPlaying(range.first + b)) return true;
  return false;
}

}  // namespace kovalmi::platform

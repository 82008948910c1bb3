/*
 * Imitates playback by arithmetic on the clock. addSound keeps only a sound's length and returns
 * its index, the id that play expects; play stamps the voice with the current time, and isPlaying
 * compares the time passed since then with that length.
 */
#include "platform/virtual_audio.h"

#include "platform/clocks.h"

namespace kovalmi::platform {

int VirtualAudio::addSound(std::shared_ptr<const assets::Pcm> pcm) {
  if (!pcm) return -1;
  lengthsMs_.push_back(pcm->lengthMs());
  return static_cast<int>(lengthsMs_.size()) - 1;
}

void VirtualAudio::play(int voice, int sound, bool loop) {
  if (voice < 0 || sound < 0 || sound >= static_cast<int>(lengthsMs_.size())) return;
  // Voices grow on demand; the ones skipped over start inactive.
  if (voice >= static_cast<int>(voices_.size()))
    voices_.resize(static_cast<std::size_t>(voice) + 1);
  voices_[static_cast<std::size_t>(voice)] =
      Voice{clock_.nowMs(), lengthsMs_[static_cast<std::size_t>(sound)], loop, true};
}

void VirtualAudio::stop(int voice) {
  if (voice >= 0 && voice < static_cast<int>(voices_.size()))
    voices_[static_cast<std::size_t>(voice)].active = false;
}

bool VirtualAudio::isPlaying(int voice) {
  if (voice < 0 || voice >= static_cast<int>(voices_.size())) return false;
  Voice& v = voices_[static_cast<std::size_t>(voice)];
  if (!v.active) return false;
  if (v.loop) return true;
  if (elapsedMs(clock_.nowMs(), v.startMs) < v.lengthMs) return true;
  // Once seen to have ended, a one-shot stays ended whatever the clock reads later.
  v.active = false;
  return false;
}

}  // namespace kovalmi::platform

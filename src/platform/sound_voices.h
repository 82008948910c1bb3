// The voices of the audio device, handed out to the play buffers of sounds.
//
// Every loaded sound gets one voice per play buffer, numbered on from the
// sounds loaded before, so that its plays overlap up to that many. A play
// starts the first of its voices that is idle or, when all of them play, the
// one started earliest.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backends.h"

namespace kovalmi::platform {

class SoundVoices {
 public:
  static constexpr int kMaxPlayBuffers = 16;

  // The voices of one sound.
  struct Range {
    int first = 0;
    int count = 0;
    std::vector<uint64_t> startOrder;  // per voice: when it was last started (0 = never)
  };

  // The next `playBuffers` voices (kept within 1..kMaxPlayBuffers).
  Range allocate(int playBuffers);
  // Starts `sound` of `audio` on the voice of `range` chosen as above.
  void play(Range& range, AudioDevice& audio, int sound, bool loop);
  static void stop(const Range& range, AudioDevice& audio);
  static bool isPlaying(const Range& range, AudioDevice& audio);

 private:
  int nextVoice_ = 0;
  uint64_t startCounter_ = 0;
};

}  // namespace kovalmi::platform

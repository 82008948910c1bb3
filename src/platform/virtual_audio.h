// Sound without a device: every voice knows when it started and how long its
// sound lasts, and answers isPlaying from the clock. The headless kit uses it
// over the virtual clock; the windowed kit falls back to it over the real
// clock when no audio device can be opened, so the game sees the same
// durations either way.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/backends.h"

namespace kovalmi::platform {

class VirtualAudio final : public AudioDevice {
 public:
  explicit VirtualAudio(Clock& clock) : clock_(clock) {}
  int addSound(std::shared_ptr<const assets::Pcm> pcm) override;
  // A one-shot voice plays while now - start < length; a looping one until stopped.
  void play(int voice, int sound, bool loop) override;
  void stop(int voice) override;
  bool isPlaying(int voice) override;

 private:
  struct Voice {
    int32_t startMs = 0;
    int64_t lengthMs = 0;
    bool loop = false;
    bool active = false;
  };
  Clock& clock_;
  std::vector<int64_t> lengthsMs_;  // per sound id
  std::vector<Voice> voices_;       // per voice number
};

}  // namespace kovalmi::platform

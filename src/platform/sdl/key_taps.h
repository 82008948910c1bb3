// The keys as the game reads them, one reading a frame, from the window's key
// events. A press the game has not seen yet is kept until it has: each press
// gives the game one frame with the key down and, before the next press of the
// same key, one frame with it up. A burst of taps faster than the frames
// therefore launches as many coins as taps, later instead of never. A key
// still held after its presses are used up reads down for as long as it is
// held.
#pragma once

#include <cstdint>
#include <cstring>

namespace kovalmi::platform::sdl {

class KeyTaps {
 public:
  // Presses kept per key at most; a key held down on a stuck keyboard cannot
  // queue a minute of taps.
  static constexpr uint8_t kMaxPending = 32;

  void press(int code) {
    held_[code] = 1;
    if (pending_[code] < kMaxPending) ++pending_[code];
  }
  void release(int code) { held_[code] = 0; }
  // Focus lost or the game paused: nothing is held and nothing is pending.
  void clear() {
    std::memset(held_, 0, sizeof held_);
    std::memset(pending_, 0, sizeof pending_);
    std::memset(shown_, 0, sizeof shown_);
  }

  // This frame's keys: 1 down, 0 up.
  void read(uint8_t keys[256]) {
    for (int k = 0; k < 256; ++k) {
      uint8_t down = held_[k];
      if (pending_[k] > 0) {
        if (shown_[k]) {
          down = 0;  // the frame up between two presses
        } else {
          down = 1;
          --pending_[k];
        }
      }
      shown_[k] = down;
      keys[k] = down;
    }
  }

 private:
  uint8_t held_[256] = {};     // down now, as the last event said
  uint8_t pending_[256] = {};  // presses the game has not seen yet
  uint8_t shown_[256] = {};    // what the last reading gave the game
};

}  // namespace kovalmi::platform::sdl

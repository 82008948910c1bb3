// Where the keys of a frame come from: a key script when there is one (the
// real keyboard is then ignored), else the window's keyboard, else none. They
// are sampled once per frame and read from the sample until the next.
#pragma once

#include <cstdint>

#include "platform/backends.h"
#include "platform/key_script.h"

namespace kovalmi::platform {

class KeySource {
 public:
  explicit KeySource(const KeyScript* script) : script_(script) {}

  // Samples frame `frame` (from 1); `keyboard` is the window, or nullptr
  // when there is none to read.
  void sample(int64_t frame, Video* keyboard);
  void copyTo(uint8_t keys[256]) const;
  bool isDown(int code) const;  // false for codes outside 0..255

 private:
  const KeyScript* script_;
  uint8_t keys_[256] = {};
};

}  // namespace kovalmi::platform

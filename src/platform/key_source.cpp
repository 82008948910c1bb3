/*
 * One array holds the sampled frame and both readers answer from it, so every key reads as up
 * until the first sample().
 */
#include "platform/key_source.h"

#include <cstring>

namespace kovalmi::platform {

void KeySource::sample(int64_t frame, Video* keyboard) {
  if (script_)
    script_->keysForFrame(frame, keys_);
  else if (keyboard)
    keyboard->keyboard(keys_);
  else
    std::memset(keys_, 0, sizeof keys_);
}

void KeySource::copyTo(uint8_t keys[256]) const { std::memcpy(keys, keys_, sizeof keys_); }

bool KeySource::isDown(int code) const { return code >= 0 && code <= 255 && keys_[code] != 0; }

}  // namespace kovalmi::platform

#include "shell/keyboard.h"

#include <cstdint>
#include <limits>

#include "core/key_codes.h"

namespace kovalmi {

void updateKeyHoldCounters(Machine& m, Kit& kit) {
  uint8_t keys[256] = {};
  kit.getKeyStateAll(keys);
  for (int k = 0; k < 256; ++k) {
    int32_t& held = m.input.keyHold[k];
    // The counter stops at its maximum rather than overflow after years of
    // holding a key.
    if (keyByteIsDown(keys[k]))
      held = held == std::numeric_limits<int32_t>::max() ? held : held + 1;
    else
      held = 0;
  }
}

}  // namespace kovalmi

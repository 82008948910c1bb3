// The keys the game reads, by their DirectInput key codes: the index of the
// key hold counters and of the kit's keyboard reading.
#pragma once

#include <cstdint>

namespace kovalmi {

// The one meaning of a key byte from the kit's keyboard reading: only a byte
// of exactly 1 is a key that is down. The kits give 0 or 1; any other byte
// (from a damaged recording, say) reads as up.
constexpr bool keyByteIsDown(uint8_t byte) { return byte == 1; }

enum KeyCode : int {
  kKeyEsc = 1,
  kKeyZ = 44,
  kKeyX = 45,
  kKeyF1 = 59,
  kKeyF2 = 60,
  kKeyF3 = 61,
  kKeyF4 = 62,
  kKeyF5 = 63,
  kKeyF6 = 64,
  kKeyLeft = 203,
  kKeyRight = 205,
};

// Whether the game reads the key (the keys above).
constexpr bool isGameKey(int code) {
  switch (code) {
    case kKeyEsc:
    case kKeyZ:
    case kKeyX:
    case kKeyF1:
    case kKeyF2:
    case kKeyF3:
    case kKeyF4:
    case kKeyF5:
    case kKeyF6:
    case kKeyLeft:
    case kKeyRight:
      return true;
    default:
      return false;
  }
}

}  // namespace kovalmi

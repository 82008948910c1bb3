// The keys the game reads, by their DirectInput key codes: the index of the
// key hold counters and of the kit's keyboard calls.
#pragma once

namespace kovalmi {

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

}  // namespace kovalmi

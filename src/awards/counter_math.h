// Counter arithmetic of the awards. Counters come from the save file as they
// are, so a counter that is only ever stepped wraps at 32 bits like the
// machine's own integers instead of overflowing.
#pragma once

#include <cstdint>

namespace kovalmi {

inline int32_t addWrapped(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace kovalmi

// Counter arithmetic of the machine. Counters come from the save file as they
// are, so additions wrap at 32 bits like the machine's own integers instead
// of overflowing (a long run of a debug key, a damaged save).
#pragma once

#include <cstdint>

namespace kovalmi {

inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace kovalmi

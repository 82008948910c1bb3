// Any bytes through the PNG/BMP decoder.
#include <cstddef>
#include <cstdint>

#include "assets/image.h"

// Rejected input is fine; an accepted image must hold four bytes per pixel, so 3 x 2 needs 24, or
// the target traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  kovalmi::assets::Image image;
  if (kovalmi::assets::decodeImage(data, size, image) &&
      image.rgba.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    __builtin_trap();
  return 0;
}

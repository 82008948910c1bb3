// Placeholder; the PNG/BMP decoder replaces this file.
#include "assets/image.h"

namespace kovalmi::assets {

bool decodeImage(const uint8_t*, std::size_t, Image&, std::string* error) {
  if (error) *error = "image decoding not built";
  return false;
}
bool encodePng(const Image&, std::vector<uint8_t>&) { return false; }
Image whiteImage8x8() {
  Image image;
  image.width = image.height = 8;
  image.rgba.assign(8 * 8 * 4, 255);
  return image;
}

}  // namespace kovalmi::assets

// Decoded images: 8-bit RGBA, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovalmi::assets {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// PNG or BMP; anything else fails. `error` (optional) says why.
bool decodeImage(const uint8_t* data, std::size_t size, Image& out, std::string* error = nullptr);
// Encodes RGBA rows (top to bottom) as PNG.
bool encodePng(const Image& image, std::vector<uint8_t>& out);
// White, fully opaque 8 x 8: the stand-in for a texture that fails to load.
Image whiteImage8x8();

}  // namespace kovalmi::assets

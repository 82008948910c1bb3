// Mipmap levels made on the CPU. Asking OpenGL to generate them makes Mesa's
// software renderer compile a blit shader on the spot, which cost about a
// sixth of the start-up; a 2 × 2 box filter here gives the same picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovalmi::platform::sdl {

// The next smaller level of an RGBA8 image: each side halved (rounded down,
// never below 1), each pixel the rounded mean of the 2 × 2 block above it. On
// an odd side the last row or column is averaged with itself, so no pixel is
// read outside the source.
inline void halveImage(const uint8_t* src, int width, int height, std::vector<uint8_t>& out,
                       int& outWidth, int& outHeight) {
  outWidth = width > 1 ? width / 2 : 1;
  outHeight = height > 1 ? height / 2 : 1;
  out.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4);
  for (int y = 0; y < outHeight; ++y) {
    const int y0 = y * 2 < height ? y * 2 : height - 1;
    const int y1 = y0 + 1 < height ? y0 + 1 : y0;
    const uint8_t* row0 = src + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width) * 4;
    const uint8_t* row1 = src + static_cast<std::size_t>(y1) * static_cast<std::size_t>(width) * 4;
    uint8_t* dst =
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth) * 4;
    for (int x = 0; x < outWidth; ++x) {
      const int x0 = x * 2 < width ? x * 2 : width - 1;
      const int x1 = x0 + 1 < width ? x0 + 1 : x0;
      for (int c = 0; c < 4; ++c) {
        const unsigned sum =
            row0[x0 * 4 + c] + row0[x1 * 4 + c] + row1[x0 * 4 + c] + row1[x1 * 4 + c];
        dst[x * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
}

}  // namespace kovalmi::platform::sdl

// Hand-made image files for the model and image tests.
#pragma once

#include <cstdint>
#include <vector>

namespace kovalmi::assets::testing {

// Low byte first, so 0x1234 becomes 34 12; bits above the lower 16 are dropped.
inline void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// An uncompressed bitmap: 24 or 32 bits from RGBA pixels (top row first), or
// 8 bits with `palette` (BGRA quads) and one index per pixel in `pixels[i*4]`.
inline std::vector<uint8_t> makeBmp(int width, int height, int bits,
                                    const std::vector<uint8_t>& pixels,
                                    const std::vector<uint8_t>& palette = {},
                                    bool topDown = false) {
  // Rows are rounded up to whole 4-byte units: 3 pixels at 24 bits are 72 bits, giving 12 bytes, 9
  // of colour and 3 of padding.
  const uint32_t rowBytes = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size());
  // The palette sits between the two headers and the pixels; without one, pixels start at byte 54.
  const uint32_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, offset + rowBytes * height);
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(width));
  // A negative height marks rows stored top first; the cast keeps its two's complement bits.
  put32(b, static_cast<uint32_t>(topDown ? -height : height));
  put16(b, 1);
  put16(b, static_cast<uint32_t>(bits));
  put32(b, 0);
  put32(b, rowBytes * height);
  put32(b, 2835);
  put32(b, 2835);
  put32(b, paletteBytes / 4);
  put32(b, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  for (int r = 0; r < height; ++r) {
    // Bottom-up files begin with the picture's last row: at height 2, r = 0 takes y = 1.
    const int y = topDown ? r : height - 1 - r;
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      // The step is 4 bytes at every depth, so 8-bit input also needs width * height * 4 bytes.
      const uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      if (bits == 8) {
        row[x] = p[0];
      } else {
        uint8_t* d = &row[static_cast<std::size_t>(x) * (bits / 8)];
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
        if (bits == 32) d[3] = p[3];
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

}  // namespace kovalmi::assets::testing

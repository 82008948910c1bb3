// PNG and BMP decoding.
#include "assets/image.h"

#include <gtest/gtest.h>

#include "image_fixtures.h"

namespace kovalmi::assets {
namespace {

// Alpha varies too, so a decoder that loses it is noticed: at 5 by 3 it falls from 255 to 247.
// Larger sizes wrap in a byte, as x = 15 gives 600, stored as 88.
Image gradient(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.rgba.insert(img.rgba.end(),
                      {uint8_t(x * 40), uint8_t(y * 50), uint8_t(x + y), uint8_t(255 - x * y)});
  return img;
}

TEST(Image, PngRoundTrip) {
  const Image src = gradient(5, 3);
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePng(src, png));
  Image out;
  std::string error;
  ASSERT_TRUE(decodeImage(png.data(), png.size(), out, &error)) << error;
  EXPECT_EQ(out.width, 5);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(out.rgba, src.rgba);
}

TEST(Image, BmpFormats) {
  const Image src = gradient(3, 2);  // odd width: rows are padded
  Image opaque = src;
  // Every BMP form is expected to decode as opaque, even the 32-bit one, whose file carries the
  // gradient's own alpha bytes.
  for (std::size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> indices, palette;
  // Each of the six pixels gets its own palette entry, in blue, green, red order, so the indexed
  // file shows the same picture as the others. The entry's fourth byte is 0 and must not turn up
  // as alpha.
  for (int i = 0; i < 6; ++i) {
    indices.insert(indices.end(), {uint8_t(i), 0, 0, 0});
    palette.insert(palette.end(), {src.rgba[i * 4 + 2], src.rgba[i * 4 + 1], src.rgba[i * 4], 0});
  }
  const Case cases[] = {
      {"24 bits bottom-up", testing::makeBmp(3, 2, 24, src.rgba)},
      {"24 bits top-down", testing::makeBmp(3, 2, 24, src.rgba, {}, true)},
      {"32 bits", testing::makeBmp(3, 2, 32, src.rgba)},
      {"8 bits with palette", testing::makeBmp(3, 2, 8, indices, palette)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image out;
    std::string error;
    ASSERT_TRUE(decodeImage(c.file.data(), c.file.size(), out, &error)) << error;
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(out.rgba, opaque.rgba);
  }
}

TEST(Image, DamagedFilesFail) {
  std::vector<uint8_t> png;
  ASSERT_TRUE(encodePng(gradient(16, 16), png));
  std::vector<uint8_t> bmp = testing::makeBmp(3, 2, 24, gradient(3, 2).rgba);

  std::vector<std::vector<uint8_t>> bad;
  // An empty vector may hand over a null pointer with size 0.
  bad.push_back({});
  bad.push_back({'G', 'I', 'F', '8', '9', 'a'});
  bad.emplace_back(png.begin(),
                   png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));  // cut short
  std::vector<uint8_t> flipped = png;
  flipped[40] ^= 0xFF;  // inside the compressed data: CRC and zlib fail
  bad.push_back(flipped);
  // Row padding is only 3 bytes, so losing 4 also takes a byte of real pixel data.
  bad.emplace_back(bmp.begin(), bmp.end() - 4);  // pixel rows cut short
  std::vector<uint8_t> huge = bmp;
  // Bytes 18 to 21 hold the width, low byte first, while the file still has just 24 bytes of pixel
  // rows.
  huge[18] = huge[19] = huge[20] = 0xFF;  // width 16 million
  huge[21] = 0x00;
  bad.push_back(huge);
  std::vector<uint8_t> rle = bmp;
  rle[30] = 1;  // RLE8
  bad.push_back(rle);
  std::vector<uint8_t> bits = bmp;
  // Byte 28 is the low byte of the bit count, and 7 is no BMP depth.
  bits[28] = 7;
  bad.push_back(bits);

  for (std::size_t i = 0; i < bad.size(); ++i) {
    Image out;
    std::string error;
    // The number printed on failure is the order of insertion, from 0 for the empty file to 7 for
    // the bad bit count.
    EXPECT_FALSE(decodeImage(bad[i].data(), bad[i].size(), out, &error)) << i;
    EXPECT_FALSE(error.empty()) << i;
  }
}

TEST(Image, WhiteStandIn) {
  const Image w = whiteImage8x8();
  EXPECT_EQ(w.width, 8);
  EXPECT_EQ(w.height, 8);
  // 8 * 8 pixels of 4 bytes make 256, all 255: opaque white.
  EXPECT_EQ(w.rgba, std::vector<uint8_t>(256, 255));
}

}  // namespace
}  // namespace kovalmi::assets

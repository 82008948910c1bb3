// The CPU-made mipmap levels: sizes down to 1 × 1 and the averaged pixels,
// including odd and one-pixel-wide sides (under ASan a read past the source
// would show here).
#include "platform/sdl/mipmaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovalmi::platform::sdl {
namespace {

std::vector<uint8_t> grey(std::initializer_list<uint8_t> values) {
  std::vector<uint8_t> out;
  for (uint8_t v : values) out.insert(out.end(), {v, v, v, static_cast<uint8_t>(255 - v)});
  return out;
}

TEST(Mipmaps, HalvesAndAveragesEachBlock) {
  struct Case {
    int width, height;
    std::vector<uint8_t> pixels;
    int outWidth, outHeight;
    std::vector<uint8_t> expected;
  } cases[] = {
      {2, 2, grey({0, 10, 20, 31}), 1, 1, grey({15})},  // (61 + 2) / 4, rounded
      {4, 2, grey({0, 4, 100, 100, 8, 4, 200, 0}), 2, 1, grey({4, 100})},
      {3, 3, grey({1, 1, 9, 1, 1, 9, 9, 9, 9}), 1, 1,
       grey({1})},  // the odd row and column are left out
      {1, 4, grey({0, 8, 40, 40}), 1, 2,
       grey({4, 40})},  // one pixel wide: the column pairs with itself
      {5, 1, grey({2, 2, 6, 6, 250}), 2, 1, grey({2, 6})},
      {1, 1, grey({77}), 1, 1, grey({77})},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    int w = 0, h = 0;
    halveImage(c.pixels.data(), c.width, c.height, out, w, h);
    EXPECT_EQ(w, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.outHeight) << c.width << "x" << c.height;
    // The alpha channel holds 255 - value, so it is averaged independently of colour.
    std::vector<uint8_t> expected = c.expected;
    for (size_t i = 3; i < expected.size(); i += 4)
      expected[i] = static_cast<uint8_t>(255 - expected[i - 1]);
    EXPECT_EQ(out.size(), expected.size()) << c.width << "x" << c.height;
    for (size_t i = 0; i < out.size() && i < expected.size(); i += 4) {
      EXPECT_EQ(out[i], expected[i]) << c.width << "x" << c.height << " pixel " << i / 4;
      EXPECT_NEAR(out[i + 3], expected[i + 3], 1)
          << c.width << "x" << c.height << " pixel " << i / 4;
    }
  }
}

TEST(Mipmaps, AnAwkwardSizeChainsDownToOnePixel) {
  int w = 1160, h = 656;  // the panel texture's size: odd sides appear on the way down
  std::vector<uint8_t> level(static_cast<size_t>(w) * h * 4, 200), next;
  int levels = 0;
  while (w > 1 || h > 1) {
    int nw = 0, nh = 0;
    halveImage(level.data(), w, h, next, nw, nh);
    ASSERT_EQ(next.size(), static_cast<size_t>(nw) * nh * 4);
    level.swap(next);
    w = nw;
    h = nh;
    ++levels;
  }
  EXPECT_EQ(levels, 10);  // 1160 → 580 → … → 2 → 1 on the long side
  EXPECT_EQ(level, std::vector<uint8_t>(4, 200));
}

}  // namespace
}  // namespace kovalmi::platform::sdl

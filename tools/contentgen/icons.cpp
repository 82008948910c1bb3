// The program's icon: the machine's star coin (the gold special coin of
// coin4.png) on a clear background, at the sizes of the desktop's icon theme.
// The 48 px one is also the window's icon (compiled into the program).
#include <cmath>
#include <numbers>
#include <string>

#include "content.h"

namespace kovalmi::content {
namespace {

static_assert(std::numbers::pi_v<float> ==
              3.14159265358979f);  // the generated files depend on these exact bits

Canvas paintStarCoin(int size) {
  const Rgba face = rgb(255, 215, 60), rim = rgb(170, 100, 0);
  const Rgba white = rgb(255, 255, 255);
  // Clear pixels carry the rim's colour, so smoothed edges blend toward it
  // and not toward black.
  Canvas c(size, size, rgb(170, 100, 0, 0));
  const float s = static_cast<float>(size) / 128.0f;  // drawn on a 128-unit grid
  const float cx = 64.0f * s, cy = 64.0f * s;
  c.circle(cx, cy, 62.0f * s, scaled(rim, 0.7f));
  c.circle(cx, cy, 59.0f * s, rim);
  c.radialGradient(cx, cy, 56.0f * s, mix(face, white, 0.5f), face);
  c.ring(cx, cy, 51.0f * s, 46.0f * s, rim);
  if (size >= 96) {  // the rim's beads only where they stay crisp
    for (int i = 0; i < 24; ++i) {
      const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 24.0f;
      c.circle(cx + 55.0f * s * std::cos(a), cy + 55.0f * s * std::sin(a), 2.2f * s,
               mix(rim, white, 0.3f));
    }
  }
  c.star(cx, cy + 2.0f * s, 38.0f * s, 16.0f * s, 5, 0.0f, rim);
  c.star(cx, cy + 1.0f * s, 31.0f * s, 12.5f * s, 5, 0.0f, mix(face, white, 0.25f));
  return c;
}

}  // namespace

void addIcons(Files& files) {
  for (int size : kIconSizes)
    files.push_back(
        {"icons/kovalmi-" + std::to_string(size) + ".png", encodePng(paintStarCoin(size))});
}

}  // namespace kovalmi::content

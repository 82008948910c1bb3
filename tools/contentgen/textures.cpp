// Textures beside the models and the eight reel pictures.
//
// In this file, top to bottom:
//   writing a texture         add, addHalved (stored at half the painted size)
//   reel symbols              paintBell, paintSeven, paintCoinIcon, paintReelSymbol
//   shared surfaces           bevelledPanel, chromeStrip, valueNoise, nearWallShade, shadeBy
//   the arcade                hallWall, neighbourSide
//   the cabinet               innerPanel, towerPanel, frontPanel
//   glass                     guardGlass, displayGlare
//   the back panel            panelX/panelY, backPanelGround, paintPanelDisplays,
//                             paintPanelMarkings, backPanel
//   the playfield             stageFloor, pusherTable, pusherFace
//   sign, reels and displays  topSign, reelStrip, winnerDisplay, bonusAdvanceDisplay
//   coins                     kCoinFaces, coinFace
//   the lists of files        addTextures (data/push1/*.png), addImages (image/image/loo0*.png)
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "content.h"

namespace kovalmi::content {

namespace {

static_assert(std::numbers::pi_v<float> ==
              3.14159265358979f);  // the generated files depend on these exact bits

const Rgba kGold = rgb(240, 190, 60);
const Rgba kGoldDark = rgb(150, 100, 20);
const Rgba kNavyTop = rgb(32, 36, 96);
const Rgba kNavyBottom = rgb(12, 14, 44);
const Rgba kAmber = rgb(255, 170, 40);
const Rgba kAmberDim = rgb(70, 40, 16);
const Rgba kWhite = rgb(255, 255, 255);
const Rgba kBlack = rgb(0, 0, 0);

void add(Files& files, const std::string& path, const Canvas& canvas) {
  files.push_back({path, encodePng(canvas)});
}

// Stored at half the size it was painted at (each pixel the mean of a 2 x 2
// block, colours weighted by alpha). These surfaces never come near enough
// for the renderer's mipmapping to use a level finer than half of the painted
// size, so the full size only cost decoding time and memory at start-up.
void addHalved(Files& files, const std::string& path, const Canvas& canvas) {
  const int w = canvas.width() / 2, h = canvas.height() / 2;
  const std::vector<uint8_t> full = canvas.toRgba8();
  std::vector<uint8_t> half(static_cast<std::size_t>(w) * h * 4);
  const auto at = [&](int x, int y) {
    return &full[(static_cast<std::size_t>(y) * canvas.width() + x) * 4];
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* block[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1),
                                 at(2 * x + 1, 2 * y + 1)};
      unsigned alpha = 0, rgb[3] = {0, 0, 0};
      for (const uint8_t* p : block) {
        alpha += p[3];
        for (int c = 0; c < 3; ++c) rgb[c] += p[c] * p[3];
      }
      uint8_t* out = &half[(static_cast<std::size_t>(y) * w + x) * 4];
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(alpha ? (rgb[c] + alpha / 2) / alpha : 0);
      out[3] = static_cast<uint8_t>((alpha + 2) / 4);
    }
  }
  files.push_back({path, encodePngRgba(w, h, half)});
}

// Bell outline from a profile: narrow top, flaring to a wide lip.
void paintBell(Canvas& c, float cx, float cy, float s) {
  std::vector<float> xy;
  for (int i = 0; i <= 20; ++i) {
    const float t = static_cast<float>(i) / 20.0f;
    const float half = s * (0.12f + 0.26f * t * t + 0.06f * t);
    xy.push_back(cx + half);
    xy.push_back(cy - s * 0.30f + t * s * 0.55f);
  }
  for (int i = 20; i >= 0; --i) {
    const float t = static_cast<float>(i) / 20.0f;
    const float half = s * (0.12f + 0.26f * t * t + 0.06f * t);
    xy.push_back(cx - half);
    xy.push_back(cy - s * 0.30f + t * s * 0.55f);
  }
  c.circle(cx, cy - s * 0.30f, s * 0.12f, kGold);
  c.polygon(xy, kGold);
  c.roundRect(cx - s * 0.45f, cy + s * 0.22f, cx + s * 0.45f, cy + s * 0.30f, s * 0.04f, kGoldDark);
  c.circle(cx, cy + s * 0.34f, s * 0.07f, kGoldDark);
  c.ellipse(cx - s * 0.10f, cy - s * 0.12f, s * 0.05f, s * 0.14f, rgb(255, 240, 180, 200));
  c.circle(cx, cy - s * 0.44f, s * 0.05f, kGoldDark);
}

void paintSeven(Canvas& c, float cx, float cy, float s, Rgba fill, Rgba edge) {
  const auto shape = [&](float grow, Rgba color) {
    const std::vector<float> p = {-0.32f, -0.38f, 0.34f, -0.38f, 0.34f,  -0.24f, 0.02f,
                                  0.40f,  -0.20f, 0.40f, 0.12f,  -0.22f, -0.32f, -0.22f};
    std::vector<float> xy;
    for (std::size_t i = 0; i < p.size(); i += 2) {
      xy.push_back(cx + p[i] * s * (1 + grow));
      xy.push_back(cy + p[i + 1] * s * (1 + grow));
    }
    c.polygon(xy, color);
  };
  shape(0.12f, edge);
  shape(0.0f, fill);
}

void paintCoinIcon(Canvas& c, float cx, float cy, float r, Rgba face, Rgba rim, bool star) {
  c.circle(cx, cy, r, rim);
  c.radialGradient(cx, cy, r * 0.84f, mix(face, kWhite, 0.35f), face);
  c.ring(cx, cy, r * 0.72f, r * 0.66f, rim);
  if (star) c.star(cx, cy, r * 0.55f, r * 0.23f, 5, 0.0f, mix(rim, kWhite, 0.2f));
}

}  // namespace

void paintReelSymbol(Canvas& c, int symbol, float cx, float cy, float s) {
  switch (symbol) {
    case 0:  // 80: the red seven
      paintSeven(c, cx, cy, s * 0.95f, rgb(225, 20, 30), rgb(90, 0, 10));
      break;
    case 1: {  // 50: BAR
      c.roundRect(cx - s * 0.42f, cy - s * 0.22f, cx + s * 0.42f, cy + s * 0.22f, s * 0.06f,
                  kBlack);
      c.roundRect(cx - s * 0.38f, cy - s * 0.18f, cx + s * 0.38f, cy + s * 0.18f, s * 0.04f,
                  rgb(30, 60, 200));
      c.textCentered("BAR", cx, cy, s * 0.034f, kWhite);
      break;
    }
    case 2:  // 30: bell
      paintBell(c, cx, cy, s);
      break;
    case 3: {  // 20: cherries
      const Rgba stem = rgb(30, 130, 40);
      c.line(cx - s * 0.18f, cy + s * 0.08f, cx + s * 0.08f, cy - s * 0.34f, s * 0.05f, stem);
      c.line(cx + s * 0.20f, cy + s * 0.14f, cx + s * 0.08f, cy - s * 0.34f, s * 0.05f, stem);
      c.ellipse(cx + s * 0.16f, cy - s * 0.36f, s * 0.14f, s * 0.06f, rgb(60, 170, 60));
      for (float dx : {-0.18f, 0.20f}) {
        const float bx = cx + dx * s, by = cy + s * (dx < 0 ? 0.16f : 0.22f);
        c.circle(bx, by, s * 0.17f, rgb(110, 0, 20));
        c.circle(bx, by, s * 0.15f, rgb(220, 20, 40));
        c.circle(bx - s * 0.05f, by - s * 0.05f, s * 0.04f, rgb(255, 200, 200));
      }
      break;
    }
    case 4: {  // 10: grapes
      c.line(cx, cy - s * 0.38f, cx + s * 0.04f, cy - s * 0.24f, s * 0.05f, rgb(90, 60, 20));
      c.ellipse(cx + s * 0.14f, cy - s * 0.30f, s * 0.12f, s * 0.05f, rgb(60, 170, 60));
      const float rows[][2] = {{-0.15f, -0.16f}, {0.0f, -0.16f}, {0.15f, -0.16f}, {-0.08f, 0.0f},
                               {0.08f, 0.0f},    {-0.15f, 0.0f}, {0.15f, 0.0f},   {0.0f, 0.14f},
                               {-0.08f, 0.14f},  {0.08f, 0.14f}, {0.0f, 0.28f}};
      for (const auto& p : rows) {
        c.circle(cx + p[0] * s, cy + p[1] * s, s * 0.085f, rgb(60, 10, 90));
        c.circle(cx + p[0] * s, cy + p[1] * s, s * 0.072f, rgb(140, 50, 190));
        c.circle(cx + p[0] * s - s * 0.025f, cy + p[1] * s - s * 0.025f, s * 0.02f,
                 rgb(230, 200, 255));
      }
      break;
    }
    case 5:  // 3: lemon
      c.ellipse(cx, cy, s * 0.36f, s * 0.26f, rgb(170, 140, 0));
      c.ellipse(cx, cy, s * 0.33f, s * 0.23f, rgb(250, 225, 40));
      c.circle(cx + s * 0.36f, cy, s * 0.05f, rgb(200, 170, 0));
      c.circle(cx - s * 0.36f, cy, s * 0.05f, rgb(200, 170, 0));
      c.ellipse(cx - s * 0.10f, cy - s * 0.08f, s * 0.12f, s * 0.05f, rgb(255, 250, 190));
      break;
    case 6:  // the bonus
      c.star(cx, cy, s * 0.46f, s * 0.30f, 12, 0.0f, rgb(120, 0, 120));
      c.star(cx, cy, s * 0.42f, s * 0.27f, 12, 0.0f, rgb(240, 60, 200));
      c.textCentered("BONUS", cx, cy, s * 0.022f, kWhite);
      break;
    default:  // the special coin
      paintCoinIcon(c, cx, cy, s * 0.38f, rgb(230, 180, 40), rgb(150, 90, 10), true);
      break;
  }
}

// Painted light for a box face of the cabinet: the fixed light comes from
// above, so the face is lighter at the top, darker toward the floor, with a
// bevel (a bright top and left edge, a shadowed bottom and right edge) and a
// soft shade in the corners where it meets the next face.
Canvas bevelledPanel(int size, Rgba top, Rgba bottom, float grainAmount, uint32_t seed) {
  const float s = static_cast<float>(size);
  Canvas c(size, size);
  c.verticalGradient(0, 0, s, s, top, bottom);
  c.grain(grainAmount, seed);
  const float bevel = s * 0.06f;
  c.rect(0, 0, s, bevel, rgb(255, 255, 255, 70));
  c.rect(0, 0, bevel, s, rgb(255, 255, 255, 40));
  c.rect(0, s - bevel, s, s, rgb(0, 0, 0, 110));
  c.rect(s - bevel, 0, s, s, rgb(0, 0, 0, 70));
  c.rect(0, bevel * 0.5f, s, bevel, rgb(255, 255, 255, 40));  // the bevel's highlight line
  for (int i = 1; i <= 4; ++i) {
    const float inset = bevel + s * 0.02f * static_cast<float>(i);
    c.frame(inset - s * 0.02f, inset - s * 0.02f, s - inset + s * 0.02f, s - inset + s * 0.02f,
            s * 0.02f, rgb(0, 0, 0, 18));
  }
  return c;
}

// Chrome: what a polished rail reflects, streaked along its length: a bright
// band of the lit room above, the dark floor below, brushed lines through it.
Canvas chromeStrip(int size, Rgba tint, bool highlight) {
  const float s = static_cast<float>(size);
  Canvas c(size, size);
  c.verticalGradient(0, 0, s, s * 0.3f, scaled(tint, 1.0f), scaled(tint, 0.85f));
  c.verticalGradient(0, s * 0.3f, s, s * 0.45f, scaled(tint, 0.85f), scaled(tint, 0.35f));
  c.verticalGradient(0, s * 0.45f, s, s, scaled(tint, 0.3f), scaled(tint, 0.55f));
  if (highlight) c.rect(0, s * 0.12f, s, s * 0.18f, rgb(255, 255, 255, 150));
  uint32_t state = 977u;
  for (int i = 0; i < size; i += 2) {
    state = state * 1664525u + 1013904223u;
    const int a = static_cast<int>(state >> 27);  // 0..31
    c.rect(0, static_cast<float>(i), s, static_cast<float>(i) + 1, rgb(255, 255, 255, a));
  }
  c.rect(0, s - s * 0.05f, s, s, rgb(0, 0, 0, 120));
  return c;
}

// Deterministic value noise in 0..1 on a grid of `cell` pixels, smoothly
// interpolated, tiling every `period` cells.
float valueNoise(float x, float y, float cell, int period, uint32_t seed) {
  const auto hash = [&](int i, int j) {
    i = ((i % period) + period) % period;
    j = ((j % period) + period) % period;
    uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u +
                 seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
  };
  const float fx = x / cell, fy = y / cell;
  const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
  const float tx = fx - static_cast<float>(i), ty = fy - static_cast<float>(j);
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * sx;
  const float b = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * sx;
  return a + (b - a) * sy;
}

// Light left next to a wall `distance` world units away.
float nearWallShade(float distance) { return 1.0f - 0.5f * std::exp(-distance / 12.0f); }

// Multiplies every pixel by shade(x, y) (pixel centres), alpha kept.
void shadeBy(Canvas& c, const std::function<float(float, float)>& shade) {
  c.paintShaded(
      0, 0, static_cast<float>(c.width()), static_cast<float>(c.height()),
      [](float, float) { return true; },
      [&](float x, float y) {
        const float f = std::clamp(shade(x, y), 0.0f, 2.0f);
        // Darkening: black over the pixel; brightening: white over it.
        return f < 1.0f ? rgb(0, 0, 0, static_cast<int>((1.0f - f) * 255.0f))
                        : rgb(255, 255, 255, static_cast<int>((f - 1.0f) * 255.0f));
      });
}

// The back wall of the arcade, one tile 1450 wide from the floor (y -1500)
// to y 1400: a dark wall over a row of two lit machines and a neon line.
Canvas hallWall() {
  Canvas c(128, 256, rgb(10, 8, 18));
  const auto row = [](float y) { return (1400.0f - y) / 2900.0f * 256.0f; };
  c.verticalGradient(0, 0, 128, row(-430), rgb(6, 5, 12), rgb(24, 16, 40));
  for (float x = 0; x < 128; x += 32) c.rect(x, 0, x + 1, row(-430), rgb(0, 0, 0, 90));
  // Dim posters between the machines' tops and the eye line: no brighter
  // than the dark ground the counters need.
  for (int k = 0; k < 2; ++k) {
    const float x0 = 14.0f + 64.0f * static_cast<float>(k), x1 = x0 + 36.0f;
    const Rgba tint = k ? rgb(70, 30, 80) : rgb(30, 50, 90);
    c.rect(x0 - 1, row(-90), x1 + 1, row(-372), rgb(60, 50, 40));
    c.verticalGradient(x0, row(-92), x1, row(-370), tint, scaled(tint, 0.45f));
    c.star(x0 + 18, row(-190), 10, 4, 5, 0, rgb(90, 80, 40));
    c.rect(x0 + 4, row(-300), x1 - 4, row(-320), rgb(80, 70, 60, 160));
  }
  // Neon line and its glow on the wall.
  c.verticalGradient(0, row(-400), 128, row(-440), rgb(60, 10, 50), rgb(150, 30, 120));
  c.rect(0, row(-440), 128, row(-452), rgb(255, 80, 200));
  c.verticalGradient(0, row(-452), 128, row(-1500), rgb(30, 20, 44), rgb(16, 12, 26));
  struct Machine {
    Rgba marquee, screen, screenLow;
  };
  const Machine machines[2] = {{rgb(255, 190, 40), rgb(40, 110, 230), rgb(10, 30, 90)},
                               {rgb(60, 230, 255), rgb(220, 50, 120), rgb(70, 10, 40)}};
  for (int k = 0; k < 2; ++k) {
    const Machine& mc = machines[k];
    const float x0 = 6.0f + 64.0f * static_cast<float>(k), x1 = x0 + 52.0f;
    c.rect(x0, row(-470), x1, row(-1500), rgb(26, 26, 34));
    c.verticalGradient(x0 + 1, row(-470), x1 - 1, row(-1480), rgb(44, 44, 58), rgb(18, 18, 24));
    c.roundRect(x0 + 1, row(-480), x1 - 1, row(-580), 2, mc.marquee);
    c.rect(x0 + 4, row(-515), x1 - 4, row(-545), scaled(mc.marquee, 0.55f));
    c.verticalGradient(x0 + 5, row(-630), x1 - 5, row(-920), mc.screen, mc.screenLow);
    c.rect(x0 + 2, row(-950), x1 - 2, row(-1010), rgb(70, 70, 90));
    c.rect(x0 + 18, row(-1150), x1 - 18, row(-1190), rgb(255, 120, 30));
    // The machine's glow on the floor in front of it.
    const Rgba glow = mc.screen;
    const float top = row(-1440), bottom = row(-1500);
    c.paintShaded(
        x0 - 4, top, x1 + 4, bottom,
        [=](float x, float y) { return x >= x0 - 4 && x < x1 + 4 && y >= top && y < bottom; },
        [=](float, float y) {
          Rgba g = glow;
          g.a = 0.5f * (y - top) / (bottom - top);
          return g;
        });
  }
  // Out of focus behind the machine: soft glows, no hard edges to draw the
  // eye (or the anti-aliasing pass) away from the playfield.
  c.blur(2, 3, true);
  return c;
}

// The side of a neighbouring pusher, z 250 (left of the texture) to 1500,
// y -60 (top) to the floor: a dark top, its playfield glowing through the
// side glass, a chrome rail, a blue body with a row of bulbs.
Canvas neighbourSide() {
  Canvas c(128, 256, rgb(14, 10, 22));
  const auto row = [](float y) { return (-60.0f - y) / 1440.0f * 256.0f; };
  c.verticalGradient(0, 0, 128, row(-300), rgb(12, 9, 20), rgb(30, 18, 40));
  c.rect(0, 0, 128, 2, rgb(50, 44, 60));
  // Its top sign, seen from behind: dark panels in a dim frame.
  for (float x = 6; x < 120; x += 29) c.roundRect(x, 6, x + 25, row(-280), 2, rgb(44, 24, 40));
  // The playfield behind the glass, lit warm, coins heaped low.
  c.verticalGradient(6, row(-310), 122, row(-640), rgb(70, 40, 60), rgb(190, 120, 70));
  // Its coins, heaped low: a soft silver band.
  c.paintShaded(
      6, row(-560), 122, row(-640), [](float, float) { return true; },
      [&](float x, float y) {
        const float t = (y - row(-560)) / (row(-640) - row(-560));
        const float wave = 0.5f + 0.5f * std::sin(x * 0.35f);
        return rgb(200, 200, 215,
                   static_cast<int>(170 * std::min(1.0f, t * 1.5f) * (0.7f + 0.3f * wave)));
      });
  c.rect(6, row(-310), 122, row(-330), rgb(255, 255, 255, 40));
  c.frame(4, row(-308), 124, row(-642), 2, rgb(180, 180, 195));
  // Chrome rail, then the body.
  c.verticalGradient(0, row(-650), 128, row(-680), rgb(235, 235, 245), rgb(90, 90, 110));
  c.verticalGradient(0, row(-680), 128, row(-1440), rgb(40, 60, 150), rgb(10, 16, 60));
  // A strip of warm light along the body.
  c.verticalGradient(0, row(-700), 128, row(-715), rgb(90, 70, 90), rgb(255, 220, 150));
  c.verticalGradient(0, row(-715), 128, row(-730), rgb(255, 220, 150), rgb(50, 60, 130));
  c.rect(0, row(-1440), 128, row(-1500), rgb(8, 8, 12));
  c.blur(2, 3, false);
  return c;
}

namespace {

// The body's inner side panels.
Canvas innerPanel() {
  // Seen from the playfield: lit from above, a bevelled frame, the lower
  // part in the shade of the stage, a lit stripe near the top.
  Canvas c = bevelledPanel(128, rgb(120, 18, 34), rgb(40, 4, 10), 0.05f, 51);
  c.rect(10, 22, 118, 25, rgb(0, 0, 0, 80));
  c.rect(10, 25, 118, 26, rgb(255, 200, 200, 40));
  shadeBy(c, [](float, float y) { return 1.0f - 0.5f * std::pow(y / 128.0f, 2.0f); });
  return c;
}

// The towers at the back of the side bodies.
Canvas towerPanel() {
  // Tall and dark (the counters stand over the right one), with a gold
  // inlay line and a soft shade toward the floor.
  Canvas c(64, 256);
  c.verticalGradient(0, 0, 64, 256, rgb(70, 10, 22), rgb(28, 4, 10));
  c.grain(0.05f, 53);
  c.rect(6, 6, 58, 250, rgb(0, 0, 0, 60));
  c.frame(8, 8, 56, 248, 1.5f, rgb(110, 70, 20, 200));
  c.rect(0, 0, 3, 256, rgb(255, 255, 255, 40));
  c.rect(61, 0, 64, 256, rgb(0, 0, 0, 90));
  return c;
}

// The recessed front under the stage.
Canvas frontPanel() {
  // Under the stage, x 30..610, y -300 (top) .. -560: a chrome band, a
  // strip of lamps, the name, the shade of the tray at the bottom.
  Canvas c(256, 128);
  c.verticalGradient(0, 0, 256, 128, rgb(110, 16, 30), rgb(30, 4, 8));
  c.grain(0.05f, 55);
  c.verticalGradient(0, 0, 256, 5, rgb(235, 235, 245), rgb(80, 80, 95));
  // A strip of lamps behind frosted glass: one soft warm band.
  c.verticalGradient(0, 7, 256, 12, rgb(110, 40, 20), rgb(255, 190, 90));
  c.verticalGradient(0, 12, 256, 17, rgb(255, 190, 90), rgb(110, 20, 24));
  c.roundRect(88, 26, 168, 42, 4, rgb(20, 4, 8));
  c.textCentered("KOVALMI", 128, 34, 1.6f, rgb(200, 150, 50), true);
  shadeBy(c, [](float x, float y) {
    const float edge = std::min(x, 256.0f - x) / 24.0f;
    return (0.55f + 0.45f * std::min(1.0f, edge)) * (1.0f - 0.4f * y / 128.0f);
  });
  return c;
}

// The guard panes beside the pusher table.
Canvas guardGlass() {
  // Clear with a faint tint; two soft streaks of reflected light.
  Canvas c(64, 64, rgb(255, 255, 255, 150));
  c.paintShaded(
      0, 0, 64, 64, [](float, float) { return true; },
      [](float x, float y) {
        const float d = (x + y * 0.6f) / 64.0f;
        const float band = std::exp(-std::pow((d - 0.55f) / 0.08f, 2.0f)) +
                           0.6f * std::exp(-std::pow((d - 0.8f) / 0.04f, 2.0f));
        return rgb(255, 255, 255, static_cast<int>(std::min(1.0f, band) * 255.0f));
      });
  c.rect(0, 0, 64, 2, rgb(255, 255, 255, 255));
  return c;
}

// The glare over the displays' glass.
Canvas displayGlare() {
  // Across the strip: a soft band of light, and a thin sharp one beside it.
  Canvas c(64, 8, rgb(255, 255, 255, 0));
  c.paintShaded(
      0, 0, 64, 8, [](float, float) { return true; },
      [](float x, float) {
        const float u = x / 64.0f;
        const float band = std::exp(-std::pow((u - 0.4f) / 0.17f, 2.0f)) +
                           0.5f * std::exp(-std::pow((u - 0.85f) / 0.05f, 2.0f));
        return rgb(255, 255, 255, static_cast<int>(std::min(1.0f, band) * 255.0f));
      });
  return c;
}

// The sign above the displays: its centre (world x) and letter cell.
constexpr float kJackpotSignX = 245.0f;
constexpr float kJackpotSignCell = 3.0f;

// The back panel's world coordinates (x to the right, y up) in its texels.
float panelX(float x) { return (x - kPanelLeft) * kPanelTexelsPerUnit; }
float panelY(float y) { return (kPanelTop - y) * kPanelTexelsPerUnit; }

// The back panel's ground: deep blue with a fan of rays, a gold rim with bulbs.
Canvas backPanelGround() {
  const int w = static_cast<int>((kPanelRight - kPanelLeft) * kPanelTexelsPerUnit);
  const int h = static_cast<int>((kPanelTop - kPanelBottom) * kPanelTexelsPerUnit);
  Canvas c(w, h);
  c.verticalGradient(0, 0, static_cast<float>(w), static_cast<float>(h), kNavyTop, kNavyBottom);
  c.grain(0.05f, 11);
  // Sun-ray fan behind the reels: eighteen rays over the upper half-turn.
  {
    const float cx = panelX(320), cy = panelY(-110);
    c.paint(
        0, 0, static_cast<float>(w), cy,
        [cx, cy](float x, float y) {
          const float a = std::atan2(cy - y, cx - x);  // 0 .. pi above the centre
          const float ray = a / (std::numbers::pi_v<float> / 18.0f);
          return a > 0 && ray - std::floor(ray) < 0.5f;
        },
        rgb(70, 80, 170, 60));
  }
  // Gold rim with bulbs.
  c.frame(0, 0, static_cast<float>(w), static_cast<float>(h), 10, kGoldDark);
  c.frame(3, 3, static_cast<float>(w) - 3, static_cast<float>(h) - 3, 4, kGold);
  for (float x = 24; x < static_cast<float>(w) - 12; x += 36) {
    c.circle(x, 20, 6, (static_cast<int>(x) / 36) % 2 ? rgb(255, 250, 200) : rgb(255, 120, 60));
  }
  return c;
}

// The displays' bezels, the lamp and star backplates, the name plate.
void paintPanelDisplays(Canvas& c) {
  // Display bezels: winner display, bonus advance, reels.
  c.roundRect(panelX(238), panelY(-2), panelX(402), panelY(-62), 8, kGoldDark);
  c.roundRect(panelX(242), panelY(-6), panelX(398), panelY(-58), 6, kBlack);
  c.roundRect(panelX(42), panelY(-2), panelX(218), panelY(-62), 8, kGoldDark);
  c.roundRect(panelX(46), panelY(-6), panelX(214), panelY(-58), 6, kBlack);
  c.roundRect(panelX(186), panelY(-54), panelX(454), panelY(-166), 10, kGold);
  c.roundRect(panelX(191), panelY(-59), panelX(449), panelY(-161), 8, rgb(20, 20, 24));
  // Lamp and star backplates with their captions.
  c.roundRect(panelX(58), panelY(-80), panelX(182), panelY(-146), 10, rgb(60, 10, 20));
  c.textCentered("SPIN", panelX(120), panelY(-89), 2.6f * kPanelTexelsPerUnit, kAmber, true);
  c.roundRect(panelX(452), panelY(-80), panelX(582), panelY(-146), 10, rgb(60, 40, 0));
  // The HUD's counters stand over the plate's top in both views: its caption
  // is under the lamps, where it can be read.
  c.textCentered("STAR  JP 2000", panelX(517), panelY(-140), 1.3f * kPanelTexelsPerUnit,
                 rgb(255, 230, 90));
  // Name plate, plain: the HUD's payout counter stands over it in the normal
  // view (the name is on the front sign).
  c.roundRect(panelX(424), panelY(-4), panelX(598), panelY(-60), 10, rgb(60, 6, 14));
  c.roundRect(panelX(428), panelY(-8), panelX(594), panelY(-56), 8, rgb(36, 4, 10));
}

// The texts above the displays, the arrows along the chute, the special coin's entry.
void paintPanelMarkings(Canvas& c) {
  // Above the displays (seen from the bonus view), left of where the HUD's
  // payout counter stands in that view.
  c.textCentered("PUSH FOR THE JACKPOT", panelX(kJackpotSignX), panelY(40),
                 kJackpotSignCell * kPanelTexelsPerUnit, rgb(255, 220, 120), true);
  c.textCentered("BONUS", panelX(130), panelY(6), 1.3f * kPanelTexelsPerUnit, kAmber);
  c.textCentered("WIN", panelX(320), panelY(6), 1.3f * kPanelTexelsPerUnit, kAmber);
  // Arrows along the chute and the special coin's entry.
  for (float x = 60; x < 600; x += 40) {
    if (x > 280 && x < 360) continue;
    const float y = panelY(-212);
    c.polygon({panelX(x), y, panelX(x + 18), y - 14, panelX(x + 18), y + 14},
              rgb(255, 140, 30, 200));
  }
  c.roundRect(panelX(296), panelY(-192), panelX(344), panelY(-238) + 10, 12, kGold);
  c.roundRect(panelX(301), panelY(-197), panelX(339), panelY(-238) + 10, 10, rgb(8, 8, 10));
}

// The back panel carrying the displays (x 30..610, y -238..90 in the world).
Canvas backPanel() {
  Canvas c = backPanelGround();
  paintPanelDisplays(c);
  paintPanelMarkings(c);
  return c;
}

// The lower stage's floor: brushed steel with a dimpled tread.
Canvas stageFloor() {
  // One repeat of the pattern; the shade next to the walls is painted
  // on the floor's corners.
  Canvas c(256, 256);
  c.paintShaded(
      0, 0, 256, 256, [](float, float) { return true; },
      [](float x, float y) {
        // Brushing runs across (x): streaks vary slowly along it, fast across.
        const float streak =
            valueNoise(x, y, 1.0f, 256, 61) * 0.5f + valueNoise(x * 0.05f, y, 1.5f, 13, 62) * 0.5f;
        const float v = 0.62f + 0.1f * streak + 0.04f * valueNoise(x, y, 32.0f, 8, 63);
        return Rgba{v, v * 1.02f, v * 1.07f, 1.0f};
      });
  // Dimples in a staggered grid, each a shallow dish lit from the upper left.
  for (int gy = 0; gy < 8; ++gy)
    for (int gx = 0; gx < 8; ++gx) {
      const float cx = gx * 32.0f + (gy % 2 ? 16.0f : 0.0f) + 8.0f, cy = gy * 32.0f + 16.0f;
      for (const float dx : {-256.0f, 0.0f, 256.0f}) {
        if (cx + dx < -10.0f || cx + dx > 266.0f) continue;
        const float px = cx + dx;
        c.paintShaded(
            px - 7, cy - 7, px + 7, cy + 7,
            [=](float x, float y) { return (x - px) * (x - px) + (y - cy) * (y - cy) < 36.0f; },
            [=](float x, float y) {
              // Inside a dish the far wall catches the light, the near one is in shade.
              const float t = ((x - px) + (y - cy)) / 8.5f;
              return t > 0 ? rgb(255, 255, 255, static_cast<int>(120 * t))
                           : rgb(0, 0, 0, static_cast<int>(-110 * t));
            });
        c.ring(px, cy, 6.2f, 5.4f, rgb(255, 255, 255, 40));
      }
    }
  return c;
}

// The pusher table's top.
Canvas pusherTable() {
  // The table is 318 wide and 675 deep; only the front half shows in
  // front of the back panel. A printed field: deep blue with rays from a
  // star medallion, forward arrows, a gold edge, and the shade of the back
  // panel over the part nearest to it.
  constexpr float kW = 256, kH = 256;
  constexpr float kUnitsX = 318.0f / kW, kUnitsZ = 675.0f / kH;  // world units per texel
  Canvas c(256, 256);
  c.verticalGradient(0, 0, kW, kH, rgb(22, 40, 110), rgb(12, 20, 60));
  const float cx = kW / 2, cy = 150.0f / kUnitsZ;  // medallion 150 behind the front edge
  c.paint(
      0, 0, kW, kH,
      [=](float x, float y) {
        const float a = std::atan2((y - cy) * kUnitsZ, (x - cx) * kUnitsX);
        const float ray = (a + std::numbers::pi_v<float>) / (std::numbers::pi_v<float> / 12.0f);
        return ray - std::floor(ray) < 0.5f;
      },
      rgb(60, 90, 200, 70));
  const auto worldEllipse = [&](float r, Rgba color) {
    c.ellipse(cx, cy, r / kUnitsX, r / kUnitsZ, color);
  };
  worldEllipse(72, kGoldDark);
  worldEllipse(68, kGold);
  worldEllipse(62, rgb(150, 10, 40));
  worldEllipse(56, rgb(200, 30, 60));
  // A five-pointed star on the medallion, round in the world.
  std::vector<float> starPoints;
  for (int i = 0; i < 10; ++i) {
    const float a =
        std::numbers::pi_v<float> / 2 + std::numbers::pi_v<float> * static_cast<float>(i) / 5.0f;
    const float r = i % 2 ? 18.0f : 44.0f;
    starPoints.push_back(cx + r * std::cos(a) / kUnitsX);
    starPoints.push_back(cy - r * std::sin(a) / kUnitsZ);
  }
  c.polygon(starPoints, rgb(255, 220, 80));
  // Arrows toward the player, two rows.
  for (const float z : {40.0f, 250.0f})
    for (int i = 0; i < 5; ++i) {
      const float x = (30.0f + 64.5f * static_cast<float>(i)) / kUnitsX, y = z / kUnitsZ;
      c.polygon({x - 14, y + 4, x, y - 5, x + 14, y + 4, x + 14, y + 8, x, y - 1, x - 14, y + 8},
                rgb(255, 200, 60, 170));
    }
  c.frame(0, 0, kW, kH, 4, kGold);
  c.frame(5, 0, kW - 5, kH, 1, rgb(0, 0, 0, 120));
  c.grain(0.04f, 31);
  // Shade: the back panel over the table (it reaches over the table from
  // about 250 behind the front edge), and the walls at the sides.
  shadeBy(c, [=](float x, float y) {
    const float z = y * kUnitsZ, side = std::min(x, kW - x) * kUnitsX;
    const float back = 1.0f - 0.6f * std::clamp((z - 180.0f) / 180.0f, 0.0f, 1.0f);
    return back * nearWallShade(side);
  });
  return c;
}

// The pusher's face toward the player.
Canvas pusherFace() {
  Canvas c(512, 64, rgb(20, 20, 20));
  for (int i = -2; i < 20; ++i) {
    const float x = i * 32.0f;
    c.polygon({x, 64, x + 16, 64, x + 48, 0, x + 32, 0}, rgb(250, 200, 20));
  }
  c.frame(0, 0, 512, 64, 4, rgb(200, 200, 210));
  // The lip catches the light; the foot stands in its own shade.
  c.rect(0, 0, 512, 3, rgb(255, 255, 255, 160));
  shadeBy(c, [](float, float y) { return 1.0f - 0.55f * std::pow(y / 64.0f, 1.5f); });
  return c;
}

// The top sign (seen from the bonus view).
Canvas topSign() {
  Canvas c(760, 80, rgb(120, 0, 20));
  c.verticalGradient(0, 0, 760, 80, rgb(170, 10, 40), rgb(90, 0, 15));
  c.frame(0, 0, 760, 80, 5, kGold);
  for (float x = 20; x < 760; x += 40) {
    c.circle(x, 12, 5, rgb(255, 240, 170));
    c.circle(x, 68, 5, rgb(255, 240, 170));
  }
  c.textCentered("KOVALMI", 381, 41, 6.5f, rgb(60, 0, 10));
  c.textCentered("KOVALMI", 380, 40, 6.5f, rgb(255, 220, 80), true);
  return c;
}

// The reel strip: the eight symbols round the drum.
Canvas reelStrip() {
  Canvas c(kReelTile, kReelTile * kReelTiles, rgb(250, 246, 232));
  for (int t = 0; t < kReelTiles; ++t) {
    const int symbol = (t + 7) % 8;
    const float y0 = static_cast<float>(t * kReelTile);
    c.rect(0, y0, kReelTile, y0 + 2, rgb(200, 190, 170));
    paintReelSymbol(c, symbol, kReelTile / 2.0f, y0 + kReelTile / 2.0f, kReelTile * 0.9f);
  }
  // Shade toward the sides of the drum.
  c.paintShaded(
      0, 0, kReelTile, static_cast<float>(kReelTile * kReelTiles),
      [](float, float) { return true; },
      [](float x, float) {
        const float d = std::fabs(x / kReelTile - 0.5f) * 2.0f;
        return rgb(0, 0, 0, static_cast<int>(90 * d * d));
      });
  return c;
}

// The winner display: idle picture, 3 .. 2000, special coin.
Canvas winnerDisplay() {
  const int tw = kDisplayTileWidth, th = kDisplayTileHeight;
  Canvas c(tw, th * kWinerFrames, rgb(10, 6, 4));
  const char* labels[] = {"", "3", "10", "20", "30", "50", "80", "100", "300", "2000", ""};
  for (int f = 0; f < kWinerFrames; ++f) {
    const float y0 = static_cast<float>(f * th), cy = y0 + th / 2.0f;
    // Unlit dot matrix under everything.
    for (float gy = y0 + 6; gy < y0 + th - 4; gy += 6)
      for (float gx = 6; gx < tw - 4; gx += 6) c.circle(gx, gy, 1.6f, kAmberDim);
    if (f == 0) {
      // Idle: three coins with sparkles between them.
      for (int i = 0; i < 3; ++i)
        paintCoinIcon(c, tw / 2.0f + static_cast<float>(i - 1) * 80.0f, cy, 24, rgb(200, 200, 210),
                      rgb(110, 110, 130), true);
      for (int i = 0; i < 2; ++i)
        c.star(tw / 2.0f + static_cast<float>(2 * i - 1) * 40.0f, cy, 9, 3, 4, 0, kAmber);
    } else if (f == 10) {
      paintCoinIcon(c, 60, cy, 30, rgb(230, 180, 40), rgb(150, 90, 10), true);
      c.textCentered("SP", 170, cy, 7.0f, rgb(255, 210, 60), true);
    } else {
      const std::string s = labels[f];
      const Rgba color = f == 9 ? rgb(255, 230, 80) : kAmber;
      const float cell = std::min(9.0f, (tw - 20.0f) / (6.0f * static_cast<float>(s.size())));
      c.textCentered(s, tw / 2.0f, cy, cell, color, true);
    }
  }
  return c;
}

// The bonus advance display: twelve places, 3, 7, 11 and 12 marked.
Canvas bonusAdvanceDisplay() {
  const int tw = kDisplayTileWidth, th = kDisplayTileHeight;
  Canvas c(tw, th * kSusumuFrames, rgb(8, 8, 12));
  for (int f = 0; f < kSusumuFrames; ++f) {
    const float y0 = static_cast<float>(f * th);
    for (int place = 1; place <= 12; ++place) {
      const int col = (place - 1) % 6, row = (place - 1) / 6;
      const float x0 = 6 + col * 41.0f, yy = y0 + 5 + row * 36.0f;
      const bool marked = place == 3 || place == 7 || place == 11 || place == 12;
      const bool lit = place <= f;
      Rgba fill = marked ? rgb(70, 10, 60) : rgb(40, 30, 10);
      if (lit) fill = marked ? rgb(255, 70, 200) : rgb(255, 180, 40);
      c.roundRect(x0, yy, x0 + 38, yy + 33, 5, fill);
      if (marked) c.star(x0 + 30, yy + 8, 6, 2.5f, 5, 0, lit ? kWhite : rgb(150, 60, 140));
      c.textCentered(std::to_string(place), x0 + 17, yy + 17, 2.6f,
                     lit ? rgb(40, 10, 0) : rgb(110, 90, 60));
    }
  }
  return c;
}

// The coins' faces.
struct CoinFace {
  const char* file;
  Rgba face, rim;
  const char* label;
  bool star;
};
const CoinFace kCoinFaces[] = {
    {"coin.png", rgb(232, 235, 242), rgb(120, 122, 135), "", true},
    {"coin1.png", rgb(120, 170, 255), rgb(20, 50, 170), "50", false},
    {"coin2.png", rgb(120, 230, 120), rgb(10, 110, 30), "100", false},
    {"coin3.png", rgb(255, 110, 90), rgb(150, 10, 10), "300", false},
    {"coin4.png", rgb(255, 215, 60), rgb(170, 100, 0), "", true},
};

// One coin's face, painted at twice the size it is stored at.
Canvas coinFace(const CoinFace& f) {
  // Polished metal: a mirror-bright field, a milled rim, the design
  // struck in relief (lit from the upper left like the machine's light,
  // shadowed to the lower right), and a sheen across the face.
  Canvas c(128, 128, scaled(f.rim, 0.8f));
  const Rgba bright = mix(f.face, kWhite, 0.55f);
  c.radialGradient(64, 64, 62, mix(f.rim, kWhite, 0.35f), scaled(f.rim, 0.9f));
  for (int i = 0; i < 72; ++i) {  // milling: ticks around the rim
    const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 72.0f;
    c.line(64 + 57 * std::cos(a), 64 + 57 * std::sin(a), 64 + 63 * std::cos(a),
           64 + 63 * std::sin(a), 1.2f, i % 2 ? scaled(f.rim, 0.55f) : mix(f.rim, kWhite, 0.5f));
  }
  c.circle(64, 64, 54, scaled(f.rim, 0.6f));  // the rim's inner wall, in shade
  c.circle(63, 63, 53, mix(f.face, kWhite, 0.3f));
  c.radialGradient(54, 50, 58, bright, scaled(f.face, 0.85f));
  // A raised bead inside the rim.
  c.ring(65, 65, 47, 43, scaled(f.rim, 0.7f));
  c.ring(63, 63, 47, 43, mix(f.face, kWhite, 0.65f));
  c.ring(64, 64, 46.5f, 43.5f, f.face);
  if (f.star) {
    c.star(66, 66, 34, 14, 5, 0, scaled(f.rim, 0.6f));
    c.star(62, 62, 34, 14, 5, 0, mix(f.face, kWhite, 0.75f));
    c.star(64, 64, 32, 13, 5, 0, mix(f.rim, f.face, 0.35f));
  }
  if (*f.label) {
    const std::string s = f.label;
    const float cell = s.size() > 2 ? 5.0f : 7.0f;
    c.textCentered(s, 65.5f, 65.5f, cell, scaled(f.rim, 0.55f));
    c.textCentered(s, 62.5f, 62.5f, cell, mix(f.face, kWhite, 0.7f));
    c.textCentered(s, 64, 64, cell, f.rim);
  }
  // The sheen: a soft band of reflected light from upper left to lower right.
  c.paint(
      0, 0, 128, 128,
      [](float x, float y) {
        const float d = (x - y) / 1.4142f;  // distance from the diagonal
        return std::fabs(d + 18.0f) < 9.0f && (x - 64) * (x - 64) + (y - 64) * (y - 64) < 52 * 52;
      },
      rgb(255, 255, 255, 70));
  return c;
}

}  // namespace

void addTextures(Files& files) {
  // The cabinet: painted light, bevels, chrome.
  add(files, "data/push1/cabinet.png",
      bevelledPanel(128, rgb(150, 22, 40), rgb(70, 8, 18), 0.05f, 21));
  add(files, "data/push1/chrome.png", chromeStrip(64, rgb(225, 230, 240), true));
  add(files, "data/push1/smoked.png", chromeStrip(64, rgb(70, 74, 88), false));
  add(files, "data/push1/inner.png", innerPanel());
  add(files, "data/push1/tower.png", towerPanel());
  add(files, "data/push1/front.png", frontPanel());
  add(files, "data/push1/glass.png", guardGlass());
  add(files, "data/push1/glare.png", displayGlare());
  // The arcade around the machine.
  add(files, "data/push1/hall.png", hallWall());
  add(files, "data/push1/neighbour.png", neighbourSide());
  // The playfield, the pusher, the sign, the reels and the displays.
  addHalved(files, "data/push1/panel.png", backPanel());
  add(files, "data/push1/floor.png", stageFloor());
  add(files, "data/push1/table.png", pusherTable());
  add(files, "data/push1/face.png", pusherFace());
  add(files, "data/push1/sign.png", topSign());
  addHalved(files, "data/push1/reel.png", reelStrip());
  addHalved(files, "data/push1/winer.png", winnerDisplay());
  addHalved(files, "data/push1/susumu.png", bonusAdvanceDisplay());
  for (const CoinFace& f : kCoinFaces)
    addHalved(files, std::string("data/push1/") + f.file, coinFace(f));
}

void addImages(Files& files) {
  for (int symbol = 0; symbol < 8; ++symbol) {
    // The kit's transparent colour (86, 56, 56) fills the background.
    Canvas c(96, 96, rgb(86, 56, 56));
    paintReelSymbol(c, symbol, 48, 48, 90);
    files.push_back({"image/image/loo0" + std::to_string(symbol + 1) + ".png", encodePng(c)});
  }
}

}  // namespace kovalmi::content

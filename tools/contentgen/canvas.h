// A small software painter for the machine's textures and pictures: shapes
// are tested against 4 x 4 sub-samples per pixel, so every edge is smoothed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kovalmi::content {

struct Rgba {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// 0..255 components, alpha 255 by default.
constexpr Rgba rgb(int r, int g, int b, int a = 255) {
  return Rgba{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}
Rgba mix(Rgba a, Rgba b, float t);
Rgba scaled(Rgba c, float factor);  // colour times factor, alpha kept

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = rgb(0, 0, 0));

  int width() const { return width_; }
  int height() const { return height_; }

  // Paints every pixel whose sub-samples fall inside `inside` (pixel units,
  // y downward), blending by the covered fraction.
  void paint(float x0, float y0, float x1, float y1,
             const std::function<bool(float, float)>& inside, Rgba color);
  // Same, with the colour chosen per sample point.
  void paintShaded(float x0, float y0, float x1, float y1,
                   const std::function<bool(float, float)>& inside,
                   const std::function<Rgba(float, float)>& colorAt);

  void rect(float x0, float y0, float x1, float y1, Rgba color);
  void roundRect(float x0, float y0, float x1, float y1, float radius, Rgba color);
  void frame(float x0, float y0, float x1, float y1, float thickness, Rgba color);
  void verticalGradient(float x0, float y0, float x1, float y1, Rgba top, Rgba bottom);
  void radialGradient(float cx, float cy, float radius, Rgba centre, Rgba edge);
  void circle(float cx, float cy, float radius, Rgba color);
  void ring(float cx, float cy, float outer, float inner, Rgba color);
  void ellipse(float cx, float cy, float rx, float ry, Rgba color);
  // Closed polygon, even-odd rule.
  void polygon(const std::vector<float>& xy, Rgba color);
  void star(float cx, float cy, float outer, float inner, int points, float turn, Rgba color);
  void line(float xa, float ya, float xb, float yb, float thickness, Rgba color);

  // Text in the machine's 5 x 7 dot-matrix face. `cell` is the size of one
  // dot cell in pixels; dots are drawn round (`round`) or square.
  void text(const std::string& s, float x, float y, float cell, Rgba color, bool round = false);
  // Width of `s` in pixels at the given cell size (one blank column between glyphs).
  static float textWidth(const std::string& s, float cell);
  void textCentered(const std::string& s, float cx, float cy, float cell, Rgba color,
                    bool round = false);

  // Soft focus: a box blur of `radius` pixels run `passes` times (close to a
  // Gaussian from three passes up), colours weighted by alpha. Rows wrap
  // around when `wrapX` (a texture that repeats across), else edges clamp.
  void blur(int radius, int passes, bool wrapX);

  // Deterministic grain: every pixel's colour scaled by 1 +- amount.
  void grain(float amount, uint32_t seed);

  // 8-bit RGBA, rows top to bottom.
  std::vector<uint8_t> toRgba8() const;

 private:
  int width_, height_;
  std::vector<Rgba> pixels_;
};

// PNG (colour type 6, 8 bits) of RGBA rows, top to bottom.
std::vector<uint8_t> encodePngRgba(int width, int height, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> encodePng(const Canvas& canvas);

}  // namespace kovalmi::content

/*
 * Paints shapes, gradients and dot-matrix text into a float RGBA buffer and packs the result as
 * PNG bytes. Shapes come down to a bounding box and an inside test, given to paint or paintShaded;
 * paintShaded clips, measures coverage and blends over what is already there, so the order of
 * calls decides what lies on top. verticalGradient, blur and grain write the pixels directly
 * instead. Colours are stored with straight alpha and may exceed 1 until toRgba8 clamps them.
 * encodePng passes those bytes to encodePngRgba, which filters, compresses and wraps them in
 * chunks.
 */
#include "canvas.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <stdexcept>

namespace kovalmi::content {

namespace {

// An edge pixel takes kSub * kSub = 16 samples, so its coverage moves in steps of 1/16.
constexpr int kSub = 4;  // sub-samples per pixel edge
static_assert(std::numbers::pi_v<float> ==
              3.14159265358979f);  // the generated files depend on these exact bits

// The machine's dot-matrix face: 7 rows of 5 columns, '#' = dot.
const std::map<char, const char*>& glyphs() {
  // clang-format off
  static const std::map<char, const char*> table = {
      {'0', ".###.#...##...##...##...##...#.###."},
      {'1', "..#...##....#....#....#....#...###."},
      {'2', ".###.#...#....#...#...#...#...#####"},
      {'3', "####.....#....#.###.....#....#####."},
      {'4', "...#...##..#.#.#..#.#####...#....#."},
      {'5', "######....####.....#....##...#.###."},
      {'6', "..##..#...#....####.#...##...#.###."},
      {'7', "#####....#...#...#...#....#....#..."},
      {'8', ".###.#...##...#.###.#...##...#.###."},
      {'9', ".###.#...##...#.####....#...#..##.."},
      {'A', ".###.#...##...#######...##...##...#"},
      {'B', "####.#...##...#####.#...##...#####."},
      {'C', ".###.#...##....#....#....#...#.###."},
      {'D', "###..#..#.#...##...##...##..#.###.."},
      {'E', "######....#....####.#....#....#####"},
      {'F', "######....#....####.#....#....#...."},
      {'G', ".###.#...##....#.####...##...#.####"},
      {'H', "#...##...##...#######...##...##...#"},
      {'I', ".###...#....#....#....#....#...###."},
      {'J', "..###...#....#....#....#.#..#..##.."},
      {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
      {'L', "#....#....#....#....#....#....#####"},
      {'M', "#...###.###.#.##.#.##...##...##...#"},
      {'N', "#...##...###..##.#.##..###...##...#"},
      {'O', ".###.#...##...##...##...##...#.###."},
      {'P', "####.#...##...#####.#....#....#...."},
      {'R', "####.#...##...#####.#.#..#..#.#...#"},
      {'S', ".#####....#.....###.....#....#####."},
      {'T', "#####..#....#....#....#....#....#.."},
      {'U', "#...##...##...##...##...##...#.###."},
      {'V', "#...##...##...##...##...#.#.#...#.."},
      {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},
      {'X', "#...##...#.#.#...#...#.#.#...##...#"},
      {'Y', "#...##...#.#.#...#....#....#....#.."},
      {'Z', "#####....#...#...#...#...#....#####"},
      {'!', "..#....#....#....#....#.........#.."},
      {'-', "...............#####..............."},
      {'=', "..........#####.....#####.........."},
      {'x', ".....#...#.#.#...#...#.#.#...#....."},
      {'+', ".......#....#..#####..#....#......."},
      {' ', "..................................."},
  };
  // clang-format on
  return table;
}

// Even-odd point-in-polygon.
bool insidePolygon(const std::vector<float>& xy, float x, float y) {
  bool in = false;
  const std::size_t n = xy.size() / 2;
  // Counts the edges crossed by a ray going right from (x, y); j trails i, so the first edge
  // closes the outline from the last point to the first. With no points the loop never runs, and
  // the wrapped n - 1 is never used.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    // Comparing both ends with the same strict test counts a vertex lying on the ray once, not
    // twice. It also skips horizontal edges, so yj - yi is never zero in the division.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Clamping comes first because grain and scaled can push a colour past 1, which would wrap in a
// byte. 0.5 becomes 127.5 and rounds to 128.
uint8_t toByte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The length counts the data alone, while the checksum covers type and data, hence the joined
// body. Both numbers go out high byte first. type must have at least four characters; empty data
// is valid and gives length 0.
void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(length >> s));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  const uint32_t crc =
      static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
}

}  // namespace

// t is not clamped, so values outside 0..1 run past the two colours. Alpha is mixed like the other
// components, without weighting the colours by it.
Rgba mix(Rgba a, Rgba b, float t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
              a.a + (b.a - a.a) * t};
}

Rgba scaled(Rgba c, float factor) { return Rgba{c.r * factor, c.g * factor, c.b * factor, c.a}; }

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void Canvas::paint(float x0, float y0, float x1, float y1,
                   const std::function<bool(float, float)>& inside, Rgba color) {
  paintShaded(x0, y0, x1, y1, inside, [color](float, float) { return color; });
}

void Canvas::paintShaded(float x0, float y0, float x1, float y1,
                         const std::function<bool(float, float)>& inside,
                         const std::function<Rgba(float, float)>& colorAt) {
  // The box only limits which pixels are tested; whatever `inside` accepts beyond it is cut off.
  // The upper bounds are exclusive with one pixel to spare: x from 2.3 to 5.2 visits pixels 2 to
  // 6, and those the shape misses drop out at the probes.
  const int px0 = std::max(0, static_cast<int>(std::floor(x0)));
  const int py0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int px1 = std::min(width_, static_cast<int>(std::ceil(x1)) + 1);
  const int py1 = std::min(height_, static_cast<int>(std::ceil(y1)) + 1);
  for (int py = py0; py < py1; ++py) {
    for (int px = px0; px < px1; ++px) {
      Rgba sum{0, 0, 0, 0};
      const float fx = static_cast<float>(px), fy = static_cast<float>(py);
      // The corner probes sit 0.01 inside the pixel, so a shape ending exactly on a pixel border
      // does not touch the neighbour. Five probes settle most of a large shape without the 16
      // samples.
      const float probes[5][2] = {
          {0.01f, 0.01f}, {0.99f, 0.01f}, {0.01f, 0.99f}, {0.99f, 0.99f}, {0.5f, 0.5f}};
      int hits = 0;
      for (const auto& p : probes) hits += inside(fx + p[0], fy + p[1]) ? 1 : 0;
      // Shapes here are larger than a pixel: a pixel with every probe inside
      // (or outside) is taken as wholly covered (or uncovered).
      const bool cornersIn = hits == 5, cornersOut = hits == 0;
      if (cornersOut) continue;
      if (cornersIn) {
        // One colour at the pixel centre stands for all 16 samples; the factor kSub * kSub gives
        // the sum the same weight as the sampled branch, so the code below serves both.
        const Rgba c = colorAt(fx + 0.5f, fy + 0.5f);
        sum = Rgba{c.r * c.a * kSub * kSub, c.g * c.a * kSub * kSub, c.b * c.a * kSub * kSub,
                   c.a * kSub * kSub};
      } else {
        for (int sy = 0; sy < kSub; ++sy) {
          for (int sx = 0; sx < kSub; ++sx) {
            // Samples lie at the centres of the sub-cells, at offsets 0.125, 0.375, 0.625 and
            // 0.875.
            const float x = px + (sx + 0.5f) / kSub, y = py + (sy + 0.5f) / kSub;
            if (!inside(x, y)) continue;
            const Rgba c = colorAt(x, y);
            // Colours are summed weighted by alpha, so a faint sample tints the pixel less than an
            // opaque one.
            sum.r += c.r * c.a;
            sum.g += c.g * c.a;
            sum.b += c.b * c.a;
            sum.a += c.a;
          }
        }
      }
      // The sum can be zero when the colour is clear or when a probe hit but no sample did; the
      // division below needs it positive.
      if (sum.a <= 0.0f) continue;
      // Dividing by the alpha sum restores the plain colour, and coverage goes into alpha alone: 8
      // opaque samples of 16 give the full colour at alpha 0.5.
      const Rgba src{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (kSub * kSub)};
      Rgba& dst = pixels_[static_cast<std::size_t>(py) * width_ + px];
      // Source-over blending for straight alpha. Over an opaque pixel outA stays 1; over a clear
      // one the result is simply src, as the old colour has no weight.
      const float outA = src.a + dst.a * (1.0f - src.a);
      if (outA <= 0.0f) continue;
      dst.r = (src.r * src.a + dst.r * dst.a * (1.0f - src.a)) / outA;
      dst.g = (src.g * src.a + dst.g * dst.a * (1.0f - src.a)) / outA;
      dst.b = (src.b * src.a + dst.b * dst.a * (1.0f - src.a)) / outA;
      dst.a = outA;
    }
  }
}

// Left and top edges belong to the rectangle, right and bottom do not, so two rectangles sharing
// an edge never both claim a sample.
void Canvas::rect(float x0, float y0, float x1, float y1, Rgba color) {
  paint(
      x0, y0, x1, y1, [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; },
      color);
}

void Canvas::roundRect(float x0, float y0, float x1, float y1, float r, Rgba color) {
  paint(
      x0, y0, x1, y1,
      [=](float x, float y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
        // (cx, cy) is the nearest point of the rectangle shrunk by r on each side, so only the
        // corners are rounded. With x0 = y0 = 0 and r = 10, point (2, 2) is measured from (10,
        // 10): 128 > 100, outside. r must not exceed half of either side, as clamp needs its
        // bounds in order.
        const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      },
      color);
}

// The side bars stop short of the top and bottom bars, so a translucent colour is not laid twice
// in the corners.
void Canvas::frame(float x0, float y0, float x1, float y1, float t, Rgba color) {
  rect(x0, y0, x1, y0 + t, color);
  rect(x0, y1 - t, x1, y1, color);
  rect(x0, y0 + t, x0 + t, y1 - t, color);
  rect(x1 - t, y0 + t, x1, y1 - t, color);
}

void Canvas::verticalGradient(float x0, float y0, float x1, float y1, Rgba top, Rgba bottom) {
  // Whole pixels only: a gradient is a backdrop, its edges need no smoothing.
  const int px0 = std::max(0, static_cast<int>(x0)), px1 = std::min(width_, static_cast<int>(x1));
  const int py0 = std::max(0, static_cast<int>(y0)), py1 = std::min(height_, static_cast<int>(y1));
  for (int py = py0; py < py1; ++py) {
    // The blend is taken at the row's centre: over y 0..4 the steps are 0.125, 0.375, 0.625 and
    // 0.875. The lower limit of 1 guards the division for very flat boxes.
    const Rgba c = mix(top, bottom, (static_cast<float>(py) + 0.5f - y0) / std::max(1.0f, y1 - y0));
    // The pixel is replaced, not blended, alpha included.
    for (int px = px0; px < px1; ++px) pixels_[static_cast<std::size_t>(py) * width_ + px] = c;
  }
}

void Canvas::radialGradient(float cx, float cy, float r, Rgba centre, Rgba edge) {
  paintShaded(
      cx - r, cy - r, cx + r, cy + r,
      [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; },
      [=](float x, float y) {
        return mix(centre, edge, std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r);
      });
}

void Canvas::circle(float cx, float cy, float r, Rgba color) { ellipse(cx, cy, r, r, color); }

void Canvas::ring(float cx, float cy, float outer, float inner, Rgba color) {
  paint(
      cx - outer, cy - outer, cx + outer, cy + outer,
      [=](float x, float y) {
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= outer * outer && d2 >= inner * inner;
      },
      color);
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Rgba color) {
  paint(
      cx - rx, cy - ry, cx + rx, cy + ry,
      [=](float x, float y) {
        // Scales the ellipse to a unit circle, so rx and ry must not be zero.
        const float u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0f;
      },
      color);
}

void Canvas::polygon(const std::vector<float>& xy, Rgba color) {
  // The box starts inside out so that the first point sets it. An empty list leaves it that way,
  // and paint then visits no pixel.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
    x0 = std::min(x0, xy[i]);
    x1 = std::max(x1, xy[i]);
    y0 = std::min(y0, xy[i + 1]);
    y1 = std::max(y1, xy[i + 1]);
  }
  paint(
      x0, y0, x1, y1, [&xy](float x, float y) { return insidePolygon(xy, x, y); }, color);
}

void Canvas::star(float cx, float cy, float outer, float inner, int points, float turn,
                  Rgba color) {
  std::vector<float> xy;
  for (int i = 0; i < points * 2; ++i) {
    // Outer and inner points alternate every pi / points: five points give ten vertices 36 degrees
    // apart. Subtracting pi / 2 puts the first tip at the top, since y runs downward; `turn` is in
    // radians and turns clockwise on screen.
    const float a = turn +
                    std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(points) -
                    std::numbers::pi_v<float> / 2;
    const float r = (i % 2 == 0) ? outer : inner;
    xy.push_back(cx + r * std::cos(a));
    xy.push_back(cy + r * std::sin(a));
  }
  polygon(xy, color);
}

void Canvas::line(float xa, float ya, float xb, float yb, float t, Rgba color) {
  // The floor on len2 avoids dividing by zero: a line of no length becomes a dot of diameter t.
  const float dx = xb - xa, dy = yb - ya, len2 = std::max(1e-6f, dx * dx + dy * dy);
  paint(
      std::min(xa, xb) - t, std::min(ya, yb) - t, std::max(xa, xb) + t, std::max(ya, yb) + t,
      [=](float x, float y) {
        // s is the nearest place along the segment, 0 at one end and 1 at the other. Clamping it
        // makes the ends round.
        const float s = std::clamp(((x - xa) * dx + (y - ya) * dy) / len2, 0.0f, 1.0f);
        const float ex = xa + s * dx - x, ey = ya + s * dy - y;
        return ex * ex + ey * ey <= t * t / 4;
      },
      color);
}

float Canvas::textWidth(const std::string& s, float cell) {
  // Each glyph advances 6 cells and the last blank column is dropped: three characters at cell 2
  // are (18 - 1) * 2 = 34 pixels.
  return s.empty() ? 0.0f : (static_cast<float>(s.size()) * 6.0f - 1.0f) * cell;
}

void Canvas::text(const std::string& s, float x, float y, float cell, Rgba color, bool round) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto it = glyphs().find(s[i]);
    // The table has no Q and no lower-case letter but x. Glyphs before the missing one are already
    // painted when this throws.
    if (it == glyphs().end()) throw std::runtime_error(std::string("no glyph for '") + s[i] + "'");
    const char* rows = it->second;
    // The loops below index rows up to 34, so a shorter string would be read past its end.
    if (std::strlen(rows) != 35) throw std::logic_error(std::string("bad glyph '") + s[i] + "'");
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 5; ++c) {
        if (rows[r * 5 + c] != '#') continue;
        const float gx = x + (static_cast<float>(i) * 6.0f + static_cast<float>(c)) * cell;
        const float gy = y + static_cast<float>(r) * cell;
        // Round dots leave a small gap between cells, while square ones overlap by 2% so that
        // neighbours join.
        if (round)
          circle(gx + cell / 2, gy + cell / 2, cell * 0.46f, color);
        else
          rect(gx, gy, gx + cell * 1.02f, gy + cell * 1.02f, color);
      }
    }
  }
}

void Canvas::textCentered(const std::string& s, float cx, float cy, float cell, Rgba color,
                          bool round) {
  text(s, cx - textWidth(s, cell) / 2, cy - 3.5f * cell, cell, color, round);
}

void Canvas::blur(int radius, int passes, bool wrapX) {
  if (radius <= 0) return;
  // Premultiplied, so clear pixels lend no colour to their neighbours.
  std::vector<Rgba> work(pixels_.size());
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    const Rgba& p = pixels_[i];
    work[i] = Rgba{p.r * p.a, p.g * p.a, p.b * p.a, p.a};
  }
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  std::vector<Rgba> line;
  // Averages each of `count` lines of `length` pixels; `at` maps line and position to a pixel, so
  // one body serves rows and columns. Results wait in `line` until the whole line is done, because
  // writing in place would feed blurred pixels into the next sums.
  const auto pass = [&](int count, int length, bool wrap, auto&& at) {
    line.resize(static_cast<std::size_t>(length));
    for (int k = 0; k < count; ++k) {
      for (int i = 0; i < length; ++i) {
        Rgba sum{0, 0, 0, 0};
        for (int d = -radius; d <= radius; ++d) {
          int j = i + d;
          // % keeps the sign of a negative j, hence the second step: with length 8, j = -3 wraps
          // to 5, while clamping gives 0. Either way 2 * radius + 1 pixels are summed, matching
          // `scale`.
          j = wrap ? ((j % length) + length) % length : std::clamp(j, 0, length - 1);
          const Rgba& q = at(k, j);
          sum.r += q.r;
          sum.g += q.g;
          sum.b += q.b;
          sum.a += q.a;
        }
        line[static_cast<std::size_t>(i)] =
            Rgba{sum.r * scale, sum.g * scale, sum.b * scale, sum.a * scale};
      }
      for (int i = 0; i < length; ++i) at(k, i) = line[static_cast<std::size_t>(i)];
    }
  };
  for (int n = 0; n < passes; ++n) {
    pass(height_, width_, wrapX,
         [&](int y, int x) -> Rgba& { return work[static_cast<std::size_t>(y) * width_ + x]; });
    pass(width_, height_, false,
         [&](int x, int y) -> Rgba& { return work[static_cast<std::size_t>(y) * width_ + x]; });
  }
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    const Rgba& q = work[i];
    // Back to straight alpha; a wholly clear pixel has no colour to recover and would divide by
    // zero.
    pixels_[i] = q.a > 0.0f ? Rgba{q.r / q.a, q.g / q.a, q.b / q.a, q.a} : Rgba{0, 0, 0, 0};
  }
}

void Canvas::grain(float amount, uint32_t seed) {
  // Adding 1 keeps seed 0 from giving a zero state, which the shifts below could never leave.
  uint32_t state = seed * 2654435761u + 1u;
  for (Rgba& p : pixels_) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The low 16 bits map to -1..1, so an amount of 0.1 gives factors from 0.9 to 1.1. All three
    // components share the factor, which keeps the hue.
    const float f = 1.0f + amount * (static_cast<float>(state & 0xffff) / 32767.5f - 1.0f);
    p.r *= f;
    p.g *= f;
    p.b *= f;
  }
}

std::vector<uint8_t> Canvas::toRgba8() const {
  std::vector<uint8_t> out;
  out.reserve(pixels_.size() * 4);
  for (const Rgba& p : pixels_) {
    out.push_back(toByte(p.r));
    out.push_back(toByte(p.g));
    out.push_back(toByte(p.b));
    out.push_back(toByte(p.a));
  }
  return out;
}

std::vector<uint8_t> encodePngRgba(int width, int height, const std::vector<uint8_t>& rgba) {
  // The sign tests must come first, as a negative size would turn huge in the cast.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
    throw std::runtime_error("PNG: image size does not match its pixels");
  std::vector<uint8_t> raw;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  raw.reserve((stride + 1) * height);
  for (int y = 0; y < height; ++y) {
    // Filter "up": each row is stored as its difference from the row above.
    raw.push_back(2);
    for (std::size_t i = 0; i < stride; ++i) {
      const uint8_t above = y > 0 ? rgba[(y - 1) * stride + i] : 0;
      // The difference wraps modulo 256 and the reader's sum wraps back: 10 below 250 is stored as
      // 16, and 250 + 16 gives 10 again. The first row counts the row above as zero.
      raw.push_back(static_cast<uint8_t>(rgba[y * stride + i] - above));
    }
  }
  // packedSize goes into compress2 as the buffer's capacity and comes back as the bytes used, so
  // the buffer must be trimmed afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    throw std::runtime_error("PNG: compression failed");
  packed.resize(packedSize);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  // Bit depth 8 and colour type 6, then the standard compression and filter methods and no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  appendChunk(out, "IHDR", ihdr);
  appendChunk(out, "IDAT", packed);
  appendChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> encodePng(const Canvas& canvas) {
  return encodePngRgba(canvas.width(), canvas.height(), canvas.toRgba8());
}

}  // namespace kovalmi::content

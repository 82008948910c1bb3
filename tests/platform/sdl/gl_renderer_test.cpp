// The OpenGL renderer drawn offscreen and read back: placement, frames,
// cameras, batching, depth, blending, light, textures and text.
#include "platform/sdl/gl_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <numbers>
#include <set>

#include "gl_support.h"
#include "platform/sdl/font_lookup.h"
#include "platform/sdl/mesh_analysis.h"

namespace kovalmi::testing {
namespace {

using assets::Image;

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kWhite{255, 255, 255};

class GlRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    r = offscreenRenderer();
    ASSERT_NE(r, nullptr) << videoLog().text;
    r->setDefaultCamera();
    r->beginFrame();
  }
  Image finish() {
    r->endFrame();
    Image image;
    EXPECT_TRUE(r->readPixels(image));
    return image;
  }
  void draw(const std::shared_ptr<assets::ModelData>& model, float x = 0, float y = 0, float z = 0,
            int frame = -1, const float* rotation = kNoTurn, int copy = 0) {
    const float position[3] = {x, y, z};
    r->drawModel(model, frame, position, rotation, copy);
  }
  int count(const Image& image, Rgb colour, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pixel(image, x, y) == colour;
    return n;
  }
  platform::Renderer* r = nullptr;
};

TEST_F(GlRenderer, ClearsToOpaqueBlack) {
  draw(modelOf(square(0, 0, 640, 480), flat(1, 1, 1)));
  finish();
  r->beginFrame();
  const Image image = finish();
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  ASSERT_EQ(image.rgba.size(), 640u * 480u * 4u);
  EXPECT_EQ(count(image, kBlack), 640 * 480);
  for (size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255);
}

// Default camera: the plane z = 0 is the screen, one unit per pixel, world
// y = 0 at the bottom. Rows of the read picture run top to bottom.
TEST_F(GlRenderer, DefaultCameraPlacesThePlaneZeroOnPixels) {
  auto model = modelOf(square(0, 0, 100, 50), flat(1, 0, 0));
  draw(model, 20, 400, 0);  // covers pixels x 20..119, rows 30..79
  const Image image = finish();
  EXPECT_EQ(pixel(image, 20, 30), kRed);
  EXPECT_EQ(pixel(image, 119, 79), kRed);
  EXPECT_EQ(pixel(image, 19, 50), kBlack);
  EXPECT_EQ(pixel(image, 120, 50), kBlack);
  EXPECT_EQ(pixel(image, 60, 29), kBlack);
  EXPECT_EQ(pixel(image, 60, 80), kBlack);
  EXPECT_EQ(count(image, kRed), 100 * 50);
}

TEST_F(GlRenderer, HalfTurnAboutYMirrorsTheModel) {
  auto model = modelOf(square(10, 0, 60, 20), flat(0, 1, 0));
  const float halfTurn[3] = {0, std::numbers::pi_v<float>, 0};
  draw(model, 320, 240, 0, -1, halfTurn);  // x 260..310 after the turn
  const Image image = finish();
  EXPECT_EQ(pixel(image, 285, 230), kGreen);
  EXPECT_EQ(pixel(image, 335, 230), kBlack);
  // Inside x 260..310, y 220..240: the anti-aliasing pass may soften the
  // corners, nothing else.
  EXPECT_EQ(count(image, kGreen, 261, 221, 309, 239), 48 * 18);
  EXPECT_EQ(count(image, kBlack) - count(image, kBlack, 259, 219, 311, 241), 640 * 480 - 52 * 22);
}

// Three frames: a visible square, a hidden one, one without a mesh, and a
// visible square moved by its frame transform.
std::shared_ptr<assets::ModelData> framedModel() {
  auto model = modelOf(square(0, 0, 10, 10), flat(1, 0, 0));
  model->meshes.push_back(square(20, 0, 30, 10));
  model->meshes.push_back(square(0, 0, 10, 10));
  assets::Frame hidden;
  hidden.mesh = 1;
  hidden.visible = hidden.effectiveVisible = false;
  assets::Frame empty;
  assets::Frame moved;
  moved.mesh = 2;
  moved.toModel[12] = 100.0f;  // translation x, column-major
  model->frames.push_back(hidden);
  model->frames.push_back(empty);
  model->frames.push_back(moved);
  return model;
}

TEST_F(GlRenderer, WholeModelDrawsEveryVisibleFrame) {
  draw(framedModel(), 100, 100);
  const Image image = finish();
  EXPECT_EQ(pixel(image, 105, 375), kRed);    // frame 0
  EXPECT_EQ(pixel(image, 125, 375), kBlack);  // frame 1, hidden
  EXPECT_EQ(pixel(image, 205, 375), kRed);    // frame 3 at its frame transform
  EXPECT_EQ(count(image, kRed), 200);
}

TEST_F(GlRenderer, OneFrameDrawsOnlyThatFrame) {
  const auto model = framedModel();
  const std::pair<int, int> cases[] = {{0, 100}, {1, 0}, {2, 0}, {3, 100}, {4, 0}, {1000, 0}};
  for (const auto& [frame, expected] : cases) {
    r->beginFrame();
    draw(model, 100, 100, 0, frame);
    EXPECT_EQ(count(finish(), kRed), expected) << "frame " << frame;
  }
}

// A camera set after a draw applies to later draws only: the game sets it at
// the end of a frame for the next one.
TEST_F(GlRenderer, DrawsKeepTheCameraTheyWereMadeUnder) {
  auto red = modelOf(square(0, 0, 40, 40), flat(1, 0, 0));
  auto green = modelOf(square(0, 0, 40, 40), flat(0, 1, 0));
  draw(red, 300, 220);
  r->setCamera(320, 240, -415.6922f, 0, 0.2f, 0);  // turned right: things move left
  draw(green, 300, 220);
  Image image = finish();
  EXPECT_EQ(count(image, kRed), 1600);
  EXPECT_EQ(pixel(image, 320, 240), kRed);
  EXPECT_GT(count(image, kGreen), 1000);
  EXPECT_EQ(count(image, kGreen, 300, 0, 640, 480), 0);
  // The camera stays for the next frame.
  r->beginFrame();
  draw(red, 300, 220);
  image = finish();
  EXPECT_EQ(pixel(image, 320, 240), kBlack);
  EXPECT_GT(count(image, kRed), 1000);
}

TEST_F(GlRenderer, GameCameraSeesTheMachineFromAbove) {
  // A floor tile at the machine origin, seen from the normal view.
  auto floor =
      std::make_shared<assets::ModelData>(*modelOf(square(-50, -50, 50, 50), flat(1, 1, 1)));
  for (auto& v : floor->meshes[0].vertices) {
    v.position[2] = v.position[1];  // lay it flat in y = 0
    v.position[1] = 0.0f;
  }
  r->setCamera(320, 0, 100, 0.5235988f, 0, 0);
  r->beginFrame();
  draw(floor, 320, -300, 600);
  const Image image = finish();
  EXPECT_GT(count(image, kWhite), 2000);
  // Centred left to right, its middle a little below the picture's centre
  // (the eye is 300 above it), and its near edge wider than its far edge.
  int left = 640, right = 0, top = 480, bottom = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (pixel(image, x, y) == kWhite) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_NEAR((left + right) / 2.0, 319.5, 1.0);
  EXPECT_GT((top + bottom) / 2, 240);
  EXPECT_LT((top + bottom) / 2, 275);
  EXPECT_GT(count(image, kWhite, 0, bottom, 640, bottom + 1),
            count(image, kWhite, 0, top, 640, top + 1));
}

// A thousand duplicates of one model, with other draws and a camera change in
// between: every one lands where it was put.
TEST_F(GlRenderer, ThousandDuplicatesAllLand) {
  auto coin = modelOf(square(0, 0, 6, 6), flat(1, 1, 0));
  auto other = modelOf(square(0, 0, 6, 6), flat(0, 0, 1));
  for (int i = 0; i < 1000; ++i) {
    if (i == 500) draw(other, 630, 5);
    if (i == 700) r->setDefaultCamera();
    draw(coin, static_cast<float>(10 + (i % 40) * 15), static_cast<float>(10 + (i / 40) * 15));
  }
  const Image image = finish();
  for (int i = 0; i < 1000; ++i) {
    const int x = 13 + (i % 40) * 15, y = 480 - (13 + (i / 40) * 15);
    ASSERT_EQ(pixel(image, x, y), (Rgb{255, 255, 0})) << "coin " << i;
    // Each 6 x 6 square whole inside its edge (the anti-aliasing pass may
    // soften the edge pixels).
    const int left = 10 + (i % 40) * 15, top = 480 - (16 + (i / 40) * 15);
    ASSERT_EQ(count(image, Rgb{255, 255, 0}, left + 1, top + 1, left + 5, top + 5), 16)
        << "coin " << i;
  }
  EXPECT_EQ(pixel(image, 633, 472), kBlue);
}

// The picture is anti-aliased: across a slanted edge, white on black, each
// row passes through at least one pixel of an intermediate grey, while the
// inside and the outside keep their exact colours.
TEST_F(GlRenderer, SlantedEdgesAreSmoothed) {
  const float turn[3] = {0, 0, 0.35f};  // about 20 degrees about the view axis
  draw(modelOf(square(-100, -100, 100, 100), flat(1, 1, 1)), 320, 240, 0, -1, turn);
  const Image image = finish();
  EXPECT_EQ(pixel(image, 320, 240), kWhite);
  EXPECT_EQ(pixel(image, 20, 20), kBlack);
  int rows = 0, smoothRows = 0;
  for (int y = 200; y < 280; ++y) {
    // The square's right edge crosses this row somewhere in x 390..460.
    int first = -1, last = -1;
    for (int x = 380; x < 470; ++x) {
      const Rgb p = pixel(image, x, y);
      if (p != kWhite && first < 0) first = x;
      if (p != kBlack) last = x;
    }
    ASSERT_GE(first, 0);
    ++rows;
    bool between = false;
    for (int x = first; x <= last; ++x) {
      const Rgb p = pixel(image, x, y);
      between = between || (p.r > 20 && p.r < 235);
    }
    smoothRows += between;
  }
  EXPECT_GE(smoothRows, rows * 9 / 10) << smoothRows << " of " << rows << " rows";
}

TEST_F(GlRenderer, NearerWinsWhateverTheOrder) {
  auto nearRed = modelOf(square(0, 0, 100, 100, 0), flat(1, 0, 0));
  auto farGreen = modelOf(square(50, 50, 150, 150, 100), flat(0, 1, 0));
  draw(nearRed, 200, 200);
  draw(farGreen, 200, 200);
  Image image = finish();
  EXPECT_EQ(pixel(image, 290, 480 - 290), kRed);
  r->beginFrame();
  draw(farGreen, 200, 200);
  draw(nearRed, 200, 200);
  image = finish();
  EXPECT_EQ(pixel(image, 290, 480 - 290), kRed);
}

TEST_F(GlRenderer, AlphaBelowOneBlends) {
  auto white = modelOf(square(0, 0, 640, 480, 10), flat(1, 1, 1));
  assets::Material glass = flat(1, 0, 0);
  glass.diffuse.a = 0.5f;
  auto red = modelOf(square(100, 100, 200, 200), glass);
  draw(white);
  draw(red);
  const Image image = finish();
  const Rgb c = pixel(image, 150, 330);
  EXPECT_EQ(c.r, 255);
  EXPECT_NEAR(c.g, 128, 2);
  EXPECT_NEAR(c.b, 128, 2);
  EXPECT_EQ(pixel(image, 50, 50), kWhite);
}

// Glass is often drawn before what stands behind it (it belongs to the
// cabinet, drawn first): it must neither hide that nor be hidden by it.
TEST_F(GlRenderer, GlassDrawnFirstStillShowsWhatIsBehindIt) {
  assets::Material glass = flat(1, 0, 0);
  glass.diffuse.a = 0.5f;
  auto pane = modelOf(square(100, 100, 200, 200, 0), glass);
  auto behind = modelOf(square(0, 0, 640, 480, 10), flat(1, 1, 1));
  auto inFront = modelOf(square(150, 150, 250, 250, -5), flat(0, 0, 1));
  draw(pane);
  draw(behind);
  draw(inFront);
  const Image image = finish();
  const Rgb throughGlass = pixel(image, 120, 480 - 120);
  EXPECT_EQ(throughGlass.r, 255);
  EXPECT_NEAR(throughGlass.g, 128, 2);
  EXPECT_NEAR(throughGlass.b, 128, 2);
  // Solid in front of the glass covers it.
  EXPECT_EQ(pixel(image, 180, 480 - 180), kBlue);
  EXPECT_EQ(pixel(image, 50, 50), kWhite);
}

// One light along (1, -1, 1): a face toward the viewer gets cos = 1/sqrt(3)
// of the diffuse colour; a face turned away only the ambient 0.33.
TEST_F(GlRenderer, DirectionalLightAndAmbient) {
  assets::Material matte;
  matte.diffuse = rgba(1, 1, 1, 1);
  matte.ambient = rgba(1, 1, 1, 1);
  auto facing = modelOf(square(0, 0, 100, 100, 0, 0, -1.0f), matte);
  auto away = modelOf(square(200, 0, 300, 100, 0, 0, 1.0f), matte);
  draw(facing, 100, 100);
  draw(away, 100, 100);
  const Image image = finish();
  const int lit = static_cast<int>((0.33f + 0.57735f) * 255.0f + 0.5f);
  const int dark = static_cast<int>(0.33f * 255.0f + 0.5f);
  EXPECT_NEAR(pixel(image, 150, 330).r, lit, 2);
  EXPECT_NEAR(pixel(image, 350, 330).r, dark, 2);
}

TEST_F(GlRenderer, VertexColoursReplaceTheDiffuse) {
  assets::Material m;
  m.diffuse = rgba(1, 0, 0, 1);
  m.emissive = rgba(0, 0, 0, 1);
  assets::Mesh mesh = square(0, 0, 100, 100);
  mesh.hasVertexColors = true;
  for (auto& v : mesh.vertices) v.color[0] = 0, v.color[1] = 1, v.color[2] = 0, v.color[3] = 1;
  draw(modelOf(mesh, m), 100, 100);
  const Rgb c = pixel(finish(), 150, 330);
  EXPECT_EQ(c.r, 0);
  EXPECT_GT(c.g, 100);
}

TEST_F(GlRenderer, TextureAlphaCutsHoles) {
  auto model = modelOf(square(0, 0, 200, 100), flat(1, 1, 1));
  assets::Texture texture;
  texture.image.width = 4;
  texture.image.height = 1;
  texture.image.rgba = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  model->textures.push_back(texture);
  model->materials[0].texture = 0;
  draw(model, 100, 100);
  const Image image = finish();
  EXPECT_EQ(pixel(image, 150, 330), kBlue);   // u = 0.25: opaque blue
  EXPECT_EQ(pixel(image, 250, 330), kBlack);  // u = 0.75: transparent
}

// A heap of coin duplicates should not look stamped: copies of a round model
// are drawn turned about their axis (and shaded a little), while the outline
// stays exactly where the game put it.
TEST_F(GlRenderer, CopiesOfARoundModelShowTheirFaceTurnedWithTheSameOutline) {
  // A twelve-sided disc lying in the plane y = 0, its texture red on the
  // left half and blue on the right.
  assets::Mesh disc;
  for (int i = 0; i <= 12; ++i) {
    assets::MeshVertex v{};
    if (i < 12) {
      const float a = 2.0f * 3.14159265f * static_cast<float>(i) / 12.0f;
      v.position[0] = 100.0f * std::cos(a), v.position[2] = 100.0f * std::sin(a);
    }
    v.normal[1] = 1.0f;
    v.uv[0] = 0.5f + v.position[0] / 200.0f, v.uv[1] = 0.5f + v.position[2] / 200.0f;
    v.color[3] = 1.0f;
    disc.vertices.push_back(v);
  }
  for (uint32_t i = 0; i < 12; ++i) disc.indices.insert(disc.indices.end(), {12, i, (i + 1) % 12});
  disc.parts.push_back({0, 0, 36});
  auto coin = modelOf(disc, flat(1, 1, 1));
  assets::Texture texture;
  texture.image.width = 2;
  texture.image.height = 1;
  texture.image.rgba = {255, 0, 0, 255, 0, 0, 255, 255};
  coin->textures.push_back(texture);
  coin->materials[0].texture = 0;
  ASSERT_EQ(platform::sdl::turnSymmetry(*coin), 12);

  // Two copies turned opposite ways.
  int copies[2] = {-1, -1};
  for (int copy = 0; copies[0] < 0 || copies[1] < 0; ++copy) {
    const float turn = platform::sdl::copyLook(copy, 12).turnRadians;
    if (turn < 0.0f && copies[0] < 0) copies[0] = copy;
    if (turn > 0.0f && copies[1] < 0) copies[1] = copy;
  }
  Image pictures[2];
  for (int i = 0; i < 2; ++i) {
    r->beginFrame();
    r->setCamera(0, 300, 0, 3.14159265f / 2.0f, 0, 0);  // straight down on the disc
    draw(coin, 0, 0, 0, -1, kNoTurn, copies[i]);
    pictures[i] = finish();
  }
  int outlineDiffers = 0, sideDiffers = 0, covered = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const Rgb a = pixel(pictures[0], x, y), b = pixel(pictures[1], x, y);
      const bool inA = a != kBlack, inB = b != kBlack;
      covered += inA;
      outlineDiffers += inA != inB;
      if (inA && inB) sideDiffers += (a.r > a.b) != (b.r > b.b);
    }
  }
  EXPECT_GT(covered, 5000);
  EXPECT_LE(outlineDiffers, 12);         // at most a few rounding pixels on the rim
  EXPECT_GT(sideDiffers, covered / 10);  // the red/blue split turned by 60 degrees
  // Anything without round symmetry is drawn exactly as placed, whatever the copy.
  auto plate = modelOf(square(0, 0, 100, 100), flat(1, 0, 0));
  r->setDefaultCamera();
  r->beginFrame();
  draw(plate, 100, 100, 0, -1, kNoTurn, copies[0]);
  EXPECT_EQ(count(finish(), kRed), 100 * 100);
}

// Broken model data never reaches the GPU: a mesh whose indices point past
// its vertices, a part past its indices; a material index past the list
// draws with the default material.
TEST_F(GlRenderer, BrokenMeshesAreSkipped) {
  auto model = modelOf(square(0, 0, 100, 100), flat(1, 0, 0));
  model->meshes[0].indices[2] = 999999;
  auto part = modelOf(square(0, 0, 100, 100), flat(1, 0, 0));
  part->meshes[0].parts[0].indexCount = 600;
  auto material = modelOf(square(0, 0, 100, 100), flat(1, 0, 0));
  material->meshes[0].parts[0].material = 7;
  auto frameMesh = modelOf(square(0, 0, 100, 100), flat(1, 0, 0));
  frameMesh->frames[0].mesh = 5;
  draw(model, 10, 10);
  draw(part, 200, 10);
  draw(frameMesh, 200, 200);
  draw(material, 400, 10);
  const Image image = finish();
  EXPECT_EQ(pixel(image, 50, 420), kBlack);
  EXPECT_EQ(pixel(image, 250, 420), kBlack);
  EXPECT_EQ(pixel(image, 250, 230), kBlack);
  EXPECT_NE(pixel(image, 450, 420), kBlack);
}

// --- text

TEST_F(GlRenderer, JapaneseFontIsFound) {
  EXPECT_EQ(videoLog().text.find("text:"), std::string::npos) << videoLog().text;
}

// The loading message: red glyph pixels right of and below (10, 450), solid
// (exactly the text colour, no anti-aliased shades), nothing elsewhere.
TEST_F(GlRenderer, LoadingTextIsSolidRedAtItsPlace) {
  r->drawText(10, 450, "データの読み込み中...", 0xFF0000, 25);
  const Image image = finish();
  const int inside = count(image, kRed, 10, 450, 640, 480);
  EXPECT_GT(inside, 300);
  EXPECT_EQ(count(image, kRed), inside);
  EXPECT_EQ(count(image, kBlack) + inside, 640 * 480);
  // It starts near its left edge and spans the width of 13 glyphs of size 25.
  EXPECT_GT(count(image, kRed, 10, 450, 40, 480), 10);
  EXPECT_GT(count(image, kRed, 200, 450, 260, 480), 10);
}

TEST_F(GlRenderer, TextLiesOverTheModels) {
  draw(modelOf(square(0, 0, 640, 480), flat(1, 1, 1)));
  r->drawText(385, 10, "払い出し50枚", 0xC8C800, 25);
  r->drawText(385, 35, "残り枚数500枚", 0xC8C800, 25);
  r->drawText(550, 460, "20.0FPS", 0xFF0000, 15);
  const Image image = finish();
  const Rgb yellow{200, 200, 0};
  EXPECT_GT(count(image, yellow, 385, 10, 640, 35), 100);
  EXPECT_GT(count(image, yellow, 385, 35, 640, 60), 100);
  EXPECT_EQ(count(image, yellow), count(image, yellow, 385, 10, 640, 60));
  EXPECT_GT(count(image, kRed, 550, 460, 640, 480), 30);
  EXPECT_EQ(count(image, kWhite) + count(image, yellow) + count(image, kRed), 640 * 480);
}

TEST_F(GlRenderer, SizeSetsTheGlyphHeight) {
  r->drawText(0, 0, "残", 0xFFFFFF, 15);
  r->drawText(100, 0, "残", 0xFFFFFF, 25);
  const Image image = finish();
  auto height = [&](int x0, int x1) {
    int top = 480, bottom = -1;
    for (int y = 0; y < 100; ++y)
      for (int x = x0; x < x1; ++x)
        if (pixel(image, x, y) == kWhite) top = std::min(top, y), bottom = std::max(bottom, y);
    return bottom - top + 1;
  };
  EXPECT_NEAR(height(0, 50), 14, 3);
  EXPECT_NEAR(height(100, 150), 23, 4);
}

TEST_F(GlRenderer, UnusableTextDrawsNothing) {
  r->drawText(10, 10, "", 0xFFFFFF, 25);
  r->drawText(10, 10, "x", 0xFFFFFF, 0);
  r->drawText(10, 10, "x", 0xFFFFFF, -5);
  r->drawText(10, 10, "x", 0xFFFFFF, 100000);
  r->drawText(10, 10, "\xff\xfe\x80 bad utf-8", 0x000001, 25);
  r->drawText(-500, 9000, "off screen", 0xFFFFFF, 25);
  EXPECT_EQ(count(finish(), kWhite), 0);
}

TEST_F(GlRenderer, ChangingTextsStayCorrectOverManyFrames) {
  // Counters change every frame; old strings leave the cache without harm.
  for (int frame = 0; frame < 300; ++frame) {
    r->beginFrame();
    r->drawText(385, 10, ("払い出し" + std::to_string(frame) + "枚").c_str(), 0xC8C800, 25);
    r->drawText(550, 460, "20.0FPS", 0xFF0000, 15);
    const Image image = finish();
    if (frame % 50 == 0 || frame == 299) {
      ASSERT_GT(count(image, Rgb{200, 200, 0}), 100) << frame;
      ASSERT_GT(count(image, kRed), 30) << frame;
    }
  }
}

// --- back faces

// A closed box from `low` to `high`, its six faces as separate corners (so
// corner positions repeat, as in built models), faces wound so that
// (B - A) x (C - A) points outward, or inward when `inward`. Material 0 is the
// face nearest the default camera (z = low.z), 1 the farthest, 2 the others.
std::shared_ptr<assets::ModelData> box(glm::vec3 low, glm::vec3 high, bool inward) {
  auto model = std::make_shared<assets::ModelData>();
  model->materials = {flat(1, 0, 0), flat(0, 1, 0), flat(0, 0, 1)};
  assets::Mesh mesh;
  auto corner = [&](int bits) {
    return glm::vec3(bits & 1 ? high.x : low.x, bits & 2 ? high.y : low.y,
                     bits & 4 ? high.z : low.z);
  };
  // Each face: four corners counter-clockwise seen from outside in a
  // right-handed reading, i.e. (B - A) x (C - A) outward.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const int materials[6] = {0, 1, 2, 2, 2, 2};
  for (int f = 0; f < 6; ++f) {
    const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
    for (int k = 0; k < 4; ++k) {
      assets::MeshVertex v{};
      const glm::vec3 p = corner(faces[f][k]);
      v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
      v.color[3] = 1.0f;
      mesh.vertices.push_back(v);
    }
    uint32_t tri[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
    if (inward) std::swap(tri[1], tri[2]), std::swap(tri[4], tri[5]);
    const uint32_t start = static_cast<uint32_t>(mesh.indices.size());
    mesh.indices.insert(mesh.indices.end(), tri, tri + 6);
    mesh.parts.push_back({materials[f], start, 6});
  }
  // Check the outward claim for the first face: its normal must point to -z.
  const glm::vec3 a = corner(0), b = corner(2), c = corner(3);
  EXPECT_LT(glm::cross(b - a, c - a).z, 0.0f);
  model->meshes.push_back(std::move(mesh));
  assets::Frame frame;
  frame.mesh = 0;
  model->frames.push_back(frame);
  return model;
}

TEST_F(GlRenderer, ClosedBoxesShowTheirNearSideWhicheverWayTheyAreWound) {
  for (bool inward : {false, true}) {
    r->beginFrame();
    // Many duplicates, as coins are drawn.
    auto model = box({0, 0, 0}, {20, 20, 20}, inward);
    for (int i = 0; i < 30; ++i) draw(model, 20.0f + i * 20.0f, 200, 0);
    const Image image = finish();
    EXPECT_EQ(pixel(image, 30, 270), kRed) << (inward ? "inward" : "outward");
    EXPECT_EQ(count(image, kGreen), 0) << (inward ? "inward" : "outward");
    EXPECT_GT(count(image, kRed), 30 * 20 * 19);
  }
}

TEST_F(GlRenderer, InsideAClosedBoxItsWallsShow) {
  auto room = box({-1000, -1000, -1000}, {1000, 1000, 1000}, false);
  r->setCamera(0, 0, 0, 0, 0, 0);
  r->beginFrame();
  draw(room);
  const Image image = finish();
  EXPECT_EQ(pixel(image, 320, 240), kGreen);  // the far wall, seen from inside
  EXPECT_EQ(count(image, kBlack), 0);
}

// --- a renderer of its own: before its first camera, and larger pictures

class FreshRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(offscreenRenderer(), nullptr) << videoLog().text;  // the current context
    fresh = std::make_unique<platform::sdl::GlRenderer>(log, platform::sdl::findJapaneseFont());
    ASSERT_TRUE(fresh->ok()) << log.text;
  }
  template <typename Draws>
  Image frame(Draws draws) {
    fresh->beginFrame();
    draws();
    fresh->endFrame();
    Image image;
    EXPECT_TRUE(fresh->readPixels(image));
    return image;
  }
  void drawAt(const std::shared_ptr<assets::ModelData>& model, float x, float y,
              const float* rotation = kNoTurn) {
    const float position[3] = {x, y, 0};
    fresh->drawModel(model, -1, position, rotation, 0);
  }
  static int count(const Image& image, Rgb colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pixel(image, x, y) == colour;
    return n;
  }
  static int count(const Image& image, Rgb colour) {
    return count(image, colour, 0, 0, image.width, image.height);
  }
  CaptureLog log;
  std::unique_ptr<platform::sdl::GlRenderer> fresh;
};

// The game's first frame draws the machine before it sets its camera: that
// frame must never be seen; the loading picture stays until the next one.
TEST_F(FreshRenderer, AFrameThatDrawsModelsBeforeAnyCameraIsNeverMadeIntoAPicture) {
  const auto white = modelOf(square(0, 0, 640, 480), flat(1, 1, 1));
  const Image loading =
      frame([&] { fresh->drawText(10, 450, "データの読み込み中...", 0xFF0000, 25); });
  ASSERT_GT(count(loading, kRed), 300);
  const Image stray = frame([&] {
    drawAt(white, 0, 0);
    fresh->submit();  // carried out early, as the frame loop does before its wait
    fresh->drawText(385, 10, "払い出し0枚", 0xC8C800, 25);
    fresh->setDefaultCamera();  // set at the end of the frame, for the next one
    fresh->drawText(550, 460, "20.0FPS", 0xFF0000, 15);
  });
  EXPECT_EQ(stray.rgba, loading.rgba);
  const Image machine = frame([&] { drawAt(white, 0, 0); });
  EXPECT_EQ(count(machine, kWhite), 640 * 480);
}

// setPictureSize: the same scene and texts at twice the size, as many times
// the pixels, edges still smoothed; back at 640 x 480 the very same picture.
TEST_F(FreshRenderer, ALargerPictureHoldsTheSameSceneAndTextsInFinerPixels) {
  fresh->setDefaultCamera();
  const float turn[3] = {0, 0, 0.35f};
  const auto scene = [&] {
    drawAt(modelOf(square(0, 0, 200, 100), flat(1, 1, 1)), 100, 100);  // x 100..300, y 280..380
    drawAt(modelOf(square(-40, -40, 40, 40), flat(0, 1, 0)), 500, 300, turn);
    fresh->drawText(385, 10, "払い出し50枚", 0xC8C800, 25);
  };
  const Rgb yellow{200, 200, 0};
  const Image small = frame(scene);
  fresh->setPictureSize(1280, 960);
  EXPECT_EQ(fresh->pictureWidth(), 640);  // from the next frame on
  const Image large = frame(scene);
  ASSERT_EQ(large.width, 1280);
  ASSERT_EQ(large.height, 960);
  // The white rectangle at twice its place and size (its outline may be smoothed).
  EXPECT_EQ(count(large, kWhite, 202, 562, 598, 758), 396 * 196);
  EXPECT_EQ(count(large, kWhite), count(large, kWhite, 200, 560, 600, 760));
  EXPECT_GT(count(large, kWhite), 400 * 200 - 100);
  const int smallText = count(small, yellow), largeText = count(large, yellow);
  EXPECT_EQ(count(large, yellow, 770, 20, 1280, 80), largeText);
  EXPECT_GT(largeText, smallText * 3);
  EXPECT_LT(largeText, smallText * 5);
  // The turned green square's edges pass through shades between green and black.
  int shades = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 800; x < 1280; ++x) {
      const Rgb p = pixel(large, x, y);
      shades += p.r == 0 && p.b == 0 && p.g > 20 && p.g < 235;
    }
  EXPECT_GT(shades, 2 * 4 * 80);  // some on every row of its four edges
  fresh->setPictureSize(640, 480);
  EXPECT_EQ(frame(scene).rgba, small.rgba);
}

}  // namespace
}  // namespace kovalmi::testing

// What the renderer learns about meshes and textures before uploading them,
// without an OpenGL context: which closed meshes may lose their back faces,
// which index lists are safe to draw, the bounding sphere used to keep
// culling away from the clipping planes, and how a texture uses its alpha.
#include "platform/sdl/mesh_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace kovalmi::testing {
namespace {

using platform::sdl::Alpha;
using platform::sdl::Winding;

// A mesh from corner positions and triangles; every triangle's corners get
// their own vertices (as split normals do), so closedness must be judged by
// position, not by index.
assets::Mesh meshOf(const std::vector<std::vector<float>>& corners,
                    const std::vector<std::vector<uint32_t>>& triangles) {
  assets::Mesh mesh;
  for (const auto& t : triangles) {
    for (uint32_t c : t) {
      assets::MeshVertex v{};
      v.position[0] = corners[c][0], v.position[1] = corners[c][1], v.position[2] = corners[c][2];
      mesh.indices.push_back(static_cast<uint32_t>(mesh.vertices.size()));
      mesh.vertices.push_back(v);
    }
  }
  mesh.parts.push_back({0, 0, static_cast<uint32_t>(mesh.indices.size())});
  return mesh;
}

// A tetrahedron whose faces' (B - A) x (C - A) all point outwards.
const std::vector<std::vector<float>> kTetra = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const std::vector<std::vector<uint32_t>> kOutward = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

std::vector<std::vector<uint32_t>> flipped(std::vector<std::vector<uint32_t>> t) {
  for (auto& face : t) std::swap(face[1], face[2]);
  return t;
}

TEST(MeshAnalysis, WindingOfClosedOpenAndBrokenMeshes) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint32_t>> triangles;
    Winding expected;
  };
  const Case cases[] = {
      {"closed, outward normals: clockwise outside", kOutward, Winding::Clockwise},
      {"closed, inward normals", flipped(kOutward), Winding::CounterClockwise},
      {"one face missing: open", {kOutward[0], kOutward[1], kOutward[2]}, Winding::None},
      {"one face turned: inconsistent",
       {kOutward[0], kOutward[1], kOutward[2], {1, 3, 2}},
       Winding::None},
      {"a face twice: an edge walked twice the same way",
       {kOutward[0], kOutward[1], kOutward[2], kOutward[3], kOutward[3]},
       Winding::None},
      {"degenerate triangle", {{0, 0, 1}}, Winding::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::sdl::outsideWinding(meshOf(kTetra, c.triangles)), c.expected) << c.what;
  }
  // A closed but flat mesh (two faces back to back) encloses nothing.
  const std::vector<std::vector<float>> flat = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(platform::sdl::outsideWinding(meshOf(flat, {{0, 1, 2}, {0, 2, 1}})), Winding::None);
  EXPECT_EQ(platform::sdl::outsideWinding(assets::Mesh{}), Winding::None);
}

TEST(MeshAnalysis, IndicesOutOfRangeAreCaught) {
  assets::Mesh good = meshOf(kTetra, kOutward);
  EXPECT_TRUE(platform::sdl::meshIndicesValid(good));
  assets::Mesh index = good;
  index.indices[5] = static_cast<uint32_t>(index.vertices.size());
  EXPECT_FALSE(platform::sdl::meshIndicesValid(index));
  assets::Mesh partial = good;
  partial.indices.pop_back();
  partial.parts[0].indexCount = static_cast<uint32_t>(partial.indices.size());
  EXPECT_FALSE(platform::sdl::meshIndicesValid(partial)) << "not whole triangles";
  assets::Mesh part = good;
  part.parts.push_back({0, 9, 6});  // indices 9..14 of 12
  EXPECT_FALSE(platform::sdl::meshIndicesValid(part));
  EXPECT_FALSE(platform::sdl::meshIndicesValid(assets::Mesh{}));
}

TEST(MeshAnalysis, BoundingSphereHoldsEveryVertex) {
  const assets::Mesh mesh =
      meshOf({{-10, 2, 0}, {30, 2, 0}, {-10, 8, 4}, {30, 8, 4}}, {{0, 1, 2}, {1, 3, 2}});
  const auto sphere = platform::sdl::boundingSphere(mesh);
  EXPECT_FLOAT_EQ(sphere.center[0], 10.0f);
  EXPECT_FLOAT_EQ(sphere.center[1], 5.0f);
  EXPECT_FLOAT_EQ(sphere.center[2], 2.0f);
  for (const assets::MeshVertex& v : mesh.vertices) {
    const float dx = v.position[0] - sphere.center[0], dy = v.position[1] - sphere.center[1],
                dz = v.position[2] - sphere.center[2];
    EXPECT_LE(dx * dx + dy * dy + dz * dz, sphere.radius * sphere.radius * 1.0001f);
  }
  EXPECT_FLOAT_EQ(sphere.radius, std::sqrt(20.0f * 20.0f + 3.0f * 3.0f + 2.0f * 2.0f));
}

TEST(MeshAnalysis, TextureAlphaKinds) {
  const auto image = [](std::vector<uint8_t> alphas) {
    assets::Image out;
    out.width = static_cast<int>(alphas.size());
    out.height = 1;
    for (uint8_t a : alphas) out.rgba.insert(out.rgba.end(), {10, 20, 30, a});
    return out;
  };
  EXPECT_EQ(platform::sdl::textureAlpha(image({255, 255})), Alpha::Opaque);
  EXPECT_EQ(platform::sdl::textureAlpha(image({255, 0, 255})), Alpha::Cutout);
  EXPECT_EQ(platform::sdl::textureAlpha(image({0, 128, 255})), Alpha::Blend);
  EXPECT_EQ(platform::sdl::textureAlpha(image({128, 0})), Alpha::Blend)
      << "blend wins over cut-out";
}

}  // namespace
}  // namespace kovalmi::testing

namespace kovalmi::testing {
namespace {

// A prism of `sides` corners around the y axis (a coin when sides is 12),
// its centre moved by `shift` along x, as a one-frame model whose frame
// transform moves it by `frameShift` along x.
assets::ModelData prism(int sides, float shift = 0.0f, float frameShift = 0.0f) {
  std::vector<std::vector<float>> corners;
  for (int i = 0; i < sides; ++i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(sides);
    corners.push_back({shift + 15.0f * std::cos(a), 0.0f, 15.0f * std::sin(a)});
    corners.push_back({shift + 15.0f * std::cos(a), 5.0f, 15.0f * std::sin(a)});
  }
  std::vector<std::vector<uint32_t>> sidesOnly;
  for (uint32_t i = 0; i < static_cast<uint32_t>(sides); ++i) {
    const uint32_t j = (i + 1) % static_cast<uint32_t>(sides);
    sidesOnly.push_back({2 * i, 2 * j, 2 * i + 1});
  }
  assets::ModelData model;
  model.meshes.push_back(meshOf(corners, sidesOnly));
  assets::Frame frame;
  frame.mesh = 0;
  frame.toModel[12] = frameShift;
  model.frames.push_back(frame);
  return model;
}

TEST(MeshAnalysis, TurnSymmetryAboutTheModelsOwnAxis) {
  struct Case {
    const char* what;
    assets::ModelData model;
    int order;
  };
  Case cases[] = {
      {"twelve-sided coin", prism(12), 12},
      {"seventy-two sides", prism(72), 72},
      {"square block", prism(4), 4},
      {"coin off the axis", prism(12, 3.0f), 0},
      {"coin moved off the axis by its frame", prism(12, 0.0f, 3.0f), 0},
      {"coin moved onto the axis by its frame", prism(12, -3.0f, 3.0f), 12},
      {"no mesh", assets::ModelData{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::sdl::turnSymmetry(c.model), c.order) << c.what;
  // A second frame that breaks the symmetry spoils it for the whole model.
  assets::ModelData twoFrames = prism(12);
  twoFrames.frames.push_back(twoFrames.frames[0]);
  twoFrames.frames[1].toModel[12] = 40.0f;
  EXPECT_EQ(platform::sdl::turnSymmetry(twoFrames), 0);
}

}  // namespace
}  // namespace kovalmi::testing

namespace kovalmi::testing {
namespace {

TEST(MeshAnalysis, CopiesOfRoundModelsVaryWithinLimits) {
  using platform::sdl::copyLook;
  constexpr float kStep = 2.0f * 3.14159265f / 12.0f;
  int turned[3] = {0, 0, 0};
  int darker = 0, brighter = 0;
  for (int copy = 0; copy < 1000; ++copy) {
    const auto look = copyLook(copy, 12);
    const float steps = look.turnRadians / kStep;
    ASSERT_NEAR(steps, std::round(steps), 1e-4f) << copy;
    ASSERT_LE(std::fabs(steps), 1.0001f) << copy;  // never more than 30 degrees
    ++turned[static_cast<int>(std::round(steps)) + 1];
    ASSERT_GE(look.shade, 0.90f);
    ASSERT_LE(look.shade, 1.04f);
    darker += look.shade < 0.95f;
    brighter += look.shade > 1.0f;
    // The same copy always looks the same.
    ASSERT_EQ(copyLook(copy, 12).turnRadians, look.turnRadians);
    ASSERT_EQ(copyLook(copy, 12).shade, look.shade);
  }
  // Neighbouring copies are spread over every turn and shade.
  for (int n : turned) EXPECT_GT(n, 250);
  EXPECT_GT(darker, 250);
  EXPECT_GT(brighter, 150);
  // Square blocks, reels and anything without round symmetry: exactly as drawn.
  for (int order : {0, 2, 4, 8}) {
    for (int copy : {0, 1, 77, 1000}) {
      EXPECT_EQ(copyLook(copy, order).turnRadians, 0.0f) << order;
      EXPECT_EQ(copyLook(copy, order).shade, 1.0f) << order;
    }
  }
  // A finer circle may turn by more, smaller steps, still within 30 degrees.
  for (int copy = 0; copy < 200; ++copy)
    ASSERT_LE(std::fabs(copyLook(copy, 72).turnRadians), 30.0f * 3.14159265f / 180.0f + 1e-5f);
}

}  // namespace
}  // namespace kovalmi::testing

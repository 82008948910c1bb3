// Shared by the OpenGL tests: one offscreen window for the whole test
// program, hand-built models, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/model_data.h"
#include "platform/backends.h"

namespace kovalmi::testing {

class CaptureLog : public assets::LogSink {
 public:
  std::string text;
  void write(std::string_view t) override { text.append(t); }
};

inline CaptureLog& videoLog() {
  static CaptureLog log;
  return log;
}

// nullptr when no OpenGL 3.3 context can be had (the test then fails).
inline platform::Renderer* offscreenRenderer() {
  static std::unique_ptr<platform::Video> video = [] {
    auto v = platform::createSdlVideo(videoLog(), /*offscreen=*/true);
    if (v && !v->open("Kovalmi", 640, 480, /*visible=*/false)) v.reset();
    return v;
  }();
  return video ? video->renderer() : nullptr;
}

inline assets::Color4 rgba(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

// A material that shows exactly its emissive colour (no light, no ambient).
inline assets::Material flat(float r, float g, float b) {
  assets::Material m;
  m.diffuse = rgba(0, 0, 0, 1);
  m.emissive = rgba(r, g, b, 1);
  return m;
}

// An axis-aligned square in the plane z = `z` facing -z (toward the default
// camera), from (x0, y0) to (x1, y1), as its own mesh.
inline assets::Mesh square(float x0, float y0, float x1, float y1, float z = 0.0f, int material = 0,
                           float nz = -1.0f) {
  assets::Mesh mesh;
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    assets::MeshVertex v{};
    v.position[0] = corners[i][0], v.position[1] = corners[i][1], v.position[2] = z;
    v.normal[2] = nz;
    v.uv[0] = uvs[i][0], v.uv[1] = uvs[i][1];
    v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1.0f;
    mesh.vertices.push_back(v);
  }
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.parts.push_back({material, 0, 6});
  mesh.positionCount = 4;
  mesh.triangleCount = 2;
  return mesh;
}

// A one-frame model holding `mesh` drawn with `material`.
inline std::shared_ptr<assets::ModelData> modelOf(assets::Mesh mesh, assets::Material material) {
  auto model = std::make_shared<assets::ModelData>();
  model->meshes.push_back(std::move(mesh));
  model->materials.push_back(std::move(material));
  assets::Frame frame;
  frame.name = "obj";
  frame.mesh = 0;
  model->frames.push_back(frame);
  return model;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixel (x, y), y counted from the top of the picture.
inline Rgb pixel(const assets::Image& image, int x, int y) {
  const uint8_t* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2]};
}

inline const float kNoTurn[3] = {0.0f, 0.0f, 0.0f};
inline const float kAtOrigin[3] = {0.0f, 0.0f, 0.0f};

}  // namespace kovalmi::testing

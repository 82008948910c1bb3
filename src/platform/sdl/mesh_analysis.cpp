#include "platform/sdl/mesh_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <map>
#include <unordered_map>
#include <vector>

namespace kovalmi::platform::sdl {

Winding outsideWinding(const assets::Mesh& mesh) {
  if (mesh.indices.empty()) return Winding::None;
  std::map<std::array<uint32_t, 3>, uint32_t> positionIds;
  std::vector<uint32_t> ids(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    std::array<uint32_t, 3> bits;
    std::memcpy(bits.data(), mesh.vertices[i].position, sizeof bits);
    ids[i] = positionIds.emplace(bits, static_cast<uint32_t>(positionIds.size())).first->second;
  }
  std::unordered_map<uint64_t, int> edges;
  glm::dvec3 origin(mesh.vertices[mesh.indices[0]].position[0],
                    mesh.vertices[mesh.indices[0]].position[1],
                    mesh.vertices[mesh.indices[0]].position[2]);
  double volume = 0.0;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const uint32_t c[3] = {ids[mesh.indices[t]], ids[mesh.indices[t + 1]],
                           ids[mesh.indices[t + 2]]};
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) return Winding::None;
    for (int e = 0; e < 3; ++e) {
      if (++edges[static_cast<uint64_t>(c[e]) << 32 | c[(e + 1) % 3]] > 1) return Winding::None;
    }
    glm::dvec3 v[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = mesh.vertices[mesh.indices[t + static_cast<size_t>(k)]].position;
      v[k] = glm::dvec3(p[0], p[1], p[2]) - origin;
    }
    volume += glm::dot(v[0], glm::cross(v[1], v[2]));
  }
  for (const auto& [edge, count] : edges) {
    const uint64_t reverse = (edge << 32) | (edge >> 32);
    if (edges.count(reverse) == 0) return Winding::None;
  }
  if (std::fabs(volume) < 1e-9) return Winding::None;
  return volume > 0.0 ? Winding::Clockwise : Winding::CounterClockwise;
}

bool meshIndicesValid(const assets::Mesh& mesh) {
  bool valid = !mesh.vertices.empty() && mesh.indices.size() % 3 == 0;
  for (uint32_t index : mesh.indices) valid = valid && index < mesh.vertices.size();
  for (const assets::MeshPart& part : mesh.parts) {
    valid =
        valid && static_cast<uint64_t>(part.firstIndex) + part.indexCount <= mesh.indices.size();
  }
  return valid;
}

BoundingSphere boundingSphere(const assets::Mesh& mesh) {
  BoundingSphere sphere;
  if (mesh.vertices.empty()) return sphere;
  glm::vec3 low(mesh.vertices[0].position[0], mesh.vertices[0].position[1],
                mesh.vertices[0].position[2]);
  glm::vec3 high = low;
  for (const assets::MeshVertex& v : mesh.vertices) {
    const glm::vec3 p(v.position[0], v.position[1], v.position[2]);
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  const glm::vec3 center = (low + high) * 0.5f;
  for (const assets::MeshVertex& v : mesh.vertices) {
    const glm::vec3 p(v.position[0], v.position[1], v.position[2]);
    sphere.radius = std::max(sphere.radius, glm::distance(p, center));
  }
  sphere.center[0] = center.x, sphere.center[1] = center.y, sphere.center[2] = center.z;
  return sphere;
}

Alpha textureAlpha(const assets::Image& image) {
  Alpha alpha = Alpha::Opaque;
  const size_t pixels = std::min(
      static_cast<size_t>(image.width) * static_cast<size_t>(image.height), image.rgba.size() / 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t a = image.rgba[i * 4 + 3];
    if (a == 0) {
      alpha = Alpha::Cutout;
    } else if (a != 255) {
      return Alpha::Blend;
    }
  }
  return alpha;
}

}  // namespace kovalmi::platform::sdl

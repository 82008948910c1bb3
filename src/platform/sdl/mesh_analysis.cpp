/*
 * Derives drawing decisions from loaded models using free functions that share no state: which way
 * a closed mesh is wound, whether its indices are in range, how far it extends, how its texture
 * uses alpha and how far it can be turned unnoticed. The winding test follows indices without
 * checking them, so meshIndicesValid has to accept a mesh first. The order found by turnSymmetry
 * is what copyLook expects as its turnOrder, and an order of 0 leaves each copy unvaried.
 */
#include "platform/sdl/mesh_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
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
    // A position seen before keeps its first id, since emplace does not overwrite. Positions are
    // compared by their bits, so 0.0 and -0.0 count as different corners.
    ids[i] = positionIds.emplace(bits, static_cast<uint32_t>(positionIds.size())).first->second;
  }
  std::unordered_map<uint64_t, int> edges;
  // The enclosed volume of a closed mesh does not depend on the reference point; a corner of the
  // mesh keeps the numbers small when it lies far from zero.
  glm::dvec3 origin(mesh.vertices[mesh.indices[0]].position[0],
                    mesh.vertices[mesh.indices[0]].position[1],
                    mesh.vertices[mesh.indices[0]].position[2]);
  double volume = 0.0;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const uint32_t c[3] = {ids[mesh.indices[t]], ids[mesh.indices[t + 1]],
                           ids[mesh.indices[t + 2]]};
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) return Winding::None;
    for (int e = 0; e < 3; ++e) {
      // The key holds the start corner in the upper 32 bits and the end corner in the lower. A
      // second walk in the same direction means neighbouring triangles disagree or more than two
      // share the edge.
      if (++edges[static_cast<uint64_t>(c[e]) << 32 | c[(e + 1) % 3]] > 1) return Winding::None;
    }
    glm::dvec3 v[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = mesh.vertices[mesh.indices[t + static_cast<size_t>(k)]].position;
      v[k] = glm::dvec3(p[0], p[1], p[2]) - origin;
    }
    // Each term is six times the signed volume of the tetrahedron from the origin to the triangle;
    // only the sign of the sum and its distance from zero matter.
    volume += glm::dot(v[0], glm::cross(v[1], v[2]));
  }
  for (const auto& [edge, count] : edges) {
    // Swapping the halves turns edge 2 to 5 into 5 to 2, which the neighbouring triangle must have
    // walked.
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
    // Added in 64 bits, so two large 32-bit values cannot wrap round to a sum that seems to fit.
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
  // Needs the final centre, hence a second pass over the vertices.
  for (const assets::MeshVertex& v : mesh.vertices) {
    const glm::vec3 p(v.position[0], v.position[1], v.position[2]);
    sphere.radius = std::max(sphere.radius, glm::distance(p, center));
  }
  sphere.center[0] = center.x, sphere.center[1] = center.y, sphere.center[2] = center.z;
  return sphere;
}

Alpha textureAlpha(const assets::Image& image) {
  Alpha alpha = Alpha::Opaque;
  // The smaller count wins, so a buffer shorter than width x height is not read past its end.
  const size_t pixels = std::min(
      static_cast<size_t>(image.width) * static_cast<size_t>(image.height), image.rgba.size() / 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t a = image.rgba[i * 4 + 3];
    if (a == 0) {
      alpha = Alpha::Cutout;
    } else if (a != 255) {
      // One partly clear texel settles the answer, while a fully clear one does not, as a later
      // texel may still need blending.
      return Alpha::Blend;
    }
  }
  return alpha;
}

}  // namespace kovalmi::platform::sdl

namespace kovalmi::platform::sdl {

int turnSymmetry(const assets::ModelData& model) {
  // Checking is quadratic in the corners; a coin has a few dozen.
  constexpr size_t kMaxCorners = 2048;
  std::vector<glm::vec3> corners;
  for (const assets::Frame& frame : model.frames) {
    if (frame.mesh < 0 || static_cast<size_t>(frame.mesh) >= model.meshes.size()) continue;
    const glm::mat4 toModel = glm::make_mat4(frame.toModel);
    for (const assets::MeshVertex& v : model.meshes[static_cast<size_t>(frame.mesh)].vertices) {
      if (corners.size() == kMaxCorners) return 0;
      corners.emplace_back(toModel * glm::vec4(v.position[0], v.position[1], v.position[2], 1.0f));
    }
  }
  if (corners.empty()) return 0;
  float reach = 0.0f;
  for (const glm::vec3& c : corners) reach = std::max({reach, std::fabs(c.x), std::fabs(c.z)});
  // A reach of 0 means the corners all lie on the y axis, where any turn would seem to fit.
  if (!(reach > 0.0f) || !std::isfinite(reach)) return 0;
  // Relative to the model's size: a reach of 50 allows 0.005 per coordinate.
  const float tolerance = reach * 1e-4f;
  const auto sameShapeAfterTurn = [&](int order) {
    const float angle = 2.0f * 3.14159265358979f / static_cast<float>(order);
    const float c = std::cos(angle), s = std::sin(angle);
    for (const glm::vec3& p : corners) {
      const glm::vec3 turned{c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
      const bool found = std::any_of(corners.begin(), corners.end(), [&](const glm::vec3& q) {
        return std::fabs(q.x - turned.x) <= tolerance && std::fabs(q.y - turned.y) <= tolerance &&
               std::fabs(q.z - turned.z) <= tolerance;
      });
      if (!found) return false;
    }
    return true;
  };
  // Tried from the largest down, because a twelve-sided shape also passes 6, 4, 3 and 2 and must
  // report 12.
  for (int order : {72, 48, 36, 32, 24, 16, 12, 8, 6, 5, 4, 3, 2})
    if (sameShapeAfterTurn(order)) return order;
  return 0;
}

CopyLook copyLook(int copy, int turnOrder) {
  CopyLook look;
  // Only round things (a turn of 30 degrees or less keeps their shape) vary:
  // a box that happens to sit on its axis is drawn as it is.
  const int maxSteps = turnOrder * 30 / 360;  // whole steps within 30 degrees
  // Order 12 allows 1 step and order 72 allows 6; order 8 gives 240 / 360, which is 0 in whole
  // numbers.
  if (maxSteps < 1) return look;
  // A well-mixed number from the copy, so neighbours in the table differ.
  uint32_t h = static_cast<uint32_t>(copy) * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  // Spreads the hash over -maxSteps to maxSteps: for order 12, h % 3 is 0, 1 or 2, so k is -1, 0
  // or 1, a turn of -30, 0 or 30 degrees.
  const int k = static_cast<int>(h % static_cast<uint32_t>(2 * maxSteps + 1)) - maxSteps;
  look.turnRadians =
      2.0f * 3.14159265358979f * static_cast<float>(k) / static_cast<float>(turnOrder);
  // The second-lowest byte of the hash picks the shade: 0 gives 0.90 and 255 gives 1.04.
  look.shade = 0.90f + 0.14f * static_cast<float>((h >> 8) & 0xff) / 255.0f;
  return look;
}

}  // namespace kovalmi::platform::sdl

/*
 * Collects model instances for a frame and groups neighbours into runs that can each be drawn with
 * one instanced call. The order is clear(), then setCamera() and add(), then sortAndUpload(), and
 * only then bindInstances() for each run. Runs refer to instances and cameras by index, so both
 * lists must stay in place until drawing is done. A GL context must be current for construction
 * and destruction as well.
 */
#include "platform/sdl/gl_batches.h"

#include <algorithm>
#include <cstddef>

#include "platform/sdl/view_math.h"

namespace kovalmi::platform::sdl {

DrawBatches::DrawBatches() {
  sortKeys_.reserve(1024);
  sorted_.reserve(1024);
  glGenBuffers(1, &instanceBuffer_);
  instances_.reserve(2048);
  runs_.reserve(256);
  cameras_.reserve(8);
  const CameraPose camera = defaultCamera();
  cameras_.push_back({projectionMatrix() * viewMatrix(camera), camera.position, camera.direction});
}

DrawBatches::~DrawBatches() { glDeleteBuffers(1, &instanceBuffer_); }

void DrawBatches::clear() {
  runs_.clear();
  instances_.clear();
  // The latest camera carries over into the next frame, which also keeps cameras_ from ever being
  // empty, as back() requires.
  const CameraState current = cameras_.back();
  cameras_.clear();
  cameras_.push_back(current);
  cameraUsed_ = false;
}

void DrawBatches::setCamera(const CameraState& camera) {
  // A camera no instance has used is overwritten; a used one must stay, because runs hold its
  // index.
  if (cameraUsed_) {
    cameras_.push_back(camera);
    cameraUsed_ = false;
  } else {
    cameras_.back() = camera;
  }
}

void DrawBatches::add(const GpuModel* model, bool opaque, int frame, const glm::mat4& transform,
                      float shade) {
  const int camera = static_cast<int>(cameras_.size()) - 1;
  cameraUsed_ = true;
  const uint32_t instance = static_cast<uint32_t>(instances_.size());
  instances_.push_back({transform, shade});
  if (!runs_.empty()) {
    Run& last = runs_.back();
    // Only the last run can grow, so submission order is kept: models A, A, B, A give three runs,
    // not two.
    if (last.model == model && last.frame == frame && last.camera == camera &&
        last.firstInstance + last.instanceCount == instance) {
      ++last.instanceCount;
      return;
    }
  }
  runs_.push_back({model, opaque, frame, camera, instance, 1});
}

void DrawBatches::sortFrontToBack(const Run& run) {
  // Runs that are not opaque keep their submission order, since blending depends on it.
  if (run.instanceCount < 2 || !run.opaque) return;
  const CameraState& camera = cameras_[static_cast<size_t>(run.camera)];
  sortKeys_.clear();
  for (uint32_t i = 0; i < run.instanceCount; ++i) {
    const glm::mat4& m = instances_[run.firstInstance + i].model;
    // Depth is the distance along the view direction from the eye to the model's origin, the
    // matrix's fourth column.
    sortKeys_.emplace_back(glm::dot(glm::vec3(m[3]) - camera.eye, camera.forward), i);
  }
  std::stable_sort(sortKeys_.begin(), sortKeys_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted_.clear();
  for (const auto& key : sortKeys_) sorted_.push_back(instances_[run.firstInstance + key.second]);
  // Written back into the same range, so the run's first index and count stay valid.
  std::copy(sorted_.begin(), sorted_.end(), instances_.begin() + run.firstInstance);
}

void DrawBatches::sortAndUpload() {
  for (const Run& run : runs_) sortFrontToBack(run);
  const size_t bytes = instances_.size() * sizeof(Instance);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // Grows at least twofold: from 1000 bytes, a need of 1200 gives 2000, and a need of 3000 gives
  // 3000.
  if (bytes > instanceBufferBytes_)
    instanceBufferBytes_ = std::max(bytes, instanceBufferBytes_ * 2);
  // New storage every frame (orphaning the old), so the driver need not wait
  // for last frame's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceBufferBytes_), nullptr,
               GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());
}

void DrawBatches::bindInstances(const Run& run) const {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // The run's start goes into the pointers, so the draw itself can count instances from zero. They
  // must be set again for each run.
  const size_t base = static_cast<size_t>(run.firstInstance) * sizeof(Instance);
  for (int column = 0; column < 4; ++column) {
    glVertexAttribPointer(static_cast<GLuint>(4 + column), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<const void*>(base + column * sizeof(glm::vec4)));
  }
  glVertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<const void*>(base + offsetof(Instance, shade)));
}

// A matrix fills four attribute locations, 4 to 7, and the shade takes 8. Divisor 1 advances them
// per instance instead of per vertex. This acts on the vertex array object bound at the time.
void DrawBatches::enableInstanceAttributes() const {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  for (GLuint location = 4; location <= 8; ++location) {
    glEnableVertexAttribArray(location);
    glVertexAttribDivisor(location, 1);
  }
}

}  // namespace kovalmi::platform::sdl

// The frame's model draws, collected until they are carried out. Consecutive
// draws of the same model data and frame under the same camera become one
// run, drawn instanced from one buffer of model matrices: that is what keeps
// a thousand coin duplicates cheap.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <utility>
#include <vector>

namespace kovalmi::platform::sdl {

struct GpuModel;  // gl_renderer.h

struct CameraState {
  glm::mat4 viewProjection;
  glm::vec3 eye;
  glm::vec3 forward;
};

struct Instance {  // one draw of a model, as the vertex shader reads it
  glm::mat4 model;
  float shade;  // scales the lit colour (see CopyLook)
};

struct Run {  // consecutive draws of one model and frame under one camera
  const GpuModel* model;
  bool opaque;  // the model needs no blending or cut-outs
  int frame;    // -1 = every frame
  int camera;   // index into DrawBatches::cameras()
  uint32_t firstInstance;
  uint32_t instanceCount;
};

class DrawBatches {
 public:
  DrawBatches();
  ~DrawBatches();
  DrawBatches(const DrawBatches&) = delete;
  DrawBatches& operator=(const DrawBatches&) = delete;

  // Forgets every draw; the current camera stays.
  void clear();
  // Draws already recorded keep the camera they were made under.
  void setCamera(const CameraState& camera);
  void add(const GpuModel* model, bool opaque, int frame, const glm::mat4& transform,
           float shade = 1.0f);

  bool empty() const { return runs_.empty(); }
  const std::vector<Run>& runs() const { return runs_; }
  const CameraState& camera(int index) const { return cameras_[static_cast<size_t>(index)]; }
  const Instance& instance(uint32_t index) const { return instances_[index]; }

  // Orders the instances of every opaque run of duplicates nearest first, so
  // the depth test rejects the hidden parts of the ones behind before they
  // are shaded, and copies all instances into the instance buffer.
  void sortAndUpload();
  // Binds the instance buffer as per-instance attributes 4..7 (the model
  // matrix) and 8 (the shade) of the bound vertex array, starting at the
  // run's first instance.
  void bindInstances(const Run& run) const;
  // Sets a freshly made vertex array up to read model matrices per instance.
  void enableInstanceAttributes() const;

 private:
  void sortFrontToBack(const Run& run);

  std::vector<CameraState> cameras_;  // cameras used this frame; back() is the current one
  bool cameraUsed_ = false;           // the current camera has draws recorded under it
  std::vector<Instance> instances_;
  std::vector<Run> runs_;
  std::vector<std::pair<float, uint32_t>> sortKeys_;  // scratch of sortFrontToBack
  std::vector<Instance> sorted_;                      // scratch of sortFrontToBack
  GLuint instanceBuffer_ = 0;
  size_t instanceBufferBytes_ = 0;
};

}  // namespace kovalmi::platform::sdl

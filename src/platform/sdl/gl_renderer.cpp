// [SECTION] set-up  [SECTION] frame  [SECTION] models  [SECTION] output
#include "platform/sdl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>

#include "platform/sdl/mipmaps.h"
#include "platform/sdl/view_math.h"

namespace kovalmi::platform::sdl {
namespace {

// programs_: opaque, alpha, then the same two for instances with the frame baked in.
constexpr int kOpaqueProgram = 0;
constexpr int kAlphaProgram = 1;
constexpr int kBakedFrame = 2;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void setColor(GLint location, const assets::Color4& c) {
  glUniform4f(location, c.r, c.g, c.b, c.a);
}

GLenum glWinding(Winding winding) {
  switch (winding) {
    case Winding::Clockwise:
      return GL_CW;
    case Winding::CounterClockwise:
      return GL_CCW;
    case Winding::None:
      break;
  }
  return 0;
}

// Blended rather than cut out: a translucent material, or a texture with
// partial alpha. Cut-outs write depth like anything solid.
bool blended(const assets::Material& m, const GpuTexture& texture) {
  return m.diffuse.a < 1.0f || (texture.id && texture.alpha == Alpha::Blend);
}

// An empty RGBA texture of the given size, clamped at its edges, for a
// framebuffer to draw into.
GLuint colourTexture(int width, int height, GLint filter) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace

// [SECTION] set-up

GlRenderer::GlRenderer(assets::LogSink& log, const std::string& fontFile)
    : log_(log), texts_(log, fontFile) {
  for (int i = 0; i < 4; ++i) programs_[i] = buildModelProgram(i & 1, i & 2, log_);
  smoothProgram_ = buildSmoothProgram(width_, height_, log_);
  scaleProgram_ = buildScaleProgram(log_);
  if (scaleProgram_) {
    scaleRect_ = glGetUniformLocation(scaleProgram_, "uRect");
    scaleSize_ = glGetUniformLocation(scaleProgram_, "uSize");
    scaleFactor_ = glGetUniformLocation(scaleProgram_, "uScale");
  }
  glGenVertexArrays(1, &emptyVao_);
  ok_ = programs_[0].id && programs_[1].id && programs_[2].id && programs_[3].id && texts_.ok() &&
        smoothProgram_ && scaleProgram_ && buildFramebuffer();
}

GlRenderer::~GlRenderer() {
  for (auto& [key, model] : models_) {
    for (GpuMesh& mesh : model.meshes) {
      glDeleteVertexArrays(1, &mesh.vao);
      glDeleteBuffers(1, &mesh.vertexBuffer);
      glDeleteBuffers(1, &mesh.indexBuffer);
    }
    for (GpuTexture& t : model.textures) glDeleteTextures(1, &t.id);
  }
  for (ModelProgram& p : programs_) glDeleteProgram(p.id);
  glDeleteProgram(smoothProgram_);
  glDeleteProgram(scaleProgram_);
  glDeleteVertexArrays(1, &emptyVao_);
  releaseFramebuffer();
}

void GlRenderer::releaseFramebuffer() {
  glDeleteFramebuffers(1, &pictureFramebuffer_);
  glDeleteTextures(1, &pictureTexture_);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &sceneTexture_);
  glDeleteRenderbuffers(1, &depthBuffer_);
  pictureFramebuffer_ = pictureTexture_ = framebuffer_ = sceneTexture_ = depthBuffer_ = 0;
}

bool GlRenderer::buildFramebuffer() {
  // The scene's colour is a texture, read texel by texel by the
  // anti-aliasing pass.
  sceneTexture_ = colourTexture(width_, height_, GL_NEAREST);
  // Depth only: with no stencil bits to keep, llvmpipe writes depth without
  // merging them back in (the same 24-bit depth values, a few instructions
  // less for every pixel drawn).
  glGenRenderbuffers(1, &depthBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTexture_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // The picture is a texture too: scaled into the window it is sampled.
  pictureTexture_ = colourTexture(width_, height_, GL_LINEAR);
  glGenFramebuffers(1, &pictureFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, pictureFramebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pictureTexture_, 0);
  complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  if (!complete)
    log_.write("video: the " + std::to_string(width_) + " x " + std::to_string(height_) +
               " framebuffer cannot be made\n");
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glViewport(0, 0, width_, height_);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return complete;
}

void GlRenderer::setPictureSize(int width, int height) {
  width = std::max(width, kScreenWidth);
  height = std::max(height, kScreenHeight);
  if (width == refusedWidth_ && height == refusedHeight_) return;
  wantedWidth_ = width;
  wantedHeight_ = height;
}

// Between frames: every buffer and the programs that know the size are made
// anew. The last picture is carried over, scaled, so that a frame that is not
// shown (see setCamera) and the paused window still show it.
void GlRenderer::resize() {
  const GLuint oldFramebuffer = pictureFramebuffer_, oldPicture = pictureTexture_;
  const int oldWidth = width_, oldHeight = height_;
  pictureFramebuffer_ = pictureTexture_ = 0;
  for (bool retry = true; retry;) {
    retry = false;
    releaseFramebuffer();
    glDeleteProgram(smoothProgram_);
    width_ = wantedWidth_;
    height_ = wantedHeight_;
    smoothProgram_ = buildSmoothProgram(width_, height_, log_);
    const bool done =
        smoothProgram_ && texts_.setPictureSize(width_, height_) && buildFramebuffer();
    if (!done && (width_ != kScreenWidth || height_ != kScreenHeight)) {
      log_.write("video: cannot draw at " + std::to_string(width_) + " x " +
                 std::to_string(height_) + "; drawing at 640 x 480\n");
      refusedWidth_ = width_;
      refusedHeight_ = height_;
      wantedWidth_ = kScreenWidth;
      wantedHeight_ = kScreenHeight;
      retry = true;
    }
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, oldFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, pictureFramebuffer_);
  glBlitFramebuffer(0, 0, oldWidth, oldHeight, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glDeleteFramebuffers(1, &oldFramebuffer);
  glDeleteTextures(1, &oldPicture);
}

// [SECTION] frame

void GlRenderer::beginFrame() {
  if (wantedWidth_ != width_ || wantedHeight_ != height_) resize();
  batches_.clear();
  texts_.beginFrame();
  smoothed_ = false;
  withoutCamera_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  pending_ = true;
}

void GlRenderer::setCamera(float x, float y, float z, float vertical, float horizontal,
                           float twist) {
  const CameraPose pose = cameraFromAngles(x, y, z, vertical, horizontal, twist);
  batches_.setCamera({projectionMatrix() * viewMatrix(pose), pose.position, pose.direction});
  cameraSet_ = true;
}

void GlRenderer::setDefaultCamera() {
  const CameraPose pose = defaultCamera();
  batches_.setCamera({projectionMatrix() * viewMatrix(pose), pose.position, pose.direction});
  cameraSet_ = true;
}

void GlRenderer::drawModel(const std::shared_ptr<const assets::ModelData>& model, int frame,
                           const float position[3], const float rotation[3], int copy) {
  if (!model) return;
  if (frame >= static_cast<int>(model->frames.size())) return;
  if (!cameraSet_) {
    // Seen from no camera the game chose: this frame is not shown at all.
    withoutCamera_ = true;
    return;
  }
  const GpuModel* gpu = upload(model);
  pending_ = true;
  if (frame < 0) frame = -1;
  const CopyLook look = copyLook(copy, gpu->turnOrder);
  glm::mat4 transform = modelMatrix(position, rotation) * turnAboutY(look.turnRadians);
  if (gpu->bakedFrame) transform = transform * glm::make_mat4(model->frames[0].toModel);
  batches_.add(gpu, gpu->opaque, frame, transform, look.shade);
}

void GlRenderer::drawText(int x, int y, std::string_view utf8, uint32_t rgb, int fontSize) {
  if (texts_.add(x, y, utf8, rgb, fontSize)) pending_ = true;
}

void GlRenderer::endFrame() { flush(); }

// llvmpipe rasterises on its own threads once the commands are flushed: the
// models and the HUD are then drawn while the frame loop waits out its 50 ms,
// and only the frame-rate text is left for the end of the frame.
void GlRenderer::submit() {
  flush();
  glFlush();
}

void GlRenderer::flush() {
  if (!pending_) return;
  pending_ = false;
  if (withoutCamera_) {
    // The picture keeps the last frame that was made into one.
    batches_.clear();
    texts_.beginFrame();
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);

  if (!batches_.empty()) {
    batches_.sortAndUpload();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    // The framebuffer's alpha stays 1: screenshots are opaque.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glActiveTexture(GL_TEXTURE0);
    for (ModelProgram& p : programs_) p.camera = -1, p.frameSet = nullptr;
    currentProgram_ = -1;
    currentCulling_ = 0;
    // Opaque duplicates (the coins) go first: they lie on the table and the
    // stages, so the depth test then rejects the covered floor before it is
    // shaded. Opaque draws give the same picture in any order; everything
    // else keeps the order it was drawn in.
    const auto drawnFirst = [](const Run& run) { return run.opaque && run.instanceCount > 1; };
    for (const Run& run : batches_.runs())
      if (drawnFirst(run)) drawRun(run);
    for (const Run& run : batches_.runs())
      if (!drawnFirst(run)) drawRun(run);
    // Blended parts (glass, a translucent material) go last, in the order
    // drawn, over everything solid and without writing depth: a pane in
    // front never hides what is drawn after it.
    translucentPass_ = true;
    glDepthMask(GL_FALSE);
    for (const Run& run : batches_.runs())
      if (run.model->translucent) drawRun(run);
    glDepthMask(GL_TRUE);
    translucentPass_ = false;
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    setCulling(0);
    smoothed_ = false;
  }
  batches_.clear();
  // Texts go over the anti-aliased picture: they stay crisp, one colour.
  const bool again = !smoothed_;
  smoothPicture();
  glBindFramebuffer(GL_FRAMEBUFFER, pictureFramebuffer_);
  texts_.draw(/*all=*/again);
}

void GlRenderer::smoothPicture() {
  if (smoothed_) return;
  smoothed_ = true;
  glBindFramebuffer(GL_FRAMEBUFFER, pictureFramebuffer_);
  glViewport(0, 0, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  currentCulling_ = 0;
  glUseProgram(smoothProgram_);
  glBindVertexArray(emptyVao_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sceneTexture_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
}

// [SECTION] models

ModelProgram& GlRenderer::useProgram(int which) {
  ModelProgram& p = programs_[which];
  if (currentProgram_ != which) {
    glUseProgram(p.id);
    if (which & kAlphaProgram) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    currentProgram_ = which;
  }
  return p;
}

void GlRenderer::drawRun(const Run& run) {
  const assets::ModelData& data = *run.model->data;
  if (run.frame >= 0) {
    drawMesh(*run.model, data.frames[static_cast<size_t>(run.frame)], run);
  } else {
    for (const assets::Frame& frame : data.frames) drawMesh(*run.model, frame, run);
  }
}

void GlRenderer::drawMesh(const GpuModel& model, const assets::Frame& frame, const Run& run) {
  if (!frame.effectiveVisible || frame.mesh < 0) return;
  const size_t meshIndex = static_cast<size_t>(frame.mesh);
  if (meshIndex >= model.meshes.size() || !model.meshes[meshIndex].drawable) return;
  const GpuMesh& gpu = model.meshes[meshIndex];
  const assets::ModelData& data = *model.data;
  const assets::Mesh& mesh = data.meshes[meshIndex];

  glBindVertexArray(gpu.vao);
  batches_.bindInstances(run);

  const GLenum winding = cullWinding(gpu, frame, run);
  for (const assets::MeshPart& part : mesh.parts) {
    if (part.indexCount == 0) continue;
    static const assets::Material kNoMaterial{};
    const bool known =
        part.material >= 0 && static_cast<size_t>(part.material) < data.materials.size();
    const assets::Material& m =
        known ? data.materials[static_cast<size_t>(part.material)] : kNoMaterial;
    GpuTexture texture;
    if (m.texture >= 0 && static_cast<size_t>(m.texture) < model.textures.size()) {
      texture = model.textures[static_cast<size_t>(m.texture)];
    }
    const bool alpha = m.diffuse.a < 1.0f || (texture.id && texture.alpha != Alpha::Opaque);
    if (blended(m, texture) != translucentPass_) continue;
    ModelProgram& p =
        useProgram((alpha ? kAlphaProgram : kOpaqueProgram) | (model.bakedFrame ? kBakedFrame : 0));
    // Back faces of something see-through show through its front.
    setCulling(alpha ? 0 : winding);
    if (p.camera != run.camera) {
      const CameraState& camera = batches_.camera(run.camera);
      glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(camera.viewProjection));
      glUniform3f(p.eye, camera.eye.x, camera.eye.y, camera.eye.z);
      p.camera = run.camera;
    }
    if (!model.bakedFrame && p.frameSet != &frame) {
      glUniformMatrix4fv(p.frame, 1, GL_FALSE, frame.toModel);
      p.frameSet = &frame;
    }
    glUniform1i(p.useVertexColor, mesh.hasVertexColors ? 1 : 0);
    setColor(p.diffuse, m.diffuse);
    setColor(p.ambient, m.ambient);
    setColor(p.specular, m.specular);
    setColor(p.emissive, m.emissive);
    glUniform1f(p.power, m.power);
    glUniform1i(p.useTexture, texture.id ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(part.firstIndex * sizeof(uint32_t)),
                            static_cast<GLsizei>(run.instanceCount));
  }
}

// Back faces are culled only where that cannot change the picture: a closed
// mesh whose bounding sphere lies wholly between the near and far planes in
// every instance of the run, so no clipping plane opens it.
GLenum GlRenderer::cullWinding(const GpuMesh& mesh, const assets::Frame& frame,
                               const Run& run) const {
  if (!mesh.outsideWinding) return 0;
  const glm::mat4 toModel = glm::make_mat4(run.model->bakedFrame ? kIdentity : frame.toModel);
  const glm::mat3 linear(toModel);
  const float det = glm::determinant(linear);
  if (!(std::fabs(det) > 1e-12f)) return 0;
  const float scale =
      std::max({glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2])});
  const float radius = mesh.radius * scale;
  const glm::vec4 centre = toModel * glm::vec4(mesh.center, 1.0f);
  const CameraState& camera = batches_.camera(run.camera);
  const float margin = radius * 1.01f + 1.0f;
  for (uint32_t i = 0; i < run.instanceCount; ++i) {
    const glm::vec3 c(batches_.instance(run.firstInstance + i).model * centre);
    const float depth = glm::dot(c - camera.eye, camera.forward);
    if (depth - margin <= kNearPlane || depth + margin >= kFarPlane) return 0;
  }
  // A mirroring frame transform turns the winding over.
  if (det < 0.0f) return mesh.outsideWinding == GL_CW ? GL_CCW : GL_CW;
  return mesh.outsideWinding;
}

void GlRenderer::setCulling(GLenum frontWinding) {
  if (frontWinding == currentCulling_) return;
  if (frontWinding) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(frontWinding);
  } else {
    glDisable(GL_CULL_FACE);
  }
  currentCulling_ = frontWinding;
}

const GpuModel* GlRenderer::upload(const std::shared_ptr<const assets::ModelData>& model) {
  auto found = models_.find(model.get());
  if (found != models_.end()) return &found->second;

  GpuModel& gpu = models_[model.get()];
  gpu.data = model;
  for (const assets::Texture& texture : model->textures) {
    const bool usable = !texture.isBump && texture.image.width > 0 && texture.image.height > 0 &&
                        texture.image.rgba.size() >= static_cast<size_t>(texture.image.width) *
                                                         static_cast<size_t>(texture.image.height) *
                                                         4;
    gpu.textures.push_back(usable ? uploadTexture(texture.image) : GpuTexture{});
  }
  for (const assets::Material& m : model->materials) {
    const bool textured = m.texture >= 0 && static_cast<size_t>(m.texture) < gpu.textures.size() &&
                          gpu.textures[static_cast<size_t>(m.texture)].id;
    const GpuTexture texture =
        textured ? gpu.textures[static_cast<size_t>(m.texture)] : GpuTexture{};
    if (m.diffuse.a < 1.0f || texture.alpha != Alpha::Opaque) gpu.opaque = false;
    if (blended(m, texture)) gpu.translucent = true;
  }
  gpu.turnOrder = turnSymmetry(*model);
  gpu.bakedFrame = model->frames.size() == 1 && model->frames[0].mesh >= 0;
  for (const assets::Mesh& mesh : model->meshes) {
    GpuMesh out;
    // Indices and parts are checked once here, so no draw can read outside a buffer.
    if (!meshIndicesValid(mesh)) {
      if (!mesh.indices.empty())
        log_.write("video: a model mesh with indices out of range is not drawn\n");
      gpu.meshes.push_back(out);
      continue;
    }
    glGenVertexArrays(1, &out.vao);
    glBindVertexArray(out.vao);
    glGenBuffers(1, &out.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, out.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, mesh.vertices.size() * sizeof(assets::MeshVertex),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = sizeof(assets::MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(assets::MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(assets::MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(assets::MeshVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(assets::MeshVertex, color)));
    glGenBuffers(1, &out.indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, out.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * sizeof(uint32_t),
                 mesh.indices.data(), GL_STATIC_DRAW);
    // The per-instance model matrix; its offset is set per draw.
    batches_.enableInstanceAttributes();
    glBindVertexArray(0);
    out.drawable = true;
    out.outsideWinding = glWinding(outsideWinding(mesh));
    const BoundingSphere sphere = boundingSphere(mesh);
    out.center = glm::vec3(sphere.center[0], sphere.center[1], sphere.center[2]);
    out.radius = sphere.radius;
    gpu.meshes.push_back(out);
  }
  return &gpu;
}

GpuTexture GlRenderer::uploadTexture(const assets::Image& image) {
  GpuTexture texture;
  texture.alpha = textureAlpha(image);
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows top first, so v = 0 is the image's top row.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.rgba.data());
  // Every smaller level down to 1 × 1, made here (see mipmaps.h).
  std::vector<uint8_t> levels[2];
  const uint8_t* source = image.rgba.data();
  int width = image.width, height = image.height;
  for (int level = 1; width > 1 || height > 1; ++level) {
    std::vector<uint8_t>& next = levels[level % 2];
    int nextWidth = 0, nextHeight = 0;
    halveImage(source, width, height, next, nextWidth, nextHeight);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, nextWidth, nextHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, next.data());
    source = next.data();
    width = nextWidth;
    height = nextHeight;
  }
  // Bilinear within the nearest mipmap level: smooth, and much cheaper than
  // trilinear on a software rasterizer.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// [SECTION] output

bool GlRenderer::readPixels(assets::Image& out) {
  flush();
  out.width = width_;
  out.height = height_;
  out.rgba.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // OpenGL reads bottom row first.
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  std::vector<uint8_t> row(rowBytes);
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = out.rgba.data() + static_cast<size_t>(top) * rowBytes;
    uint8_t* b = out.rgba.data() + static_cast<size_t>(bottom) * rowBytes;
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

void GlRenderer::finishFrame() {
  flush();
  glFinish();
}

// Drawn at the window's size the picture is copied pixel for pixel. Scaled
// up, smoothing would blur every edge and plain nearest pixels would come
// out in two widths at a scale that is not whole: each picture pixel is
// drawn as a flat block instead, mixed with its neighbour only in the one
// window pixel where they meet (at a whole scale exactly nearest pixels).
// Scaled down (a window smaller than 640 x 480) it is filtered.
void GlRenderer::blitToWindow(int drawableWidth, int drawableHeight) {
  flush();
  const PictureRect rect = fitPicture(drawableWidth, drawableHeight);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const bool sameSize = rect.width == width_ && rect.height == height_;
  const bool larger = rect.width > width_ && rect.height > height_;
  const bool whole = rect.width % width_ == 0 && rect.height % height_ == 0;
  if (sameSize || !larger || whole) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pictureFramebuffer_);
    glBlitFramebuffer(0, 0, width_, height_, rect.x, rect.y, rect.x + rect.width,
                      rect.y + rect.height, GL_COLOR_BUFFER_BIT,
                      larger || sameSize ? GL_NEAREST : GL_LINEAR);
  } else {
    glViewport(rect.x, rect.y, rect.width, rect.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    setCulling(0);
    glUseProgram(scaleProgram_);
    glUniform4f(scaleRect_, static_cast<float>(rect.x), static_cast<float>(rect.y),
                static_cast<float>(rect.width), static_cast<float>(rect.height));
    glUniform2f(scaleSize_, static_cast<float>(width_), static_cast<float>(height_));
    glUniform2f(scaleFactor_, static_cast<float>(rect.width) / static_cast<float>(width_),
                static_cast<float>(rect.height) / static_cast<float>(height_));
    glBindVertexArray(emptyVao_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pictureTexture_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glViewport(0, 0, drawableWidth, drawableHeight);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

}  // namespace kovalmi::platform::sdl

// [SECTION] shaders  [SECTION] set-up  [SECTION] frame  [SECTION] models
// [SECTION] text  [SECTION] output
#include "platform/sdl/gl_renderer.h"
#include "platform/sdl/mipmaps.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include <glm/gtc/type_ptr.hpp>

#include "platform/sdl/view_math.h"

namespace kovalmi::platform::sdl {
namespace {

// [SECTION] shaders

// Lighting after the fixed-function model the scenes were made for, per
// vertex: one directional light, white diffuse and specular, ambient 0.33.
// The texture modulates the lit colour and the specular highlight is added
// on top. ALPHA is defined for the variant that cuts out and blends.
constexpr const char* kModelVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in mat4 aModel;  // per instance, locations 4..7
uniform mat4 uViewProjection;
uniform mat4 uFrame;
uniform vec3 uEye;
uniform vec3 uLightDirection;  // the way the light travels, unit
uniform vec4 uDiffuse;
uniform vec4 uAmbient;
uniform vec4 uSpecular;
uniform vec4 uEmissive;
uniform float uPower;
uniform bool uUseVertexColor;
out vec4 vLit;
out vec3 vSpecular;
out vec2 vUv;
const float kAmbientLight = 0.33;
void main() {
  // Two matrix-vector products are cheaper than composing the matrices per vertex.
  vec4 world = aModel * (uFrame * vec4(aPosition, 1.0));
  vec3 n = normalize(mat3(aModel) * (mat3(uFrame) * aNormal));
  vec3 toLight = -uLightDirection;
  float lambert = max(dot(n, toLight), 0.0);
  vec4 diffuse = uUseVertexColor ? aColor : uDiffuse;
  vLit = vec4(min(uEmissive.rgb + kAmbientLight * uAmbient.rgb + diffuse.rgb * lambert, vec3(1.0)),
              diffuse.a);
  vSpecular = vec3(0.0);
  if (uPower > 0.0 && lambert > 0.0) {
    vec3 halfway = normalize(toLight + normalize(uEye - world.xyz));
    vSpecular = uSpecular.rgb * pow(max(dot(n, halfway), 0.0), uPower);
  }
  vUv = aUv;
  gl_Position = uViewProjection * world;
}
)";

constexpr const char* kModelFragmentShader = R"(
in vec4 vLit;
in vec3 vSpecular;
in vec2 vUv;
uniform bool uUseTexture;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 color = vLit;
  if (uUseTexture) color *= texture(uTexture, vUv);
#ifdef ALPHA
  if (color.a <= 0.0) discard;  // fully transparent texels leave no depth behind
#endif
  fragColor = vec4(min(color.rgb + vSpecular, vec3(1.0)), min(color.a, 1.0));
}
)";

// A screen-aligned textured rectangle in pixels, (0, 0) at the top left.
constexpr const char* kTextVertexShader = R"(
uniform vec4 uRect;  // x, y, width, height in pixels
out vec2 vUv;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec2 pixel = uRect.xy + corner * uRect.zw;
  vUv = corner;
  gl_Position = vec4(pixel.x / 320.0 - 1.0, 1.0 - pixel.y / 240.0, 0.0, 1.0);
}
)";

constexpr const char* kTextFragmentShader = R"(
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 texel = texture(uTexture, vUv);
  if (texel.a < 0.5) discard;
  fragColor = vec4(texel.rgb, 1.0);
}
)";

GLuint compileShader(GLenum type, const char* source, const char* prefix, assets::LogSink& log) {
  GLuint shader = glCreateShader(type);
  const char* parts[2] = {prefix, source};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
    log.write(std::string("video: shader does not compile: ") + text + "\n");
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint linkProgram(const char* vertex, const char* fragment, const char* prefix,
                   assets::LogSink& log) {
  GLuint vs = compileShader(GL_VERTEX_SHADER, vertex, prefix, log);
  GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragment, prefix, log);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetProgramInfoLog(program, sizeof text - 1, nullptr, text);
    log.write(std::string("video: shader program does not link: ") + text + "\n");
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Texts are cached per (size, colour, text); rendered strings not drawn for a
// while are dropped once the cache grows past this.
constexpr size_t kTextCacheLimit = 128;
constexpr const char* kVersion = "#version 330 core\n";
constexpr const char* kVersionAlpha = "#version 330 core\n#define ALPHA\n";
constexpr int kOpaqueProgram = 0;
constexpr int kAlphaProgram = 1;
constexpr int kMaxFontSize = 256;

// The screen winding of a closed mesh's outside, or 0 when the mesh is open,
// wound inconsistently or flat. Closed: every edge between two corner
// positions is walked once in each direction. Our world is left-handed, so a
// face whose (B - A) x (C - A) points at the viewer runs clockwise on screen.
GLenum outsideWinding(const assets::Mesh& mesh) {
  if (mesh.indices.empty()) return 0;
  // Corners at exactly the same position are one corner.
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
    const uint32_t c[3] = {ids[mesh.indices[t]], ids[mesh.indices[t + 1]], ids[mesh.indices[t + 2]]};
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) return 0;
    for (int e = 0; e < 3; ++e) {
      if (++edges[static_cast<uint64_t>(c[e]) << 32 | c[(e + 1) % 3]] > 1) return 0;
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
    if (edges.count(reverse) == 0) return 0;
  }
  if (std::fabs(volume) < 1e-9) return 0;
  return volume > 0.0 ? GL_CW : GL_CCW;
}

void setColor(GLint location, const assets::Color4& c) {
  glUniform4f(location, c.r, c.g, c.b, c.a);
}

}  // namespace

// [SECTION] set-up

GlRenderer::GlRenderer(assets::LogSink& log, const std::string& fontFile)
    : log_(log), fontFile_(fontFile) {
  ok_ = buildPrograms() && buildFramebuffer();
  sortKeys_.reserve(1024);
  sorted_.reserve(1024);
  glGenVertexArrays(1, &emptyVao_);
  glGenBuffers(1, &instanceBuffer_);
  instances_.reserve(2048);
  runs_.reserve(256);
  cameras_.reserve(8);
  const CameraPose camera = defaultCamera();
  cameras_.push_back({projectionMatrix() * viewMatrix(camera), camera.position, camera.direction});
}

GlRenderer::~GlRenderer() {
  for (auto& [size, f] : fonts_) TTF_CloseFont(f);
  for (auto& [key, text] : texts_) glDeleteTextures(1, &text.texture);
  for (auto& [key, model] : models_) {
    for (GpuMesh& mesh : model.meshes) {
      glDeleteVertexArrays(1, &mesh.vao);
      glDeleteBuffers(1, &mesh.vertexBuffer);
      glDeleteBuffers(1, &mesh.indexBuffer);
    }
    for (GpuTexture& t : model.textures) glDeleteTextures(1, &t.id);
  }
  glDeleteBuffers(1, &instanceBuffer_);
  glDeleteVertexArrays(1, &emptyVao_);
  for (ModelProgram& p : programs_) glDeleteProgram(p.id);
  glDeleteProgram(textProgram_);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteRenderbuffers(1, &colorBuffer_);
  glDeleteRenderbuffers(1, &depthBuffer_);
}

bool GlRenderer::buildPrograms() {
  const glm::vec3 light = glm::normalize(glm::vec3(1.0f, -1.0f, 1.0f));
  for (int which : {kOpaqueProgram, kAlphaProgram}) {
    ModelProgram& u = programs_[which];
    u.id = linkProgram(kModelVertexShader, kModelFragmentShader,
                       which == kAlphaProgram ? kVersionAlpha : kVersion, log_);
    if (!u.id) return false;
    const GLuint p = u.id;
    u.viewProjection = glGetUniformLocation(p, "uViewProjection");
    u.frame = glGetUniformLocation(p, "uFrame");
    u.eye = glGetUniformLocation(p, "uEye");
    u.lightDirection = glGetUniformLocation(p, "uLightDirection");
    u.diffuse = glGetUniformLocation(p, "uDiffuse");
    u.ambient = glGetUniformLocation(p, "uAmbient");
    u.specular = glGetUniformLocation(p, "uSpecular");
    u.emissive = glGetUniformLocation(p, "uEmissive");
    u.power = glGetUniformLocation(p, "uPower");
    u.useVertexColor = glGetUniformLocation(p, "uUseVertexColor");
    u.useTexture = glGetUniformLocation(p, "uUseTexture");
    u.texture = glGetUniformLocation(p, "uTexture");
    glUseProgram(p);
    glUniform3f(u.lightDirection, light.x, light.y, light.z);
    glUniform1i(u.texture, 0);
  }
  textProgram_ = linkProgram(kTextVertexShader, kTextFragmentShader, kVersion, log_);
  if (!textProgram_) return false;
  textUniforms_.rect = glGetUniformLocation(textProgram_, "uRect");
  textUniforms_.texture = glGetUniformLocation(textProgram_, "uTexture");
  glUseProgram(textProgram_);
  glUniform1i(textUniforms_.texture, 0);
  glUseProgram(0);
  return true;
}

bool GlRenderer::buildFramebuffer() {
  glGenRenderbuffers(1, &colorBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kScreenWidth, kScreenHeight);
  glGenRenderbuffers(1, &depthBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kScreenWidth, kScreenHeight);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depthBuffer_);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!complete) log_.write("video: the 640 x 480 framebuffer cannot be made\n");
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return complete;
}

// [SECTION] frame

void GlRenderer::beginFrame() {
  runs_.clear();
  instances_.clear();
  textDraws_.clear();
  const CameraState current = cameras_.back();
  cameras_.clear();
  cameras_.push_back(current);
  cameraUsed_ = false;
  ++frameNumber_;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  pending_ = true;
}

void GlRenderer::setCamera(float x, float y, float z, float vertical, float horizontal,
                           float twist) {
  const CameraPose pose = cameraFromAngles(x, y, z, vertical, horizontal, twist);
  const CameraState state{projectionMatrix() * viewMatrix(pose), pose.position, pose.direction};
  // Draws already recorded keep the camera they were made under.
  if (cameraUsed_) {
    cameras_.push_back(state);
    cameraUsed_ = false;
  } else {
    cameras_.back() = state;
  }
}

void GlRenderer::setDefaultCamera() {
  const CameraPose pose = defaultCamera();
  const CameraState state{projectionMatrix() * viewMatrix(pose), pose.position, pose.direction};
  if (cameraUsed_) {
    cameras_.push_back(state);
    cameraUsed_ = false;
  } else {
    cameras_.back() = state;
  }
}

void GlRenderer::drawModel(const std::shared_ptr<const assets::ModelData>& model, int frame,
                           const float position[3], const float rotation[3]) {
  if (!model) return;
  if (frame >= static_cast<int>(model->frames.size())) return;
  const GpuModel* gpu = upload(model);
  const int camera = static_cast<int>(cameras_.size()) - 1;
  cameraUsed_ = true;
  pending_ = true;
  if (frame < 0) frame = -1;
  const uint32_t instance = static_cast<uint32_t>(instances_.size());
  instances_.push_back(modelMatrix(position, rotation));
  if (!runs_.empty()) {
    Run& last = runs_.back();
    if (last.model == gpu && last.frame == frame && last.camera == camera &&
        last.firstInstance + last.instanceCount == instance) {
      ++last.instanceCount;
      return;
    }
  }
  runs_.push_back({gpu, frame, camera, instance, 1});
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
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, kScreenWidth, kScreenHeight);

  if (!runs_.empty()) {
    for (const Run& run : runs_) sortFrontToBack(run);
    const size_t bytes = instances_.size() * sizeof(glm::mat4);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    if (bytes > instanceBufferBytes_) {
      instanceBufferBytes_ = std::max(bytes, instanceBufferBytes_ * 2);
      glBufferData(GL_ARRAY_BUFFER, instanceBufferBytes_, nullptr, GL_STREAM_DRAW);
    } else {
      // Orphan the old storage so the driver need not wait for last frame's draws.
      glBufferData(GL_ARRAY_BUFFER, instanceBufferBytes_, nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instances_.data());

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
    const auto drawnFirst = [](const Run& run) { return run.model->opaque && run.instanceCount > 1; };
    for (const Run& run : runs_)
      if (drawnFirst(run)) drawRun(run);
    for (const Run& run : runs_)
      if (!drawnFirst(run)) drawRun(run);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    setCulling(0);
  }
  runs_.clear();
  instances_.clear();
  const CameraState current = cameras_.back();
  cameras_.clear();
  cameras_.push_back(current);
  cameraUsed_ = false;

  drawTexts();
  textDraws_.clear();
  // Drop rendered strings that were not drawn this frame once there are too many.
  if (texts_.size() > kTextCacheLimit) {
    for (auto it = texts_.begin(); it != texts_.end();) {
      if (it->second.lastUsed != frameNumber_) {
        glDeleteTextures(1, &it->second.texture);
        it = texts_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// [SECTION] models

// Opaque duplicates drawn nearest first, so the depth test rejects the
// hidden parts of the ones behind before they are shaded.
void GlRenderer::sortFrontToBack(const Run& run) {
  if (run.instanceCount < 2 || !run.model->opaque) return;
  const CameraState& camera = cameras_[static_cast<size_t>(run.camera)];
  sortKeys_.clear();
  for (uint32_t i = 0; i < run.instanceCount; ++i) {
    const glm::mat4& m = instances_[run.firstInstance + i];
    sortKeys_.emplace_back(glm::dot(glm::vec3(m[3]) - camera.eye, camera.forward), i);
  }
  std::stable_sort(sortKeys_.begin(), sortKeys_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted_.clear();
  for (const auto& key : sortKeys_) sorted_.push_back(instances_[run.firstInstance + key.second]);
  std::copy(sorted_.begin(), sorted_.end(), instances_.begin() + run.firstInstance);
}

GlRenderer::ModelProgram& GlRenderer::useProgram(int which) {
  ModelProgram& p = programs_[which];
  if (currentProgram_ != which) {
    glUseProgram(p.id);
    if (which == kAlphaProgram) {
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
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  const size_t base = static_cast<size_t>(run.firstInstance) * sizeof(glm::mat4);
  for (int column = 0; column < 4; ++column) {
    glVertexAttribPointer(4 + column, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                          reinterpret_cast<const void*>(base + column * sizeof(glm::vec4)));
  }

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
    ModelProgram& p = useProgram(alpha ? kAlphaProgram : kOpaqueProgram);
    // Back faces of something see-through show through its front.
    setCulling(alpha ? 0 : winding);
    if (p.camera != run.camera) {
      const CameraState& camera = cameras_[static_cast<size_t>(run.camera)];
      glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(camera.viewProjection));
      glUniform3f(p.eye, camera.eye.x, camera.eye.y, camera.eye.z);
      p.camera = run.camera;
    }
    if (p.frameSet != &frame) {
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
  const glm::mat4 toModel = glm::make_mat4(frame.toModel);
  const glm::mat3 linear(toModel);
  const float det = glm::determinant(linear);
  if (!(std::fabs(det) > 1e-12f)) return 0;
  const float scale = std::max({glm::length(linear[0]), glm::length(linear[1]),
                                glm::length(linear[2])});
  const float radius = mesh.radius * scale;
  const glm::vec4 centre = toModel * glm::vec4(mesh.center, 1.0f);
  const CameraState& camera = cameras_[static_cast<size_t>(run.camera)];
  const float margin = radius * 1.01f + 1.0f;
  for (uint32_t i = 0; i < run.instanceCount; ++i) {
    const glm::vec3 c(instances_[run.firstInstance + i] * centre);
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

const GlRenderer::GpuModel* GlRenderer::upload(
    const std::shared_ptr<const assets::ModelData>& model) {
  auto found = models_.find(model.get());
  if (found != models_.end()) return &found->second;

  GpuModel& gpu = models_[model.get()];
  gpu.data = model;
  for (const assets::Texture& texture : model->textures) {
    const bool usable = !texture.isBump && texture.image.width > 0 && texture.image.height > 0 &&
                        texture.image.rgba.size() >= static_cast<size_t>(texture.image.width) *
                                                         static_cast<size_t>(texture.image.height) * 4;
    gpu.textures.push_back(usable ? uploadTexture(texture.image) : GpuTexture{});
  }
  for (const assets::Material& m : model->materials) {
    const bool textured = m.texture >= 0 && static_cast<size_t>(m.texture) < gpu.textures.size() &&
                          gpu.textures[static_cast<size_t>(m.texture)].id;
    if (m.diffuse.a < 1.0f ||
        (textured && gpu.textures[static_cast<size_t>(m.texture)].alpha != Alpha::Opaque)) {
      gpu.opaque = false;
    }
  }
  for (const assets::Mesh& mesh : model->meshes) {
    GpuMesh out;
    // Indices and parts are checked once here, so no draw can read outside a buffer.
    bool valid = !mesh.vertices.empty() && mesh.indices.size() % 3 == 0;
    for (uint32_t index : mesh.indices) valid = valid && index < mesh.vertices.size();
    for (const assets::MeshPart& part : mesh.parts) {
      valid = valid && static_cast<uint64_t>(part.firstIndex) + part.indexCount <= mesh.indices.size();
    }
    if (!valid) {
      if (!mesh.indices.empty()) log_.write("video: a model mesh with indices out of range is not drawn\n");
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
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    for (int column = 0; column < 4; ++column) {
      glEnableVertexAttribArray(4 + column);
      glVertexAttribDivisor(4 + column, 1);
    }
    glBindVertexArray(0);
    out.drawable = true;
    out.outsideWinding = outsideWinding(mesh);
    glm::vec3 low(mesh.vertices[0].position[0], mesh.vertices[0].position[1],
                  mesh.vertices[0].position[2]);
    glm::vec3 high = low;
    for (const assets::MeshVertex& v : mesh.vertices) {
      const glm::vec3 p(v.position[0], v.position[1], v.position[2]);
      low = glm::min(low, p);
      high = glm::max(high, p);
    }
    out.center = (low + high) * 0.5f;
    for (const assets::MeshVertex& v : mesh.vertices) {
      const glm::vec3 p(v.position[0], v.position[1], v.position[2]);
      out.radius = std::max(out.radius, glm::distance(p, out.center));
    }
    gpu.meshes.push_back(out);
  }
  return &gpu;
}

GlRenderer::GpuTexture GlRenderer::uploadTexture(const assets::Image& image) {
  GpuTexture texture;
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t a = image.rgba[i * 4 + 3];
    if (a == 0) {
      if (texture.alpha == Alpha::Opaque) texture.alpha = Alpha::Cutout;
    } else if (a != 255) {
      texture.alpha = Alpha::Blend;
      break;
    }
  }
  glGenTextures(1, &texture.id);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows top first, so v = 0 is the image's top row.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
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

// [SECTION] text

void GlRenderer::drawText(int x, int y, std::string_view utf8, uint32_t rgb, int fontSize) {
  const TextImage* image = textImage(utf8, rgb, fontSize);
  if (!image) return;
  textDraws_.push_back({image, x, y});
  pending_ = true;
}

TTF_Font* GlRenderer::font(int size) {
  auto found = fonts_.find(size);
  if (found != fonts_.end()) return found->second;
  TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), size);
  if (!f) log_.write(std::string("text: cannot open the font at size ") + std::to_string(size) +
                     ": " + TTF_GetError() + "\n");
  fonts_[size] = f;  // a failure is remembered too, and logged once
  return f;
}

const GlRenderer::TextImage* GlRenderer::textImage(std::string_view utf8, uint32_t rgb,
                                                   int fontSize) {
  if (fontFile_.empty() || utf8.empty() || fontSize < 1 || fontSize > kMaxFontSize) return nullptr;
  std::string key = std::to_string(fontSize) + ':' + std::to_string(rgb & 0xFFFFFFu) + ':';
  key.append(utf8);
  auto found = texts_.find(key);
  if (found != texts_.end()) {
    found->second.lastUsed = frameNumber_;
    return &found->second;
  }
  TTF_Font* f = font(fontSize);
  if (!f) return nullptr;
  const std::string text(utf8);
  const SDL_Color color{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                        static_cast<Uint8>(rgb), 255};
  // Solid: one colour, no anti-aliasing.
  SDL_Surface* rendered = TTF_RenderUTF8_Solid(f, text.c_str(), color);
  if (!rendered) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(rendered);
  if (!rgba) return nullptr;
  TextImage image;
  image.width = rgba->w;
  image.height = rgba->h;
  image.lastUsed = frameNumber_;
  glGenTextures(1, &image.texture);
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
  SDL_LockSurface(rgba);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba->pixels);
  SDL_UnlockSurface(rgba);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  SDL_FreeSurface(rgba);
  return &texts_.emplace(std::move(key), image).first->second;
}

void GlRenderer::drawTexts() {
  if (textDraws_.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glUseProgram(textProgram_);
  glBindVertexArray(emptyVao_);
  glActiveTexture(GL_TEXTURE0);
  for (const TextDraw& draw : textDraws_) {
    glUniform4f(textUniforms_.rect, static_cast<float>(draw.x), static_cast<float>(draw.y),
                static_cast<float>(draw.image->width), static_cast<float>(draw.image->height));
    glBindTexture(GL_TEXTURE_2D, draw.image->texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  glBindVertexArray(0);
}

// [SECTION] output

bool GlRenderer::readPixels(assets::Image& out) {
  flush();
  out.width = kScreenWidth;
  out.height = kScreenHeight;
  out.rgba.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // OpenGL reads bottom row first.
  const size_t rowBytes = static_cast<size_t>(kScreenWidth) * 4;
  std::vector<uint8_t> row(rowBytes);
  for (int top = 0, bottom = kScreenHeight - 1; top < bottom; ++top, --bottom) {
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

void GlRenderer::blitToWindow(int drawableWidth, int drawableHeight) {
  flush();
  // The largest 4:3 rectangle that fits, centred.
  int width = drawableWidth, height = drawableWidth * kScreenHeight / kScreenWidth;
  if (height > drawableHeight) {
    height = drawableHeight;
    width = drawableHeight * kScreenWidth / kScreenHeight;
  }
  const int x = (drawableWidth - width) / 2, y = (drawableHeight - height) / 2;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  const bool sameSize = width == kScreenWidth && height == kScreenHeight;
  glBlitFramebuffer(0, 0, kScreenWidth, kScreenHeight, x, y, x + width, y + height,
                    GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

}  // namespace kovalmi::platform::sdl

// The OpenGL 3.3 renderer. The models are drawn into our own framebuffer, by
// default 640 x 480; an anti-aliasing pass (FXAA) turns that into the
// picture, and the HUD's texts are drawn over it. The window shows the
// picture, scaled when it is not drawn at the window's own size; screenshots
// read it back: both show the same anti-aliased image. In a window the
// picture may be drawn at a larger 4:3 size (setPictureSize): the same scene
// and texts, in finer pixels.
//
// Draw calls are collected during the frame (gl_batches.h) and carried out at
// endFrame or when the picture is read; text (text_cache.h) is drawn after
// all models. The shaders are in gl_shaders.h, what is learnt about a mesh
// before it is uploaded in mesh_analysis.h.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/log.h"
#include "platform/backends.h"
#include "platform/sdl/gl_batches.h"
#include "platform/sdl/gl_shaders.h"
#include "platform/sdl/mesh_analysis.h"
#include "platform/sdl/text_cache.h"

namespace kovalmi::platform::sdl {

struct GpuMesh {
  GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0;
  bool drawable = false;  // false for a mesh whose indices or parts are out of range
  // A closed, consistently wound mesh needs none of its back faces when
  // seen from outside: the screen winding of its outside (GL_CW or GL_CCW),
  // or 0 for a mesh that must be drawn two-sided.
  GLenum outsideWinding = 0;
  glm::vec3 center{0.0f};  // bounding sphere in model space
  float radius = 0.0f;
};
struct GpuTexture {
  GLuint id = 0;  // 0 = none
  Alpha alpha = Alpha::Opaque;
};
struct GpuModel {
  std::shared_ptr<const assets::ModelData> data;  // keeps the cache key alive
  std::vector<GpuMesh> meshes;
  std::vector<GpuTexture> textures;  // per ModelData texture
  bool opaque = true;                // no material or texture needs blending or cut-outs
  bool translucent = false;          // some part is blended: drawn again in the last pass
  int turnOrder = 0;                 // see turnSymmetry: copies may be drawn turned
  bool bakedFrame = false;           // one frame: its transform goes into the instance matrices
};

class GlRenderer final : public Renderer {
 public:
  // Needs a current OpenGL 3.3 core context. `fontFile` "" = no text.
  GlRenderer(assets::LogSink& log, const std::string& fontFile);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  bool ok() const { return ok_; }

  void beginFrame() override;
  void setCamera(float x, float y, float z, float vertical, float horizontal, float twist) override;
  void setDefaultCamera() override;
  void drawModel(const std::shared_ptr<const assets::ModelData>& model, int frame,
                 const float position[3], const float rotation[3], int copy) override;
  void drawText(int x, int y, std::string_view utf8, uint32_t rgb, int fontSize) override;
  void submit() override;
  void endFrame() override;
  bool readPixels(assets::Image& out) override;

  // Carries out the frame's draws and waits until the picture is complete.
  void finishFrame();
  // Shows the picture in the current default framebuffer of the given size,
  // scaled to fit with its 4:3 shape kept (pixel for pixel when it was drawn
  // at that size, else whole pixels blown up, sharp); the rest is black.
  void blitToWindow(int drawableWidth, int drawableHeight);
  // The size of the pictures drawn from the next beginFrame on (at least
  // 640 x 480; a size the device cannot draw at is refused once, with a log
  // line, and 640 x 480 drawn instead).
  void setPictureSize(int width, int height);
  int pictureWidth() const { return width_; }
  int pictureHeight() const { return height_; }

 private:
  bool buildFramebuffer();
  void releaseFramebuffer();
  void resize();
  // The anti-aliasing pass from the scene into the picture (once a frame, and
  // again when models are drawn after it).
  void smoothPicture();
  const GpuModel* upload(const std::shared_ptr<const assets::ModelData>& model);
  GpuTexture uploadTexture(const assets::Image& image);
  ModelProgram& useProgram(int which);
  void flush();
  void drawRun(const Run& run);
  void drawMesh(const GpuModel& model, const assets::Frame& frame, const Run& run);
  GLenum cullWinding(const GpuMesh& mesh, const assets::Frame& frame, const Run& run) const;
  void setCulling(GLenum frontWinding);

  assets::LogSink& log_;
  bool ok_ = false;

  int width_ = kScreenWidth, height_ = kScreenHeight;              // the picture's size
  int wantedWidth_ = kScreenWidth, wantedHeight_ = kScreenHeight;  // from the next frame
  int refusedWidth_ = 0, refusedHeight_ = 0;  // a size the framebuffer could not have
  GLuint framebuffer_ = 0, sceneTexture_ = 0, depthBuffer_ = 0;  // the models
  GLuint pictureFramebuffer_ = 0, pictureTexture_ = 0;           // what is shown
  GLuint smoothProgram_ = 0, scaleProgram_ = 0, emptyVao_ = 0;
  GLint scaleRect_ = -1, scaleSize_ = -1, scaleFactor_ = -1;  // uniforms of scaleProgram_
  bool smoothed_ = false;  // the picture holds the scene as drawn so far
  // No camera has been set since the renderer was made: a frame that draws
  // a model then is not made into a picture (see setCamera).
  bool cameraSet_ = false;
  bool withoutCamera_ = false;    // this frame drew a model before any camera was set
  bool translucentPass_ = false;  // drawing only the blended parts, after all solid ones
  ModelProgram programs_[4];      // opaque, alpha; the same with the frame baked in
  int currentProgram_ = -1;
  GLenum currentCulling_ = 0;

  std::unordered_map<const assets::ModelData*, GpuModel> models_;
  DrawBatches batches_;
  TextCache texts_;
  bool pending_ = false;  // draws recorded but not yet carried out
};

}  // namespace kovalmi::platform::sdl

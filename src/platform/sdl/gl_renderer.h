// The OpenGL 3.3 renderer. Everything is drawn into our own 640 x 480
// framebuffer: the window shows it scaled, screenshots read it back.
//
// Draw calls are collected during the frame and carried out at endFrame (or
// when the picture is read): consecutive draws of the same model data and
// frame under the same camera become one instanced draw, which is what keeps
// a thousand coin duplicates cheap. Text is drawn after all models.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "assets/log.h"
#include "platform/backends.h"

typedef struct _TTF_Font TTF_Font;

namespace kovalmi::platform::sdl {

class GlRenderer final : public Renderer {
 public:
  // Needs a current OpenGL 3.3 core context. `fontFile` "" = no text.
  GlRenderer(assets::LogSink& log, const std::string& fontFile);
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  bool ok() const { return ok_; }

  void beginFrame() override;
  void setCamera(float x, float y, float z, float vertical, float horizontal,
                 float twist) override;
  void setDefaultCamera() override;
  void drawModel(const std::shared_ptr<const assets::ModelData>& model, int frame,
                 const float position[3], const float rotation[3]) override;
  void drawText(int x, int y, std::string_view utf8, uint32_t rgb, int fontSize) override;
  void submit() override;
  void endFrame() override;
  bool readPixels(assets::Image& out) override;

  // Carries out the frame's draws and waits until the picture is complete.
  void finishFrame();
  // Shows the picture in the current default framebuffer of the given size,
  // scaled to fit with its 4:3 shape kept; the rest is black.
  void blitToWindow(int drawableWidth, int drawableHeight);

 private:
  struct GpuMesh {
    GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0;
    bool drawable = false;  // false for a mesh whose indices or parts are out of range
    // A closed, consistently wound mesh needs none of its back faces when
    // seen from outside: the screen winding of its outside (GL_CW or
    // GL_CCW), or 0 for a mesh that must be drawn two-sided.
    GLenum outsideWinding = 0;
    glm::vec3 center{0.0f};  // bounding sphere in model space
    float radius = 0.0f;
  };
  enum class Alpha { Opaque, Cutout, Blend };  // of a texture or a material
  struct GpuTexture {
    GLuint id = 0;  // 0 = none
    Alpha alpha = Alpha::Opaque;
  };
  struct GpuModel {
    std::shared_ptr<const assets::ModelData> data;  // keeps the cache key alive
    std::vector<GpuMesh> meshes;
    std::vector<GpuTexture> textures;  // per ModelData texture
    bool opaque = true;                // no material or texture needs blending or cut-outs
  };
  // The lit, textured model shader, without (0) and with (1) alpha handling:
  // the opaque one lets the rasterizer reject hidden pixels before shading.
  struct ModelProgram {
    GLuint id = 0;
    GLint viewProjection = -1, frame = -1, eye = -1, lightDirection = -1, diffuse = -1,
          ambient = -1, specular = -1, emissive = -1, power = -1, useVertexColor = -1,
          useTexture = -1, texture = -1;
    int camera = -1;                        // camera whose uniforms are set
    const assets::Frame* frameSet = nullptr;  // frame whose transform is set
  };
  struct Run {  // consecutive draws of one model and frame under one camera
    const GpuModel* model;
    int frame;
    int camera;
    uint32_t firstInstance;
    uint32_t instanceCount;
  };
  struct CameraState {
    glm::mat4 viewProjection;
    glm::vec3 eye;
    glm::vec3 forward;
  };
  struct TextImage {
    GLuint texture = 0;
    int width = 0, height = 0;
    uint64_t lastUsed = 0;
  };
  struct TextDraw {
    const TextImage* image;
    int x, y;
  };

  bool buildPrograms();
  bool buildFramebuffer();
  const GpuModel* upload(const std::shared_ptr<const assets::ModelData>& model);
  GpuTexture uploadTexture(const assets::Image& image);
  void sortFrontToBack(const Run& run);
  ModelProgram& useProgram(int which);
  void flush();
  void drawRun(const Run& run);
  void drawMesh(const GpuModel& model, const assets::Frame& frame, const Run& run);
  GLenum cullWinding(const GpuMesh& mesh, const assets::Frame& frame, const Run& run) const;
  void setCulling(GLenum frontWinding);
  const TextImage* textImage(std::string_view utf8, uint32_t rgb, int fontSize);
  TTF_Font* font(int size);
  void drawTexts();

  assets::LogSink& log_;
  bool ok_ = false;
  std::string fontFile_;
  std::map<int, TTF_Font*> fonts_;

  GLuint framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
  ModelProgram programs_[2];
  int currentProgram_ = -1;
  GLenum currentCulling_ = 0;
  GLuint textProgram_ = 0, emptyVao_ = 0, instanceBuffer_ = 0;
  size_t instanceBufferBytes_ = 0;
  struct {
    GLint rect, texture;
  } textUniforms_{};

  std::unordered_map<const assets::ModelData*, GpuModel> models_;
  std::vector<CameraState> cameras_;  // cameras used this frame; back() is the current one
  bool cameraUsed_ = false;           // the current camera has draws recorded under it
  std::vector<glm::mat4> instances_;
  std::vector<std::pair<float, uint32_t>> sortKeys_;  // scratch of sortFrontToBack
  std::vector<glm::mat4> sorted_;                     // scratch of sortFrontToBack
  std::vector<Run> runs_;
  std::map<std::string, TextImage> texts_;
  std::vector<TextDraw> textDraws_;
  uint64_t frameNumber_ = 0;
  bool pending_ = false;  // draws recorded but not yet carried out
};

}  // namespace kovalmi::platform::sdl

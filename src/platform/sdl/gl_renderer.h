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
  void endFrame() override;
  bool readPixels(assets::Image& out) override;

  // Shows the picture in the current default framebuffer of the given size,
  // scaled to fit with its 4:3 shape kept; the rest is black.
  void blitToWindow(int drawableWidth, int drawableHeight);

 private:
  struct GpuMesh {
    GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0;
    bool drawable = false;  // false for a mesh whose indices or parts are out of range
  };
  struct GpuModel {
    std::shared_ptr<const assets::ModelData> data;  // keeps the cache key alive
    std::vector<GpuMesh> meshes;
    std::vector<GLuint> textures;  // per ModelData texture, 0 = none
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
  GLuint uploadTexture(const assets::Image& image);
  void flush();
  void drawRun(const Run& run);
  void drawMesh(const GpuModel& model, const assets::Frame& frame, const Run& run);
  const TextImage* textImage(std::string_view utf8, uint32_t rgb, int fontSize);
  TTF_Font* font(int size);
  void drawTexts();

  assets::LogSink& log_;
  bool ok_ = false;
  std::string fontFile_;
  std::map<int, TTF_Font*> fonts_;

  GLuint framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0;
  GLuint modelProgram_ = 0, textProgram_ = 0, emptyVao_ = 0, instanceBuffer_ = 0;
  size_t instanceBufferBytes_ = 0;
  struct {
    GLint viewProjection, frame, eye, lightDirection, diffuse, ambient, specular, emissive, power,
        useVertexColor, useTexture, texture;
  } modelUniforms_{};
  struct {
    GLint rect, texture;
  } textUniforms_{};

  std::unordered_map<const assets::ModelData*, GpuModel> models_;
  std::vector<CameraState> cameras_;  // cameras used this frame; back() is the current one
  bool cameraUsed_ = false;           // the current camera has draws recorded under it
  std::vector<glm::mat4> instances_;
  std::vector<Run> runs_;
  std::map<std::string, TextImage> texts_;
  std::vector<TextDraw> textDraws_;
  uint64_t frameNumber_ = 0;
  bool pending_ = false;  // draws recorded but not yet carried out
};

}  // namespace kovalmi::platform::sdl

// The renderer's shader programs: the lit, textured model shader (an opaque
// and an alpha variant), the anti-aliasing pass, the screen-aligned text
// rectangle and the picture's scaling into the window.
#pragma once

#include <epoxy/gl.h>

#include "assets/log.h"
#include "assets/model_data.h"
#include "platform/sdl/gl_profile.h"  // kGlslVersion

namespace kovalmi::platform::sdl {

// The model shader's uniforms, and which camera and frame transform are set
// in it (so a run of draws under one camera sets them once).
struct ModelProgram {
  GLuint id = 0;
  GLint viewProjection = -1, frame = -1, eye = -1, lightDirection = -1, diffuse = -1, ambient = -1,
        specular = -1, emissive = -1, power = -1, useVertexColor = -1, useTexture = -1,
        texture = -1;
  int camera = -1;                          // camera whose uniforms are set
  const assets::Frame* frameSet = nullptr;  // frame whose transform is set
};

// Compiles and links the model shader, without (`alpha` false) or with alpha
// handling: the opaque one lets the rasterizer reject hidden pixels before
// shading. With `bakedFrame` the instance matrices already hold the frame
// transform (models of one frame, such as the coins): a matrix product less
// per vertex. The fixed light is set in it. id 0 (and a log line) on failure.
ModelProgram buildModelProgram(bool alpha, bool bakedFrame, assets::LogSink& log);

// The text program for a picture of width x height pixels: uniforms uRect
// (x, y, width, height in pixels from the top left) and uTexture. 0 (and a
// log line) on failure.
GLuint buildTextProgram(int width, int height, assets::LogSink& log);

// The anti-aliasing pass for a scene of width x height: drawn as one
// triangle covering the picture, it reads the scene from texture unit 0 and
// smooths its edges (FXAA: where the luminance of the four diagonal
// neighbours differs, the pixel is blended along the edge's direction). 0
// (and a log line) on failure.
GLuint buildSmoothProgram(int width, int height, assets::LogSink& log);

// The picture scaled into the window (sharp bilinear), drawn as one triangle
// over the viewport: uniforms uRect (the picture's place in the window's
// pixels, x, y from the bottom left, width, height), uSize (the picture's
// size), uScale (window pixels per picture pixel) and the picture on texture
// unit 0. 0 (and a log line) on failure.
GLuint buildScaleProgram(assets::LogSink& log);

// Compiles and links a program from vertex and fragment sources, each
// preceded by `prefix` (the version line and defines). 0 on failure, with
// the compiler's message in the log.
GLuint linkProgram(const char* vertex, const char* fragment, const char* prefix,
                   assets::LogSink& log);

}  // namespace kovalmi::platform::sdl

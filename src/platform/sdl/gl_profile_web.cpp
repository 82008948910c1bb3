// The browser: an OpenGL ES 3.0 context, which Emscripten makes a WebGL 2
// context of; its functions are the GLES3 header's (the stand-in for
// <epoxy/gl.h> in src/platform/web/include). Every call the renderer makes
// is in OpenGL ES 3.0.
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/sdl/gl_profile.h"

namespace kovalmi::platform::sdl {

const char* const kGlContextName = "OpenGL ES 3.0 (WebGL 2)";
// highp everywhere: the picture must match the desktop one.
const char* const kGlslVersion = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

void requestGlContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
}

bool glContextIsEnough() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return version && std::strncmp(version, "OpenGL ES 3", 11) == 0;
}

}  // namespace kovalmi::platform::sdl

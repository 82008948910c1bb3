// Desktop OpenGL: a 3.3 core context, its functions through libepoxy.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/sdl/gl_profile.h"

namespace kovalmi::platform::sdl {

const char* const kGlContextName = "OpenGL 3.3";
const char* const kGlslVersion = "#version 330 core\n";

void requestGlContext() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
}

bool glContextIsEnough() { return epoxy_gl_version() >= 33; }

}  // namespace kovalmi::platform::sdl

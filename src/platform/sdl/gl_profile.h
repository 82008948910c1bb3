// Which OpenGL the renderer runs on, one implementation per system picked by
// CMake: desktop OpenGL 3.3 core through libepoxy (gl_profile_desktop.cpp),
// or OpenGL ES 3.0, which is WebGL 2 in the browser (gl_profile_web.cpp). The
// shaders are written in the common part of GLSL 3.30 and GLSL ES 3.00; only
// their first lines differ.
#pragma once

namespace kovalmi::platform::sdl {

// Asks SDL for the context (before SDL_GL_CreateContext).
void requestGlContext();

// Whether the current context has everything the renderer calls.
bool glContextIsEnough();

// What requestGlContext asks for, for messages ("OpenGL 3.3").
extern const char* const kGlContextName;

// The first lines of every shader: the version line and, for GLSL ES, the
// default precisions.
extern const char* const kGlslVersion;

}  // namespace kovalmi::platform::sdl

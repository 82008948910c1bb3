// The browser build's stand-in for libepoxy's header: there the OpenGL calls
// are OpenGL ES 3.0's, declared by the GLES3 header and bound by Emscripten
// to WebGL 2. Only the web build has this folder on its include path.
#pragma once

#include <GLES3/gl3.h>

// Desktop OpenGL's double-precision form, which OpenGL ES has only as float.
inline void glClearDepth(double depth) { glClearDepthf(static_cast<GLfloat>(depth)); }

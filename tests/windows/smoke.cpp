// Smoke test of the cross-built Windows libraries, run under Wine: opens a
// 640 x 480 window with an OpenGL 3.3 core context (SDL2 + epoxy), draws a
// triangle and a line of Japanese text rendered by SDL2_ttf as a texture,
// reads the picture back and writes it as a BMP. It also opens SDL2_mixer's
// audio (a missing device is reported, not fatal) and names the libpng and
// libvorbis it was linked with, so every library the game needs is exercised.
//
//   smoke.exe OUT.bmp FONT.ttf
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <epoxy/gl.h>
#include <png.h>
#include <vorbis/codec.h>

#include <cstdio>
#include <vector>

namespace {

// The window, the viewport, the text's placement and the buffer read back all use this one size,
// so the picture covers the whole window.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Returns 1 so that main can report a failed step and end in a single statement.
int fail(const char* what, const char* why) {
  std::fprintf(stderr, "smoke: %s: %s\n", what, why);
  return 1;
}

// A shader that doesn't compile has its log printed but is still returned; linking then fails, and
// main ends at its link check.
GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "smoke: shader: %s\n", log);
  }
  return shader;
}

// The #version line has to come first, so the text starts right after the opening bracket.
// Locations 0, 1 and 2 must match the attribute numbers main sets up.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec3 colour;
out vec2 vUv;
out vec3 vColour;
void main() {
  vUv = uv;
  vColour = colour;
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Texels with alpha are the text; the rest shows the vertex colour.
constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec3 vColour;
uniform sampler2D text;
uniform int textured;
out vec4 colour;
void main() {
  if (textured == 1) colour = texture(text, vUv);
  else colour = vec4(vColour, 1.0);
}
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage", "smoke OUT.bmp FONT.ttf");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return fail("SDL_Init", SDL_GetError());
  SDL_version linked;
  SDL_GetVersion(&linked);
  std::printf("SDL %d.%d.%d, video driver %s\n", linked.major, linked.minor, linked.patch,
              SDL_GetCurrentVideoDriver());
  std::printf("libpng %s, %s\n", png_get_libpng_ver(nullptr), vorbis_version_string());

  // Failing to open the mixer only prints a line, so the graphics part still runs on a machine
  // where the mixer finds no device.
  if (Mix_OpenAudio(48000, AUDIO_S16SYS, 2, 1024) == 0) {
    std::printf("audio: %s\n", SDL_GetCurrentAudioDriver());
    Mix_CloseAudio();
  } else {
    std::printf("audio: none (%s)\n", Mix_GetError());
  }

  // These must be set before the window is created, since SDL reads them when it creates the
  // window and its context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("Kovalmi smoke", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kWidth, kHeight, SDL_WINDOW_OPENGL);
  if (!window) return fail("SDL_CreateWindow", SDL_GetError());
  // Creating the context also makes it current, which every GL call below depends on, the version
  // query included.
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return fail("SDL_GL_CreateContext", SDL_GetError());
  std::printf("GL_VERSION %s\nGL_RENDERER %s\n",
              reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  if (TTF_Init() != 0) return fail("TTF_Init", TTF_GetError());
  TTF_Font* font = TTF_OpenFont(argv[2], 32);
  if (!font) return fail("TTF_OpenFont", TTF_GetError());
  const SDL_Color white = {255, 255, 255, 255};
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, "コイン落とし　ハイスコア 12345 枚", white);
  if (!rendered) return fail("TTF_RenderUTF8_Blended", TTF_GetError());
  // On a little-endian machine this format lies in memory as the bytes R, G, B, A, the order that
  // GL_RGBA with GL_UNSIGNED_BYTE reads below.
  SDL_Surface* text = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(rendered);
  std::printf("text %d x %d\n", text->w, text->h);

  GLuint program = glCreateProgram();
  glAttachShader(program, compile(GL_VERTEX_SHADER, kVertex));
  glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragment));
  glLinkProgram(program);
  GLint linkedOk = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linkedOk);
  // This also catches a shader that failed to compile, since a program can't link with one.
  if (!linkedOk) return fail("glLinkProgram", "not linked");

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // GL counts the row length in pixels and SDL the pitch in bytes, four to a pixel. A surface 500
  // pixels wide with a pitch of 2048 needs 512 here, or each row would start too early and the
  // text would slant.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, text->pitch / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, text->w, text->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               text->pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The default minifying filter wants mipmaps, and only level 0 is uploaded, so without this the
  // texture would be incomplete and the text wouldn't show.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // A triangle, then the text one texel to a pixel near the top.
  const float x0 = -1.0f + 2.0f * 20 / kWidth, x1 = x0 + 2.0f * text->w / kWidth;
  // Pixels become clip coordinates, where 2.0 spans the window: 20 pixels below the top is 1 -
  // 40/480, about 0.917, and text 48 pixels high ends 0.2 lower. The leading 2.0f keeps the
  // divisions in floating point.
  const float y1 = 1.0f - 2.0f * 20 / kHeight, y0 = y1 - 2.0f * text->h / kHeight;
  struct Vertex {
    float x, y, u, v, r, g, b;
  };
  // The first three vertices are the coloured triangle, the other six the two halves of the text's
  // rectangle. The surface's top row is uploaded first and so sits at v = 0, which is why the
  // upper edge y1 has v 0 and the lower edge y0 has v 1.
  const Vertex vertices[] = {
      {-0.6f, -0.8f, 0, 0, 1, 0, 0}, {0.6f, -0.8f, 0, 0, 0, 1, 0}, {0, 0.5f, 0, 0, 0, 0, 1},
      {x0, y0, 0, 1, 0, 0, 0},       {x1, y0, 1, 1, 0, 0, 0},      {x1, y1, 1, 0, 0, 0, 0},
      {x0, y0, 0, 1, 0, 0, 0},       {x1, y1, 1, 0, 0, 0, 0},      {x0, y1, 0, 0, 0, 0, 0},
  };
  // A core context has no default vertex array, so one must be bound before the attribute pointers
  // are set.
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  const GLsizei stride = sizeof(Vertex);
  // The pointer arguments are byte offsets into the bound buffer: position at 0, uv at 8, colour
  // at 16, with 28 bytes from one Vertex to the next. Changing Vertex means changing these too.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(2 * sizeof(float)));
  glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(4 * sizeof(float)));
  for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);

  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.1f, 0.15f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Blending lets the background show through the text's transparent texels; the triangle has
  // alpha 1 and is drawn unchanged.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program);
  // Uniforms go to the program in use, so glUseProgram comes first. Unit 0 is the active unit by
  // default, where the texture was bound.
  glUniform1i(glGetUniformLocation(program, "text"), 0);
  glUniform1i(glGetUniformLocation(program, "textured"), 0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glUniform1i(glGetUniformLocation(program, "textured"), 1);
  glDrawArrays(GL_TRIANGLES, 3, 6);
  glFinish();

  // The back buffer read bottom row first, written top row first.
  std::vector<unsigned char> pixels(kWidth * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL keeps an error flag until it is read, so this one check covers the drawing calls above as
  // well as the read.
  if (GLenum error = glGetError(); error != GL_NO_ERROR) {
    std::fprintf(stderr, "smoke: GL error 0x%x\n", error);
    return 1;
  }
  SDL_Surface* shot =
      SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ABGR8888);
  // Row 0 of the picture comes from row 479 of the buffer, at byte 479 * 640 * 4. The target steps
  // by the surface's pitch, which may be wider than a row of pixels.
  for (int y = 0; y < kHeight; ++y)
    SDL_memcpy(static_cast<unsigned char*>(shot->pixels) + y * shot->pitch,
               &pixels[(kHeight - 1 - y) * kWidth * 4], kWidth * 4);
  if (SDL_SaveBMP(shot, argv[1]) != 0) return fail("SDL_SaveBMP", SDL_GetError());
  // Swapped only after the read, because the back buffer's contents are undefined once it has been
  // swapped.
  SDL_GL_SwapWindow(window);
  std::printf("wrote %s\n", argv[1]);

  // The font is closed before TTF_Quit and the context deleted before its window, with SDL_Quit
  // last, so nothing is released after the library it belongs to.
  SDL_FreeSurface(shot);
  SDL_FreeSurface(text);
  TTF_CloseFont(font);
  TTF_Quit();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

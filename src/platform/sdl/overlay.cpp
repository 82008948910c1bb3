#include "platform/sdl/overlay.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <vector>

#include "platform/backends.h"
#include "platform/sdl/view_math.h"

namespace kovalmi::platform::sdl {
namespace {

constexpr int kFontSizes[2] = {48, 20};  // Centre, Top
constexpr int kPadding[2] = {24, 8};
constexpr SDL_Color kTextColor = {255, 230, 80, 255};
constexpr Uint8 kBox[3] = {24, 24, 40};
constexpr Uint8 kBorder[3] = {255, 230, 80};

}  // namespace

Overlay::Overlay(assets::LogSink& log, std::string fontFile)
    : log_(log), fontFile_(std::move(fontFile)) {}

Overlay::~Overlay() {
  forgetLabels();
  for (auto& [size, f] : fonts_)
    if (f) TTF_CloseFont(f);
}

void Overlay::forgetLabels() {
  for (auto& [text, l] : labels_) {
    glDeleteFramebuffers(1, &l.framebuffer);
    glDeleteTextures(1, &l.texture);
  }
  labels_.clear();
}

TTF_Font* Overlay::font(int size) {
  auto found = fonts_.find(size);
  if (found != fonts_.end()) return found->second;
  TTF_Font* f = nullptr;
  if (!fontFile_.empty() && TTF_WasInit()) f = TTF_OpenFont(fontFile_.c_str(), size);
  if (!f && !fontFile_.empty() && !fontFailureLogged_) {
    fontFailureLogged_ = true;
    log_.write("overlay: cannot open the font; messages show no text\n");
  }
  fonts_[size] = f;
  return f;
}

// The label is a picture of its own: an opaque box with a border and the
// text, kept in a texture with a framebuffer to blit it from. Its sizes are
// those of a 640 x 480 picture times scale / 480.
const Overlay::Label* Overlay::label(const std::string& text, Place place, int scale) {
  if (scale != labelScale_) {
    forgetLabels();  // the window changed its size: the old ones are not shown again
    labelScale_ = scale;
  }
  const int kind = place == Place::Centre ? 0 : 1;
  const std::string key = std::to_string(kind) + text;
  auto found = labels_.find(key);
  if (found != labels_.end()) return &found->second;

  const auto scaled = [scale](int size) { return std::max(1, (size * scale + 240) / 480); };
  const int fontSize = scaled(kFontSizes[kind]);
  TTF_Font* f = font(fontSize);
  SDL_Surface* rendered = nullptr;
  if (f && !text.empty()) {
    SDL_Surface* raw = TTF_RenderUTF8_Blended(f, text.c_str(), kTextColor);
    if (raw) {
      rendered = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
      SDL_FreeSurface(raw);
    }
  }
  const int pad = scaled(kPadding[kind]);
  const int line = scaled(2);  // the border's width
  const int textWidth = rendered ? rendered->w : fontSize * 3;
  const int textHeight = rendered ? rendered->h : fontSize;
  Label l;
  l.width = textWidth + 2 * pad;
  l.height = textHeight + pad;
  // Box, border and text composed on the CPU (R, G, B, A bytes), rows top first.
  std::vector<Uint8> pixels(static_cast<size_t>(l.width) * static_cast<size_t>(l.height) * 4);
  for (int y = 0; y < l.height; ++y) {
    for (int x = 0; x < l.width; ++x) {
      Uint8* p =
          &pixels[(static_cast<size_t>(y) * static_cast<size_t>(l.width) + static_cast<size_t>(x)) *
                  4];
      const bool border = x < line || y < line || x >= l.width - line || y >= l.height - line;
      const Uint8* c = border ? kBorder : kBox;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  }
  if (rendered) {
    SDL_LockSurface(rendered);
    const int ox = pad, oy = pad / 2;
    for (int y = 0; y < rendered->h; ++y) {
      const Uint8* row = static_cast<const Uint8*>(rendered->pixels) + y * rendered->pitch;
      for (int x = 0; x < rendered->w; ++x) {
        const Uint8* s = row + x * 4;
        Uint8* p = &pixels[(static_cast<size_t>(oy + y) * static_cast<size_t>(l.width) +
                            static_cast<size_t>(ox + x)) *
                           4];
        const int a = s[3];
        for (int i = 0; i < 3; ++i) p[i] = static_cast<Uint8>((s[i] * a + p[i] * (255 - a)) / 255);
      }
    }
    SDL_UnlockSurface(rendered);
    SDL_FreeSurface(rendered);
  }
  // OpenGL's rows go bottom first.
  std::vector<Uint8> flipped(pixels.size());
  const size_t rowBytes = static_cast<size_t>(l.width) * 4;
  for (int y = 0; y < l.height; ++y)
    std::copy_n(&pixels[static_cast<size_t>(y) * rowBytes], rowBytes,
                &flipped[static_cast<size_t>(l.height - 1 - y) * rowBytes]);

  GLint previousRead = 0, previousTexture = 0, previousAlignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
  glGenTextures(1, &l.texture);
  glBindTexture(GL_TEXTURE_2D, l.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, l.width, l.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               flipped.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &l.framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, l.framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, l.texture, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
  return &labels_.emplace(key, l).first->second;
}

void Overlay::draw(const std::string& text, Place place, int drawableWidth, int drawableHeight) {
  if (drawableWidth <= 0 || drawableHeight <= 0) return;
  // The picture's place in the window (see GlRenderer::blitToWindow).
  const PictureRect picture = fitPicture(drawableWidth, drawableHeight);
  const Label* l = label(text, place, picture.height);
  if (!l) return;
  const int x = (drawableWidth - l->width) / 2;
  const int pictureTop = picture.y + picture.height;  // in OpenGL's upward y
  const int y = place == Place::Centre ? (drawableHeight - l->height) / 2
                                       : pictureTop - l->height - 12 * picture.height / 480;
  GLint previousRead = 0, previousDraw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, l->framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, l->width, l->height, x, y, x + l->width, y + l->height,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

}  // namespace kovalmi::platform::sdl

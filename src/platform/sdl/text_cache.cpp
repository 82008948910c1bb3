/*
 * Renders strings into textures and draws them as rectangles. A frame runs beginFrame, then add
 * for each text, then draw, which may be repeated between adds because drawn_ marks how far into
 * draws_ it has come. add gets its texture from textImage, which renders on a cache miss with a
 * font opened through font. draws_ holds raw pointers into texts_; they stay good because std::map
 * keeps its nodes in place and draw erases only entries not used in the current frame.
 */
#include "platform/sdl/text_cache.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/gl_shaders.h"

namespace kovalmi::platform::sdl {
namespace {

// Texts are cached per (size, colour, text); rendered strings not drawn for a
// while are dropped once the cache grows past this.
constexpr size_t kTextCacheLimit = 128;
constexpr int kMaxFontSize = 256;

}  // namespace

TextCache::TextCache(assets::LogSink& log, const std::string& fontFile)
    : log_(log), fontFile_(fontFile) {
  program_ = buildTextProgram(width_, height_, log_);
  if (program_) rect_ = glGetUniformLocation(program_, "uRect");
  glGenVertexArrays(1, &emptyVao_);
}

bool TextCache::setPictureSize(int width, int height) {
  // Testing program_ too lets a call with an unchanged size try again after a failed build.
  if (width == width_ && height == height_ && program_) return true;
  // Recorded draws hold positions scaled to the old size, so none may be pending here. Cached
  // textures can stay, as their keys contain the scaled font size.
  glDeleteProgram(program_);
  width_ = width;
  height_ = height;
  program_ = buildTextProgram(width_, height_, log_);
  rect_ = program_ ? glGetUniformLocation(program_, "uRect") : -1;
  return program_ != 0;
}

// Deletes OpenGL objects, so the context must still be current.
TextCache::~TextCache() {
  for (auto& [size, f] : fonts_) TTF_CloseFont(f);
  for (auto& [key, text] : texts_) glDeleteTextures(1, &text.texture);
  glDeleteVertexArrays(1, &emptyVao_);
  glDeleteProgram(program_);
}

void TextCache::beginFrame() {
  // These pointers must not outlive their frame: once frameNumber_ moves on, draw may erase the
  // entries they point to.
  draws_.clear();
  drawn_ = 0;
  ++frameNumber_;
}

bool TextCache::add(int x, int y, std::string_view utf8, uint32_t rgb, int fontSize) {
  if (fontSize < 1 || fontSize > kMaxFontSize) return false;
  // Grown with the picture: at 640 x 480 every number stays as it is.
  const double scaleX = width_ / 640.0, scaleY = height_ / 480.0;
  // The font size follows the height alone and never falls below 1. In a 1280 x 960 picture, size
  // 16 at (100, 50) becomes size 32 at (200, 100).
  const TextImage* image =
      textImage(utf8, rgb, std::max(1, static_cast<int>(std::lround(fontSize * scaleY))));
  if (!image) return false;
  draws_.push_back({image, static_cast<int>(std::lround(x * scaleX)),
                    static_cast<int>(std::lround(y * scaleY))});
  return true;
}

TTF_Font* TextCache::font(int size) {
  auto found = fonts_.find(size);
  if (found != fonts_.end()) return found->second;
  TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), size);
  if (!f)
    log_.write(std::string("text: cannot open the font at size ") + std::to_string(size) + ": " +
               TTF_GetError() + "\n");
  fonts_[size] = f;  // a failure is remembered too, and logged once
  return f;
}

const TextCache::TextImage* TextCache::textImage(std::string_view utf8, uint32_t rgb,
                                                 int fontSize) {
  if (fontFile_.empty() || utf8.empty() || fontSize < 1) return nullptr;
  // The top byte of rgb is masked off, so it cannot split the cache. The text comes last, so
  // colons inside it cause no ambiguity: size 16 in white gives "16:16777215:" and then the text.
  std::string key = std::to_string(fontSize) + ':' + std::to_string(rgb & 0xFFFFFFu) + ':';
  key.append(utf8);
  auto found = texts_.find(key);
  if (found != texts_.end()) {
    found->second.lastUsed = frameNumber_;
    return &found->second;
  }
  TTF_Font* f = font(fontSize);
  if (!f) return nullptr;
  // A string_view need not end in a null byte, which SDL_ttf relies on.
  const std::string text(utf8);
  const SDL_Color color{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                        static_cast<Uint8>(rgb), 255};
  // Solid: one colour, no anti-aliasing.
  SDL_Surface* rendered = TTF_RenderUTF8_Solid(f, text.c_str(), color);
  if (!rendered) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(rendered);
  if (!rgba) return nullptr;
  TextImage image;
  image.width = rgba->w;
  image.height = rgba->h;
  image.lastUsed = frameNumber_;
  glGenTextures(1, &image.texture);
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Rows may be padded, so OpenGL is told their real length in pixels of 4 bytes. It is set back
  // to 0 after the upload because the setting is global and would skew later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
  SDL_LockSurface(rgba);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba->pixels);
  SDL_UnlockSurface(rgba);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  SDL_FreeSurface(rgba);
  return &texts_.emplace(std::move(key), image).first->second;
}

void TextCache::draw(bool all) {
  if (all) drawn_ = 0;
  if (drawn_ < draws_.size()) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(program_);
    glBindVertexArray(emptyVao_);
    glActiveTexture(GL_TEXTURE0);
    for (size_t i = drawn_; i < draws_.size(); ++i) {
      const TextDraw& d = draws_[i];
      glUniform4f(rect_, static_cast<float>(d.x), static_cast<float>(d.y),
                  static_cast<float>(d.image->width), static_cast<float>(d.image->height));
      glBindTexture(GL_TEXTURE_2D, d.image->texture);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glBindVertexArray(0);
  }
  drawn_ = draws_.size();
  // Entries used in this frame survive even above the limit, since draws_ still points to them and
  // draw(true) may need them again. With 129 entries, 10 of them used, 10 remain.
  if (texts_.size() > kTextCacheLimit) {
    for (auto it = texts_.begin(); it != texts_.end();) {
      if (it->second.lastUsed != frameNumber_) {
        glDeleteTextures(1, &it->second.texture);
        it = texts_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace kovalmi::platform::sdl

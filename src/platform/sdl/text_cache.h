// The HUD's texts: each (size, colour, string) rendered once with SDL_ttf
// into a texture and kept while it is drawn, then drawn as screen-aligned
// rectangles over the models. In a picture larger than 640 x 480 a text is
// rendered at a font size and place grown by the same factor, so it stays as
// crisp as the scene around it.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assets/log.h"

typedef struct _TTF_Font TTF_Font;

namespace kovalmi::platform::sdl {

class TextCache {
 public:
  // Needs a current OpenGL context. `fontFile` "" = no text.
  TextCache(assets::LogSink& log, const std::string& fontFile);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  bool ok() const { return program_ != 0; }

  // The size of the picture the texts are drawn into (640 x 480 at first);
  // the texts of the game's 640 x 480 screen are scaled to it. Between
  // frames only. False (and a log line) when the program cannot be made.
  bool setPictureSize(int width, int height);

  // Starts a frame: forgets the texts drawn in the last one.
  void beginFrame();
  // Records one text with its top left corner at (x, y) of the 640 x 480
  // screen; false when nothing is to be drawn (no font, empty text, a size
  // out of range).
  bool add(int x, int y, std::string_view utf8, uint32_t rgb, int fontSize);
  // Draws the texts recorded since the last call (`all`: every text of the
  // frame, for a picture made anew) into the bound framebuffer (no depth
  // test, no blending: a text's pixels are its colour or left alone), then
  // drops rendered strings not drawn this frame once there are too many.
  void draw(bool all);

 private:
  struct TextImage {
    GLuint texture = 0;
    int width = 0, height = 0;
    uint64_t lastUsed = 0;
  };
  struct TextDraw {
    const TextImage* image;
    int x, y;
  };

  const TextImage* textImage(std::string_view utf8, uint32_t rgb, int fontSize);
  TTF_Font* font(int size);

  assets::LogSink& log_;
  std::string fontFile_;
  std::map<int, TTF_Font*> fonts_;
  int width_ = 640, height_ = 480;  // the picture's
  GLuint program_ = 0, emptyVao_ = 0;
  GLint rect_ = -1;
  std::map<std::string, TextImage> texts_;
  std::vector<TextDraw> draws_;  // this frame's
  size_t drawn_ = 0;             // draws_[0, drawn_) are in the picture
  uint64_t frameNumber_ = 0;
};

}  // namespace kovalmi::platform::sdl

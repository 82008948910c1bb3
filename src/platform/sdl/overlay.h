// Messages of the platform layer over the window's picture: "PAUSE" while the
// game is paused, and short notices such as the volume. They are drawn into
// the window after the game's picture is shown there, never into the game's
// own picture, so screenshots and the game never see them.
#pragma once

#include <epoxy/gl.h>

#include <map>
#include <string>

#include "assets/log.h"

typedef struct _TTF_Font TTF_Font;

namespace kovalmi::platform::sdl {

class Overlay {
 public:
  enum class Place { Centre, Top };

  // `fontFile` "" = no text: the boxes are still drawn, empty.
  Overlay(assets::LogSink& log, std::string fontFile);
  ~Overlay();
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  // Draws `text` in a box into the current default framebuffer of the given
  // size, scaled with the 640 x 480 picture shown in it. Needs the OpenGL
  // context current.
  void draw(const std::string& text, Place place, int drawableWidth, int drawableHeight);

 private:
  struct Label {
    GLuint texture = 0, framebuffer = 0;
    int width = 0, height = 0;
  };
  const Label* label(const std::string& text, Place place);

  assets::LogSink& log_;
  std::string fontFile_;
  TTF_Font* fonts_[2] = {nullptr, nullptr};
  bool fontsTried_ = false;
  std::map<std::string, Label> labels_;
};

}  // namespace kovalmi::platform::sdl

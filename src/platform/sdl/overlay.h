// Messages of the platform layer over the window's picture: the pause
// screen (the picture dimmed, the help page over it) while the game is
// paused, and short notices such as the volume. They are drawn into the
// window after the game's picture is shown there, never into the game's own
// picture, so screenshots and the game never see them.
#pragma once

#include <epoxy/gl.h>

#include <map>
#include <string>
#include <vector>

#include "assets/log.h"
#include "platform/help_page.h"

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
  // size, as large against the picture shown in it as against a 640 x 480
  // one, rendered at that size (never blown up). Needs the OpenGL context
  // current.
  void draw(const std::string& text, Place place, int drawableWidth, int drawableHeight);
  // Darkens what the window shows (the paused picture under the page).
  void dim(int drawableWidth, int drawableHeight);
  // The page in a box over the picture, centred and near its bottom (the
  // top is left to notices), its text at the picture's scale (never blown up).
  void drawPage(const HelpPage& page, int drawableWidth, int drawableHeight);

 private:
  struct Label {
    GLuint texture = 0, framebuffer = 0;
    int width = 0, height = 0;
  };
  // `scale`: window pixels per pixel of a 640 x 480 picture, in 1/480ths.
  const Label* label(const std::string& text, Place place, int scale);
  TTF_Font* font(int size);
  void forgetLabels();
  // A picture of RGBA rows (top first) as a texture with a framebuffer to blit from.
  static Label upload(const std::vector<uint8_t>& pixels, int width, int height);
  static void blit(const Label& l, int x, int y);  // x, y: bottom left in the window
  const Label* page(const HelpPage& page, int scale);

  assets::LogSink& log_;
  std::string fontFile_;
  std::map<int, TTF_Font*> fonts_;  // by size; nullptr: it cannot be opened
  bool fontFailureLogged_ = false;
  int labelScale_ = 0;  // the scale of the labels kept
  std::map<std::string, Label> labels_;
  std::string pageKey_;  // what the kept page shows, at which scale
  Label page_;
  GLuint dimProgram_ = 0, emptyVao_ = 0;
  bool dimFailed_ = false;
};

}  // namespace kovalmi::platform::sdl

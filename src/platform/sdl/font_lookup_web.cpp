// The Japanese font in the browser: the page's data holds IPA Gothic, cut to
// the glyphs the game draws (scripts/build-web.sh), at a fixed place in the
// page's file system.
#include <SDL.h>

#include "platform/sdl/font_lookup.h"

namespace kovalmi::platform::sdl {

std::string findJapaneseFont() {
  const char* const file = "/kovalmi/fonts/ipag.ttf";
  SDL_RWops* probe = SDL_RWFromFile(file, "rb");
  if (!probe) return {};
  SDL_RWclose(probe);
  return file;
}

}  // namespace kovalmi::platform::sdl

// The Japanese font on Windows: the game ships IPA Gothic beside its program
// (fonts\ipag.ttf), so the picture does not depend on the fonts installed.
#include <SDL.h>

#include "platform/sdl/font_lookup.h"

namespace kovalmi::platform::sdl {

std::string findJapaneseFont() {
  char* base = SDL_GetBasePath();  // UTF-8, ending in a separator
  if (!base) return {};
  std::string file = std::string(base) + "fonts\\ipag.ttf";
  SDL_free(base);
  SDL_RWops* probe = SDL_RWFromFile(file.c_str(), "rb");
  if (!probe) return {};
  SDL_RWclose(probe);
  return file;
}

}  // namespace kovalmi::platform::sdl

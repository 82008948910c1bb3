#include "platform/message_box.h"

#include <SDL2/SDL.h>

namespace kovalmi::platform {

void showSdlErrorBox(const std::string& title, const std::string& text) {
  // Allowed before SDL_Init; without a display it fails and returns at once.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace kovalmi::platform
